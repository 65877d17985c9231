#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/ClipBindings.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Tests/Runtime/Animation/AnimationTransferSupport.h"

using namespace kinemot;
using kinemot::memory::ChainedAllocator;

namespace
{
// Stream offsets of a default constant (no clip data, no deltas): the human pose first.
constexpr size_t kGoalCountAt = 80;
// Each array is written as a 4-byte count and then its elements. Past the goal count come four
// goals of 76 bytes, then the 48 bytes of the left hand's m_GrabX (an xform is three float4), so
// this is 80 + 4 + 304 + 48 = 436.
constexpr size_t kLeftHandDoFCountAt = 80 + 4 + 4 * 76 + 48;
// A hand takes its count, 20 floats (80 bytes) and 16 more bytes, and the right hand's own 48-byte
// transform comes before its count: 436 + 4 + 80 + 16 + 48 = 584.
constexpr size_t kRightHandDoFCountAt = kLeftHandDoFCountAt + 4 + 80 + 16 + 48;
constexpr size_t kMuscleCountAt = kRightHandDoFCountAt + 4 + 80 + 16;
constexpr size_t kTDoFCountAt = kMuscleCountAt + 4 + 52 * 4;
// Seven float4 values, three transforms and one more float4 lie between the last pose count at 896
// and the clip, which puts the clip at 1172. All of it has a fixed size, so this offset also holds
// for a constant with clip data; the offsets behind the clip do not.
constexpr size_t kClipAt = kTDoFCountAt + 4 + 7 * 16 + 3 * 48 + 16;
// With empty arrays only counts and scalars remain: word count and curve count (8), sample count
// and four dense scalars (20), one constant count and one binding count.
constexpr size_t kClipBytes = 8 + 20 + 4 + 4; // streamed, dense, constant, binding
constexpr size_t kIndexCountAt = kClipAt + kClipBytes + 6 * 4;
constexpr size_t kDeltaCountAt = kIndexCountAt + 4 + 155 * 4;
// The delta count at 1856 is followed by ten one-byte flags and two bytes of padding, 1872 bytes
// in total. Any stored clip word, sample, constant or delta makes the stream longer.
constexpr size_t kDefaultSize = kDeltaCountAt + 4 + 10 + 2;

// Reads four bytes in the host's byte order. The copy through memcpy avoids an unaligned or
// aliased access, but there is no bounds check, so callers have to know that at + 4 lies within
// the stream.
int32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A constant with something in every array and record.
ClipMuscleConstant* MakeConstant(memory::Allocator& allocator)
{
    // The values sit mostly at the last index of their array (19, 51, 6, 154), so a transfer that
    // stops one element early or uses a wrong capacity shows up in the comparison.
    ClipMuscleConstant* constant = CreateClipMuscleConstant(allocator);
    constant->m_DeltaPose.m_GoalArray[2].m_WeightT = 0.25f;
    constant->m_DeltaPose.m_RightHandPose.m_DoFArray[19] = -0.5f;
    constant->m_DeltaPose.m_DoFArray[51] = 0.75f;
    constant->m_DeltaPose.m_TDoFArray[6] = float4(1, 2, 3, 4);
    constant->m_StartX.t = float4(5, 6, 7, 0);
    constant->m_AverageSpeed = float4(0.5f, 0, 1, 0);
    constant->m_StopTime = 2.5f;
    constant->m_IndexArray[0] = 3;
    constant->m_IndexArray[154] = 9;
    constant->m_LoopTime = true;
    constant->m_HeightFromFeet = true;
    // The default is true, so false is the value that proves the flag was really transferred.
    constant->m_KeepOriginalPositionY = false;

    // The clip and its arrays come from the same allocator as the constant and are not released
    // one by one, so the allocator has to outlive the constant.
    Clip* clip = new (allocator.Allocate(sizeof(Clip), 8)) Clip();
    constant->m_Clip.Set(clip);
    uint32_t* words = static_cast<uint32_t*>(allocator.Allocate(3 * 4, 4));
    // These words are not a playable key stream. Reading and writing treat them as plain data, and
    // the first has four different bytes, so a missed or doubled byte swap changes it.
    words[0] = 0xDEADBEEF, words[1] = 7, words[2] = 0;
    clip->m_StreamedClip.m_Data.Set(words);
    clip->m_StreamedClip.m_DataCount = 3;
    clip->m_StreamedClip.curveCount = 2;
    float* samples = static_cast<float*>(allocator.Allocate(4 * 4, 4));
    for (int i = 0; i < 4; ++i)
        samples[i] = float(i) * 1.5f;
    clip->m_DenseClip.m_SampleArray.Set(samples);
    // Two frames of two curves make four samples: 0, 1.5, 3 and 4.5. ExpectSameConstant checks the
    // last one as a literal.
    clip->m_DenseClip.m_SampleCount = 4;
    clip->m_DenseClip.m_FrameCount = 2;
    clip->m_DenseClip.m_CurveCount = 2;
    clip->m_DenseClip.m_SampleRate = 30;
    clip->m_DenseClip.m_BeginTime = 0.1f;
    float* constants = static_cast<float*>(allocator.Allocate(4, 4));
    constants[0] = 42;
    clip->m_ConstantClip.m_Data.Set(constants);
    clip->m_ConstantClip.m_DataCount = 1;
    ValueArrayConstant* binding = CreateValueArrayConstant(kValueTypeFloat, 2, allocator);
    // Only the second entry gets an ID. Its type and index are left as CreateValueArrayConstant
    // set them, and the comparison expects kValueTypeFloat and 1.
    binding->m_ValueArray.Get()[1].m_ID = 0x1234;
    clip->m_Binding.Set(binding);

    ValueDelta* deltas = static_cast<ValueDelta*>(allocator.Allocate(2 * sizeof(ValueDelta), 4));
    deltas[0] = {1, 2};
    deltas[1] = {3, 4};
    constant->m_ValueArrayDelta.Set(deltas);
    constant->m_ValueArrayDeltaCount = 2;
    return constant;
}

// Compares the fields that MakeConstant sets. Several expectations are literals from there (four
// samples, 4.5, 42, 0x1234), so the first argument has to come from MakeConstant. A failed ASSERT
// leaves only this function, which is enough to keep a null pointer or a short array from being
// read here; the calling test carries on.
void ExpectSameConstant(const ClipMuscleConstant& a, const ClipMuscleConstant& b)
{
    EXPECT_EQ(b.m_DeltaPose.m_GoalArray[2].m_WeightT, a.m_DeltaPose.m_GoalArray[2].m_WeightT);
    EXPECT_EQ(b.m_DeltaPose.m_RightHandPose.m_DoFArray[19], a.m_DeltaPose.m_RightHandPose.m_DoFArray[19]);
    EXPECT_EQ(b.m_DeltaPose.m_DoFArray[51], a.m_DeltaPose.m_DoFArray[51]);
    EXPECT_EQ(b.m_DeltaPose.m_TDoFArray[6], a.m_DeltaPose.m_TDoFArray[6]);
    EXPECT_EQ(b.m_StartX, a.m_StartX);
    EXPECT_EQ(b.m_AverageSpeed, a.m_AverageSpeed);
    EXPECT_EQ(b.m_StopTime, a.m_StopTime);
    EXPECT_EQ(std::memcmp(b.m_IndexArray.begin(), a.m_IndexArray.begin(), 155 * 4), 0);
    EXPECT_EQ(b.m_LoopTime, a.m_LoopTime);
    EXPECT_EQ(b.m_HeightFromFeet, a.m_HeightFromFeet);
    EXPECT_EQ(b.m_KeepOriginalPositionY, a.m_KeepOriginalPositionY);
    ASSERT_EQ(b.m_ValueArrayDeltaCount, a.m_ValueArrayDeltaCount);
    for (uint32_t i = 0; i < a.m_ValueArrayDeltaCount; ++i)
    {
        EXPECT_EQ(b.m_ValueArrayDelta.Get()[i].m_Start, a.m_ValueArrayDelta.Get()[i].m_Start);
        EXPECT_EQ(b.m_ValueArrayDelta.Get()[i].m_Stop, a.m_ValueArrayDelta.Get()[i].m_Stop);
    }
    const Clip* ca = a.m_Clip.Get();
    const Clip* cb = b.m_Clip.Get();
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->m_StreamedClip.m_DataCount, ca->m_StreamedClip.m_DataCount);
    // Three words of four bytes. The count check before this keeps the comparison inside the array
    // of the constant that was read.
    EXPECT_EQ(std::memcmp(cb->m_StreamedClip.m_Data.Get(), ca->m_StreamedClip.m_Data.Get(), 12), 0);
    EXPECT_EQ(cb->m_StreamedClip.curveCount, ca->m_StreamedClip.curveCount);
    EXPECT_EQ(cb->m_DenseClip.m_FrameCount, ca->m_DenseClip.m_FrameCount);
    EXPECT_EQ(cb->m_DenseClip.m_SampleRate, ca->m_DenseClip.m_SampleRate);
    EXPECT_EQ(cb->m_DenseClip.m_BeginTime, ca->m_DenseClip.m_BeginTime);
    ASSERT_EQ(cb->m_DenseClip.m_SampleCount, 4u);
    EXPECT_EQ(cb->m_DenseClip.m_SampleArray.Get()[3], 4.5f);
    ASSERT_EQ(cb->m_ConstantClip.m_DataCount, 1u);
    EXPECT_EQ(cb->m_ConstantClip.m_Data.Get()[0], 42.0f);
    ASSERT_NE(cb->m_Binding.Get(), nullptr);
    ASSERT_EQ(cb->m_Binding->m_Count, 2u);
    const ValueConstant& value = cb->m_Binding->m_ValueArray.Get()[1];
    EXPECT_EQ(value.m_ID, 0x1234u);
    EXPECT_EQ(value.m_Type, uint32_t(kValueTypeFloat));
    EXPECT_EQ(value.m_Index, 1u);
}

