/*
 * Writes gradients and animation curves to streamed bytes or a type tree, reads them back and
 * compares the result with what went in. The usual path is a value from a Make helper, its bytes
 * from WriteStreamed and its layout from GenerateTypeTree, then a read by position with
 * ReadStreamed and one by field name with ReadSafe. Some tests edit the bytes in between, to
 * imitate the other byte order or to plant bad counts, so they rest on the exact offsets of the
 * streamed layout. The reading side starts from values that differ from the expected ones wherever
 * a field left alone could otherwise pass for one that was read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Five colour keys and three alpha keys, every byte distinct so a misplaced one shows.
GradientNEW MakeGradient()
{
    GradientNEW gradient;
    // Fills all the slots, also those past the two counts, because the streamed form carries the
    // whole arrays and ExpectSameGradient compares them whole.
    for (int i = 0; i < GradientNEW::kMaxKeys; ++i)
    {
        gradient.m_Key[i] = PackedColorRGBA(uint8_t(10 + i), uint8_t(40 + i), uint8_t(70 + i), uint8_t(100 + i));
        gradient.m_ColorTime[i] = uint16_t(1000 * i + 1);
        gradient.m_AlphaTime[i] = uint16_t(2000 * i + 2);
    }
    // The two counts differ from each other, so reading them in the wrong order shows.
    gradient.m_NumColorKeys = 5;
    gradient.m_NumAlphaKeys = 3;
    return gradient;
}

// Compares the arrays over their full size, so both gradients need defined contents in the unused
// slots as well.
void ExpectSameGradient(const GradientNEW& a, const GradientNEW& b)
{
    EXPECT_EQ(std::memcmp(a.m_Key, b.m_Key, sizeof(a.m_Key)), 0);
    EXPECT_EQ(std::memcmp(a.m_ColorTime, b.m_ColorTime, sizeof(a.m_ColorTime)), 0);
    EXPECT_EQ(std::memcmp(a.m_AlphaTime, b.m_AlphaTime, sizeof(a.m_AlphaTime)), 0);
    EXPECT_EQ(a.m_NumColorKeys, b.m_NumColorKeys);
    EXPECT_EQ(a.m_NumAlphaKeys, b.m_NumAlphaKeys);
}

// The streamed form as a machine of the other byte order writes it: the times reversed, the colour
// bytes left in file order.
std::vector<uint8_t> SwapGradientBytes(std::vector<uint8_t> bytes)
{
    // The eight four-byte colours end at 32 and the sixteen two-byte times end at 64. The counts
    // after them are single bytes, which have no order to reverse.
    for (size_t at = 32; at < 64; at += 2)
        std::swap(bytes[at], bytes[at + 1]);
    return bytes;
}

// Offset of the colour key count: 8 * 4 + 16 * 2 = 64. The alpha key count is the byte after it.
constexpr size_t kGradientCountsAt = 64; // eight colour words, sixteen times

// Three keys with uneven spacing, unequal slopes on the middle key and two different wrap modes,
// so that swapped fields do not compare equal.
AnimationCurve MakeCurve()
{
    AnimationCurve curve;
    Keyframe keys[3] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f), Keyframe(2.5f, -2.0f)};
    keys[1].inSlope = 0.5f;
    keys[1].outSlope = INFINITY; // a step
    curve.Assign(keys, keys + 3);
    curve.SetPreInfinity(kWrapPingPong);
    curve.SetPostInfinity(kWrapRepeat);
    return curve;
}

// Compares keys bit for bit, which also covers the infinite slope. This needs a key type without
// padding bytes: a float key is 4 + 3 * 4 = 16 bytes.
template <class T>
void ExpectSameCurve(const AnimationCurveTpl<T>& a, const AnimationCurveTpl<T>& b)
{
    // A fatal check, because the loop below indexes both curves by the count of the first. It
    // leaves this helper but not the calling test.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
        EXPECT_EQ(std::memcmp(&a.GetKey(i), &b.GetKey(i), sizeof(KeyframeTpl<T>)), 0) << i;
    EXPECT_EQ(a.GetPreInfinity(), b.GetPreInfinity());
    EXPECT_EQ(a.GetPostInfinity(), b.GetPostInfinity());
}

// Describes the node at a dotted path as one string, so that a single comparison checks type, size
// and version and a failure prints all three. An absent node gives "<missing>", as the end
// iterator has no node to look at.
std::string Child(const TypeTreeIterator& node, const char* path)
{
    TypeTreeIterator found = node.FindDescendant(path);
    if (found.IsEnd())
        return "<missing>";
    return std::string(found.TypeName()) + " size=" + std::to_string(found.Node().m_ByteSize) +
           " version=" + std::to_string(found.Node().m_Version);
}
} // namespace

// Samples the first and last of the numbered fields, and leaves it to the node count at the end to
// show that nothing is absent or extra: 1 + 16 + 16 + 2 = 35.
TEST(GradientTransfer, TypeTreeNamesEveryKeyTimeAndCount)
{
    GradientNEW gradient;
    TypeTree tree;
    GenerateTypeTree(gradient, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "GradientNEW");
    EXPECT_EQ(Child(root, "key0"), "ColorRGBA size=4 version=2");
    EXPECT_EQ(Child(root, "key7.rgba"), "unsigned int size=4 version=1");
    EXPECT_EQ(Child(root, "ctime7"), "UInt16 size=2 version=1");
    EXPECT_EQ(Child(root, "atime0"), "UInt16 size=2 version=1");
    EXPECT_EQ(Child(root, "m_NumColorKeys"), "UInt8 size=1 version=1");
    // The padding after the two counts is the last count's alignment.
    EXPECT_TRUE(root.FindDescendant("m_NumAlphaKeys").Node().m_MetaFlag & kMetaAlignAfter);
    EXPECT_FALSE(root.FindDescendant("m_NumColorKeys").Node().m_MetaFlag & kMetaAlignAfter);
    // 1 root, 8 keys with their words, 16 times, 2 counts.
    EXPECT_EQ(tree.GetNodeCount(), 1u + 16u + 16u + 2u);
}

// Reads one gradient four ways: by position and by name, each in native and in reversed order. The
// reversed bytes differ in the times alone, so a reader that also reversed the colour words would
// return wrong channels.
TEST(GradientTransfer, StreamedFormKeepsColourBytesInFileOrder)
{
    GradientNEW original = MakeGradient();
    std::vector<uint8_t> bytes = WriteStreamed(original);
    ASSERT_EQ(bytes.size(), 68u); // 32 + 32 + 2, padded to 4
    EXPECT_EQ(bytes[0], 10);     // key0: r, g, b, a
    EXPECT_EQ(bytes[3], 100);
    EXPECT_EQ(bytes[kGradientCountsAt], 5);
    EXPECT_EQ(bytes[kGradientCountsAt + 1], 3);

    GradientNEW plain, swapped, safe, safeSwapped;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, plain));
    ExpectSameGradient(original, plain);
    std::vector<uint8_t> other = SwapGradientBytes(bytes);
    ASSERT_TRUE(ReadStreamed<SwappedReader>(other, swapped));
    ExpectSameGradient(original, swapped);

    TypeTree tree;
    GenerateTypeTree(original, tree);
    // Starts as true, so the check after the read passes only if ReadSafe has written the outcome.
    bool failed = true;
    ReadSafe(tree, bytes, safe, kNoTransferFlags, &failed);
    EXPECT_FALSE(failed);
    ExpectSameGradient(original, safe);
    ReadSafe(tree, other, safeSwapped, kTransferByteSwapped, &failed);
    EXPECT_FALSE(failed);
    ExpectSameGradient(original, safeSwapped);
}

namespace
{
// A stored gradient whose first key holds its word under another name, and no other keys or times.
struct PackedColorOtherName
{
    uint32_t m_Word = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Word, "bgra");
    }
};
// Has the type name of the real gradient but just three of its fields. The counts 3 and 4 differ
// from the 5 and 3 of MakeGradient and lie within the accepted range, so they must arrive
// unchanged.
struct SparseGradient
{
    PackedColorOtherName m_Key0;
    uint8_t m_NumColorKeys = 3;
    uint8_t m_NumAlphaKeys = 4;
    static const char* GetTypeString() { return "GradientNEW"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Key0, "key0");
        transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
    }
};
} // namespace

// The reader finds key0, but its word is called "bgra" and not "rgba", so even the first colour
// must stay as it was. One byte buffer serves both orders, because the fields that do get read are
// single bytes.
TEST(GradientTransfer, FieldsTheStoredDataLacksKeepTheirValuesInEitherByteOrder)
{
    SparseGradient stored;
    stored.m_Key0.m_Word = 0x01020304;
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    for (TransferFlags flags : {kNoTransferFlags, kTransferByteSwapped})
    {
        GradientNEW expected = MakeGradient();
        // Both gradients start out filled, so a slot that was cleared or overwritten differs from
        // the expected one.
        GradientNEW read = MakeGradient();
        bool failed = true;
        ReadSafe(tree, bytes, read, flags, &failed);
        EXPECT_FALSE(failed);
        expected.m_NumColorKeys = 3;
        expected.m_NumAlphaKeys = 4;
        ExpectSameGradient(expected, read);
    }
}

// Counts above 8 come down to 8 and counts below 2 go up to 2: a stored 9 and 200 give 8 and 8, a
// stored 0 and 1 give 2 and 2. Both readers must apply the same limits.
TEST(GradientTransfer, KeyCountsFromAFileAreBroughtIntoRange)
{
    struct Case
    {
        uint8_t storedColorKeys, storedAlphaKeys;
        uint8_t colorKeys, alphaKeys;
    } cases[] = {
        {5, 3, 5, 3}, {8, 8, 8, 8}, {9, 200, 8, 8}, {255, 2, 8, 2}, {0, 1, 2, 2}, {1, 0, 2, 2},
    };
    TypeTree tree;
    GradientNEW forTree;
    GenerateTypeTree(forTree, tree);
    for (const Case& c : cases)
    {
        GradientNEW original = MakeGradient();
        std::vector<uint8_t> bytes = WriteStreamed(original);
        // Patches the counts in the bytes, so the readers meet values that MakeGradient does not
        // produce.
        bytes[kGradientCountsAt] = c.storedColorKeys;
        bytes[kGradientCountsAt + 1] = c.storedAlphaKeys;
        GradientNEW streamed, safe;
        ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, streamed));
        ReadSafe(tree, bytes, safe);
        for (const GradientNEW* read : {&streamed, &safe})
        {
            EXPECT_EQ(read->m_NumColorKeys, c.colorKeys) << int(c.storedColorKeys);
            EXPECT_EQ(read->m_NumAlphaKeys, c.alphaKeys) << int(c.storedAlphaKeys);
        }
        // A gradient of fewer than two keys is the first key held over the whole range.
        if (c.storedColorKeys < 2)
        {
            // Raising the count to 2 brings slot 1 into use, so it must repeat the first key. In
            // the stored bytes red is 10 in slot 0 and 11 in slot 1, so an unrepaired slot fails
            // here.
            EXPECT_EQ(streamed.m_Key[1].r, streamed.m_Key[0].r);
            EXPECT_EQ(streamed.m_ColorTime[0], 0);
            EXPECT_EQ(streamed.m_ColorTime[1], 65535);
        }
        // Colour and alpha keys share the m_Key words, so this repair is checked on the alpha
        // channel and the alpha times, apart from the colour repair.
        if (c.storedAlphaKeys < 2)
        {
            EXPECT_EQ(streamed.m_Key[1].a, streamed.m_Key[0].a);
            EXPECT_EQ(streamed.m_AlphaTime[1], 65535);
        }
    }
}

// A key is a float time followed by a value and two slopes of the value type, hence 4 + 3 * size:
// 16 bytes for float, 40 for Vector3f and 52 for Quaternionf.
TEST(AnimationCurveTransfer, TypeTreeOfEveryValueType)
{
    struct Case
    {
        const char* what;
        const char* valueType;
        int valueSize;
    } cases[3] = {{"float", "float", 4}, {"Vector3f", "Vector3f", 12}, {"Quaternionf", "Quaternionf", 16}};
    AnimationCurve floats;
    AnimationCurveVector3 vectors;
    AnimationCurveQuaternion rotations;
    TypeTree trees[3];
    GenerateTypeTree(floats, trees[0]);
    GenerateTypeTree(vectors, trees[1]);
    GenerateTypeTree(rotations, trees[2]);
    for (int i = 0; i < 3; ++i)
    {
        const Case& c = cases[i];
        TypeTreeIterator root = trees[i].Root();
        EXPECT_STREQ(root.TypeName(), "AnimationCurve") << c.what;
        EXPECT_EQ(root.Node().m_Version, 2) << c.what;
        // The size of -1 marks a node whose length varies with its content.
        EXPECT_EQ(Child(root, "m_Curve"), "vector size=-1 version=1") << c.what;
        EXPECT_EQ(Child(root, "m_Curve.Array.data"), "Keyframe size=" + std::to_string(4 + 3 * c.valueSize) +
                                                         " version=1")
            << c.what;
        EXPECT_EQ(Child(root, "m_Curve.Array.data.time"), "float size=4 version=1") << c.what;
        for (const char* field : {"value", "inSlope", "outSlope"})
        {
            EXPECT_EQ(Child(root, (std::string("m_Curve.Array.data.") + field).c_str()),
                      std::string(c.valueType) + " size=" + std::to_string(c.valueSize) + " version=1")
                << c.what << " " << field;
        }
        EXPECT_EQ(Child(root, "m_PreInfinity"), "int size=4 version=1") << c.what;
        EXPECT_EQ(Child(root, "m_PostInfinity"), "int size=4 version=1") << c.what;
    }
}

TEST(AnimationCurveTransfer, EveryReadRoundTripsAndDropsTheCaches)
{
    AnimationCurve original = MakeCurve();
    std::vector<uint8_t> bytes = WriteStreamed(original);
    ASSERT_EQ(bytes.size(), 4u + 3 * 16u + 8u); // count, keys, two wrap modes
    TypeTree tree;
    GenerateTypeTree(original, tree);

    // Pass 0 reads by position and pass 1 through the type tree.
    for (int reader = 0; reader < 2; ++reader)
    {
        // A curve with cached segments of other keys: the read must not leave them in force.
        AnimationCurve copy;
        Keyframe stale[2] = {Keyframe(0.0f, 100.0f), Keyframe(4.0f, 100.0f)};
        copy.Assign(stale, stale + 2);
        // These evaluations come before the read on purpose: they give the curve a chance to cache
        // segments of the stale keys, which would go on answering 100.
        ASSERT_EQ(copy.Evaluate(0.5f), 100.0f);
        ASSERT_EQ(copy.EvaluateClamp(0.5f), 100.0f);
        if (reader == 0)
            ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, copy));
        else
            ReadSafe(tree, bytes, copy);
        ExpectSameCurve(original, copy);
        // The expected value is computed without a cache, so a caching error cannot show up on
        // both sides and cancel out.
        EXPECT_EQ(copy.Evaluate(0.5f), original.EvaluateWithoutCache(0.5f)) << reader;
        EXPECT_EQ(copy.EvaluateClamp(0.5f), original.EvaluateWithoutCache(0.5f)) << reader;
        // The step after the second key holds its value.
        EXPECT_EQ(copy.Evaluate(2.0f), 3.0f) << reader;
    }
}

// The vector curve goes through the streamed reader and the quaternion curve through the type
// tree. Two quaternion keys take 4 + 2 * 52 + 8 = 116 bytes.
TEST(AnimationCurveTransfer, VectorAndQuaternionCurvesRoundTrip)
{
    AnimationCurveVector3 vectors;
    KeyframeVector3 vectorKeys[2] = {KeyframeVector3(0.0f, Vector3f(1, 2, 3)), KeyframeVector3(1.0f, Vector3f(4, 5, 6))};
    vectorKeys[0].outSlope = Vector3f(0.5f, -1, 2);
    vectors.Assign(vectorKeys, vectorKeys + 2);
    vectors.SetPostInfinity(kWrapPingPong);
    AnimationCurveVector3 vectorCopy;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(WriteStreamed(vectors), vectorCopy));
    ExpectSameCurve(vectors, vectorCopy);

    AnimationCurveQuaternion rotations;
    KeyframeQuaternion rotationKeys[2] = {KeyframeQuaternion(0.0f, Quaternionf(0, 0, 0, 1)),
                                          KeyframeQuaternion(2.0f, Quaternionf(0, 0.6f, 0, 0.8f))};
    rotations.Assign(rotationKeys, rotationKeys + 2);
    std::vector<uint8_t> bytes = WriteStreamed(rotations);
    EXPECT_EQ(bytes.size(), 4u + 2 * 52u + 8u);
    TypeTree tree;
    GenerateTypeTree(rotations, tree);
    AnimationCurveQuaternion rotationCopy;
    ReadSafe(tree, bytes, rotationCopy);
    ExpectSameCurve(rotations, rotationCopy);
}

// The data holds 4 + 3 * 16 + 8 = 60 bytes. After the count 56 are left, while four keys would
// need 64, so the read has to fail even though the two wrap modes could fill part of a fourth key.
TEST(AnimationCurveTransfer, KeyCountThatCannotFitFailsWithoutKeys)
{
    AnimationCurve original = MakeCurve();
    std::vector<uint8_t> bytes = WriteStreamed(original);
    // Four keys claimed where three lie: the 16-byte keys cannot fit in the bytes left.
    bytes[0] = 4;
    // The target starts with three keys, so a count of zero shows that the failed read removed
    // them.
    AnimationCurve copy = MakeCurve();
    EXPECT_FALSE(ReadStreamed<StreamedReader>(bytes, copy));
    EXPECT_EQ(copy.GetKeyCount(), 0);
}
