// The audio source: settings, defaults and repairs, the stored form and its upgrades, the roll-off and
// spatial formulas, and playback on the manual sink (groups, one-shots, stopping, the spatial update).
#include <cmath>
#include <cstdio>
#include <limits>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Audio/AudioComponentTestSupport.h"

namespace
{
// These come from the component's own setter and name AudioSource::SetPitch. They are compared as
// whole strings, so any change of wording there has to be made here too.
const char* const kInfinitePitch = "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!";
const char* const kNaNPitch = "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!";
const char* const kNegativePitch =
    "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
    "AudioClips which are stored in an uncompressed format or will be decompressed at load time.";

} // namespace

using AudioSourceTest = AudioComponentTest;

// Shows which limits the setters apply at once and which wait for CheckConsistency. Priority is
// held to 0..256 on assignment, while a pitch of 5 is stored as given and only later cut to 3.
TEST_F(AudioSourceTest, SettersClampPriorityAndStorePitchOutsideTheConsistencyRange)
{
    AudioSource& source = NewSource();
    source.SetPriority(300);
    EXPECT_EQ(256, source.GetPriority());
    source.SetPriority(-5);
    EXPECT_EQ(0, source.GetPriority());

    source.SetPitch(5.0f);
    EXPECT_EQ(5.0f, source.GetPitch()) << "the [-3, 3] clamp is CheckConsistency's";
    source.CheckConsistency();
    EXPECT_EQ(3.0f, source.GetPitch());

    source.SetMinDistance(4.0f);
    // A maximum below the minimum is raised to the minimum: with a minimum of 4, asking for 2
    // stores 4. CheckConsistency then expects 4.000001, a hair above the minimum.
    source.SetMaxDistance(2.0f);
    EXPECT_EQ(4.0f, source.GetMaxDistance());
    source.CheckConsistency();
    EXPECT_FLOAT_EQ(4.000001f, source.GetMaxDistance());
}

TEST_F(AudioSourceTest, PitchWarningsLeaveThePitchUnchanged)
{
    AudioSource& source = NewSource();
    AudioClip& clip = NewClip(441);
    source.SetAudioClip(&clip);
    // A value other than the default, set before the recorder starts, so that the later check can
    // tell a refused pitch from one that was reset.
    source.SetPitch(2.0f);
    AudioLogRecorder log;
    source.SetPitch(std::numeric_limits<float>::infinity());
    source.SetPitch(std::numeric_limits<float>::quiet_NaN());
    // A compressed, streamed clip is the case in which a negative pitch is refused. The
    // compression format stays as it is for the rest of the test, so the load type alone makes the
    // difference when -1 is accepted at the end.
    clip.m_CompressionFormat = 1;
    clip.m_LoadType = SampleClip::kStreaming;
    source.SetPitch(-1.0f);
    EXPECT_EQ(std::vector<std::string>({kInfinitePitch, kNaNPitch, kNegativePitch}), log.Texts(kLogWarning));
    for (const LoggedAudioMessage& message : log.Messages())
        EXPECT_EQ(source.GetInstanceID(), message.instanceID);
    EXPECT_EQ(2.0f, source.GetPitch());

    clip.m_LoadType = SampleClip::kDecompressOnLoad;
    source.SetPitch(-1.0f);
    EXPECT_EQ(-1.0f, source.GetPitch()) << "a clip decompressed on load plays backwards";
}

TEST_F(AudioSourceTest, ResetGivesTheDefaultCurvesAndA2DSource)
{
    AudioSource& source = NewSource();
    // Moves the volume off its default, so the expected 1 at the end can only come from Reset.
    source.SetVolume(0.3f);
    source.Reset();
    // The default roll-off falls from 1 at time 0 to 0 at time 1. Curve time is a fraction of the
    // maximum distance, so with the default of 500 the end lies at 500 units.
    const AnimationCurve& rolloff = source.GetCustomRolloffCurve();
    ASSERT_EQ(2, rolloff.GetKeyCount());
    EXPECT_EQ(0.0f, rolloff.GetKey(0).time);
    EXPECT_EQ(1.0f, rolloff.GetKey(0).value);
    EXPECT_EQ(1.0f, rolloff.GetKey(1).time);
    EXPECT_EQ(0.0f, rolloff.GetKey(1).value);
    ASSERT_EQ(1, source.GetSpatialBlendCurve().GetKeyCount());
    EXPECT_EQ(0.0f, source.GetSpatialBlendCurve().GetKey(0).value);
    EXPECT_EQ(1.0f, source.GetReverbZoneMixCurve().GetKey(0).value);
    EXPECT_EQ(1.0f, source.GetVolume());
    EXPECT_EQ(500.0f, source.GetMaxDistance());
}