// Gives a node as "field:type", so one string comparison covers both the field name and its stored
// type.
std::string Describe(const TypeTreeIterator& node)
{
    return std::string(node.Name()) + ":" + node.TypeName();
}

// Lists direct children only, in stored order. Order matters to the callers because they compare
// the whole vector.
std::vector<std::string> Children(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(Describe(child));
    return names;
}
} // namespace

TEST(ClipMuscleConstant, ConstructsWithTheDocumentedDefaults)
{
    ClipMuscleConstant constant;
    EXPECT_TRUE(constant.m_Clip.IsNull());
    EXPECT_EQ(constant.m_StopTime, 1.0f);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    EXPECT_FALSE(constant.m_LoopTime);
    // Entries start at -1 and not 0, because 0 is a valid curve index.
    for (int32_t index : constant.m_IndexArray)
        ASSERT_EQ(index, -1);
    EXPECT_EQ(constant.m_StartX, xform());
    EXPECT_EQ(constant.m_StartX.q, float4(0, 0, 0, 1));
    EXPECT_EQ(constant.m_StartX.s, float4(1, 1, 1, 1));
    const HumanPose& pose = constant.m_DeltaPose;
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        EXPECT_EQ(goal.m_X, xform());
        EXPECT_EQ(goal.m_WeightT, 0.0f);
        EXPECT_EQ(goal.m_WeightR, 0.0f);
        EXPECT_EQ(goal.m_HintT, float4());
    }
    EXPECT_EQ(pose.m_LeftHandPose.m_GrabX, xform());
    for (float muscle : pose.m_RightHandPose.m_DoFArray)
        EXPECT_EQ(muscle, 0.0f);
    for (float muscle : pose.m_DoFArray)
        EXPECT_EQ(muscle, 0.0f);
    EXPECT_EQ(pose.m_TDoFArray[6], float4());
    EXPECT_EQ(constant.m_ValueArrayDeltaCount, 0u);
}

