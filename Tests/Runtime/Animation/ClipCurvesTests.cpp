/*
 * Writes a clip's curve lists and reads them back, both as a plain stream and through the stored
 * type tree, and checks the tree's names and flags, the byte size of reference keys and the
 * remapping of object IDs. MakeLists builds one fixed set of curves; ExpectSameLists and the
 * remapping test repeat its numbers as literals, so the three must change together. Two further
 * structs imitate stored layouts with other fields, to show what a read by name does with missing
 * or reordered ones. The last tests pack rotation curves into compressed form and look at the
 * stored integers and slopes as well as the unpacked keys.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/ClipCurves.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// The curve lists as a clip holds them.
struct CurveLists
{
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<PPtrCurve> m_PPtrCurves;

    static const char* GetTypeString() { return "CurveLists"; }
    // One template serves writing, both kinds of reading, the type tree and remapping. The order
    // of the calls is the byte order of the stream and also the order in which remapping meets the
    // references.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The flag on the list passes down to the nodes beneath it, which the type tree and
        // remapping tests rely on.
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaHidden);
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaHidden);
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaHidden);
    }
};

// Gives each list at least one curve and the float list two, one without a script and one with, so
// that a mix-up between records would show.
CurveLists MakeLists()
{
    CurveLists lists;
    QuaternionCurve& rotation = lists.m_RotationCurves.emplace_back();
    rotation.path = "Hips/Spine";
    // The second rotation has unit length, as 0.6 squared plus 0.8 squared is 1.
    KeyframeQuaternion rotationKeys[2] = {KeyframeQuaternion(0, Quaternionf(0, 0, 0, 1)),
                                          KeyframeQuaternion(1, Quaternionf(0, 0.6f, 0, 0.8f))};
    rotationKeys[1].inSlope = Quaternionf(0.1f, 0.2f, 0.3f, 0.4f);
    rotation.curve.Assign(rotationKeys, rotationKeys + 2);
    rotation.hash = 99; // a cache, not stored

    Vector3Curve& position = lists.m_PositionCurves.emplace_back();
    position.path = "Hips";
    KeyframeVector3 positionKey(0.5f, Vector3f(1, 2, 3));
    // Assign takes a begin and an end pointer, so a single key is passed as the range from its
    // address to one past it.
    position.curve.Assign(&positionKey, &positionKey + 1);
    position.curve.SetPreInfinity(kWrapPingPong);

    FloatCurve& value = lists.m_FloatCurves.emplace_back();
    value.path = "Hips/Light";
    value.attribute = "m_Intensity";
    value.classID = 108;
    // No script is set here, but remapping still visits the 0.
    value.script.m_InstanceID = 0;
    Keyframe floatKeys[2] = {Keyframe(0, 1), Keyframe(2, 3)};
    value.curve.Assign(floatKeys, floatKeys + 2);
    // Adding to the vector may move its elements, so the reference named value must not be used
    // after this line.
    FloatCurve& scripted = lists.m_FloatCurves.emplace_back();
    scripted.attribute = "speed";
    scripted.classID = 114;
    scripted.script.m_InstanceID = 1234;

    PPtrCurve& sprites = lists.m_PPtrCurves.emplace_back();
    sprites.path = "Body";
    sprites.attribute = "m_Sprite";
    sprites.classID = 212;
    sprites.script.m_InstanceID = 77;
    // Reference keys are a plain array of time and pointer, without slopes or wrap modes, so they
    // are pushed directly and must be added in time order.
    sprites.curve.push_back({0.0f, PPtr<Object>(11)});
    sprites.curve.push_back({0.5f, PPtr<Object>(12)});
    return lists;
}

// Takes the original as a and the lists read back as b. Most checks compare b with the literals of
// MakeLists, so it only suits lists built there. A failed ASSERT leaves this function alone; the
// calling test goes on.
void ExpectSameLists(const CurveLists& a, const CurveLists& b)
{
    ASSERT_EQ(b.m_RotationCurves.size(), a.m_RotationCurves.size());
    EXPECT_EQ(b.m_RotationCurves[0].path, a.m_RotationCurves[0].path);
    // The counts are asserted before indexing, so a short read ends the check instead of reading
    // past the end.
    ASSERT_EQ(b.m_RotationCurves[0].curve.GetKeyCount(), 2);
    // Exact comparison is right here, because the stream stores the floats bit for bit.
    EXPECT_EQ(b.m_RotationCurves[0].curve.GetKey(1).value.y, 0.6f);
    EXPECT_EQ(b.m_RotationCurves[0].curve.GetKey(1).inSlope.w, 0.4f);
    ASSERT_EQ(b.m_PositionCurves.size(), 1u);
    EXPECT_EQ(b.m_PositionCurves[0].path, "Hips");
    EXPECT_EQ(b.m_PositionCurves[0].curve.GetKey(0).value.z, 3.0f);
    EXPECT_EQ(b.m_PositionCurves[0].curve.GetPreInfinity(), kWrapPingPong);
    ASSERT_EQ(b.m_FloatCurves.size(), 2u);
    EXPECT_EQ(b.m_FloatCurves[0].path, "Hips/Light");
    EXPECT_EQ(b.m_FloatCurves[0].attribute, "m_Intensity");
    EXPECT_EQ(b.m_FloatCurves[0].classID, 108);
    EXPECT_EQ(b.m_FloatCurves[0].curve.GetKey(1).value, 3.0f);
    EXPECT_EQ(b.m_FloatCurves[1].script.m_InstanceID, 1234);
    ASSERT_EQ(b.m_PPtrCurves.size(), 1u);
    const PPtrCurve& sprites = b.m_PPtrCurves[0];
    EXPECT_EQ(sprites.attribute, "m_Sprite");
    EXPECT_EQ(sprites.classID, 212);
    EXPECT_EQ(sprites.script.m_InstanceID, 77);
    ASSERT_EQ(sprites.curve.size(), 2u);
    EXPECT_EQ(sprites.curve[1].time, 0.5f);
    EXPECT_EQ(sprites.curve[1].value.GetInstanceID(), 12);
}

// Records each reference the remapper meets, with its flags, and answers with the ID plus 1000. A
// replaced reference can then be recognised: 12 becomes 1012.
class CountingFunctor final : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        visited.push_back(instanceID);
        flags.push_back(metaFlags);
        return instanceID + 1000;
    }
    std::vector<int32_t> visited;
    std::vector<TransferMetaFlags> flags;
};
} // namespace

TEST(ClipCurves, RotationCurveListTypeTree)
{
    CurveLists lists;
    TypeTree tree;
    GenerateTypeTree(lists, tree);
    // Goes through the Array node to its data element, which describes one record of the list.
    TypeTreeIterator element = tree.Root().FindDescendant("m_RotationCurves.Array.data");
    EXPECT_STREQ(element.TypeName(), "QuaternionCurve");
    TypeTreeIterator curve = element.FirstChild();
    EXPECT_STREQ(curve.Name(), "curve");
    EXPECT_STREQ(curve.TypeName(), "AnimationCurve");
    // The version of the curve layout is part of the stored tree; CurveWithoutPreInfinity below
    // sets the same number.
    EXPECT_EQ(curve.Node().m_Version, 2);
    // Nodes inherit their parents' flags: here the list's 1.
    EXPECT_EQ(curve.Node().m_MetaFlag, kMetaHidden);
    EXPECT_STREQ(curve.NextSibling().Name(), "path");
    EXPECT_STREQ(curve.NextSibling().TypeName(), "string");
    EXPECT_EQ(curve.FindDescendant("m_Curve").Node().m_MetaFlag, kMetaHidden);
    EXPECT_EQ(curve.FindDescendant("m_PreInfinity").Node().m_MetaFlag, kMetaHidden);
    EXPECT_EQ(curve.FindDescendant("m_PostInfinity").Node().m_MetaFlag, kMetaHidden);
    for (const char* field : {"value", "inSlope", "outSlope"})
    {
        TypeTreeIterator node = curve.FindDescendant((std::string("m_Curve.Array.data.") + field).c_str());
        EXPECT_STREQ(node.TypeName(), "Quaternionf") << field;
        // The 0x200000 belongs to the quaternion fields themselves, and the list's flag is added
        // by inheritance.
        EXPECT_EQ(node.Node().m_MetaFlag, 0x200000u | kMetaHidden) << field;
        // The members add no flags of their own.
        int members = 0;
        // Walks x, y, z and w by sibling and counts them, so a missing member fails the count
        // below instead of going unnoticed.
        for (TypeTreeIterator member = node.FirstChild(); !member.IsEnd(); member = member.NextSibling(), ++members)
            EXPECT_EQ(member.Node().m_MetaFlag, node.Node().m_MetaFlag) << field << " " << member.Name();
        EXPECT_EQ(members, 4);
    }
    EXPECT_EQ(tree.Root().FindDescendant("m_PositionCurves.Array.data.curve.m_Curve.Array.data.value").Node().m_MetaFlag,
              0x200000u | kMetaHidden);
    // A plain float value lacks the extra flag that the quaternion and vector values carry, so the
    // flag depends on the key's value type.
    EXPECT_EQ(tree.Root().FindDescendant("m_FloatCurves.Array.data.curve.m_Curve.Array.data.value").Node().m_MetaFlag,
              kMetaHidden);
    // The script reference is typed as a MonoScript pointer, while the keys of a reference curve
    // may point to any Object.
    EXPECT_STREQ(tree.Root().FindDescendant("m_FloatCurves.Array.data.script").TypeName(), "PPtr<MonoScript>");
    EXPECT_STREQ(tree.Root().FindDescendant("m_PPtrCurves.Array.data.curve.Array.data.value").TypeName(),
                 "PPtr<Object>");
}

TEST(ClipCurves, ListsRoundTripThroughStreamAndTypeTree)
{
    CurveLists original = MakeLists();
    std::vector<uint8_t> bytes = WriteStreamed(original);
    TypeTree tree;
    // The tree describes the layout and is generated from the same type that wrote the bytes, so
    // the two agree.
    GenerateTypeTree(original, tree);

    CurveLists streamed;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, streamed));
    ExpectSameLists(original, streamed);
    EXPECT_EQ(streamed.m_RotationCurves[0].hash, 0u); // the binding cache is not stored

    // A list longer than the stored one drops its surplus records.
    CurveLists matched = MakeLists();
    // The target has three float curves before the read and must end with the two that are stored.
    matched.m_FloatCurves.emplace_back().attribute = "surplus";
    // Starts as true, so the check below passes only if ReadSafe really reports success.
    bool failed = true;
    ReadSafe(tree, bytes, matched, kNoTransferFlags, &failed);
    EXPECT_FALSE(failed);
    ExpectSameLists(original, matched);
}

// A key is a 4-byte time and a reference that starts with a 4-byte file ID, which leaves 8 bytes
// for the rest of the reference. With the 4-byte count in front, two keys make 4 + 2 * 16 = 36
// bytes.
TEST(ClipCurves, ObjectReferenceKeysTakeSixteenBytesEach)
{
    PPtrCurve curve;
    curve.curve.push_back({0.25f, PPtr<Object>(5)});
    curve.curve.push_back({0.75f, PPtr<Object>(6)});
    std::vector<uint8_t> bytes = WriteStreamed(curve.curve);
    ASSERT_EQ(bytes.size(), 4u + 2 * 16u);
    float time;
    int32_t fileID;
    // Skips the count and the first key, so the second key's time is at offset 20 and its file ID
    // at 24.
    std::memcpy(&time, bytes.data() + 4 + 16, 4);
    std::memcpy(&fileID, bytes.data() + 4 + 16 + 4, 4);
    EXPECT_EQ(time, 0.75f);
    // In this kind of stream the instance ID is written in the file ID's place.
    EXPECT_EQ(fileID, 6);
    // A count that claims more keys than the bytes can hold fails before anything is read.
    bytes[0] = 3;
    // Three keys would need 4 + 48 = 52 bytes and only 36 are there, so the array must stay empty
    // rather than be sized from the count.
    dynamic_array<PPtrKeyframe> read(kMemDynamicArray);
    EXPECT_FALSE(ReadStreamed<StreamedReader>(bytes, read));
    EXPECT_EQ(read.size(), 0u);
}

// Remapping runs through the same Transfer as storage, but only object references reach the
// functor; times, paths and class IDs do not.
TEST(ClipCurves, RemappingVisitsScriptsAndKeyValues)
{
    CurveLists lists = MakeLists();
    CountingFunctor functor;
    PPtrRemapper remapper(kNoTransferFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    remapper.Transfer(lists, "Base");
    // Two float-curve scripts, then the object-reference curve's two keys and its script.
    EXPECT_EQ(functor.visited, (std::vector<int32_t>{0, 1234, 11, 12, 77}));
    for (TransferMetaFlags flags : functor.flags)
        EXPECT_TRUE(flags & kMetaHidden);
    // The functor's answers are written back into the lists: 12 turns into 1012 and the script
    // 1234 into 2234.
    EXPECT_EQ(lists.m_PPtrCurves[0].curve[1].value.GetInstanceID(), 1012);
    EXPECT_EQ(lists.m_FloatCurves[1].script.m_InstanceID, 2234);
}

namespace
{
// Stored layouts of other shapes.
struct CurveWithoutPreInfinity
{
    dynamic_array<Keyframe> m_Curve{kMemDynamicArray};
    int32_t m_PostInfinity = 0;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Set to the version of the current layout, so that the absent m_PreInfinity is the only
        // difference the reader meets.
        transfer.SetVersion(2);
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};

// Carries the type name FloatCurve but puts the path first and has no script, so reading it in the
// wrong order would give garbage.
struct FloatCurvePathFirst
{
    AnimationCurve curve;
    EngineString path = "Arm/Hand";
    int32_t classID = 4;
    EngineString attribute = "m_LocalPosition.x";
    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
    }
};
} // namespace

TEST(ClipCurves, MissingPreInfinityReadsAsClamp)
{
    CurveWithoutPreInfinity stored;
    stored.m_Curve.push_back(Keyframe(1.0f, 4.0f));
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    AnimationCurve curve;
    ReadSafe(tree, WriteStreamed(stored), curve);
    EXPECT_EQ(curve.GetPreInfinity(), kWrapClamp);
    // Pins the number behind the constant, since the wrap mode is stored as an integer and
    // changing it would alter the meaning of existing data.
    EXPECT_EQ(curve.GetPreInfinity(), 2);
    // The stored 0 comes back as ping-pong, which shows that only the missing field got the clamp
    // default.
    EXPECT_EQ(curve.GetPostInfinity(), kWrapPingPong);
    ASSERT_EQ(curve.GetKeyCount(), 1);
    // Time 0 lies before the only key at time 1, so clamping gives that key's value.
    EXPECT_EQ(curve.Evaluate(0.0f), 4.0f);
}

TEST(ClipCurves, FloatCurveFieldsAreFoundByName)
{
    FloatCurvePathFirst stored;
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    FloatCurve curve;
    curve.script.m_InstanceID = 5; // not stored: kept
    ReadSafe(tree, WriteStreamed(stored), curve);
    EXPECT_EQ(curve.path, "Arm/Hand");
    EXPECT_EQ(curve.attribute, "m_LocalPosition.x");
    EXPECT_EQ(curve.classID, 4);
    EXPECT_EQ(curve.script.m_InstanceID, 5);
}

namespace
{
// Every key holds the identity rotation, so only the times differ between the curves built here.
QuaternionCurve RotationAt(std::initializer_list<float> times)
{
    QuaternionCurve curve;
    std::vector<KeyframeQuaternion> keys;
    for (float time : times)
        keys.push_back(KeyframeQuaternion(time, Quaternionf(0, 0, 0, 1)));
    curve.curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// Unpacks the stored integers as they are, before they are turned back into times, one for each
// key.
std::vector<uint32_t> TimeItems(const CompressedAnimationCurve& compressed)
{
    std::vector<uint32_t> items(compressed.m_Times.m_NumItems);
    compressed.m_Times.LoadInts(items.data(), uint32_t(items.size()));
    return items;
}
} // namespace

// The first item is the first time in hundredths and each later one is the step from the key
// before: 0.5 and 1.25 give 50, then (1.25 - 0.5) * 100 = 75.
TEST(ClipCurves, CompressedTimesAreHundredthsAsDifferences)
{
    CompressedAnimationCurve positive;
    positive.CompressCurve(RotationAt({0.5f, 1.25f}));
    EXPECT_EQ(TimeItems(positive), (std::vector<uint32_t>{50, 75}));

    CompressedAnimationCurve negative;
    negative.CompressCurve(RotationAt({-0.25f, 0.5f}));
    // The items are unsigned, so a negative start is stored as 0 while the step of 0.75 is kept.
    // The whole curve moves: -0.25 and 0.5 come back as 0 and 0.75.
    EXPECT_EQ(TimeItems(negative), (std::vector<uint32_t>{0, 75}));
    QuaternionCurve back;
    negative.DecompressCurve(back);
    ASSERT_EQ(back.curve.GetKeyCount(), 2);
    EXPECT_EQ(back.curve.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(back.curve.GetKey(1).time, 0.75f);
}

TEST(ClipCurves, CompressedSlopesGiveOutSlopesOnlyWhenStoredForEveryKey)
{
    QuaternionCurve source = RotationAt({0.0f, 1.0f, 2.0f});
    // This is a copy, so the source changes only when the keys are assigned again.
    dynamic_array<KeyframeQuaternion> keys = source.curve.GetKeys();
    for (int i = 0; i < 3; ++i)
    {
        keys[i].inSlope = Quaternionf(float(i), 0, 0, 0);
        keys[i].outSlope = Quaternionf(float(i), 0, 0, 0);
    }
    source.curve.Assign(keys.begin(), keys.end());
    CompressedAnimationCurve same;
    same.CompressCurve(source);
    // In and out slopes agree for each key, so only the in slopes are stored: 3 keys of 4
    // components make 12 items.
    EXPECT_EQ(same.m_Slopes.m_NumItems, 12u);
    QuaternionCurve sameBack;
    same.DecompressCurve(sameBack);
    // With no out slopes stored, decompression uses the in slope for both sides, which is exact
    // because the two were equal.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sameBack.curve.GetKey(i).outSlope.x, sameBack.curve.GetKey(i).inSlope.x) << i;

    // One key with a different out slope is enough to store out slopes for the whole curve, 12 +
    // 12 = 24 items.
    keys[1].outSlope = Quaternionf(0, 0, 0, 2);
    source.curve.Assign(keys.begin(), keys.end());
    CompressedAnimationCurve own;
    own.CompressCurve(source);
    EXPECT_EQ(own.m_Slopes.m_NumItems, 24u);
    QuaternionCurve ownBack;
    own.DecompressCurve(ownBack);
    // Packing rounds the slopes, so they are compared with a margin and not for equality.
    EXPECT_NEAR(ownBack.curve.GetKey(1).outSlope.w, 2.0f, 0.05f);
    EXPECT_NEAR(ownBack.curve.GetKey(1).inSlope.x, 1.0f, 0.05f);
    EXPECT_NEAR(ownBack.curve.GetKey(1).outSlope.x, 0.0f, 0.05f);
}
