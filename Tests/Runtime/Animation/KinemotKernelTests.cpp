/*
 * Tests the animation kernel's name tables, typed value arrays, skeleton poses and animation sets.
 * A typical value test describes its entries in a constant, creates arrays, masks or weights sized
 * from it, runs an operation and compares single slots, including those that must stay untouched.
 * The pose tests work on a short chain of nodes with known transforms. Blocks come from a
 * CountingAllocator, and where a test ends by checking that its live set is empty, a block that
 * some destroy function forgot makes it fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationSet.h"
#include "Runtime/Animation/HumanCurveNames.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Animation/SkeletonPose.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Core/Utilities/Hashes.h"

using namespace kinemot;

namespace
{
// Counts the blocks it hands out and takes back, so a destroy that forgets a list shows.
class CountingAllocator final : public memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // aligned_alloc expects a size that is a multiple of the alignment, so the size is rounded
        // up to 16s: 4 bytes become (4 + 15) / 16 * 16 = 16. Smaller alignments are raised to 16.
        void* block = std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16);
        live.insert(block);
        return block;
    }
    void Deallocate(void* block) override
    {
        // erase returns how many entries it removed, so a block that was freed before or did not
        // come from here gives 0 and fails the test.
        EXPECT_EQ(live.erase(block), 1u);
        std::free(block);
    }
    // Blocks handed out and not yet given back.
    std::set<void*> live;
};

// Hashes the text itself in one update, which lets the tests compare the tables with names instead
// of with stored numbers.
uint32_t Crc(const char* text)
{
    return Crc32Finish(Crc32Update(Crc32Begin(), text, std::strlen(text)));
}

// A constant of the given type codes, entries numbered per list as the binding code numbers them.
ValueArrayConstant* MakeConstant(std::initializer_list<uint32_t> types, memory::Allocator& allocator)
{
    // The type passed here is only a placeholder, as the loop overwrites the type, ID and index of
    // each entry.
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueTypeNone, uint32_t(types.size()), allocator);
    uint32_t i = 0;
    // Next free slot per value list, indexed by type code, so codes must stay below 16.
    uint32_t perType[16] = {};
    for (uint32_t type : types)
    {
        ValueConstant& entry = constant->m_ValueArray.Get()[i];
        entry.m_Type = type;
        // IDs run 100, 101, 102 in entry order. The increment sits here, so i already names the
        // next entry below this line.
        entry.m_ID = 100 + i++;
        // Triggers are stored in the boolean list and share its numbering: a boolean followed by a
        // trigger get the indexes 0 and 1.
        const uint32_t list = type == kValueTypeTrigger ? uint32_t(kValueTypeBool) : type;
        entry.m_Index = perType[list]++;
    }
    return constant;
}
} // namespace

TEST(KnownNames, HashesAreTheCrcOfTheNames)
{
    EXPECT_EQ(KnownNameHash(0), Crc("T"));
    EXPECT_EQ(KnownNameHash(kKnownNameGravityWeight), Crc("GravityWeight"));
    const char* const transformNames[] = {"PositionX",   "PositionY",   "PositionZ", "QuaternionX", "QuaternionY",
                                          "QuaternionZ", "QuaternionW", "ScaleX",    "ScaleY",      "ScaleZ"};
    // The ten transform names must stay consecutive and in this order, because they are reached by
    // an offset from PositionX.
    for (uint32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(KnownNameHash(kKnownNamePositionX + i), Crc(transformNames[i])) << i;
        EXPECT_STREQ(GetKnownNameTable()[kKnownNamePositionX + i].name, transformNames[i]);
    }
    // Fixing the last entry and one in the middle makes an inserted or removed name show up as a
    // shift.
    EXPECT_STREQ(GetKnownNameTable()[kKnownNameCount - 1].name, "DynamicCurve");
    EXPECT_STREQ(GetKnownNameTable()[71].name, "ComputeSource");
}

TEST(KnownNames, PathHashesJoinNamesWithSlashes)
{
    // The slash comes from the second call: a name added to a state that already holds one is
    // joined by a separator, while the first name gets none.
    uint32_t state = AppendPathToCRC32(Crc32Begin(), "Hips");
    state = AppendPathToCRC32(state, "Spine");
    EXPECT_EQ(Crc32Finish(state), Crc("Hips/Spine"));
    EXPECT_EQ(HashName("Hips/Spine"), Crc("Hips/Spine"));
}

TEST(HumanCurveNames, TableHoldsTheNamesInOrder)
{
    BuildHumanCurveNameTable();
    // The indexes are mostly the first or last of a group of names. Inside the fingers,
    // "LeftHand.Middle.Spread" is 94 + 2 * 4 + 1 = 103: third finger, second muscle. The last two
    // rows show that case matters and that part of a name does not match.
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {{"MotionT.x", 0},
                 {"RootQ.w", 13},
                 {"LeftFootT.x", 14},
                 {"RightHandQ.w", 41},
                 {"Spine Front-Back", 42},
                 {"Right Hand In-Out", 93},
                 {"LeftHand.Thumb.1 Stretched", 94},
                 {"LeftHand.Middle.Spread", 103},
                 {"RightHand.Little.3 Stretched", 133},
                 {"SpineTDOF.x", 134},
                 {"RightShoulderTDOF.z", 154},
                 {"motiont.x", -1},
                 {"RootT", -1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(FindHumanCurveIndex(Crc(c.name)), c.index) << c.name;
        if (c.index >= 0)
        {
            EXPECT_STREQ(GetHumanCurveName(uint32_t(c.index)), c.name);
        }
    }
    // A hash of 0 matches no name, and the count itself is the first index without one.
    EXPECT_EQ(FindHumanCurveIndex(0), -1);
    EXPECT_EQ(GetHumanCurveName(kHumanCurveCount), nullptr);
    // Every name is found at its own position.
    std::set<std::string> names;
    // Finding each name at its own index shows that no two names share a hash; the size of the set
    // shows that none is repeated.
    for (uint32_t i = 0; i < kHumanCurveCount; ++i)
    {
        names.insert(GetHumanCurveName(i));
        EXPECT_EQ(FindHumanCurveIndex(Crc(GetHumanCurveName(i))), int32_t(i)) << GetHumanCurveName(i);
    }
    EXPECT_EQ(names.size(), size_t(kHumanCurveCount));
}

TEST(HumanPose, NamesAndTranslationBones)
{
    EXPECT_STREQ(GetHumanBoneName(0), "Hips");
    EXPECT_STREQ(GetHumanBoneName(23), "Jaw");
    // The body bones end at 23, so 24 gives null.
    EXPECT_EQ(GetHumanBoneName(24), nullptr);
    EXPECT_STREQ(GetHumanMuscleName(51), "Right Hand In-Out");
    EXPECT_STREQ(GetHumanFingerName(2), "Middle");
    EXPECT_STREQ(GetHumanFingerMuscleName(1), "Spread");
    EXPECT_STREQ(GetHumanPhalangeName(2), "Distal");
    // Bones without translation curves give -1. The cast turns -1 into the largest uint32_t, which
    // has to be caught as out of range too.
    EXPECT_EQ(GetTDoFBoneIndex(3), 1);
    EXPECT_EQ(GetTDoFBoneIndex(7), -1);
    EXPECT_EQ(GetTDoFBoneIndex(uint32_t(-1)), -1);
}

TEST(ValueArray, ListsAreSizedByTypeWithTheirDefaults)
{
    CountingAllocator allocator;
    // Two floats, at entries 0 and 8, and a boolean plus a trigger give lists of two. The entry of
    // type none takes no slot in any list.
    ValueArrayConstant* constant =
        MakeConstant({kValueTypeFloat, kValueTypeBool, kValueTypeTrigger, kValueTypeQuaternion, kValueTypeScale,
                      kValueTypePosition, kValueTypeInt, kValueTypeNone, kValueTypeFloat},
                     allocator);
    ValueArray* values = CreateValueArray(*constant, allocator);
    EXPECT_EQ(values->m_FloatValues.m_Count, 2u);
    EXPECT_EQ(values->m_BoolValues.m_Count, 2u);
    EXPECT_EQ(values->m_IntValues.m_Count, 1u);
    EXPECT_EQ(values->m_PositionValues.m_Count, 1u);
    EXPECT_EQ(values->m_QuaternionValues.m_Count, 1u);
    EXPECT_EQ(values->m_ScaleValues.m_Count, 1u);
    EXPECT_EQ(values->m_FloatValues[1], 0.0f);
    EXPECT_EQ(values->m_BoolValues[1], 0);
    // Unwritten slots hold neutral values: zero positions, the identity rotation with w = 1, and
    // scales of one.
    EXPECT_EQ(values->m_PositionValues[0], float4(0, 0, 0, 0));
    EXPECT_EQ(values->m_QuaternionValues[0], float4(0, 0, 0, 1));
    EXPECT_EQ(values->m_ScaleValues[0], float4(1, 1, 1, 1));
    // The float4 lists need 16-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->m_PositionValues.begin()) % 16, 0u);

    // Masks carry no flags for booleans, so that list is empty with a null pointer although the
    // values have two booleans.
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    EXPECT_EQ(mask->m_BoolValues.m_Count, 0u);
    EXPECT_TRUE(mask->m_BoolValues.m_Data.IsNull());
    EXPECT_EQ(mask->m_FloatValues.m_Count, 2u);
    EXPECT_EQ(mask->m_FloatValues[1], 0);

    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
    // The destroy functions accept null and do nothing.
    DestroyValueArray(nullptr, allocator);
    DestroyValueArrayMask(nullptr, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(ValueArray, EmptyAndTriggerOnlyConstants)
{
    CountingAllocator allocator;
    // A count of zero leaves the array pointer null instead of pointing at an empty block.
    ValueArrayConstant* empty = CreateValueArrayConstant(kValueTypeFloat, 0, allocator);
    EXPECT_EQ(empty->m_Count, 0u);
    EXPECT_TRUE(empty->m_ValueArray.IsNull());
    ValueArray* none = CreateValueArray(*empty, allocator);
    for (const OffsetList<uint8_t>* list : {&none->m_BoolValues})
        EXPECT_TRUE(list->m_Data.IsNull());
    EXPECT_TRUE(none->m_FloatValues.m_Data.IsNull());
    EXPECT_TRUE(none->m_ScaleValues.m_Data.IsNull());

    // Made with a real type, the constant numbers its entries itself, so the third trigger has
    // index 2. The values hold three booleans for them, and the mask has nothing in any list.
    ValueArrayConstant* triggers = CreateValueArrayConstant(kValueTypeTrigger, 3, allocator);
    EXPECT_EQ(triggers->m_ValueArray.Get()[2].m_Index, 2u);
    ValueArray* values = CreateValueArray(*triggers, allocator);
    EXPECT_EQ(values->m_BoolValues.m_Count, 3u);
    ValueArrayMask* mask = CreateValueArrayMask(*triggers, allocator);
    for (const OffsetList<uint8_t>* list : {&mask->m_BoolValues, &mask->m_IntValues, &mask->m_FloatValues,
                                            &mask->m_PositionValues, &mask->m_QuaternionValues, &mask->m_ScaleValues})
        EXPECT_EQ(list->m_Count, 0u);

    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(values, allocator);
    DestroyValueArray(none, allocator);
    DestroyValueArrayConstant(triggers, allocator);
    DestroyValueArrayConstant(empty, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(ValueArray, LookupsAndCopies)
{
    CountingAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kValueTypeFloat, kValueTypeFloat, kValueTypeInt}, allocator);
    constant->m_ValueArray.Get()[2].m_ID = 101; // the same ID as entry 1
    // With a repeated ID the first entry wins: 1 and not 2.
    EXPECT_EQ(FindValueIndex(*constant, 101), 1);
    EXPECT_EQ(FindValueIndexChecked(constant, 100), 0);
    EXPECT_EQ(FindValueIndexChecked(constant, 7), -1);
    EXPECT_EQ(FindValueIndexChecked(static_cast<const ValueArrayConstant*>(nullptr), 100), -1);

    // Takes the first two of three entries into an array of its own, so both constants have to be
    // destroyed.
    ValueArrayConstant* copy = CopyValueArrayConstant(*constant, 2, allocator);
    ASSERT_EQ(copy->m_Count, 2u);
    EXPECT_EQ(copy->m_ValueArray.Get()[1].m_ID, 101u);
    EXPECT_NE(copy->m_ValueArray.Get(), constant->m_ValueArray.Get());
    DestroyValueArrayConstant(copy, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(SkeletonPose, PosesStartAsIdentityAndWriteIntoValueArrays)
{
    CountingAllocator allocator;
    // The first number of a node is its parent, with -1 for a root, so this is a chain 0, 1, 2.
    SkeletonNode nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    uint32_t ids[3] = {0, 11, 22};
    Skeleton skeleton;
    skeleton.m_NodeCount = 3;
    // The skeleton only points at the local arrays. They must outlive it, and the allocator has no
    // part in them.
    skeleton.m_Node.Set(nodes);
    skeleton.m_ID.Set(ids);
    EXPECT_EQ(FindValueIndex(skeleton, 22), 2);
    EXPECT_EQ(FindValueIndex(skeleton, 5), -1);

    SkeletonPose* pose = CreateSkeletonPose(skeleton, allocator);
    ASSERT_EQ(pose->m_Count, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(pose->m_X.Get()[i], xform());
    pose->m_X.Get()[1].t = float4(1, 2, 3, 0);
    pose->m_X.Get()[2].q = float4(0, 1, 0, 0);

    // Node 1's position and node 2's rotation are bound; everything else is not.
    ValueArrayConstant* constant = MakeConstant({kValueTypePosition, kValueTypeQuaternion}, allocator);
    ValueArray* values = CreateValueArray(*constant, allocator);
    // Three entries per node, in the order position, rotation, scale. Node 1's position is at 1 *
    // 3 + 0 = 3 and names value 0; node 2's rotation is at 2 * 3 + 1 = 7 and names value 1. A -1
    // writes nothing.
    const int32_t indices[9] = {-1, -1, -1, 0, -1, -1, -1, 1, -1};
    WriteSkeletonPoseToValueArray(skeleton, *pose, indices, *constant, *values);
    EXPECT_EQ(values->m_PositionValues[0], float4(1, 2, 3, 0));
    // Value 1 of the constant is the first quaternion, so it lands in slot 0 of that list: the map
    // holds value numbers and not list slots.
    EXPECT_EQ(values->m_QuaternionValues[0], float4(0, 1, 0, 0));

    Skeleton empty;
    SkeletonPose* none = CreateSkeletonPose(empty, allocator);
    EXPECT_EQ(none->m_Count, 0u);
    EXPECT_TRUE(none->m_X.IsNull());

    DestroySkeletonPose(none, allocator);
    DestroySkeletonPose(pose, allocator);
    DestroySkeletonPose(nullptr, allocator);
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(AnimationSet, ShellStartsEmptyAndFreesWhatItOwns)
{
    CountingAllocator allocator;
    AnimationSet* set = CreateAnimationSet(2, 1, 3, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_ClipCount, 2u);
    EXPECT_EQ(set->m_ClipEntries[1].m_Clip, nullptr);
    EXPECT_EQ(set->m_ClipEntries[1].m_TotalCurveCount, 0);
    // -1 stands for "not mapped", since 0 would be a valid index. The single indexes below start
    // the same way.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(set->m_IntegerRemap[i], -1);
    EXPECT_EQ(set->m_ValueMasks[0], nullptr);
    EXPECT_EQ(set->m_GravityWeightIndex, -1);
    EXPECT_EQ(set->m_ObjectTableStride, -1);
    EXPECT_FALSE(set->m_HasMotionCurves);
    EXPECT_EQ(set->m_ValueArrayConstant, nullptr);

    // What the binding code fills in is the set's to free.
    set->m_ValueArrayConstant = CreateValueArrayConstant(kValueTypeFloat, 2, allocator);
    // The set takes over the constant, the mask and the raw block of two int16_t. They have to
    // come from the allocator that DestroyAnimationSet is given.
    set->m_ValueMasks[0] = CreateValueArrayMask(*set->m_ValueArrayConstant, allocator);
    set->m_ClipEntries[0].m_FloatBindings = static_cast<int16_t*>(allocator.Allocate(4, 2));
    DestroyAnimationSet(set, allocator);
    DestroyAnimationSet(nullptr, allocator);
    EXPECT_TRUE(allocator.live.empty());

    // Counts of zero leave the array pointers null, and destroying such a set must still work.
    AnimationSet* none = CreateAnimationSet(0, 0, 0, allocator);
    EXPECT_EQ(none->m_ClipEntries, nullptr);
    EXPECT_EQ(none->m_IntegerRemap, nullptr);
    DestroyAnimationSet(none, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(ValueArray, CopiesStayWithinTheSmallerList)
{
    CountingAllocator allocator;
    ValueArrayConstant* three = CreateValueArrayConstant(kValueTypeFloat, 3, allocator);
    ValueArrayConstant* five = CreateValueArrayConstant(kValueTypeFloat, 5, allocator);
    ValueArray* source = CreateValueArray(*three, allocator);
    ValueArray* destination = CreateValueArray(*five, allocator);
    // The source holds 1, 2, 3 and the destination five times -1. After the copy slot 2 holds 3,
    // while slots 3 and 4 keep -1.
    for (uint32_t i = 0; i < 3; ++i)
        source->m_FloatValues[i] = float(i + 1);
    for (uint32_t i = 0; i < 5; ++i)
        destination->m_FloatValues[i] = -1;
    ValueArrayCopy(*source, *destination);
    EXPECT_EQ(destination->m_FloatValues[2], 3.0f);
    EXPECT_EQ(destination->m_FloatValues[3], -1.0f);
    EXPECT_EQ(destination->m_FloatValues[4], -1.0f);
    DestroyValueArray(source, allocator);
    DestroyValueArray(destination, allocator);
    DestroyValueArrayConstant(three, allocator);
    DestroyValueArrayConstant(five, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(ValueArray, MappedCopiesSkipMissingEntriesAndOtherTypes)
{
    CountingAllocator allocator;
    ValueArrayConstant* sourceConstant = MakeConstant({kValueTypeFloat, kValueTypePosition, kValueTypeInt}, allocator);
    ValueArrayConstant* destinationConstant =
        MakeConstant({kValueTypePosition, kValueTypeFloat, kValueTypeFloat}, allocator);
    ValueArray* source = CreateValueArray(*sourceConstant, allocator);
    source->m_FloatValues[0] = 7;
    source->m_PositionValues[0] = float4(1, 2, 3, 4);
    source->m_IntValues[0] = 9;

    // Destination 0 from source 1 (positions), 1 from none, 2 from source 2 (an integer: skipped).
    ValueArray* to = CreateValueArray(*destinationConstant, allocator);
    // Indexed by destination entry and holding source entries: toMap[0] = 1 reads the position.
    const int32_t toMap[3] = {1, -1, 2};
    ValueArrayCopyToMapped(*sourceConstant, *source, *destinationConstant, *to, toMap);
    EXPECT_EQ(to->m_PositionValues[0], float4(1, 2, 3, 4));
    EXPECT_EQ(to->m_FloatValues[0], 0.0f);
    // Destination entry 2 is the second float. Its source is the integer 9, which is skipped and
    // not converted.
    EXPECT_EQ(to->m_FloatValues[1], 0.0f);

    // Source 0 to destination 2 (floats), source 1 to destination 1 (a float: skipped).
    ValueArray* from = CreateValueArray(*destinationConstant, allocator);
    // The other way round, indexed by source entry and holding destination entries. fromMap[0] = 2
    // sends the float 7 to entry 2, which is slot 1 of the float list.
    const int32_t fromMap[3] = {2, 1, -1};
    ValueArrayCopyFromMapped(*sourceConstant, *source, *destinationConstant, *from, fromMap);
    EXPECT_EQ(from->m_FloatValues[1], 7.0f);
    EXPECT_EQ(from->m_FloatValues[0], 0.0f);
    EXPECT_EQ(from->m_PositionValues[0], float4(0, 0, 0, 0));

    for (ValueArray* values : {source, to, from})
        DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(sourceConstant, allocator);
    DestroyValueArrayConstant(destinationConstant, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(ValueArray, MasksSelectWhatAMaskedCopyWrites)
{
    CountingAllocator allocator;
    ValueArrayConstant* constant =
        MakeConstant({kValueTypeFloat, kValueTypeFloat, kValueTypeScale, kValueTypeBool}, allocator);
    ValueArray* source = CreateValueArray(*constant, allocator);
    source->m_FloatValues[0] = 1, source->m_FloatValues[1] = 2;
    source->m_ScaleValues[0] = float4(2, 2, 2, 2);
    source->m_BoolValues[0] = 1;
    ValueArray* destination = CreateValueArray(*constant, allocator);

    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    // A new mask starts with all flags 0, so only the second float is let through.
    mask->m_FloatValues[1] = 1;
    ValueArrayMaskedCopy(*source, *destination, *mask);
    EXPECT_EQ(destination->m_FloatValues[0], 0.0f);
    EXPECT_EQ(destination->m_FloatValues[1], 2.0f);
    // The source scale is 2, but without its flag the destination keeps the default of 1.
    EXPECT_EQ(destination->m_ScaleValues[0], float4(1, 1, 1, 1));
    EXPECT_EQ(destination->m_BoolValues[0], 0); // booleans have no flags

    ValueArrayMask* other = CreateValueArrayMask(*constant, allocator);
    // With every flag of other set, the AND leaves just the flags of mask: floats 0 and 1, scale
    // 0. The result goes into the first argument.
    SetValueArrayMask(*other, 1);
    EXPECT_EQ(other->m_ScaleValues[0], 1);
    AndValueArrayMask(*other, *mask);
    EXPECT_EQ(other->m_FloatValues[0], 0);
    EXPECT_EQ(other->m_FloatValues[1], 1);
    EXPECT_EQ(other->m_ScaleValues[0], 0);
    // Flags swap between 0 and 1, so a second inversion restores them.
    InvertValueArrayMask(*other);
    EXPECT_EQ(other->m_FloatValues[0], 1);
    EXPECT_EQ(other->m_FloatValues[1], 0);
    InvertValueArrayMask(*other);
    EXPECT_EQ(other->m_FloatValues[1], 1);
    // The source comes first. Clearing other afterwards must not reach mask, which shows that the
    // flags were copied and not shared.
    CopyValueArrayMask(*mask, *other);
    ClearValueArrayMask(*other);
    EXPECT_EQ(other->m_FloatValues[1], 0);
    EXPECT_EQ(mask->m_FloatValues[1], 1);

    // Weights follow the layout of masks, without a boolean list, and start at 0.
    ValueArrayWeights* weights = CreateValueArrayWeights(*constant, allocator);
    EXPECT_EQ(weights->m_BoolValues.m_Count, 0u);
    EXPECT_EQ(weights->m_FloatValues[1], 0.0f);
    SetValueArrayWeights(*weights, 0.5f);
    EXPECT_EQ(weights->m_ScaleValues[0], 0.5f);

    DestroyValueArrayWeights(weights, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayMask(other, allocator);
    DestroyValueArray(source, allocator);
    DestroyValueArray(destination, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(SkeletonPose, CopyTakesTheSmallerCount)
{
    CountingAllocator allocator;
    SkeletonNode nodes[10];
    // Both skeletons use the same nodes; the node count alone decides how large a pose becomes.
    Skeleton big, small;
    big.m_NodeCount = 10, small.m_NodeCount = 7;
    big.m_Node.Set(nodes), small.m_Node.Set(nodes);
    SkeletonPose* source = CreateSkeletonPose(big, allocator);
    SkeletonPose* destination = CreateSkeletonPose(small, allocator);
    for (uint32_t i = 0; i < 10; ++i)
        source->m_X.Get()[i].t = float4(float(i), 0, 0, 0);
    SkeletonPoseCopy(*source, *destination);
    // Seven of the ten transforms fit, so index 6 is the last one copied.
    EXPECT_EQ(destination->m_X.Get()[6].t.x, 6.0f);
    EXPECT_EQ(FindValueIndexChecked(static_cast<const Skeleton*>(nullptr), 0), -1);
    EXPECT_EQ(FindValueIndexChecked(&big, 0), -1); // no IDs
    DestroySkeletonPose(source, allocator);
    DestroySkeletonPose(destination, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

// The controller's defaults (a float, a boolean and an integer parameter) land in the animator's values
// the parameter map names; an unmapped parameter, one mapped past the values and one whose value has
// another type change nothing, and without a map nothing is copied.
TEST(ValueArray, ControllerDefaultsGoWhereTheParameterMapSays)
{
    CountingAllocator allocator;
    ValueArrayConstant* controller = MakeConstant({kValueTypeFloat, kValueTypeBool, kValueTypeInt, kValueTypeInt},
                                                  allocator);
    ValueArrayConstant* animator = MakeConstant({kValueTypeInt, kValueTypeBool, kValueTypeFloat}, allocator);
    ValueArray* defaults = CreateValueArray(*controller, allocator);
    defaults->m_FloatValues[0] = 0.5f;
    defaults->m_BoolValues[0] = 1;
    defaults->m_IntValues[0] = 3;
    defaults->m_IntValues[1] = 4;
    ValueArray* values = CreateValueArray(*animator, allocator);
    // The null map goes first, while the values still hold their zeros, so an unwanted copy would
    // show.
    CopyControllerDefaultValues(*controller, *defaults, *animator, *values, nullptr);
    EXPECT_EQ(values->m_FloatValues[0], 0.0f);

    // Indexed by controller parameter and holding animator values. The float goes to value 2 and
    // the boolean to value 1. The first integer names 7 of only three values and the second names
    // none, so the animator's integer stays 0.
    const int32_t map[4] = {2, 1, 7, -1};
    CopyControllerDefaultValues(*controller, *defaults, *animator, *values, map);
    EXPECT_EQ(values->m_FloatValues[0], 0.5f);
    EXPECT_EQ(values->m_BoolValues[0], 1);
    EXPECT_EQ(values->m_IntValues[0], 0);
    const int32_t mismatched[4] = {0, -1, -1, -1}; // a float default into an integer value
    CopyControllerDefaultValues(*controller, *defaults, *animator, *values, mismatched);
    EXPECT_EQ(values->m_IntValues[0], 0);

    DestroyValueArray(defaults, allocator);
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(controller, allocator);
    DestroyValueArrayConstant(animator, allocator);
    EXPECT_TRUE(allocator.live.empty());
}

namespace
{
// A root, a child scaled by 2 and turned a quarter about y, and a grandchild one unit along x from it.
struct PoseChain
{
    CountingAllocator allocator;
    SkeletonNode nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    uint32_t ids[3] = {0, 11, 22};
    // Points into nodes and ids above, so a test that changes a parent there affects the next
    // conversion.
    Skeleton skeleton;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    PoseChain()
    {
        skeleton.m_NodeCount = 3;
        skeleton.m_Node.Set(nodes);
        skeleton.m_ID.Set(ids);
        local = CreateSkeletonPose(skeleton, allocator);
        global = CreateSkeletonPose(skeleton, allocator);
        xform* x = local->m_X.Get();
        x[0].t = float4(5, 0, 0, 0);
        x[1].t = float4(0, 1, 0, 0);
        // A rotation by 90 degrees about y stores the sine and cosine of the half angle, and both
        // are sqrt(0.5) at 45 degrees.
        x[1].q = float4(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
        x[1].s = float4(2, 2, 2, 1);
        x[2].t = float4(1, 0, 0, 0);
    }
    ~PoseChain()
    {
        DestroySkeletonPose(local, allocator);
        DestroySkeletonPose(global, allocator);
    }
};

// The tolerance absorbs rounding in the rotation products. Where a transform is merely copied, the
// tests compare exactly.
void ExpectNear(const float4& a, const float4& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
    EXPECT_NEAR(a.w, b.w, 1e-5f) << what;
}
} // namespace

// Local to global: the grandchild's unit step is scaled by 2 and turned from +x to -z under its parent; the
// chains give the same, in place too, and global to local gives the local pose back.
TEST(SkeletonPose, ConversionsBetweenLocalAndGlobalAreInverse)
{
    PoseChain c;
    SkeletonPoseComputeGlobal(c.skeleton, *c.local, *c.global);
    // Points at the live global pose, so the checks further down see what later calls change.
    const xform* g = c.global->m_X.Get();
    EXPECT_EQ(g[0], c.local->m_X.Get()[0]);
    ExpectNear(g[1].t, float4(5, 1, 0, 0), "child");
    // The step (1, 0, 0) doubles to (2, 0, 0), turns to (0, 0, -2) and is added to the child's (5,
    // 1, 0).
    ExpectNear(g[2].t, float4(5, 1, -2, 0), "grandchild");
    ExpectNear(g[2].s, float4(2, 2, 2, 1), "grandchild scale");

    SkeletonPose* back = CreateSkeletonPose(c.skeleton, c.allocator);
    SkeletonPoseCopy(*c.global, *back);
    // A node's local transform needs its parent's global one. In place, the walk must therefore
    // convert node 2 before node 1, and node 1 before the root.
    SkeletonPoseComputeLocalChain(c.skeleton, *back, *back, 2, 0); // in place, up to the root
    for (int i = 0; i < 3; ++i)
    {
        ExpectNear(back->m_X.Get()[i].t, c.local->m_X.Get()[i].t, "translation back");
        ExpectNear(back->m_X.Get()[i].q, c.local->m_X.Get()[i].q, "rotation back");
        ExpectNear(back->m_X.Get()[i].s, c.local->m_X.Get()[i].s, "scale back");
    }
    // The opposite order is needed here: a parent has to be global again before its child is
    // computed from it.
    SkeletonPoseComputeGlobalChain(c.skeleton, *back, *back, 2, 0); // and in place down again
    for (int i = 0; i < 3; ++i)
        ExpectNear(back->m_X.Get()[i].t, g[i].t, "translation again");

    // With node = stop only the node is recomputed, from its parent's global as it stands.
    c.global->m_X.Get()[1] = xform();
    SkeletonPoseComputeGlobalChain(c.skeleton, *c.local, *c.global, 2, 2);
    ExpectNear(g[2].t, float4(1, 0, 0, 0), "from the changed parent");
    EXPECT_EQ(g[1], xform());
    // Rotation chains touch only rotations; a root copies its own.
    SkeletonPoseComputeGlobalRotationChain(c.skeleton, *c.local, *c.global, 2, 0);
    ExpectNear(g[2].q, c.local->m_X.Get()[1].q, "rotation down");
    ExpectNear(g[2].t, float4(1, 0, 0, 0), "translation kept");
    SkeletonPoseComputeLocalRotationChain(c.skeleton, *c.global, *back, 0, 0);
    EXPECT_EQ(back->m_X.Get()[0].q, g[0].q);
    DestroySkeletonPose(back, c.allocator);
}

// Parents that are not earlier nodes (a loop, a node its own parent, one past the skeleton) count as roots,
// and nodes outside the poses are left alone: no endless walk, no read outside.
TEST(SkeletonPose, DamagedParentsCountAsRoots)
{
    PoseChain c;
    c.nodes[1].m_ParentId = 2; // 1 and 2 point at each other
    c.nodes[2].m_ParentId = 1;
    // Node 1 names the later node 2 as parent, so it counts as a root and its global transform
    // equals its local one.
    SkeletonPoseComputeGlobalChain(c.skeleton, *c.local, *c.global, 1, 0);
    EXPECT_EQ(c.global->m_X.Get()[1], c.local->m_X.Get()[1]);
    SkeletonPoseComputeGlobalChain(c.skeleton, *c.local, *c.global, 2, 0);
    // Node 2's parent 1 comes earlier and is valid. Node 1 stands at (0, 1, 0) as a root, so the
    // result is (0, 1, -2) without the 5 of node 0.
    ExpectNear(c.global->m_X.Get()[2].t, float4(0, 1, -2, 0), "under node 1");
    // A node that is its own parent and one whose parent is far past the end: all three nodes are
    // roots now, and the global pose repeats the local one.
    c.nodes[2].m_ParentId = 2;
    c.nodes[1].m_ParentId = 1000;
    SkeletonPoseComputeGlobal(c.skeleton, *c.local, *c.global);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.global->m_X.Get()[i], c.local->m_X.Get()[i]);
    const xform before = c.global->m_X.Get()[2];
    // Start nodes 7 and -1 both lie outside the three nodes, so neither call may write.
    SkeletonPoseComputeLocalChain(c.skeleton, *c.global, *c.local, 7, 0);
    SkeletonPoseComputeGlobalChain(c.skeleton, *c.local, *c.global, -1, 0);
    EXPECT_EQ(c.global->m_X.Get()[2], before);
}

TEST(SkeletonPose, IndexMapsMatchNodesById)
{
    PoseChain c;
    SkeletonNode otherNodes[4] = {{-1, -1}, {0, -1}, {0, -1}, {2, -1}};
    // ID 22 occurs twice and 11 is missing.
    uint32_t otherIds[4] = {0, 22, 33, 22};
    Skeleton other;
    other.m_NodeCount = 4;
    other.m_Node.Set(otherNodes);
    other.m_ID.Set(otherIds);
    int32_t map[3];
    BuildSkeletonIndexMap(map, c.skeleton, other);
    // Node 0 finds its ID at 0, ID 11 is absent and gives -1, and 22 matches at 1, the first of
    // its two places.
    EXPECT_EQ(std::vector<int32_t>(map, map + 3), (std::vector<int32_t>{0, -1, 1}));
    int32_t inverse[4];
    InvertSkeletonIndexMap(inverse, map, c.skeleton, 4);
    // Entry 1 leads back to node 2. Nodes 2 and 3 of the other skeleton were nobody's target and
    // get -1.
    EXPECT_EQ(std::vector<int32_t>(inverse, inverse + 4), (std::vector<int32_t>{0, 2, -1, -1}));

    SkeletonPose* pose = CreateSkeletonPose(other, c.allocator);
    // The count and the map follow the source nodes: node 2 is written to 1 and node 1, mapped to
    // -1, is left out. Node 2 of the target keeps its identity.
    SkeletonPoseCopyMapped(*c.local, *pose, 3, map);
    EXPECT_EQ(pose->m_X.Get()[1], c.local->m_X.Get()[2]);
    EXPECT_EQ(pose->m_X.Get()[2], xform());

    // Without a common ID even the roots stay unmatched, so position in the skeleton plays no
    // part. Both maps are filled with -1, which also overwrites the earlier results.
    uint32_t strangers[4] = {7, 8, 9, 10};
    other.m_ID.Set(strangers);
    BuildSkeletonIndexMap(map, c.skeleton, other);
    InvertSkeletonIndexMap(inverse, map, c.skeleton, 4);
    for (int32_t entry : map)
        EXPECT_EQ(entry, -1);
    for (int32_t entry : inverse)
        EXPECT_EQ(entry, -1);
    DestroySkeletonPose(pose, c.allocator);
}