// The constant's m_Clip is null here, yet the tree has to describe the whole Clip and its binding:
// the layout follows from the types and not from the data present.
TEST(ClipMuscleConstant, TypeTreeShowsOffsetPointersAndStaticVectors)
{
    ClipMuscleConstant constant;
    TypeTree tree;
    GenerateTypeTree(constant, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.Node().m_Version, 2);
    TypeTreeIterator clip = root.FindDescendant("m_Clip");
    EXPECT_STREQ(clip.TypeName(), "OffsetPtr");
    EXPECT_EQ(Children(clip), std::vector<std::string>{"data:Clip"});
    EXPECT_EQ(Children(clip.FirstChild()),
              (std::vector<std::string>{"m_StreamedClip:StreamedClip", "m_DenseClip:DenseClip",
                                        "m_ConstantClip:ConstantClip", "m_Binding:OffsetPtr"}));
    EXPECT_EQ(Children(root.FindDescendant("m_Clip.data.m_Binding")), std::vector<std::string>{"data:ValueArrayConstant"});
    EXPECT_STREQ(root.FindDescendant("m_Clip.data.m_Binding.data.m_ValueArray.Array.data").TypeName(), "ValueConstant");
    EXPECT_STREQ(root.FindDescendant("m_Clip.data.m_DenseClip.m_SampleArray").TypeName(), "vector");
    TypeTreeIterator index = root.FindDescendant("m_IndexArray");
    EXPECT_STREQ(index.TypeName(), "staticvector");
    EXPECT_EQ(Children(index), std::vector<std::string>{"Array:Array"});
    EXPECT_EQ(Children(index.FirstChild()), (std::vector<std::string>{"size:int", "data:int"}));
    EXPECT_STREQ(root.FindDescendant("m_DeltaPose.m_TDoFArray.Array.data").TypeName(), "float4");
    EXPECT_STREQ(root.FindDescendant("m_ValueArrayDelta.Array.data").TypeName(), "ValueDelta");
    // Alignment belongs to the run of one-byte flags, where ten bytes are padded to twelve. A
    // transform is made of 4-byte values and carries no such mark.
    EXPECT_TRUE(root.FindDescendant("m_HeightFromFeet").Node().m_MetaFlag & kMetaAlignAfter);
    EXPECT_EQ(root.FindDescendant("m_StartX").Node().m_MetaFlag, 0u);
}