TEST_F(AudioSourceTest, DistanceAttenuationFollowsTheRolloffMode)
{
    AudioSource& source = NewSource();
    struct Case
    {
        RolloffMode mode;
        float minDistance, maxDistance, rolloffScale, distance, expected;
    };
    // The logarithmic results fit min / (min + scale * (distance - min)): at distance 2 with scale
    // 2 that is 1 / (1 + 2 * 1) = 1/3, and inside the minimum the result is 1. Linear from 1 to 11
    // gives (11 - 6) / (11 - 1) = 0.5 at 6 and 0 beyond the end. An empty range, a custom curve
    // with a maximum of 0, and an unknown mode must all give full volume.
    const Case cases[] = {
        {kRolloffLogarithmic, 1, 500, 1, 0.5f, 1.0f},   {kRolloffLogarithmic, 1, 500, 1, 2, 0.5f},
        {kRolloffLogarithmic, 1, 500, 1, 10, 0.1f},     {kRolloffLogarithmic, 1, 500, 2, 2, 1.0f / 3.0f},
        {kRolloffLinear, 1, 11, 1, 6, 0.5f},            {kRolloffLinear, 1, 11, 1, 20, 0.0f},
        {kRolloffLinear, 3, 3, 1, 2, 1.0f},             {kRolloffCustom, 0, 0, 1, 5, 1.0f},
        {RolloffMode(7), 1, 500, 1, 100, 1.0f},
    };
    for (const Case& c : cases)
    {
        manager->m_RolloffScale = c.rolloffScale;
        // The minimum is set first because the maximum is raised to whatever minimum is in force.
        // The source is reused, so in the other order the 0, 0 case would inherit the 3 of the
        // case before it.
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        source.SetRolloffMode(c.mode);
        EXPECT_NEAR(c.expected, source.GetDistanceAttenuation(c.distance), 1e-4)
            << "mode " << int(c.mode) << " at " << c.distance;
    }
}

TEST_F(AudioSourceTest, SpreadAndReverbRoomFromTheirCurveValues)
{
    // The curve value is a fraction of 360 degrees and is limited to 0..1, so 0.5 gives 180, 1.2
    // gives 360 and -0.1 gives 0.
    EXPECT_EQ(180.0f, AudioSource::SpreadDegreesFromCurveValue(0.5f));
    EXPECT_EQ(360.0f, AudioSource::SpreadDegreesFromCurveValue(1.2f));
    EXPECT_EQ(0.0f, AudioSource::SpreadDegreesFromCurveValue(-0.1f));
    // Up to 1 the mix becomes hundredths of a decibel: 2000 * log10(0.5) is about -602, and
    // silence stops at -10000. Above 1 another rule applies, since 1.1 gives 1000 where the
    // logarithm would give only about 83.
    EXPECT_EQ(1000, AudioSource::ReverbRoomFromMix(1.1f));
    EXPECT_EQ(0, AudioSource::ReverbRoomFromMix(1.0f));
    EXPECT_EQ(-602, AudioSource::ReverbRoomFromMix(0.5f));
    EXPECT_EQ(-10000, AudioSource::ReverbRoomFromMix(0.0f));
}

