/*
 * Exercises AnimationClip from construction to cleanup: time range, human motion check, stored
 * bytes, compressed rotations, older layouts, reference remapping and event firing. Many of the
 * tests write a clip to bytes, read them into a second clip from the fixture and write that again,
 * so that equal bytes stand for equal content. Older layouts are imitated by OldClip, whose own
 * type tree accompanies its bytes into the clip's tree-driven read. Logs, state callbacks and
 * motion messages land in shared lists, which have to be emptied just before the action being
 * measured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/HumanCurveNames.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Animation/AnimationClipTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// A clip deleted at the end of the test.
class ClipTest : public testing::Test
{
protected:
    void SetUp() override { m_Clip = NewClip(); }
    void TearDown() override
    {
        // A test may delete m_Clip itself to watch the cleanup; it then sets the pointer to null
        // so that the clip isn't deleted twice.
        if (m_Clip != nullptr)
            DeleteObject(m_Clip);
        for (AnimationClip* other : m_Others)
            DeleteObject(other);
    }
    // The fixture owns the clip and deletes it in TearDown. References to earlier clips survive
    // later calls, because the vector may move its pointers but not the clips they point to.
    AnimationClip* Another()
    {
        m_Others.push_back(NewClip());
        return m_Others.back();
    }

    AnimationClip* m_Clip = nullptr;
    std::vector<AnimationClip*> m_Others;
};

// Returns both ends as a pair so that one EXPECT_EQ compares them together, and exactly, without a
// tolerance.
std::pair<float, float> RangeOf(AnimationClip& clip)
{
    float start, stop;
    clip.GetRange(start, stop);
    return {start, stop};
}

// Gives every key the value 1, since the tests that use this look at key times, attribute and
// class, not at the curve's shape.
void AddFloatCurve(AnimationClip& clip, const char* attribute, int classID, std::initializer_list<float> times)
{
    FloatCurve& curve = clip.m_FloatCurves.emplace_back();
    curve.attribute = attribute;
    curve.classID = classID;
    for (float time : times)
        curve.curve.AddKey(Keyframe(time, 1.0f));
}

// Builds keys that differ from each other, so that a mixed-up key order shows after a round trip.
// The angle starts at 0.1 and grows by 0.3 per key: three keys use 0.1, 0.4 and 0.7.
void AddRotationCurve(AnimationClip& clip, const char* path, std::initializer_list<float> times)
{
    QuaternionCurve& curve = clip.m_RotationCurves.emplace_back();
    curve.path = path;
    std::vector<KeyframeQuaternion> keys;
    float angle = 0.1f;
    for (float time : times)
    {
        // A turn about y alone. The sine and cosine of one angle make a quaternion of length 1, so
        // no normalising is needed, and x and z stay 0.
        keys.emplace_back(time, Quaternionf(0, std::sin(angle), 0, std::cos(angle)));
        angle += 0.3f;
    }
    curve.curve.Assign(keys.data(), keys.data() + keys.size());
}

AnimationEvent MakeEvent(float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

// Log messages with their mode, for tests of what the transfer logs.
struct LoggedMessage
{
    std::string text;
    unsigned mode;
    int instanceID;
};
// Kept at file level because the log hook is a plain function pointer and can't carry an object
// along.
std::vector<LoggedMessage> s_Logged;
void RecordLog(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*, unsigned mode,
               int instanceID)
{
    s_Logged.push_back({message.c_str(), mode, instanceID});
}
// Records log messages for as long as it lives. Instances must not overlap: each one empties the
// shared list when it starts, and the first to end removes the hook for both.
class ScopedLogRecord
{
public:
    ScopedLogRecord()
    {
        s_Logged.clear();
        SetLogMessageHook(&RecordLog);
    }
    // Sets the hook to null rather than to whatever was installed before.
    ~ScopedLogRecord() { SetLogMessageHook(nullptr); }
    const std::vector<LoggedMessage>& Messages() const { return s_Logged; }
};
} // namespace

// ----- the object -----

TEST_F(ClipTest, ConstructsWithItsDefaults)
{
    EXPECT_FALSE(m_Clip->m_Legacy);
    EXPECT_FALSE(m_Clip->m_Compressed);
    EXPECT_TRUE(m_Clip->m_UseHighQualityCurve);
    EXPECT_EQ(m_Clip->m_SampleRate, 60.0f);
    EXPECT_EQ(m_Clip->m_WrapMode, 0);
    EXPECT_EQ(m_Clip->m_MuscleClip, nullptr);
    EXPECT_TRUE(m_Clip->GetStateList().empty());
    EXPECT_EQ(m_Clip->GetLength(), 0.0f);
    EXPECT_FALSE(m_Clip->IsLooping());
    EXPECT_EQ(m_Clip->GetApparentSpeed(), 0.0f);
    // A clip also answers as a motion made of clips, and the one clip in that list is itself.
    dynamic_array<PPtr<AnimationClip>> clips = m_Clip->GetAnimationClips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].GetInstanceID(), m_Clip->GetInstanceID());
}

TEST_F(ClipTest, RangeCoversCurvesAndEvents)
{
    // Never awoken: the constructed cache answers.
    EXPECT_EQ(RangeOf(*m_Clip), std::make_pair(0.0f, 0.0f));

    m_Clip->Awake(kAwakeDefault);
    // After an awake, a clip without curves or events spans 0 to 1, unlike the 0 to 0 of the
    // constructed cache.
    EXPECT_EQ(RangeOf(*m_Clip), std::make_pair(0.0f, 1.0f)); // nothing in it

    AnimationClip& objects = *Another();
    PPtrCurve& curve = objects.m_PPtrCurves.emplace_back();
    curve.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>()});
    curve.curve.push_back(PPtrKeyframe{2.0f, PPtr<Object>()});
    objects.Awake(kAwakeDefault);
    // The last object key is held for one more sample, so the range ends at 2 + 1/60 with the
    // default rate of 60.
    EXPECT_EQ(RangeOf(objects), std::make_pair(0.0f, 2.0f + 1.0f / 60.0f));

    AnimationClip& mixed = *Another();
    // The two ends come from different sources: the curve supplies the start at -0.5, and the
    // event at 3.0 lies beyond the curve's last key at 1.0 and supplies the stop.
    AddFloatCurve(mixed, "m_Intensity", 108, {-0.5f, 1.0f});
    mixed.m_Events.push_back(MakeEvent(3.0f, "Hit"));
    mixed.Awake(kAwakeDefault);
    EXPECT_EQ(RangeOf(mixed), std::make_pair(-0.5f, 3.0f));
}

TEST_F(ClipTest, ObjectCurveWithoutSampleRateAddsNoSample)
{
    PPtrCurve& curve = m_Clip->m_PPtrCurves.emplace_back();
    curve.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>()});
    // One sample lasts 1 / rate. A rate of 0 would make that infinite and -30 would put the stop
    // before the start, so for both the range has to end on the key itself.
    for (float rate : {0.0f, -30.0f})
    {
        m_Clip->m_SampleRate = rate;
        m_Clip->Awake(kAwakeDefault);
        EXPECT_EQ(RangeOf(*m_Clip), std::make_pair(1.0f, 1.0f)) << rate;
    }
}

TEST_F(ClipTest, RangeIsCachedUntilTheNextAwake)
{
    AddFloatCurve(*m_Clip, "m_Intensity", 108, {0.0f, 2.0f});
    m_Clip->Awake(kAwakeDefault);
    EXPECT_EQ(RangeOf(*m_Clip), std::make_pair(0.0f, 2.0f));
    // The key at 5.0 goes straight into the curve, past the cache, so the range still ends at 2.0
    // until Awake computes it again.
    m_Clip->m_FloatCurves[0].curve.AddKey(Keyframe(5.0f, 0.0f));
    EXPECT_EQ(RangeOf(*m_Clip), std::make_pair(0.0f, 2.0f));
    m_Clip->Awake(kAwakeDefault);
    EXPECT_EQ(RangeOf(*m_Clip), std::make_pair(0.0f, 5.0f));
}

TEST_F(ClipTest, ApparentSpeedAndLengthComeFromTheConstant)
{
    // The constant lives in the clip's own allocator, so the test doesn't free it.
    m_Clip->m_MuscleClip = kinemot::CreateClipMuscleConstant(m_Clip->GetClipAllocator());
    ASSERT_NE(m_Clip->m_MuscleClip, nullptr);
    // The vector (3, 4, 0) has a length of exactly 5, which keeps rounding out of the exact
    // comparison below.
    m_Clip->m_MuscleClip->m_AverageSpeed = kinemot::float4(3, 4, 0, 0);
    m_Clip->m_MuscleClip->m_AverageAngularSpeed = 2.0f;
    m_Clip->m_MuscleClip->m_StartTime = 0.5f;
    m_Clip->m_MuscleClip->m_StopTime = 2.0f;
    m_Clip->m_MuscleClip->m_LoopTime = true;
    EXPECT_EQ(m_Clip->GetApparentSpeed(), 10.0f);
    // Stored size 0: the animator gets no constant, the motion queries still read it.
    EXPECT_EQ(m_Clip->GetMuscleClipConstant(), nullptr);
    // Length is stop time minus start time: 2.0 - 0.5 = 1.5.
    EXPECT_EQ(m_Clip->GetLength(), 1.5f);
    EXPECT_TRUE(m_Clip->IsLooping());
    EXPECT_EQ(m_Clip->GetAverageAngularSpeed(), 2.0f);
}

TEST_F(ClipTest, HumanMotionNeedsMoreThanRootCurves)
{
    // RootT and MotionQ curves on the animator move the root only, which a non-human clip can do
    // as well, so they don't make the clip human.
    AddFloatCurve(*m_Clip, "RootT.x", kClassAnimator, {0.0f});
    AddFloatCurve(*m_Clip, "MotionQ.w", kClassAnimator, {0.0f});
    EXPECT_FALSE(m_Clip->IsHumanMotion());
    // A human curve name on another class is not the animator's.
    AddFloatCurve(*m_Clip, GetHumanCurveName(30), 108, {0.0f});
    EXPECT_FALSE(m_Clip->IsHumanMotion());
    AddFloatCurve(*m_Clip, GetHumanCurveName(30), kClassAnimator, {0.0f});
    EXPECT_TRUE(m_Clip->IsHumanMotion());

    // An animator binding counts only when the clip has a constant.
    AnimationClip& bound = *Another();
    GenericBinding binding;
    binding.classID = kClassAnimator;
    bound.m_ClipBindingConstant.genericBindings.push_back(binding);
    EXPECT_FALSE(bound.IsHumanMotion());
    bound.m_MuscleClip = kinemot::CreateClipMuscleConstant(bound.GetClipAllocator());
    EXPECT_TRUE(bound.IsHumanMotion());
}

namespace
{
// An object of the controller's class with a user list, as a controller links itself with its clips.
struct MotionUser
{
    // The user list is built on the object, so messages sent through it arrive with this object as
    // their receiver, which Count relies on.
    MotionUser() : object(NewTestObject(kClassAnimatorController)), users(object) { TakeNextRuntimeInstanceID(*object); }
    ~MotionUser()
    {
        // The list refers to the object, so its links have to go before the object is deleted.
        users.Clear();
        DeleteObject(object);
    }
    // Counts the messages of one kind that reached this object since MotionMessages() was last
    // cleared. Messages to other receivers are skipped, and each match adds 1 because the
    // condition is a bool.
    int Count(const MessageIdentifier& message) const
    {
        int count = 0;
        for (const MotionMessageRecord& record : MotionMessages())
            count += record.messageID == message.messageID && record.receiver == object;
        return count;
    }
    // Declared before users: members are initialised in the order of declaration, and users is
    // constructed from object.
    TestObject* object;
    ObjectUserList users;
};

// Shared by every test that installs the callback, so it must be cleared before use.
std::vector<std::pair<AnimationClip*, int>> s_Callbacks;
// Walks the list during the callback, so the count shows how many states were still linked at that
// moment.
void RecordStateCallback(AnimationClip* clip, AnimationClipStateList& states)
{
    int count = 0;
    for (AnimationClipStateLink* link = states.First(); link != nullptr; link = states.Next(*link))
        ++count;
    s_Callbacks.push_back({clip, count});
}
} // namespace

TEST_F(ClipTest, RenamingToAnotherNameTellsTheUsersOnce)
{
    MotionUser user;
    // The first name is set before the user is linked, and the messages are cleared afterwards, so
    // the counts below start from zero.
    m_Clip->SetName("Swim");
    m_Clip->AddObjectUser(user.users);
    MotionMessages().clear();
    // Setting the name the clip already has sends nothing; only a real change does.
    m_Clip->SetName("Swim");
    EXPECT_EQ(user.Count(kOnDidModifyMotion), 0);
    m_Clip->SetName("Dive");
    EXPECT_EQ(user.Count(kOnDidModifyMotion), 1);
    EXPECT_STREQ(m_Clip->GetName(), "Dive");
    // An awake also reports the motion as modified. The counts add up from the clear above, so
    // this makes 2, not 1.
    m_Clip->Awake(kAwakeDefault);
    EXPECT_EQ(user.Count(kOnDidModifyMotion), 2);
}

TEST_F(ClipTest, CleanupReleasesStatesAndUsers)
{
    MotionUser user;
    m_Clip->AddObjectUser(user.users);
    AnimationClipStateLink links[2];
    m_Clip->GetStateList().PushBack(links[0]);
    m_Clip->GetStateList().PushBack(links[1]);
    s_Callbacks.clear();
    SetAnimationClipStateCallback(&RecordStateCallback);
    m_Clip->Awake(kAwakeDefault);
    // Drops what the awake sent, leaving just the messages of the deletion.
    MotionMessages().clear();

    DeleteObject(m_Clip);
    // Keeps TearDown from deleting the clip a second time.
    m_Clip = nullptr;
    // Removed before the first ASSERT, which returns from the test on failure and would otherwise
    // leave the callback installed for later tests.
    SetAnimationClipStateCallback(nullptr);

    ASSERT_EQ(s_Callbacks.size(), 2u);
    EXPECT_NE(s_Callbacks[0].first, nullptr); // the awake
    // On deletion the callback gets a null clip but a list that still holds both links, so it must
    // run before the links are released.
    EXPECT_EQ(s_Callbacks[1], std::make_pair(static_cast<AnimationClip*>(nullptr), 2));
    // The links outlive the clip here, as they are local to the test. Both pointers must be null
    // afterwards, or they would lead into the deleted clip's list.
    for (const AnimationClipStateLink& link : links)
    {
        EXPECT_EQ(link.previous, nullptr);
        EXPECT_EQ(link.next, nullptr);
    }
    EXPECT_EQ(user.Count(kOnDidDeleteMotion), 1);
    EXPECT_EQ(user.users.size(), 0u);
}

// ----- stored layout -----

TEST_F(ClipTest, EmptyClipStreamStartsWithTheFlagsAndSixZeroCounts)
{
    const std::vector<uint8_t> bytes = WriteClip(*m_Clip);
    // Name: length 0.
    ASSERT_GE(bytes.size(), 4u + 4u + 24u);
    // Legacy, compressed and high quality curve take one byte each, and only the last is on by
    // default. The fourth byte pads the group to four.
    const uint8_t flags[4] = {0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 4, flags, 4), 0);
    // Six empty lists of four bytes each: rotation, compressed rotation, position, scale, float
    // and object curves.
    const uint8_t zeros[24] = {};
    EXPECT_EQ(std::memcmp(bytes.data() + 8, zeros, 24), 0);

    AnimationClip& copy = *Another();
    ASSERT_TRUE(ReadClip(copy, bytes));
    EXPECT_EQ(WriteClip(copy), bytes);
}

TEST_F(ClipTest, TypeTreeListsTheFieldsInOrder)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Clip, tree, kNoTransferFlags);
    std::vector<std::string> names;
    // Walks the direct children of the root only, so the fields nested inside curves or the
    // constant don't appear in the names.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "m_Name",          "m_Legacy",         "m_Compressed",   "m_UseHighQualityCurve", "m_RotationCurves",
        "m_CompressedRotationCurves", "m_PositionCurves", "m_ScaleCurves", "m_FloatCurves", "m_PPtrCurves",
        "m_SampleRate",    "m_WrapMode",       "m_Bounds",       "m_MuscleClipSize",      "m_MuscleClip",
        "m_ClipBindingConstant", "m_Events"};
    // The order matters as much as the names, because the stream holds the values in this order
    // with nothing to mark where a field begins.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(tree.Root().Node().m_Version, AnimationClip::kLayoutVersion);

    // A compressed clip under the leave-out flag has no compressed list; an uncompressed one keeps it.
    m_Clip->m_Compressed = true;
    TypeTree without;
    GenerateObjectTypeTree(*m_Clip, without, 0x02000000);
    for (TypeTreeIterator child = without.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        EXPECT_STRNE(child.Name(), "m_CompressedRotationCurves");
    m_Clip->m_Compressed = false;
    TypeTree with;
    GenerateObjectTypeTree(*m_Clip, with, 0x02000000);
    // The flag alone changes nothing: with compression off, the root is as large as in the tree
    // made without the flag.
    EXPECT_EQ(with.Root().Node().m_ByteSize, tree.Root().Node().m_ByteSize);
}

TEST_F(ClipTest, EveryReadKindRoundTripsAFullClip)
{
    m_Clip->SetName("Swim");
    m_Clip->m_Legacy = true;
    AddRotationCurve(*m_Clip, "Hips", {0.0f, 1.0f});
    Vector3Curve& position = m_Clip->m_PositionCurves.emplace_back();
    position.path = "Hips";
    position.curve.AddKey(KeyframeVector3(0.0f, Vector3f(1, 2, 3)));
    AddFloatCurve(*m_Clip, "m_Intensity", 108, {0.0f, 0.5f});
    m_Clip->m_SampleRate = 30.0f;
    m_Clip->m_WrapMode = 2;
    m_Clip->m_Bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    // Sets the event's text, float, int and options to values other than zero, so that a field
    // lost on the way can't pass for a default.
    AnimationEvent event = MakeEvent(0.25f, "Splash");
    event.data = "big";
    event.floatParameter = 1.5f;
    event.intParameter = -3;
    event.messageOptions = 1;
    m_Clip->m_Events.push_back(event);
    const std::vector<uint8_t> bytes = WriteClip(*m_Clip);

    AnimationClip& streamed = *Another();
    ASSERT_TRUE(ReadClip(streamed, bytes));
    // The byte comparison covers every stored field at once. The checks after it catch what it
    // can't: a field that the write itself leaves out would be missing from both sides.
    EXPECT_EQ(WriteClip(streamed), bytes);
    EXPECT_STREQ(streamed.GetName(), "Swim");
    EXPECT_TRUE(streamed.m_Legacy);
    ASSERT_EQ(streamed.m_RotationCurves.size(), 1u);
    EXPECT_EQ(streamed.m_RotationCurves[0].curve.GetKeyCount(), 2);
    ASSERT_EQ(streamed.m_Events.size(), 1u);
    EXPECT_EQ(streamed.m_Events[0].data, "big");
    EXPECT_EQ(streamed.m_Events[0].intParameter, -3);
    EXPECT_EQ(streamed.m_Bounds.m_Extent.z, 6.0f);
    // The source clip had no constant, but writing it made a default one, and this is its stored
    // copy.
    EXPECT_NE(streamed.m_MuscleClip, nullptr);

    TypeTree tree;
    // The tree comes from the same clip as the bytes, so it describes exactly the layout the
    // second kind of read has to follow.
    GenerateObjectTypeTree(*m_Clip, tree, kNoTransferFlags);
    AnimationClip& throughTree = *Another();
    ASSERT_TRUE(ReadClipThroughTree(throughTree, tree, bytes));
    EXPECT_EQ(WriteClip(throughTree), bytes);
}

// ----- compressed rotation curves -----

TEST_F(ClipTest, CompressedClipStoresOnlyTheCompressedCurves)
{
    m_Clip->m_Compressed = true;
    for (const char* path : {"A", "B", "C"})
        AddRotationCurve(*m_Clip, path, {0.0f, 0.5f, 1.0f});
    const std::vector<uint8_t> bytes = WriteClip(*m_Clip);
    // After the name and the flags: an empty plain list, then three compressed curves.
    uint32_t counts[2];
    // The two counts start at byte 8, after four bytes for the empty name's length and four for
    // the flags.
    std::memcpy(counts, bytes.data() + 8, 8);
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 3u);

    AnimationClip& copy = *Another();
    // This curve has to vanish: the decompressed curves replace the list instead of joining it,
    // which would give four.
    AddRotationCurve(copy, "stale", {0.0f});
    ASSERT_TRUE(ReadClip(copy, bytes));
    ASSERT_EQ(copy.m_RotationCurves.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(copy.m_RotationCurves[i].path, m_Clip->m_RotationCurves[i].path);
        ASSERT_EQ(copy.m_RotationCurves[i].curve.GetKeyCount(), 3);
        for (int k = 0; k < 3; ++k)
        {
            // Compression loses precision, hence the tolerance. Comparing y and w is enough,
            // because AddRotationCurve leaves x and z at 0 in each key.
            const Quaternionf& a = m_Clip->m_RotationCurves[i].curve.GetKey(k).value;
            const Quaternionf& b = copy.m_RotationCurves[i].curve.GetKey(k).value;
            EXPECT_NEAR(a.y, b.y, 0.01f);
            EXPECT_NEAR(a.w, b.w, 0.01f);
        }
    }
    // Written again: the same bytes (the compression of a decompressed curve is stable).
    EXPECT_EQ(WriteClip(copy), bytes);
}

TEST_F(ClipTest, NegativeKeyTimesAreLoggedOncePerCompression)
{
    m_Clip->SetName("Backflip");
    m_Clip->m_Compressed = true;
    // A time this close to zero counts as rounding noise and is not reported.
    AddRotationCurve(*m_Clip, "A", {-0.000001f, 1.0f});
    {
        // The inner scope ends this recording before the next begins, since both use the same list
        // and hook.
        ScopedLogRecord log;
        WriteClip(*m_Clip);
        EXPECT_TRUE(log.Messages().empty());
    }
    // Two more curves start clearly below zero, yet one write gives one message: the report is for
    // the clip, not for each curve.
    AddRotationCurve(*m_Clip, "B", {-0.1f, 1.0f});
    AddRotationCurve(*m_Clip, "C", {-0.1f, 1.0f});
    ScopedLogRecord log;
    WriteClip(*m_Clip);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].text,
              "Animation Clip Backflip contains negative time keys. This may cause your animation to look wrong, as "
              "negative time keys are not supported in compressed animation clips!");
    // The message is informational: neither the error bit nor the warning bit may be set.
    EXPECT_EQ(log.Messages()[0].mode & (kLogError | kLogWarning), 0u);
    EXPECT_EQ(log.Messages()[0].instanceID, m_Clip->GetInstanceID());
    WriteClip(*m_Clip);
    EXPECT_EQ(log.Messages().size(), 2u); // once per pass
}

TEST_F(ClipTest, LeaveOutFlagSkipsTheCompressedCurves)
{
    constexpr TransferFlags kLeaveOut = 0x02000000;
    m_Clip->m_Compressed = true;
    AddRotationCurve(*m_Clip, "A", {0.0f, 1.0f});
    const std::vector<uint8_t> full = WriteClip(*m_Clip);
    // The same clip is written twice and differs only in the flag, so the smaller size comes from
    // the missing list.
    const std::vector<uint8_t> leftOut = WriteClip(*m_Clip, kLeaveOut);
    EXPECT_LT(leftOut.size(), full.size());

    AnimationClip& copy = *Another();
    copy.m_Compressed = true;
    AddRotationCurve(copy, "kept", {0.0f});
    // The read needs the same flag as the write. Without it the reader would expect a compressed
    // list where the stream already continues with the next field.
    ASSERT_TRUE(ReadClip(copy, leftOut, kLeaveOut));
    ASSERT_EQ(copy.m_RotationCurves.size(), 1u);
    // With no compressed list to unpack, the read leaves the rotation curve already in memory
    // alone.
    EXPECT_EQ(copy.m_RotationCurves[0].path, "kept");
}

// ----- clip constant -----

TEST_F(ClipTest, ReadingKeepsTheConstantInPlace)
{
    const std::vector<uint8_t> bytes = WriteClip(*m_Clip);
    EXPECT_NE(m_Clip->m_MuscleClip, nullptr); // a write of a clip without constant makes a default one
    AnimationClip& copy = *Another();
    ASSERT_TRUE(ReadClip(copy, bytes));
    kinemot::ClipMuscleConstant* first = copy.m_MuscleClip;
    ASSERT_NE(first, nullptr);
    // A stored size of 0 keeps the constant from the animator: GetMuscleClipConstant gives null
    // although m_MuscleClip is set, while GetLength still uses it.
    EXPECT_EQ(copy.m_MuscleClipSize, 0u);
    EXPECT_EQ(copy.GetMuscleClipConstant(), nullptr);
    EXPECT_EQ(copy.GetLength(), 1.0f); // the default constant's stop time
    ASSERT_TRUE(ReadClip(copy, bytes));
    // A second read fills the existing object instead of making another, so a pointer taken after
    // the first read still refers to the clip's constant.
    EXPECT_EQ(copy.m_MuscleClip, first);
}

TEST_F(ClipTest, StoredConstantSizeFillsOneBlock)
{
    m_Clip->m_MuscleClip = kinemot::CreateClipMuscleConstant(m_Clip->GetClipAllocator());
    // The size is computed from the constant itself. Being nonzero, it also lets
    // GetMuscleClipConstant return the constant after the read.
    m_Clip->m_MuscleClipSize = uint32_t(kinemot::ComputeClipMuscleConstantSize(*m_Clip->m_MuscleClip));
    const std::vector<uint8_t> bytes = WriteClip(*m_Clip);
    AnimationClip& copy = *Another();
    ASSERT_TRUE(ReadClip(copy, bytes));
    ASSERT_NE(copy.GetMuscleClipConstant(), nullptr);
    // The stored size is reserved up front as a single block. No second block and a capacity equal
    // to that size show that the whole constant fitted.
    const kinemot::memory::ChainedAllocator::Block* block = copy.GetClipAllocator().GetFirstBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->next, nullptr);
    EXPECT_EQ(block->capacity, m_Clip->m_MuscleClipSize);
}

TEST_F(ClipTest, CorruptConstantSizeReservesNothingHuge)
{
    std::vector<uint8_t> bytes = WriteClip(*m_Clip);
    // m_MuscleClipSize follows the six curve counts and the fixed stretch (rate, wrap, bounds).
    const size_t at = 4 + 4 + 24 + 4 + 4 + 24;
    // The offset adds up to 64: 4 for the name, 4 for flags, 24 for counts, 4 for rate, 4 for wrap
    // mode and 24 for bounds. The value planted there claims almost 4 GiB.
    uint32_t size = 0xFFFFFFF0u;
    std::memcpy(bytes.data() + at, &size, 4);
    AnimationClip& copy = *Another();
    ASSERT_TRUE(ReadClip(copy, bytes));
    // The stored number is kept as read, but it must not steer the allocation: no block may exceed
    // 64 KiB, and the constant still loads.
    EXPECT_EQ(copy.m_MuscleClipSize, 0xFFFFFFF0u);
    ASSERT_NE(copy.m_MuscleClip, nullptr);
    for (const auto* block = copy.GetClipAllocator().GetFirstBlock(); block != nullptr; block = block->next)
        EXPECT_LE(block->capacity, 64u * 1024u);
}

// ----- older layouts, through the type tree -----

namespace
{
// The fields an older layout stored, as far as the conversions look at them.
struct OldClip
{
    // The members below choose which fields get written. A field that is switched off is missing
    // from both the type tree and the bytes, just as in a layout that never had it.
    int version = 6;
    bool hasAnimationType = false;
    int32_t animationType = 0;
    bool compressedUnderOldName = false;
    bool compressed = false;
    bool legacy = false;
    std::vector<FloatCurve> floatCurves;
    // Null leaves out the constant together with its size. The pointer is borrowed: the test that
    // sets it also keeps the allocator alive.
    kinemot::ClipMuscleConstant* constant = nullptr;

    // The tree's root carries the name of the real class, so the clip's read takes it for one of
    // its own older layouts.
    static const char* GetTypeString() { return "AnimationClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Puts the chosen version on the root, which is what the conversions under test look at.
        transfer.SetVersion(version);
        std::string name = "old";
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(legacy, "m_Legacy");
        transfer.Transfer(compressed, compressedUnderOldName ? "m_UseCompression" : "m_Compressed");
        // Pads the two one-byte flags, so that the list after them starts on a four-byte boundary.
        transfer.Align();
        transfer.Transfer(floatCurves, "m_FloatCurves");
        if (hasAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
        if (constant != nullptr)
        {
            uint32_t size = 0;
            transfer.Transfer(size, "m_MuscleClipSize");
            transfer.Transfer(*constant, "m_MuscleClip");
        }
    }
};

// Serializes the old layout and reads it into the clip through its tree. Tree and bytes come from
// the same Transfer with the same settings, so they agree on which fields exist.
void ReadOld(AnimationClip& clip, OldClip& old)
{
    kinemot::memory::ChainedAllocator allocator;
    TypeTree tree;
    GenerateTypeTree(old, tree);
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    // The allocator travels as the writer's user data and has to outlive the write below.
    writer.SetUserData(&allocator);
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    writer.Transfer(old, "Base");
    const uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    // Joins the cached blocks into one array. Each pass copies a full block, except the last,
    // which copies what is left: for a size of one block plus 10 bytes, the second pass copies 10.
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    // A failed ASSERT returns only from this helper, so the calling test goes on to its own
    // checks.
    ASSERT_TRUE(ReadClipThroughTree(clip, tree, bytes));
}

FloatCurve AnimatorCurve(const char* attribute)
{
    FloatCurve curve;
    curve.attribute = attribute;
    curve.classID = kClassAnimator;
    return curve;
}
} // namespace

TEST_F(ClipTest, OldLayoutsDecideLegacyByAnimationType)
{
    struct Case
    {
        int version;
        bool hasAnimationType;
        int32_t animationType;
        bool storedLegacy;
        bool expectedLegacy;
    };
    // Up to version 5 the animation type decides and the stored flag is ignored: type 2 gives a
    // non-legacy clip, while type 1 or no type at all gives a legacy one. From version 6 the
    // stored flag stands, whatever the type says.
    const Case cases[] = {
        {5, true, 2, true, false}, {5, true, 1, false, true}, {5, false, 0, false, true},
        {6, true, 2, true, true},  {6, true, 1, false, false},
    };
    for (const Case& c : cases)
    {
        AnimationClip& clip = *Another();
        OldClip old;
        old.version = c.version;
        old.hasAnimationType = c.hasAnimationType;
        old.animationType = c.animationType;
        old.legacy = c.storedLegacy;
        ReadOld(clip, old);
        EXPECT_EQ(clip.m_Legacy, c.expectedLegacy) << c.version << " " << c.animationType;
    }
}

TEST_F(ClipTest, Version4GenericClipsGetRootCurveNames)
{
    struct Case
    {
        int version;
        std::vector<const char*> stored;
        std::vector<const char*> expected;
    };
    const char* muscle = GetHumanCurveName(30);
    // Only version 4 renames, and only whole names: MotionT.x becomes RootT.x, but MotionT.xy
    // stays. One human curve is enough to keep all names in the clip, as the third case shows with
    // MotionT.z.
    const Case cases[] = {
        {4, {"MotionQ.w", "MotionT.x", "MotionT.xy"}, {"RootQ.w", "RootT.x", "MotionT.xy"}},
        {5, {"MotionQ.w"}, {"MotionQ.w"}},
        {4, {"MotionT.z", muscle}, {"MotionT.z", muscle}},
    };
    for (const Case& c : cases)
    {
        AnimationClip& clip = *Another();
        OldClip old;
        old.version = c.version;
        for (const char* name : c.stored)
            old.floatCurves.push_back(AnimatorCurve(name));
        ReadOld(clip, old);
        // Stops here on a wrong count, because the loop below indexes the curves by the expected
        // size.
        ASSERT_EQ(clip.m_FloatCurves.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(clip.m_FloatCurves[i].attribute, c.expected[i]) << c.version;
    }
}

TEST_F(ClipTest, FormerCompressionFieldReadsAsCompressed)
{
    OldClip old;
    old.compressedUnderOldName = true;
    old.compressed = true;
    AddRotationCurve(*m_Clip, "kept", {0.0f});
    ReadOld(*m_Clip, old);
    EXPECT_TRUE(m_Clip->m_Compressed);
    // No compressed curves were stored: the curves in memory stay.
    ASSERT_EQ(m_Clip->m_RotationCurves.size(), 1u);
    EXPECT_EQ(m_Clip->m_RotationCurves[0].path, "kept");
}

TEST_F(ClipTest, ValueArrayBecomesBindingRecords)
{
    using namespace kinemot;
    memory::ChainedAllocator allocator;
    OldClip old;
    old.constant = CreateClipMuscleConstant(allocator);
    // Built in place in the allocator's memory, so it goes away with the allocator and must not be
    // deleted.
    Clip* record = new (allocator.Allocate(sizeof(Clip), 16)) Clip();
    old.constant->m_Clip.Set(record);
    // Three position parts, four quaternion parts and one type that is neither, in the order in
    // which the conversion has to group them.
    const uint32_t types[8] = {KnownNameHash(kKnownNamePositionX),   KnownNameHash(kKnownNamePositionY),
                               KnownNameHash(kKnownNamePositionZ),   KnownNameHash(kKnownNameQuaternionX),
                               KnownNameHash(kKnownNameQuaternionY), KnownNameHash(kKnownNameQuaternionZ),
                               KnownNameHash(kKnownNameQuaternionW), 0x5151};
    ValueArrayConstant* values = CreateValueArrayConstant(kValueTypeFloat, 8, allocator);
    ASSERT_NE(values, nullptr);
    for (uint32_t i = 0; i < 8; ++i)
    {
        values->m_ValueArray.Get()[i].m_TypeID = types[i];
        // IDs run from 100 to 107, so the first ID of each group shows up in the binding made from
        // it.
        values->m_ValueArray.Get()[i].m_ID = 100 + i;
    }
    record->m_Binding.Set(values);
    ReadOld(*m_Clip, old);

    const dynamic_array<GenericBinding>& bindings = m_Clip->m_ClipBindingConstant.genericBindings;
    // Eight values become three bindings: 100 to 102 form one position, 103 to 106 one rotation,
    // and 107 stands alone.
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].path, 100u);
    EXPECT_EQ(bindings[0].attribute, uint32_t(kBindTransformPosition));
    EXPECT_EQ(bindings[0].classID, kClassTransform);
    EXPECT_EQ(bindings[1].path, 103u);
    EXPECT_EQ(bindings[1].attribute, uint32_t(kBindTransformRotation));
    EXPECT_EQ(bindings[1].classID, kClassTransform);
    // A value outside the transform groups goes to the animator: its ID becomes the attribute, and
    // the path is 0.
    EXPECT_EQ(bindings[2].path, 0u);
    EXPECT_EQ(bindings[2].attribute, 107u);
    EXPECT_EQ(bindings[2].classID, kClassAnimator);
}

// ----- references -----

namespace
{
struct RecordingFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        // Notes each reference in the order it is visited. Returning the same ID leaves the clip's
        // references as they were.
        visited.push_back({instanceID, metaFlags});
        return instanceID;
    }
    std::vector<std::pair<int32_t, TransferMetaFlags>> visited;
};
} // namespace

TEST_F(ClipTest, RemappingVisitsCurveEventAndBindingReferences)
{
    PPtrCurve& curve = m_Clip->m_PPtrCurves.emplace_back();
    // Each reference gets its own number, from 11 to 16, so the recorded list tells both which
    // were visited and in what order.
    curve.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>(11)});
    curve.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>(12)});
    curve.script.m_InstanceID = 13;
    GenericBinding binding;
    binding.script = PPtr<Object>(14);
    m_Clip->m_ClipBindingConstant.genericBindings.push_back(binding);
    m_Clip->m_ClipBindingConstant.pptrCurveMapping.push_back(PPtr<Object>(15));
    AnimationEvent event = MakeEvent(0.0f, "Hit");
    event.objectReferenceParameter = PPtr<Object>(16);
    m_Clip->m_Events.push_back(event);

    RecordingFunctor functor;
    PPtrRemapper remapper(kNoTransferFlags, false);
    remapper.SetGenerateIDFunctor(&functor);
    m_Clip->TransferRemapPPtrs(remapper);
    const std::vector<std::pair<int32_t, TransferMetaFlags>> expected = {
        {11, kMetaHidden}, {12, kMetaHidden}, {13, kMetaHidden}, {14, 0}, {15, 0}, {16, kMetaHidden}};
    ASSERT_EQ(functor.visited.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(functor.visited[i].first, expected[i].first) << i;
        // Masks out the other flags, so that only the hidden one has to match.
        EXPECT_EQ(functor.visited[i].second & kMetaHidden, expected[i].second) << i;
    }
    EXPECT_EQ(m_Clip->m_MuscleClip, nullptr); // remapping creates no constant
}

// ----- event ranges -----

namespace
{
// Returns the event times in the order of firing. The callback is a plain function without
// captures, so the result list reaches it through the void pointer.
std::vector<float> Fired(std::vector<AnimationEvent>& events, bool backward, float from, float to)
{
    std::vector<float> fired;
    VisitAnimationEventsInRange(
        events.data(), events.size(), backward, from, to,
        [](AnimationEvent& event, void* out) { static_cast<std::vector<float>*>(out)->push_back(event.time); },
        &fired);
    return fired;
}
} // namespace

TEST(AnimationEventRange, FiresTheEventsTheTimePasses)
{
    struct Case
    {
        std::vector<float> times;
        bool backward;
        float from, to;
        std::vector<float> expected;
    };
    // Moving from 0.5 to 1.0 skips the event at the start and fires the one at the end, so that
    // adjoining steps don't fire an event twice. A forward move to a smaller time wraps: 0.9 to
    // 0.1 fires 0.95, then 0.05, but not 0.1 itself. Backward moves fire in falling order, and a
    // move of no length fires nothing.
    const Case cases[] = {
        {{0.5f, 1.0f}, false, 0.5f, 1.0f, {1.0f}},
        {{0.5f, 1.0f}, true, 1.0f, 0.5f, {0.5f}},
        {{0.05f, 0.1f, 0.5f, 0.95f}, false, 0.9f, 0.1f, {0.95f, 0.05f}},
        {{0.05f, 0.1f, 0.5f, 0.95f}, true, 0.1f, 0.9f, {0.05f, 0.95f}},
        {{0.2f, 0.4f, 0.6f}, false, 0.3f, 0.3f, {}},
        {{0.2f, 0.4f, 0.6f}, false, 0.0f, 0.5f, {0.2f, 0.4f}},
        {{0.2f, 0.4f, 0.6f}, true, 0.7f, 0.3f, {0.6f, 0.4f}},
    };
    for (const Case& c : cases)
    {
        std::vector<AnimationEvent> events;
        for (float time : c.times)
            events.push_back(MakeEvent(time, "F"));
        EXPECT_EQ(Fired(events, c.backward, c.from, c.to), c.expected) << c.from << " -> " << c.to;
    }
}