// Fixed-capacity arrays are written with their full capacity as the count, even when nothing was
// set in them.
TEST(ClipMuscleConstant, DefaultConstantWritesCapacitiesAndAZeroClip)
{
    ChainedAllocator allocator;
    ClipMuscleConstant* constant = CreateClipMuscleConstant(allocator);
    std::vector<uint8_t> bytes = WriteWithAllocator(*constant, &allocator);
    // An ASSERT, because the reads at fixed offsets below rely on this exact length.
    ASSERT_EQ(bytes.size(), kDefaultSize);
    EXPECT_EQ(WordAt(bytes, kGoalCountAt), 4);
    EXPECT_EQ(WordAt(bytes, kLeftHandDoFCountAt), 20);
    EXPECT_EQ(WordAt(bytes, kRightHandDoFCountAt), 20);
    EXPECT_EQ(WordAt(bytes, kMuscleCountAt), 52);
    EXPECT_EQ(WordAt(bytes, kTDoFCountAt), 7);
    EXPECT_EQ(WordAt(bytes, kIndexCountAt), 155);
    for (size_t i = 0; i < 155; ++i)
        ASSERT_EQ(WordAt(bytes, kIndexCountAt + 4 + i * 4), -1) << i;
    // Writing gave the null m_Clip a zeroed Clip and that a zeroed value array constant.
    for (size_t at = kClipAt; at < kClipAt + kClipBytes; at += 4)
        EXPECT_EQ(WordAt(bytes, at), 0) << at;
    ASSERT_NE(constant->m_Clip.Get(), nullptr);
    EXPECT_NE(constant->m_Clip->m_Binding.Get(), nullptr);
    // The second of the six 4-byte values behind the clip; 0x3F800000 is the bit pattern of 1.0f.
    EXPECT_EQ(WordAt(bytes, kClipAt + kClipBytes + 4), 0x3F800000); // m_StopTime 1
    EXPECT_EQ(WordAt(bytes, kDeltaCountAt), 0);
    // m_KeepOriginalPositionY is the eighth flag; two bytes of padding end the stream.
    EXPECT_EQ(bytes[kDeltaCountAt + 4 + 7], 1);
}