TEST_F(AudioSourceTest, BrokenCurvesStillGiveFiniteValues)
{
    AudioSource& source = NewSource();
    source.SetRolloffMode(kRolloffCustom);
    AnimationCurve& curve = source.GetCustomRolloffCurve();
    // Emptying the curve comes first, as a case of its own; a curve without keys has nothing to
    // evaluate but must still give a finite number.
    curve.RemoveKeys(0, curve.GetKeyCount());
    EXPECT_TRUE(std::isfinite(source.GetDistanceAttenuation(3.0f))) << "no keys";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and infinity sit in neighbouring keys, so exact hits and interpolated values are both
    // affected.
    Keyframe a(0.0f, nan), b(0.5f, inf), c(1.0f, 1.0f);
    curve.AddKey(a);
    curve.AddKey(b);
    curve.AddKey(c);
    // With a maximum distance of 500, 0 and 250 fall exactly on the NaN key and the infinite key,
    // 100 and 499 between keys, and the last two far past the end of the curve.
    for (float d : {0.0f, 100.0f, 250.0f, 499.0f, 1e30f, inf})
    {
        const float value = source.GetDistanceAttenuation(d);
        EXPECT_TRUE(std::isfinite(value)) << d;
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

// Follows one Play through both of its stages. The call itself builds the groups and a paused
// channel and puts the source on the scheduled list; the next frame moves it to the playing list
// and lets the channel run.
TEST_F(AudioSourceTest, PlayCreatesTheNamedGroupsAndSchedulesTheChannel)
{
    AudioSource& source = NewSource();
    source.SetAudioClip(&NewClip());
    AudioLogRecorder log;
    source.Play();
    ASSERT_TRUE(source.GetMainChannel().IsValid());
    ASSERT_NE(nullptr, source.GetDryGroup());
    ASSERT_NE(nullptr, source.GetWetGroup());
    FMOD::ChannelGroup* parent = nullptr;
    source.GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(source.GetWetGroup(), parent) << "dry into wet without bypass";
    // The chain is dry group, then wet group, then the manager's effects group. Each lookup
    // overwrites the same variable, so every expectation has to follow its own call.
    source.GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), parent);
    EXPECT_TRUE(source.m_ScheduledNode.IsInList());
    EXPECT_TRUE(source.GetMainChannel()->m_Paused) << "paused until the manager's next update";

    RunFrame();
    EXPECT_FALSE(source.m_ScheduledNode.IsInList());
    EXPECT_TRUE(source.m_SourceNode.IsInList());
    // Starts as true so that a getPaused call that writes nothing fails the check instead of
    // passing it.
    bool paused = true;
    source.GetMainChannel()->GetFMODChannel()->getPaused(&paused);
    EXPECT_FALSE(paused);
    EXPECT_EQ(std::vector<std::string>{}, log.Texts(kLogError | kLogWarning));
}

// The source has to stay on the playing list for as long as any of its sounds remains, even after
// its main channel is gone. Only the stop that includes the one-shots takes it off.
TEST_F(AudioSourceTest, StopWithoutOneShotsKeepsThemPlayingAndTheSourceActive)
{
    AudioSource& source = NewSource();
    AudioClip& clip = NewClip();
    source.SetAudioClip(&clip);
    source.Play();
    source.PlayOneShot(clip, 0.5f);
    source.PlayOneShot(clip, 0.5f);
    RunFrame();
    EXPECT_EQ(2, source.GetOneShotCount());
    // The clip counts three plays in all; the one taken off is the main channel's.
    EXPECT_EQ(2, clip.m_PlayCount - 1);

    source.Stop(false);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_EQ(2, source.GetOneShotCount());
    EXPECT_TRUE(source.m_SourceNode.IsInList());

    source.Stop(true);
    EXPECT_EQ(0, source.GetOneShotCount());
    EXPECT_FALSE(source.m_SourceNode.IsInList());
    EXPECT_FALSE(source.m_ScheduledNode.IsInList());
}

TEST_F(AudioSourceTest, AOneShotIgnoresTheLoopFlagAndCarriesItsVolumeScale)
{
    AudioSource& source = NewSource();
    AudioClip& clip = NewClip();
    // Source volume and one-shot scale multiply, so the channel is expected at 0.8 * 0.5 = 0.4.
    source.SetVolume(0.8f);
    source.PlayOneShot(clip, 0.5f);
    source.SetLoop(true);
    ASSERT_EQ(1, source.GetOneShotCount());
    SoundChannel shot;
    // The visitor keeps the last channel it is given. The assertion above has fixed the count at
    // one, and there is no main channel, so that channel is the one-shot.
    source.ForEachChannel([&shot](SoundChannel& channel) { shot = channel; });
    ASSERT_TRUE(shot.IsValid());
    // The loop flag was set after the shot had started, so this also shows that a later change
    // does not reach a one-shot already playing.
    FMOD_MODE mode = 0;
    shot->GetFMODChannel()->getMode(&mode);
    EXPECT_EQ(0u, mode & FMOD_LOOP_NORMAL);
    float volume = 0.0f;
    shot->GetFMODChannel()->getVolume(&volume);
    EXPECT_NEAR(0.4f, volume, 1e-6);
}