// Reads one stream in four ways: plain or swapped bytes, each with the fixed layout or matched by
// field name through a type tree. Each target has its own allocator, so no result can lean on
// storage filled by another read.
TEST(ClipMuscleConstant, EveryReadKindRoundTrips)
{
    ChainedAllocator source;
    ClipMuscleConstant* original = MakeConstant(source);
    std::vector<uint8_t> bytes = WriteWithAllocator(*original, &source);
    TypeTree tree;
    GenerateTypeTree(*original, tree);

    ChainedAllocator streamed;
    ClipMuscleConstant* a = CreateClipMuscleConstant(streamed);
    ASSERT_TRUE(ReadWithAllocator<StreamedReader>(bytes, *a, &streamed));
    ExpectSameConstant(*original, *a);

    // The stream of a machine of the other byte order: every value but the ten flags is 4 bytes.
    ChainedAllocator swapped;
    ClipMuscleConstant* b = CreateClipMuscleConstant(swapped);
    // The last 12 bytes are the ten flags and two bytes of padding. They are left out of the
    // swapped length, since reversing them in groups of four would change the order of the flags.
    ASSERT_TRUE(ReadWithAllocator<SwappedReader>(SwapWords(bytes, bytes.size() - 12), *b, &swapped));
    ExpectSameConstant(*original, *b);

    ChainedAllocator matched;
    ClipMuscleConstant* c = CreateClipMuscleConstant(matched);
    ASSERT_TRUE(ReadTreeWithAllocator(tree, bytes, *c, &matched));
    ExpectSameConstant(*original, *c);

    ChainedAllocator matchedSwapped;
    ClipMuscleConstant* d = CreateClipMuscleConstant(matchedSwapped);
    // Only the data is swapped. The tree stays in host order, and the flag tells the reader to
    // swap the values.
    ASSERT_TRUE(ReadTreeWithAllocator(tree, SwapWords(bytes, bytes.size() - 12), *d, &matchedSwapped,
                                      kTransferByteSwapped));
    ExpectSameConstant(*original, *d);
}

// Offset pointers make it possible to copy a whole constant as raw bytes, provided that everything
// it points to lies in the same block.
TEST(ClipMuscleConstant, ReadingTheStoredSizeFillsOneBlockThatSurvivesBeingCopied)
{
    ChainedAllocator source;
    ClipMuscleConstant* original = MakeConstant(source);
    std::vector<uint8_t> bytes = WriteWithAllocator(*original, &source);

    ChainedAllocator allocator;
    const uint64_t before = GetLabelAllocationCount(kMemAnimation);
    // Reserving has to come before the constant is created. The constant then lies at the start of
    // the block, which the cast of the copied bytes relies on, and the records read later follow
    // it without a second block.
    allocator.Reserve(size_t(ComputeClipMuscleConstantSize(*original)));
    ClipMuscleConstant* read = CreateClipMuscleConstant(allocator);
    ASSERT_TRUE(ReadWithAllocator<StreamedReader>(bytes, *read, &allocator));
    EXPECT_EQ(GetLabelAllocationCount(kMemAnimation) - before, 1u);
    const ChainedAllocator::Block* block = allocator.GetFirstBlock();
    ASSERT_EQ(block->next, nullptr);

    // The whole block moved elsewhere: every offset pointer still reaches its record in the copy.
    const size_t used = size_t(allocator.GetCurrentPosition() - block->payload);
    // The 16-byte alignment matches the float4 members. The size in use is taken before Reset, as
    // the block cannot be relied on afterwards.
    void* copy = AllocateWithLabel(used, 16, kMemTempAlloc);
    std::memcpy(copy, static_cast<const void*>(block->payload), used);
    // The original block is given up before the comparison, so the copy has to stand on its own.
    allocator.Reset();
    const ClipMuscleConstant& moved = *static_cast<const ClipMuscleConstant*>(copy);
    ExpectSameConstant(*original, moved);
    const uintptr_t start = reinterpret_cast<uintptr_t>(copy);
    const uintptr_t samples = reinterpret_cast<uintptr_t>(moved.m_Clip->m_DenseClip.m_SampleArray.Get());
    // The address has to fall inside the copy. A pointer that kept an absolute address would still
    // lead to the old block.
    EXPECT_TRUE(samples > start && samples < start + used);
    FreeWithLabel(copy, kMemTempAlloc);
}

namespace
{
// Stored layouts of other versions and shapes.
struct StoredLoopFlags
{
    int version = 2;
    bool m_LoopTime = false;
    bool m_LoopBlend = true;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        transfer.Align();
    }
};

// Poses as the fixed-capacity array through its type name, but is backed by a vector, so a test
// can store fewer or more than 155 entries.
struct StoredStaticInts
{
    std::vector<int32_t> values;
    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(values);
    }
};

// The fields behind the index array act as markers: if the reader consumes the wrong number of
// entries, the deltas and m_Mirror come out wrong.
struct StoredIndices
{
    StoredStaticInts m_IndexArray;
    std::vector<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror = true;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_IndexArray, "m_IndexArray");
        transfer.Transfer(m_ValueArrayDelta, "m_ValueArrayDelta");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
    }
};

template <class Stored>
bool ReadStoredLayout(Stored& stored, ClipMuscleConstant& constant, memory::Allocator& allocator)
{
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    return ReadTreeWithAllocator(tree, WriteStreamed(stored), constant, &allocator);
}
} // namespace

TEST(ClipMuscleConstant, LayoutOneTakesTheLoopFlagFromTheBlendFlag)
{
    for (int version : {1, 2})
    {
        ChainedAllocator allocator;
        ClipMuscleConstant constant;
        StoredLoopFlags stored;
        stored.version = version;
        ASSERT_TRUE(ReadStoredLayout(stored, constant, allocator));
        EXPECT_TRUE(constant.m_LoopBlend);
        // The stream holds m_LoopTime false and m_LoopBlend true in both rounds. Version 1 has to
        // yield true, taken from the blend flag, while version 2 keeps the stored false.
        EXPECT_EQ(constant.m_LoopTime, version == 1) << version;
        // Fields the layout lacks keep their values.
        EXPECT_EQ(constant.m_StopTime, 1.0f);
        EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    }
}

TEST(ClipMuscleConstant, ShortStoredIndexArrayKeepsTheRestAtMinusOne)
{
    ChainedAllocator allocator;
    ClipMuscleConstant constant;
    StoredIndices stored;
    stored.m_IndexArray.values = {1, 5, 9};
    ASSERT_TRUE(ReadStoredLayout(stored, constant, allocator));
    EXPECT_EQ(constant.m_IndexArray[0], 1);
    EXPECT_EQ(constant.m_IndexArray[1], 5);
    EXPECT_EQ(constant.m_IndexArray[2], 9);
    for (uint32_t i = 3; i < 155; ++i)
        ASSERT_EQ(constant.m_IndexArray[i], -1) << i;
    // An empty stored delta array leaves no storage behind.
    EXPECT_EQ(constant.m_ValueArrayDeltaCount, 0u);
    EXPECT_TRUE(constant.m_ValueArrayDelta.IsNull());
    // Stored behind the short index array and the empty delta array, so it is right only if both
    // were passed correctly.
    EXPECT_TRUE(constant.m_Mirror);
}

TEST(ClipMuscleConstant, LongStoredIndexArrayKeepsTheFirstCapacityEntriesAndStaysInStep)
{
    // Through the type tree.
    ChainedAllocator allocator;
    ClipMuscleConstant constant;
    StoredIndices stored;
    // 157 entries are two more than the capacity. Entry i holds i, so index 154 has to read 154,
    // and the values 155 and 156 have to be read past. Left in the stream, 155 would be taken for
    // the delta count.
    for (int32_t i = 0; i < 157; ++i)
        stored.m_IndexArray.values.push_back(i);
    stored.m_ValueArrayDelta = {{1, 2}};
    ASSERT_TRUE(ReadStoredLayout(stored, constant, allocator));
    EXPECT_EQ(constant.m_IndexArray[154], 154);
    ASSERT_EQ(constant.m_ValueArrayDeltaCount, 1u);
    EXPECT_EQ(constant.m_ValueArrayDelta->m_Stop, 2.0f);

    // Streamed: two extra entries after the 155, the fields behind them still read.
    ClipMuscleConstant* original = CreateClipMuscleConstant(allocator);
    original->m_Mirror = true;
    original->m_IndexArray[154] = 77;
    std::vector<uint8_t> bytes = WriteWithAllocator(*original, &allocator);
    const int32_t extra[2] = {1000, 1001};
    // The insertion point is right behind the 155 entries and in front of the delta count, so the
    // stream grows from 1872 to 1880 bytes. The fixed offsets apply because this constant has no
    // clip data and no deltas.
    bytes.insert(bytes.begin() + kDeltaCountAt, reinterpret_cast<const uint8_t*>(extra),
                 reinterpret_cast<const uint8_t*>(extra) + 8);
    const int32_t count = 157;
    // The count lies before the inserted bytes, so its offset is unchanged. It has to be raised to
    // 157, or the reader would take 1000 for the delta count.
    std::memcpy(bytes.data() + kIndexCountAt, &count, 4);
    ClipMuscleConstant* read = CreateClipMuscleConstant(allocator);
    ASSERT_TRUE(ReadWithAllocator<StreamedReader>(bytes, *read, &allocator));
    EXPECT_EQ(read->m_IndexArray[154], 77);
    EXPECT_TRUE(read->m_Mirror);
    EXPECT_TRUE(read->m_KeepOriginalPositionY);
}