// Both ways of starting a sound have to refuse, each with its own warning, so the same text is
// expected twice.
TEST_F(AudioSourceTest, PlayingADisabledSourceWarnsAndStartsNothing)
{
    AudioSource& source = NewSource();
    source.SetAudioClip(&NewClip());
    source.SetEnabled(false);
    AudioLogRecorder log;
    source.Play();
    source.PlayOneShot(NewClip(), 1.0f);
    EXPECT_EQ(std::vector<std::string>({"Can not play a disabled audio source", "Can not play a disabled audio source"}),
              log.Texts(kLogWarning));
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_EQ(0, source.GetOneShotCount());
}

TEST_F(AudioSourceTest, ASourceWithNeitherClipNorFilterWarnsWithItsName)
{
    // The name is given explicitly because the warning quotes it; that is how a user finds the
    // source at fault.
    AudioSource& source = NewSource("harpoon");
    AudioLogRecorder log;
    source.Play();
    EXPECT_EQ(std::vector<std::string>({"Only custom filters can be played. Please add a custom filter or an "
                                        "audioclip to the audiosource (harpoon)."}),
              log.Texts(kLogWarning));
    EXPECT_FALSE(source.GetMainChannel().IsValid());
}

TEST_F(AudioSourceTest, ASourceWhoseClipIsMissingPlaysNothing)
{
    AudioSource& source = NewSource();
    // Built by hand so that it can point to a file that does not exist. The test requires only
    // that no channel results, and does not fix the wording of what is logged.
    AudioClip* clip = static_cast<AudioClip*>(ProduceObject(kClassAudioClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->m_Resource.m_Source = (folder / "missing.wav").string().c_str();
    clip->Awake(kAwakeDefault);
    clipsMade.push_back(clip);
    source.SetAudioClip(clip);
    AudioLogRecorder log;
    source.Play();
    RunFrame();
    EXPECT_FALSE(source.GetMainChannel().IsValid());
}

// A missing spatializer plug-in costs a warning and not the sound: the channel must still be valid
// after Play.
TEST_F(AudioSourceTest, SpatializeWithoutAPluginWarnsAndPlaysThroughThe3DPath)
{
    AudioSource& source = NewSource();
    source.SetAudioClip(&NewClip());
    source.SetSpatialize(true);
    AudioLogRecorder log;
    source.Play();
    EXPECT_EQ(std::vector<std::string>({"Failed to initialize spatializer. No plugin has been selected. Please check "
                                        "that the project audio settings and the plugin importer settings have been "
                                        "set up correctly."}),
              log.Texts(kLogWarning));
    EXPECT_TRUE(source.GetMainChannel().IsValid());
}

TEST_F(AudioSourceTest, TheSpatialUpdatePushesDistanceSpreadAndBlendToTheKit)
{
    AudioListener& listener = NewListener();
    (void)listener;
    AudioSource& source = NewSource();
    source.SetAudioClip(&NewClip());
    source.GetGameObject().GetTransform().SetPosition(Vector3f(2, 0, 0));
    AnimationCurve& spread = source.GetSpreadCurve();
    // The key is changed in place, behind the curve's back, so the cached evaluation has to be
    // dropped afterwards. The blend curve below needs the same.
    spread.GetKeysForRead()[0].value = 0.5f;
    spread.InvalidateCache();
    AnimationCurve& blend = source.GetSpatialBlendCurve();
    blend.GetKeysForRead()[0].value = 1.0f;
    blend.InvalidateCache();
    source.Play();
    // The 3D values are read from the channel only after a frame has run, because the spatial
    // update happens there.
    RunFrame();
    zsound::Channel3DValues values{};
    ASSERT_EQ(FMOD_OK, zsound::GetChannel3DValues(source.GetMainChannel()->GetFMODChannel(), &values));
    EXPECT_EQ(2.0f, values.position.x);
    EXPECT_EQ(180.0f, values.spread);
    EXPECT_EQ(1.0f, values.panLevel);
    // One unit past the minimum distance: 1 / (1 + (2 - 1)) = 0.5. The spread above is the curve's
    // 0.5 times 360 degrees.
    EXPECT_NEAR(0.5f, source.GetSpatializedAttenuation(), 1e-6) << "logarithmic, min 1, at distance 2";
    EXPECT_EQ(kVelocityUpdateDynamic, source.GetVelocityMode());
}

TEST_F(AudioSourceTest, WithoutAListenerTheDistanceIsZero)
{
    AudioSource& source = NewSource();
    // Placed well beyond the maximum of 50 on a linear roll-off. Measuring from the world origin
    // would give 0, so the expected 1 shows that the distance really counts as zero.
    source.GetGameObject().GetTransform().SetPosition(Vector3f(100, 0, 0));
    source.SetRolloffMode(kRolloffLinear);
    source.SetMaxDistance(50.0f);
    EXPECT_EQ(1.0f, source.GetSpatializedAttenuation());
}

// The body sits on the parent and not on the source's own object, so the choice of update step has
// to look up the hierarchy. Without such a body the mode is the dynamic one, as the spatial update
// case above expects.
TEST_F(AudioSourceTest, ARigidbodyOnAParentChoosesTheFixedStep)
{
    GameObject& parent = NewGameObject("boat");
    AddRigidbodyStandIn(parent);
    AudioSource& source = NewSource();
    source.GetGameObject().GetTransform().SetParent(&parent.GetTransform());
    source.SetAudioClip(&NewClip());
    source.Play();
    RunFrame();
    EXPECT_EQ(kVelocityUpdateFixed, source.GetVelocityMode());
}

// ---- Stored form ----------------------------------------------------------------------------------

namespace
{
// The type tree of the current layout relabelled with an older version: the reader takes the upgrade
// path of that version over the fields such a file would hold by name.
TypeTree TreeWithVersion(AudioSource& source, int version)
{
    TypeTree tree;
    GenerateObjectTypeTree(source, tree, kNoTransferFlags);
    // Only the root's version number changes. The field nodes still describe the bytes exactly as
    // they were written, so the data stays readable and just the upgrade steps differ.
    tree.GetNode(tree.Root()).m_Version = int16_t(version);
    return tree;
}

// The stored form names the writer's game object; the reader stays with its own.
bool ReadSourceSafe(AudioSource& read, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    // Reading overwrites the owner with the one named in the data, so it is saved first and put
    // back whether or not the read succeeded.
    GameObject* owner = read.GetGameObjectPtr();
    const bool complete = ReadObjectSafe(read, tree, bytes);
    read.SetGameObjectInternal(owner);
    return complete;
}

// This reader gets no type tree and therefore takes the bytes to be in the current layout; version
// upgrades can be tested only through the other one.
bool ReadSourceStreamed(AudioSource& read, const std::vector<uint8_t>& bytes)
{
    GameObject* owner = read.GetGameObjectPtr();
    const bool complete = ReadObjectBytes(read, bytes);
    read.SetGameObjectInternal(owner);
    return complete;
}
} // namespace

TEST_F(AudioSourceTest, TheCurrentLayoutRoundTripsThroughBothReaders)
{
    AudioSource& written = NewSource("written");
    written.SetVolume(0.25f);
    written.SetPriority(17);
    written.SetRolloffMode(kRolloffLinear);
    written.SetMinDistance(2.0f);
    written.SetMaxDistance(40.0f);
    const std::vector<uint8_t> bytes = WriteObjectBytes(written);

    AudioSource& streamed = NewSource("streamed");
    ASSERT_TRUE(ReadSourceStreamed(streamed, bytes));
    AudioSource& safe = NewSource("safe");
    // Version 4 is the current one, so the tolerant reader must give the same values as the
    // streamed one and leave no upgrade pending.
    ASSERT_TRUE(ReadSourceSafe(safe, TreeWithVersion(written, 4), bytes));
    for (AudioSource* read : {&streamed, &safe})
    {
        EXPECT_EQ(0.25f, read->GetVolume());
        EXPECT_EQ(17, read->GetPriority());
        EXPECT_EQ(kRolloffLinear, read->GetRolloffMode());
        EXPECT_EQ(40.0f, read->GetMaxDistance());
    }
    EXPECT_FALSE(safe.NeedsLegacyUpgrade());
}

TEST_F(AudioSourceTest, VersionTwoCurvesAreRescaledToTheMaxDistanceExceptTheReverbMix)
{
    AudioSource& written = NewSource("written");
    written.SetMaxDistance(50.0f);
    AnimationCurve& rolloff = written.GetCustomRolloffCurve();
    rolloff.RemoveKeys(0, rolloff.GetKeyCount());
    rolloff.AddKey(Keyframe(0.0f, 1.0f));
    // In version 2 key times are distances. With a maximum of 50, the key at 25 must come back at
    // 25 / 50 = 0.5.
    rolloff.AddKey(Keyframe(25.0f, 0.5f));
    AnimationCurve& reverb = written.GetReverbZoneMixCurve();
    // Joins the single default key, hence the two keys expected after reading. Its time of 10 must
    // come back unchanged, because this curve is left out of the rescaling.
    reverb.AddKey(Keyframe(10.0f, 0.2f));
    const std::vector<uint8_t> bytes = WriteObjectBytes(written);

    AudioSource& read = NewSource("read");
    ASSERT_TRUE(ReadSourceSafe(read, TreeWithVersion(written, 2), bytes));
    ASSERT_EQ(2, read.GetCustomRolloffCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, read.GetCustomRolloffCurve().GetKey(1).time);
    ASSERT_EQ(2, read.GetReverbZoneMixCurve().GetKeyCount());
    EXPECT_EQ(10.0f, read.GetReverbZoneMixCurve().GetKey(1).time);
    EXPECT_TRUE(read.NeedsLegacyUpgrade());
}

TEST_F(AudioSourceTest, VersionOneBecomesACustomCurveEndingAtTheMaxDistance)
{
    AudioSource& written = NewSource("written");
    written.SetVolume(0.5f);
    const std::vector<uint8_t> bytes = WriteObjectBytes(written);
    AudioSource& read = NewSource("read");
    ASSERT_TRUE(ReadSourceSafe(read, TreeWithVersion(written, 1), bytes));
    EXPECT_EQ(kRolloffCustom, read.GetRolloffMode());
    const AnimationCurve& curve = read.GetCustomRolloffCurve();
    // The curve is generated during the upgrade, so only a lower limit on its key count is fixed,
    // along with its two ends. The assertion also guards the key lookups that follow.
    ASSERT_GE(curve.GetKeyCount(), 3);
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(500.0f, curve.GetKey(curve.GetKeyCount() - 1).time) << "kept in distance units, as written";
    EXPECT_EQ(0.5f, read.GetVolume());
    EXPECT_TRUE(read.NeedsLegacyUpgrade());
}

TEST_F(AudioSourceTest, AnOldRecordWithA2DClipBecomes2DWithoutReverb)
{
    AudioClip& clip = NewClip(441);
    // The old records leave it to the clip whether a sound is 3D, so this flag decides the outcome
    // for the source.
    clip.m_Legacy3D = false;
    AudioSource& written = NewSource("written");
    written.SetAudioClip(&clip);
    const std::vector<uint8_t> bytes = WriteObjectBytes(written);
    AudioSource& read = NewSource("read");
    ASSERT_TRUE(ReadSourceSafe(read, TreeWithVersion(written, 3), bytes));
    // The clip's flag is taken into account in this step, so the curves are examined only after
    // it. The reverb mix is 1 by default, which makes the expected 0 a real change.
    read.CheckConsistency();
    EXPECT_EQ(0.0f, read.GetSpatialBlendCurve().GetKey(0).value);
    EXPECT_EQ(0.0f, read.GetReverbZoneMixCurve().GetKey(0).value);
}

// Guards against a source that is on no playing list holding on to groups of a system that has
// been reset. Both pointers must be cleared, and the next Play must build new groups without
// logging an error.
TEST_F(AudioSourceTest, AStoppedSourceForgetsItsGroupsWhenTheSystemResetsAndPlaysAgainAfterwards)
{
    AudioSource& source = NewSource();
    AudioClip& clip = NewClip();
    source.SetAudioClip(&clip);
    source.Play();
    RunFrame();
    source.Stop(true);
    EXPECT_FALSE(source.m_SourceNode.IsInList());
    ASSERT_NE(nullptr, source.GetDryGroup()) << "a stopped source keeps its groups";
    manager->ResetSoundSystem();
    EXPECT_EQ(nullptr, source.GetDryGroup());
    EXPECT_EQ(nullptr, source.GetWetGroup());
    AudioLogRecorder log;
    source.Play();
    EXPECT_TRUE(source.GetMainChannel().IsValid());
    EXPECT_NE(nullptr, source.GetDryGroup());
    EXPECT_EQ(std::vector<std::string>{}, log.Texts(kLogError));
}

// ---- The audible chain ----------------------------------------------------------------------------

namespace
{
// The last mixed frame's left sample after blocks blocks of mixing, with whatever plays now.
float MixedLevel(int blocks = 4)
{
    FMOD::System* system = GetFMODSystem();
    // Capture is on only while the blocks are mixed and is switched off again before returning, so
    // each call measures its own blocks.
    zsound::SetCapture(system, true);
    zsound::MixBlocks(system, blocks, nullptr);
    std::vector<float> samples;
    zsound::TakeCapture(system, &samples);
    zsound::SetCapture(system, false);
    // The samples are interleaved in left and right pairs, so the last frame's left value is the
    // last sample but one. With less than one whole frame the level counts as 0.
    return samples.size() >= 2 ? samples[samples.size() - 2] : 0.0f;
}
} // namespace

// Measures what comes out of the mixer, not what the components report. Every level is divided by
// that of the same clip played directly, so the result does not depend on the clip's own
// amplitude.
TEST_F(AudioSourceTest, TheMixCarriesTheOneShotScaleAndTheDistanceRolloff)
{
    NewListener("camera");
    // A long, constant clip: every mixed frame has the same value.
    const std::string path = (folder / "constant.wav").string();
    {
        // One second of mono sound at 44100 samples a second, each at half of full scale.
        std::vector<int16_t> samples(44100, 16384);
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        auto put32 = [file](uint32_t v) { std::fwrite(&v, 4, 1, file); };
        auto put16 = [file](uint16_t v) { std::fwrite(&v, 2, 1, file); };
        std::fwrite("RIFF", 1, 4, file);
        // The RIFF size counts everything after this field: 4 bytes for WAVE, 24 for the format
        // chunk and 8 for the data header make 36, plus two bytes for each sample.
        put32(36 + 44100 * 2);
        std::fwrite("WAVEfmt ", 1, 8, file);
        // A 16-byte format block: PCM, one channel, 44100 frames a second, 44100 * 2 = 88200 bytes
        // a second, 2 bytes a frame, 16 bits a sample.
        put32(16), put16(1), put16(1), put32(44100), put32(88200), put16(2), put16(16);
        std::fwrite("data", 1, 4, file);
        put32(44100 * 2);
        std::fwrite(samples.data(), 2, samples.size(), file);
        // Closing flushes the data to disk, which has to happen before the clip is woken with this
        // path.
        std::fclose(file);
    }
    AudioClip* clip = static_cast<AudioClip*>(ProduceObject(kClassAudioClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->m_Resource.m_Source = path.c_str();
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    clip->m_Length = 1.0f;
    clip->Awake(kAwakeDefault);
    clipsMade.push_back(clip);

    // The clip as the kit plays it alone, 2D at full volume: the reference level.
    FMOD::Channel* raw = nullptr;
    ASSERT_EQ(FMOD_OK, GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, clip->GetSound().GetInstance()->m_Sound, false, &raw));
    const float reference = MixedLevel();
    // Stopped at once, or it would be added to both of the later measurements.
    raw->stop();
    // The reference is the divisor below, so a silent mix has to end the test here.
    ASSERT_GT(reference, 0.01f);

    // A 2D one-shot at volume 0.8 and scale 0.5.
    AudioSource& flat = NewSource("flat");
    flat.SetVolume(0.8f);
    flat.PlayOneShot(*clip, 0.5f);
    RunFrame();
    EXPECT_NEAR(0.4f, MixedLevel() / reference, 1e-4);
    // Clears the one-shot away so that the 3D measurement hears only its own source.
    flat.Stop(true);

    // A 3D source straight ahead at distance 2, logarithmic roll-off from 1.
    AudioSource& placed = NewSource("placed");
    // Straight ahead keeps left and right equal, so reading only the left sample measures the
    // roll-off and not the panning. At distance 2 with a minimum of 1 the expected ratio is 1 / 2.
    placed.GetGameObject().GetTransform().SetPosition(Vector3f(0, 0, 2));
    AnimationCurve& blend = placed.GetSpatialBlendCurve();
    blend.GetKeysForRead()[0].value = 1.0f;
    blend.InvalidateCache();
    placed.SetAudioClip(clip);
    placed.Play();
    RunFrame();
    RunFrame();
    EXPECT_NEAR(0.5f, MixedLevel() / reference, 1e-4);
}