// Reads a full stream and then an empty one into the same constant. Counts and pointers have to be
// cleared together, so that no count of 0 sits beside a pointer to old data.
TEST(ClipMuscleConstant, RereadReplacesArraysAndEmptiesThemWithNullPointers)
{
    ChainedAllocator source;
    ClipMuscleConstant* full = MakeConstant(source);
    std::vector<uint8_t> fullBytes = WriteWithAllocator(*full, &source);
    ClipMuscleConstant* empty = CreateClipMuscleConstant(source);
    // Writing gives this constant a zeroed clip and binding, so the stream stores both records
    // with empty arrays, and the second read has something to read into the existing ones.
    std::vector<uint8_t> emptyBytes = WriteWithAllocator(*empty, &source);

    ChainedAllocator allocator;
    ClipMuscleConstant* constant = CreateClipMuscleConstant(allocator);
    ASSERT_TRUE(ReadWithAllocator<StreamedReader>(fullBytes, *constant, &allocator));
    const Clip* clip = constant->m_Clip.Get();
    ASSERT_TRUE(ReadWithAllocator<StreamedReader>(emptyBytes, *constant, &allocator));
    // The existing records are read in place; the arrays become empty.
    EXPECT_EQ(constant->m_Clip.Get(), clip);
    EXPECT_EQ(constant->m_ValueArrayDeltaCount, 0u);
    EXPECT_TRUE(constant->m_ValueArrayDelta.IsNull());
    EXPECT_EQ(clip->m_DenseClip.m_SampleCount, 0u);
    EXPECT_TRUE(clip->m_DenseClip.m_SampleArray.IsNull());
    EXPECT_EQ(clip->m_Binding->m_Count, 0u);
    EXPECT_TRUE(clip->m_Binding->m_ValueArray.IsNull());
}

TEST(ClipMuscleConstant, CountsThatCannotFitFailTheReadBeforeAllocating)
{
    ChainedAllocator source;
    ClipMuscleConstant* original = MakeConstant(source);
    std::vector<uint8_t> bytes = WriteWithAllocator(*original, &source);
    // The streamed clip's word count, the first value of the Clip record.
    const int32_t huge = 0x40000000;
    std::memcpy(bytes.data() + kClipAt, &huge, 4);
    ChainedAllocator allocator;
    ClipMuscleConstant* read = CreateClipMuscleConstant(allocator);
    // Taken after the constant is created, so that only what the failing read allocates is
    // measured.
    const uint8_t* before = allocator.GetCurrentPosition();
    EXPECT_FALSE(ReadWithAllocator<StreamedReader>(bytes, *read, &allocator));
    // The Clip record is allocated before its contents are read, so it exists even though the read
    // failed. Its count has to stay 0, because no array stands behind it.
    EXPECT_EQ(read->m_Clip->m_StreamedClip.m_DataCount, 0u);
    // Only the Clip record itself and the small arrays after the failure point were taken.
    EXPECT_LT(size_t(allocator.GetCurrentPosition() - before), size_t(4096));
}

// With a null allocator the read still succeeds: records behind pointers are read past and left
// null, while fields stored inside the constant are filled.
TEST(ClipMuscleConstant, ReadWithoutStorageStepsOverTheRecordsItCannotKeep)
{
    ChainedAllocator source;
    ClipMuscleConstant* original = MakeConstant(source);
    std::vector<uint8_t> bytes = WriteWithAllocator(*original, &source);
    TypeTree tree;
    GenerateTypeTree(*original, tree);

    ClipMuscleConstant streamed;
    EXPECT_TRUE(ReadWithAllocator<StreamedReader>(bytes, streamed, nullptr));
    EXPECT_TRUE(streamed.m_Clip.IsNull());
    EXPECT_TRUE(streamed.m_ValueArrayDelta.IsNull());
    EXPECT_EQ(streamed.m_ValueArrayDeltaCount, 0u);
    // These two fields come after the clip in the stream, so they are right only if all of the
    // clip's words, samples, constants and bindings were passed over.
    EXPECT_EQ(streamed.m_LoopTime, true);
    EXPECT_EQ(streamed.m_IndexArray[154], 9);

    ClipMuscleConstant matched;
    EXPECT_TRUE(ReadTreeWithAllocator(tree, bytes, matched, nullptr));
    EXPECT_TRUE(matched.m_Clip.IsNull());
    EXPECT_EQ(matched.m_HeightFromFeet, true);
}

TEST(ValueConstant, NewEntriesHaveNoTypeUntilOneIsRead)
{
    ChainedAllocator allocator;
    ValueConstant* entries = AllocateValueConstants(allocator, 2, 4);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries[1].m_Type, uint32_t(kValueTypeNone));
    // Checks the number as well as the name, because the type is stored in the stream as a plain
    // integer. A fresh entry is therefore different from a zeroed one.
    EXPECT_EQ(entries[1].m_Type, 10u);
    // A request for no entries gives null, in line with empty arrays having null pointers.
    EXPECT_EQ(AllocateValueConstants(allocator, 0, 4), nullptr);
}

TEST(ClipMuscleConstant, RootCurveBindingsAreTheSevenRootEntries)
{
    ClipMuscleConstant constant;
    EXPECT_FALSE(HasRootCurveBindings(constant));
    constant.m_IndexArray[0] = 4; // a motion curve is not a root curve
    // Entry 14 lies just past the root entries and entry 13 is the last of them, so the two checks
    // fix the upper end of the range.
    constant.m_IndexArray[14] = 5;
    EXPECT_FALSE(HasRootCurveBindings(constant));
    // Index 0 counts as bound; only a negative entry means that there is no curve.
    constant.m_IndexArray[13] = 0; // RootQ.w
    EXPECT_TRUE(HasRootCurveBindings(constant));
}

TEST(ClipBindings, GenericBindingTakesTwentyFourBytesWithoutAlignment)
{
    AnimationClipBindingConstant constant;
    GenericBinding binding;
    binding.path = 0x11223344;
    binding.attribute = kBindTransformRotation;
    binding.script = PPtr<Object>(9);
    binding.classID = 4;
    binding.customType = 21;
    binding.isPPtrCurve = 1;
    constant.genericBindings.push_back(binding);
    // The same struct is added again with only the class changed, so the byte checks below can
    // tell the second entry from the first.
    binding.classID = 95;
    constant.genericBindings.push_back(binding);
    constant.pptrCurveMapping.push_back(PPtr<Object>(33));
    std::vector<uint8_t> bytes = WriteStreamed(constant);
    // Two counts of 4 bytes, two bindings of 24 and one object reference of 12 make 68 bytes. A
    // binding is path 4, attribute 4, script 12, classID 2 and two single bytes.
    ASSERT_EQ(bytes.size(), 4 + 2 * 24 + 4 + 12u);
    uint16_t classID;
    // The second binding starts at 4 + 24 = 28. Its classID follows 20 bytes of path, attribute
    // and script, at 48, and customType follows directly at 50, which leaves no room for padding.
    std::memcpy(&classID, bytes.data() + 4 + 24 + 20, 2);
    EXPECT_EQ(classID, 95);
    EXPECT_EQ(bytes[4 + 24 + 22], 21);

    AnimationClipBindingConstant read;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, read));
    ASSERT_EQ(read.genericBindings.size(), 2u);
    EXPECT_EQ(read.genericBindings[0].path, 0x11223344u);
    EXPECT_EQ(read.genericBindings[0].script.GetInstanceID(), 9);
    EXPECT_EQ(read.genericBindings[1].isPPtrCurve, 1);
    ASSERT_EQ(read.pptrCurveMapping.size(), 1u);
    EXPECT_EQ(read.pptrCurveMapping[0].GetInstanceID(), 33);
}
