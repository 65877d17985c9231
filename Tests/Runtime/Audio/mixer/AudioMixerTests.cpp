/*
 * Exercises the audio mixer from three sides: the gain and curve maths alone, the runtime group
 * tree built from a plan, and the effect callbacks run by hand on small buffers. Most fixture
 * tests build a TestMixer from a MixerPlan, have it initialised directly or by the first entry
 * point that needs it, then compare runtime fields, kit objects, logged errors or mixed samples.
 * Blocks are mixed on request, so parameter changes go through UpdateMixer before MixLevel can
 * show them in the signal. The plugin and group-resolver callbacks receive no context, so they
 * read file-level pointers that a test sets beforehand and clears before its locals die.
 */
#include <cmath>
#include <limits>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/FastPow2.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Audio/AudioComponentTestSupport.h"
#include "Tests/Runtime/Audio/mixer/MixerConstantBuilder.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// As the value of an exposed parameter this means "no override" rather than silence; the tests use
// -80 dB for silence.
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// master(0) -> music(1) -> drums(2); master -> effects(3). Parameters: 0-3 the group volumes, 4 the
// shared pitch, 5 a wet level, 6 an effect parameter.
MixerPlan FourGroups()
{
    MixerPlan plan;
    // Each row gives the name, the parent's index (-1 for the root), the index of the volume value
    // and the index of the pitch value. All four groups share value 4 as their pitch.
    plan.groups = {{"Master", -1, 0, 4}, {"Music", 0, 1, 4}, {"Drums", 1, 2, 4}, {"Effects", 0, 3, 4}};
    // The one snapshot holds a value for each parameter: 0 dB for the four volumes, pitch 1, wet
    // level 0 dB and 0.5 for the effect parameter.
    plan.snapshots = {{{0, 0, 0, 0, 1, 0, 0.5f}}};
    return plan;
}

// Ignores its input and fills the interleaved output, so after the gains have settled any sample
// divided by 0.25 is the total gain on the path.
FMOD_RESULT ConstantRead(zsound::DspState*, float*, float* out, unsigned int length, int, int outChannels)
{
    for (size_t i = 0; i < size_t(length) * size_t(outChannels); ++i)
        out[i] = 0.25f;
    return FMOD_OK;
}

// Adds a constant signal source and a level probe to the component fixture, and undoes the
// process-wide registrations that mixer tests make.
class AudioMixerTest : public AudioComponentTest
{
protected:
    // The generators are objects of the kit's system, so they are released before the base class
    // tears down. The test that closes the system itself creates none.
    void TearDown() override
    {
        for (FMOD::DSP* generator : generators)
            generator->release();
        // The resolver and the plugin list outlive a test; left in place, they would hand the next
        // test pointers to locals that are gone.
        SetAudioMixerGroupResolver(nullptr);
        RemoveAllNativePlugins();
        AudioComponentTest::TearDown();
    }

    // A constant 0.25 playing into the group.
    FMOD::Channel* PlayInto(FMOD::ChannelGroup* group)
    {
        FMOD_DSP_DESCRIPTION description{};
        std::strcpy(description.name, "Constant");
        description.read = &ConstantRead;
        FMOD::DSP* generator = nullptr;
        GetFMODSystem()->createDSP(&description, &generator);
        // Stopping a channel does not release a DSP made with createDSP, so it is kept here for
        // TearDown.
        generators.push_back(generator);
        FMOD::Channel* channel = nullptr;
        // The channel starts unpaused in the default group and is moved on the next line. No block
        // is mixed in between, so nothing is heard outside the wanted group.
        GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel);
        channel->setChannelGroup(group);
        return channel;
    }

    // The left sample of the last frame of blocks mixed blocks.
    float MixLevel(int blocks = 2)
    {
        FMOD::System* system = GetFMODSystem();
        // Capture is on only around the mixed blocks, so the samples taken belong to this call
        // alone.
        zsound::SetCapture(system, true);
        zsound::MixBlocks(system, blocks, nullptr);
        std::vector<float> samples;
        zsound::TakeCapture(system, &samples);
        zsound::SetCapture(system, false);
        // The capture is interleaved stereo, so size - 2 is the left sample of the last frame. The
        // last frame is used because gains ramp across a block and reach their target at its end.
        // An empty capture reads as silence.
        return samples.size() >= 2 ? samples[samples.size() - 2] : 0.0f;
    }

    // Owned by the fixture; PlayInto adds to it and TearDown releases it.
    std::vector<FMOD::DSP*> generators;
};

// Yields null if the kit writes no parent.
FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    group->getParentGroup(&parent);
    return parent;
}
} // namespace

TEST(AudioMixerMath, DecibelsBecomeGainsThroughThePolynomialPowerOfTwo)
{
    struct Case
    {
        float decibels;
        float gain;
        float tolerance;
    };
    // A gain is 10^(dB / 20): -6 dB gives 0.501 and -40 dB gives 0.01. At -80 dB the formula would
    // give 0.0001, but the mixer treats that level and anything below as exact silence, hence the
    // zero tolerance.
    const Case cases[] = {{-80.0f, 0.0f, 0.0f}, {-200.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.002f},
                          {-6.0f, 0.501f, 0.002f}, {6.0f, 1.995f, 0.005f}, {-40.0f, 0.01f, 0.0001f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.gain, AudioMixerDecibelsToGain(c.decibels), c.tolerance) << c.decibels << " dB";
    // A threshold is a power, 10^(dB / 10), so -40 dB is 1e-4 here and not the 0.01 it would be as
    // a gain.
    EXPECT_NEAR(1e-4f, AudioMixerThresholdPower(-40.0f), 1e-6f);
    // The step of 0.37 lands mostly between whole exponents, where the polynomial only
    // approximates. Dividing by the exact power makes the bound relative: 0.6 per cent at any
    // size.
    for (float x = -20.0f; x <= 20.0f; x += 0.37f)
        EXPECT_NEAR(1.0f, FastPow2(x) / std::exp2(x), 0.006f) << x;
    // Comparisons with NaN are false, so this check also proves that the result is a number.
    EXPECT_GE(FastPow2(std::nanf("")), 0.0f);
    EXPECT_LT(FastPow2(std::nanf("")), 1e-37f) << "NaN counts as the lowest power";
    // 2^1000 is far beyond the float range, which ends just below 2^128, so the exponent has to be
    // limited for the result to stay finite.
    EXPECT_TRUE(std::isfinite(FastPow2(1000.0f)));
    EXPECT_EQ(8.0f, FastPow2(3.0f)) << "whole powers are exact";
    EXPECT_EQ(0.125f, FastPow2(-3.0f));
    // The true value would be a denormal float; the function gives exact zero instead.
    EXPECT_EQ(0.0f, FastPow2(-127.0f));
}

// With start 10 and target 20 the rows pin each curve: 0 is linear, 1 is 3v^2 - 2v^3 (0.25 gives
// 0.15625, so 11.5625), 2 is v^2, 3 is the square root, 4 jumps to the target as soon as v exceeds
// 0, and 5 holds the start until v reaches 1. A v of 2 ends at the target, and a type outside the
// range gives 0.
TEST(AudioMixerMath, TransitionCurvesRunFromStartToTarget)
{
    struct Case
    {
        int type;
        float v;
        float expected;
    };
    // From 10 to 20.
    const Case cases[] = {{0, 0.25f, 12.5f}, {1, 0.5f, 15.0f},  {1, 0.25f, 11.5625f}, {1, 2.0f, 20.0f},
                          {2, 0.5f, 12.5f},  {3, 0.25f, 15.0f}, {4, 0.0f, 10.0f},     {4, 1e-6f, 20.0f},
                          {5, 0.99f, 10.0f}, {5, 1.0f, 20.0f},  {6, 0.5f, 0.0f},      {-1, 0.5f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, AudioMixerTransition(c.type, 10.0f, 20.0f, c.v)) << c.type << " at " << c.v;
}

TEST_F(AudioMixerTest, TheStartSnapshotIsClampedToTheSnapshots)
{
    MixerPlan plan = FourGroups();
    // The first value identifies the snapshot: -1, -2 or -3. Start 7 must therefore read -3 (the
    // last one), start -1 must read -1 (the first), and start 1 is in range and reads -2.
    plan.snapshots = {{{-1, 0, 0, 0, 1, 0, 0}}, {{-2, 0, 0, 0, 1, 0, 0}}, {{-3, 0, 0, 0, 1, 0, 0}}};
    for (auto [start, expected] : {std::pair{7, -3.0f}, {-1, -1.0f}, {1, -2.0f}})
    {
        TestMixer mixer(plan);
        mixer.startSnapshot = start;
        ASSERT_TRUE(EnsureMixerIsInitialized(mixer));
        EXPECT_EQ(expected, mixer.GetRuntime()->currentValues[0]) << start;
        // One initialisation announces its new runtime exactly once.
        EXPECT_EQ(1, mixer.runtimeNotifications);
    }
}

TEST_F(AudioMixerTest, TheTreeStaysUnderTheMutedGroupUntilRoutedAndItsMemoryReturnsToTheAllocator)
{
    MixerPlan plan = FourGroups();
    // Group 3 gets a fader as an explicit effect while the other groups keep their implicit one,
    // so both arrangements are checked in one tree.
    plan.effects = {{kAudioMixerEffectEmbeddedFader, 3}};
    TestMixer mixer(plan);
    ASSERT_TRUE(EnsureMixerIsInitialized(mixer));
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    bool muted = false;
    runtime.muteGroup->getMute(&muted);
    EXPECT_TRUE(muted);
    // Until its output is routed, the root hangs below a muted group, so a mixer that is only
    // initialised cannot be heard.
    EXPECT_EQ(runtime.muteGroup, ParentOf(runtime.groups[0]));
    EXPECT_EQ(runtime.groups[1], ParentOf(runtime.groups[2]));
    EXPECT_EQ(runtime.groups[0], ParentOf(runtime.groups[3]));
    EXPECT_NE(nullptr, runtime.groupFaderDSPs[1]);
    EXPECT_EQ(nullptr, runtime.groupFaderDSPs[3]) << "the embedded fader takes over the group's gain";
    // Equality, not a bit test: this fader applies gain but neither meters nor watches for
    // silence.
    EXPECT_EQ(uint32_t(kAudioMixerFaderApplyGain), runtime.EmbeddedFader(3).flags.load());
    EXPECT_GT(runtime.EmbeddedFader(3).rmsCoefficient, 0.0f);
    // Starts as the opposite of the expected answer, so a getter that wrote nothing would fail the
    // check.
    bool bypassed = true;
    runtime.effects[0].dsp->getBypass(&bypassed);
    EXPECT_FALSE(bypassed);

    // Routing moves only the root; the groups below it follow because they are its children.
    RouteMixerOutput(mixer);
    EXPECT_EQ(GetChannelGroup_FX_UseVolume(), ParentOf(runtime.groups[0]));

    const int live = mixer.allocator.live;
    // Without live allocations here, the zero after ReleaseUnits would prove nothing.
    EXPECT_GT(live, 0);
    mixer.ReleaseUnits();
    EXPECT_EQ(0, mixer.allocator.live);
}

TEST_F(AudioMixerTest, AGroupVolumeReachesTheSignalOnce)
{
    MixerPlan plan = FourGroups();
    plan.snapshots[0].values[1] = -6.0f;
    TestMixer mixer(plan);
    // There is no explicit initialisation in this test: routing creates the runtime if it is
    // missing.
    RouteMixerOutput(mixer);
    PlayInto(GetGroupChannelGroup(mixer, MixerGroupIdentifier(1)));
    UpdateMixer(mixer, 0.02f);
    // Once through -6 dB gives 0.25 * 0.501 = 0.125. Had both the fader and the channel group
    // applied the volume, the level would be about 0.063.
    EXPECT_NEAR(0.25f * 0.501f, MixLevel(), 0.001f);
}

TEST_F(AudioMixerTest, AnExposedParameterOverridesTheSnapshotEveryFrame)
{
    MixerPlan plan = FourGroups();
    // Exposed slot 0 stands for value 1, the music volume. SetExposedParameter takes the slot, not
    // the index of the value.
    plan.exposed = {1};
    TestMixer mixer(plan);
    ASSERT_TRUE(EnsureMixerIsInitialized(mixer));
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    mixer.SetExposedParameter(0, -80.0f);
    // The second frame shows that the override persists and that the snapshot's 0 dB does not
    // return with the next update.
    for (int frame = 0; frame < 2; ++frame)
    {
        UpdateMixer(mixer, 0.02f);
        EXPECT_EQ(-80.0f, runtime.currentValues[1]);
        EXPECT_EQ(0.0f, runtime.VUFader(1).targetGain.load());
    }
    mixer.SetExposedParameter(0, kMinusInfinity);
    UpdateMixer(mixer, 0.02f);
    EXPECT_EQ(0.0f, runtime.currentValues[1]) << "minus infinity hands the value back to the snapshot";
    EXPECT_NEAR(1.0f, runtime.VUFader(1).targetGain.load(), 0.002f);
}

// A solo silences everything outside the soloed group and its descendants, even its own parents; a
// mute passes down to the children. When any group is soloed, mutes no longer decide.
TEST_F(AudioMixerTest, SoloAndMuteSilenceDownTheTree)
{
    struct Case
    {
        const char* what;
        int soloGroup;
        int muteGroup;
        std::vector<bool> silenced;
    };
    // The flags are in group order. With drums soloed, master and music count as silenced although
    // drums still feeds through them: the flag governs what is played into a group directly, not
    // what arrives from its children.
    const Case cases[] = {{"solo music", 1, -1, {true, false, false, true}},
                          {"mute music", -1, 1, {false, true, true, false}},
                          {"solo wins over mute", 2, 3, {true, true, false, true}},
                          {"nothing", -1, -1, {false, false, false, false}}};
    for (const Case& c : cases)
    {
        MixerPlan plan = FourGroups();
        if (c.soloGroup >= 0)
            plan.groups[c.soloGroup].solo = true;
        if (c.muteGroup >= 0)
            plan.groups[c.muteGroup].mute = true;
        plan.effects = {{zsound::kDspTypeGain, 1}};
        TestMixer mixer(plan);
        ASSERT_TRUE(EnsureMixerIsInitialized(mixer));
        AudioMixerRuntime& runtime = *mixer.GetRuntime();
        for (uint32_t g = 0; g < 4; ++g)
        {
            EXPECT_EQ(c.silenced[g], runtime.groupSilenced[g] != 0) << c.what << ", group " << g;
            // A source asking for a silenced group is given the mute group, so it keeps playing
            // but is not heard.
            FMOD::ChannelGroup* expected = c.silenced[g] ? runtime.muteGroup : runtime.groups[g];
            EXPECT_EQ(expected, GetGroupChannelGroup(mixer, MixerGroupIdentifier(g))) << c.what << ", group " << g;
        }
    }
}

TEST_F(AudioMixerTest, OnlyChangedValuesReachTheKitAndBypassFollowsTheWetLevel)
{
    MixerPlan plan = FourGroups();
    // A gain effect on group 1 whose wet level is value 5 and whose only parameter is value 6.
    plan.effects = {{zsound::kDspTypeGain, 1, /*wetLevel*/ 5, -1, -1, false, {6}}};
    plan.exposed = {5};
    TestMixer mixer(plan);
    ASSERT_TRUE(EnsureMixerIsInitialized(mixer));
    FMOD::DSP* dsp = mixer.GetRuntime()->effects[0].dsp;
    float gain = 0.0f;
    // The effect's parameter 0 is fed from value 6, which the snapshot sets to 0.5. It has already
    // been sent during initialisation.
    dsp->getParameter(0, &gain, nullptr, 0);
    EXPECT_EQ(0.5f, gain) << "effect parameters are given by position";

    // Nothing has changed since initialisation sent the values, so this update must make none of
    // the counted kit calls.
    zsound::StartCallTrace();
    UpdateMixer(mixer, 0.02f);
    auto trace = zsound::StopCallTrace();
    auto count = [](const std::vector<std::string>& calls, const char* name) {
        return std::count(calls.begin(), calls.end(), std::string(name));
    };
    EXPECT_EQ(0, count(trace, "DSP::setBypass") + count(trace, "DSP::setParameter") + count(trace, "DSPConnection::setMix") +
                     count(trace, "ChannelGroup::setPitch"));

    // -80 dB makes the wet gain zero, which lets the effect be bypassed. Two updates run inside
    // the trace: the first sends the change, and the second must add no calls to the counts.
    mixer.SetExposedParameter(0, -80.0f);
    zsound::StartCallTrace();
    UpdateMixer(mixer, 0.02f);
    UpdateMixer(mixer, 0.02f);
    trace = zsound::StopCallTrace();
    EXPECT_EQ(1, count(trace, "DSP::setBypass"));
    EXPECT_EQ(2, count(trace, "DSPConnection::setMix")) << "wet and dry, once";
    bool bypassed = false;
    dsp->getBypass(&bypassed);
    EXPECT_TRUE(bypassed);
    EXPECT_EQ(0.0f, mixer.GetRuntime()->effects[0].wetGain);

    // Back at 0 dB the effect must run again, so bypass has to follow the level in both
    // directions.
    mixer.SetExposedParameter(0, 0.0f);
    UpdateMixer(mixer, 0.02f);
    dsp->getBypass(&bypassed);
    EXPECT_FALSE(bypassed);
}

TEST_F(AudioMixerTest, TheMixerSuspendsAfterASecondOfSilenceAndWakesForPlay)
{
    TestMixer mixer(FourGroups());
    mixer.suspendEnabled = true;
    ASSERT_TRUE(EnsureMixerIsInitialized(mixer));
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    FMOD::DSP* head = nullptr;
    // The mixer is suspended by deactivating the head DSP of its root group, which is why the kit
    // object is checked as well as the runtime's flag.
    runtime.groups[0]->getDSPHead(&head);
    bool active = true;
    head->getActive(&active);
    EXPECT_FALSE(active) << "nothing plays at creation";

    RouteMixerOutput(mixer);
    WakeMixer(mixer);
    head->getActive(&active);
    EXPECT_TRUE(active);
    // The countdown is in sample frames, so one second is the sample rate. The root's fader lowers
    // it as blocks are mixed.
    EXPECT_EQ(runtime.sampleRate, runtime.VUFader(0).suspendCountdown.load());

    // Drums is two levels below the root, so its sound must travel up the tree to keep the mixer
    // awake.
    FMOD::Channel* channel = PlayInto(runtime.groups[2]);
    MixLevel(4);
    UpdateMixer(mixer, 0.02f);
    EXPECT_FALSE(runtime.suspended);
    channel->stop();
    UpdateMixer(mixer, 0.02f);
    EXPECT_FALSE(runtime.suspended) << "the countdown of a second still runs";
    unsigned int length = 0;
    int buffers = 0;
    GetFMODSystem()->getDSPBufferSize(&length, &buffers);
    // About two seconds of blocks, twice the countdown, so the rounding down of the division does
    // not matter: at 48000 Hz and 1024 frames this is 93 blocks, or 95232 frames.
    MixLevel(int(2 * runtime.sampleRate / int(length)));
    // Mixing only runs the countdown out; it takes an update to notice that and suspend the mixer.
    UpdateMixer(mixer, 0.02f);
    EXPECT_TRUE(runtime.suspended);
    head->getActive(&active);
    EXPECT_FALSE(active);
}

TEST_F(AudioMixerTest, TheManagerRoutesAndUpdatesItsMixersAndClosingTheSystemDestroysTheRuntime)
{
    MixerPlan plan = FourGroups();
    plan.exposed = {1};
    TestMixer mixer(plan);
    manager->AddMixer(mixer);
    // The manager's routing initialises the mixers added to it, so the runtime exists from here
    // on.
    manager->ApplyMixerRouting();
    ASSERT_NE(nullptr, mixer.GetRuntime());
    EXPECT_EQ(GetChannelGroup_FX_UseVolume(), ParentOf(mixer.GetRuntime()->groups[0]));
    mixer.SetExposedParameter(0, -6.0f);
    manager->Update();
    EXPECT_NEAR(0.501f, mixer.GetRuntime()->VUFader(1).targetGain.load(), 0.002f);

    // The runtime's groups and DSPs belong to the system, so they have to go with it. The mixer
    // object survives with a null runtime and no live allocations.
    manager->CloseFMODSystem();
    EXPECT_EQ(nullptr, mixer.GetRuntime());
    EXPECT_EQ(0, mixer.allocator.live);
    // The mixer is a local, and the manager lives until TearDown; it must not keep a mixer that
    // has gone out of scope.
    manager->RemoveMixer(mixer);
}

TEST_F(AudioMixerTest, EntryPointsReportAMixerThatCannotBeInitialised)
{
    TestMixer mixer(FourGroups());
    // Without its constant the mixer has nothing to build a runtime from, so initialisation fails
    // on every attempt.
    mixer.hasConstant = false;
    AudioLogRecorder log;
    UpdateMixer(mixer, 0.02f);
    EXPECT_EQ(nullptr, GetGroupChannelGroup(mixer, MixerGroupIdentifier(0)));
    RouteMixerOutput(mixer);
    WakeMixer(mixer);
    // Four entry points were called, so exactly four equal errors are expected: each reports once
    // and returns without touching a runtime.
    EXPECT_EQ(std::vector<std::string>(4, "Mixer is not initialized"), log.Texts(kLogError));
}

TEST_F(AudioMixerTest, AnOutputGroupThatDoesNotResolveRoutesToTheManager)
{
    TestMixer music(FourGroups(), "Music");
    TestMixer master(FourGroups(), "Master");
    // The plan has groups 0 to 3, so identifier 9 names none of them.
    AudioMixerGroupReference missing{&master, MixerGroupIdentifier(9)};
    music.outputGroup = &missing;
    AudioLogRecorder log;
    // A bad output group is an error in the log but not a failure: the mixer still becomes audible
    // through the manager's group.
    RouteMixerOutput(music);
    EXPECT_EQ(std::vector<std::string>{"Invalid AudioMixerGroup output for mixer: Music, routing directly to device output."},
              log.Texts(kLogError));
    EXPECT_EQ(GetChannelGroup_FX_UseVolume(), ParentOf(music.GetRuntime()->groups[0]));

    AudioMixerGroupReference effects{&master, MixerGroupIdentifier(3)};
    music.outputGroup = &effects;
    // Routing can be repeated on a live mixer and replaces the earlier parent. The test never
    // initialises master itself; resolving one of its groups does that.
    RouteMixerOutput(music);
    EXPECT_EQ(master.GetRuntime()->groups[3], ParentOf(music.GetRuntime()->groups[0]));
}

namespace
{
// A nonzero result tells the host that the effect could not be created.
int FailingCreate(AudioEffectState*)
{
    return 1;
}
// OfferEffects has no parameter for context, so the test passes its definitions through this
// pointer. It must be set before the plugin is asked for its effects.
std::vector<AudioEffectDefinition>* s_OfferedEffects = nullptr;
// The host receives a pointer into this array, so the storage has to outlive the call that fills
// it.
std::vector<AudioEffectDefinition*> s_OfferedPointers;
// Gives the host an array of pointers and returns its length. The pointers stay usable only while
// the test's vector is neither resized nor destroyed.
int OfferEffects(void** out)
{
    s_OfferedPointers.clear();
    for (AudioEffectDefinition& definition : *s_OfferedEffects)
        s_OfferedPointers.push_back(&definition);
    *out = s_OfferedPointers.data();
    return int(s_OfferedPointers.size());
}
// The definition is zeroed first and one byte is left out of the copy, so a long name is cut but
// still terminated. Callbacks that are not given stay null.
AudioEffectDefinition PluginDefinition(const char* name, AudioEffectCallback create = nullptr)
{
    AudioEffectDefinition definition{};
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.create = create;
    return definition;
}
} // namespace

TEST_F(AudioMixerTest, EffectsThatCannotBeMadeAreLoggedAndSkipped)
{
    std::vector<AudioEffectDefinition> offered = {PluginDefinition("Chorus"), PluginDefinition("Broken", &FailingCreate)};
    s_OfferedEffects = &offered;
    AddNativePlugin("effects", "effects.so", NativePlugin{nullptr, &OfferEffects});
    MixerPlan plan = FourGroups();
    plan.groups[3].mute = true;
    plan.effectNames = {"Chorus", "Missing", "Broken"};
    // Types from 1000 up index effectNames: 1000 is Chorus, 1001 is Missing and 1002 is Broken.
    // The last entry is a built-in type.
    plan.effects = {{1000, 3}, {1001, 1}, {1002, 1}, {zsound::kDspTypeGain, 1}};
    // Makes the kit refuse a creation by type, so failures of the kit are covered beside those of
    // the plugins.
    zsound::InjectFailure("System::createDSPByType", 0, 1, FMOD_ERR_UNSUPPORTED);
    AudioLogRecorder log;
    TestMixer mixer(plan);
    ASSERT_TRUE(EnsureMixerIsInitialized(mixer));
    auto instantiation = [](const char* type) {
        return std::string("AudioMixer: Instantiation of DSP effect of type ") + type +
               " failed. The target platform does not seem to support it.\n";
    };
    const std::string notFound = " could not be found. Check that the project contains the correct native audio plugin "
                                 "libraries and that the importer settings are set up correctly.";
    // The order of the messages is checked too. A plugin whose create fails gets the same "not
    // found" text as one that was never offered.
    EXPECT_EQ((std::vector<std::string>{"Audio effect Missing" + notFound, "Audio effect Broken" + notFound,
                                        instantiation("0"), "Could not initialise internal audio effect",
                                        instantiation("2")}),
              log.Texts(kLogError));
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    ASSERT_NE(nullptr, runtime.effects[0].dsp);
    // A failed effect keeps its slot with a null DSP, so the indices of the other effects do not
    // shift.
    EXPECT_EQ(nullptr, runtime.effects[1].dsp);
    // The DSP's user data is the state that the plugin's callbacks receive, which is how a plugin
    // learns that its group is muted.
    void* state = nullptr;
    runtime.effects[0].dsp->getUserData(&state);
    EXPECT_NE(0u, static_cast<AudioEffectState*>(state)->flags & kAudioEffectStateMuted) << "its group is muted";
    // Runs the per-frame update over the empty slots, which it has to skip.
    UpdateMixer(mixer, 0.02f) ;
    s_OfferedEffects = nullptr;
}

TEST_F(AudioMixerTest, KitErrorsInsideTheRuntimeArePrinted)
{
    MixerPlan plan = FourGroups();
    TestMixer mixer(plan);
    // A failing pitch call does not stop the initialisation; it is only printed, so the mixer
    // below must still become ready.
    zsound::InjectFailure("ChannelGroup::setPitch", 0, 1, FMOD_ERR_INVALID_PARAM);
    ConsoleCapture console;
    ASSERT_TRUE(EnsureMixerIsInitialized(mixer));
    // The texts before and after the line number are searched separately, so edits that move the
    // call in the runtime do not break the test.
    EXPECT_NE(std::string::npos, console.Text().find("FMOD error in Runtime/Audio/mixer/AudioMixerRuntime.cpp line "));
    EXPECT_NE(std::string::npos, console.Text().find(std::string(": code=") + DescribeFMODResult(FMOD_ERR_INVALID_PARAM) +
                                                     " (" + std::to_string(int(FMOD_ERR_INVALID_PARAM)) + ")\n"));
}

TEST(AudioMixerEffects, DuckVolumeOffersItsSevenParameters)
{
    const AudioEffectDefinition& duck = GetDuckVolumeDefinition();
    EXPECT_STREQ("Duck Volume", duck.name);
    ASSERT_EQ(7u, duck.parameterCount);
    struct Row
    {
        const char* name;
        const char* unit;
        float minimum, maximum, defaultValue, scale, exponent;
    };
    // Rows are in parameter order, which matters because callers address a parameter by its index.
    const Row rows[] = {{"Threshold", "dB", -80, 0, -10, 1, 1},  {"Ratio", "%", 0.2f, 10, 2, 1, 1},
                        {"Attack Time", "s", 0, 10, 0.1f, 1, 3}, {"Release Time", "s", 0, 10, 0.3f, 1, 3},
                        {"Make-up Gain", "dB", -80, 40, 0, 1, 1}, {"Knee", "dB", 0, 50, 10, 1, 1},
                        {"Sidechain Mix", "%", 0, 1, 1, 100, 1}};
    for (int i = 0; i < 7; ++i)
    {
        const AudioEffectParameterDefinition& p = duck.parameters[i];
        EXPECT_STREQ(rows[i].name, p.name);
        EXPECT_STREQ(rows[i].unit, p.unit);
        EXPECT_EQ(rows[i].minimum, p.minimum);
        EXPECT_EQ(rows[i].maximum, p.maximum);
        EXPECT_EQ(rows[i].defaultValue, p.defaultValue);
        float scale = 0, exponent = 0;
        // Scale and exponent are two floats at bytes 0 and 4 of a raw field; copying them out
        // avoids reading the bytes through a float pointer.
        std::memcpy(&scale, p.unread, 4);
        std::memcpy(&exponent, p.unread + 4, 4);
        EXPECT_EQ(rows[i].scale, scale);
        EXPECT_EQ(rows[i].exponent, exponent);
    }
    EXPECT_STREQ("Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.",
                 duck.parameters[6].description);
}

TEST(AudioMixerEffects, DuckingFollowsTheSideChain)
{
    const AudioEffectDefinition& duck = GetDuckVolumeDefinition();
    AudioEffectState state{};
    state.sampleRate = 48000;
    ASSERT_EQ(0, duck.create(&state));
    std::vector<float> sideChain(512 * 2, 0.0f), in(512 * 2, 0.5f), out(512 * 2);
    state.sideChainBuffer = sideChain.data();
    // With no attack time the gain reaches its target within one block, so the last sample can be
    // compared with the static curve.
    duck.setFloatParameter(&state, kDuckAttackTime, 0.0f);
    duck.setFloatParameter(&state, 99, 5.0f); // outside the table: nothing
    duck.process(&state, in.data(), out.data(), 512, 2, 2);
    EXPECT_FLOAT_EQ(0.5f, out.back()) << "a silent side chain leaves the signal";
    // Full scale lies 10 dB above the -10 dB threshold. Ratio 2 removes half of the excess, 5 dB,
    // so the factor is 10^(-5 / 20) = 0.562 and the output about 0.281.
    std::fill(sideChain.begin(), sideChain.end(), 1.0f);
    duck.process(&state, in.data(), out.data(), 512, 2, 2);
    // 0 dB in the side chain is 10 dB over the threshold, the knee's upper edge: gain e^((1/2 - 1) / 2).
    EXPECT_NEAR(0.5f * std::pow(10.0f, -0.25f), out.back(), 1e-4f);
    // A fresh state is needed: the first one is already ducked and would recover only slowly, over
    // its default release time of 0.3 s.
    AudioEffectState kneeState{};
    kneeState.sampleRate = 48000;
    duck.create(&kneeState);
    duck.setFloatParameter(&kneeState, kDuckAttackTime, 0.0f);
    std::fill(sideChain.begin(), sideChain.end(), 0.5f);
    kneeState.sideChainBuffer = sideChain.data();
    duck.process(&kneeState, in.data(), out.data(), 512, 2, 2);
    // -6 dB in the side chain: 4 dB over the threshold, inside the 10 dB knee.
    const float w = 10.0f * std::log10(2.5f) + 10.0f;
    // The knee is a parabola in w, the level above its lower edge 10 dB below the threshold. Here
    // w is 3.98 + 10 = 13.98, giving a factor of about 0.755 and an output near 0.377. At w = 20
    // the same formula gives 10^-0.25, so it joins the straight part smoothly.
    EXPECT_NEAR(0.5f * std::pow(10.0f, w * -0.25f * 0.025f / 10.0f * w), out.back(), 1e-4f);
    duck.release(&kneeState);
    float value = 0;
    duck.getFloatParameter(&state, kDuckKnee, &value, nullptr);
    // Still the default, so the write to index 99 did not spill into this parameter.
    EXPECT_EQ(10.0f, value);
    duck.release(&state);
}

TEST(AudioMixerEffects, ASendAddsItsRampedLevelToTheReceiver)
{
    std::vector<float> buffer(4 * 2, 0.0f), in(4 * 2, 1.0f), out(4 * 2);
    AudioMixerSendState send;
    send.targetBuffer = buffer.data();
    send.targetBufferFloats = uint32_t(buffer.size());
    // The level ramps from previousLevel to level over the block. With four frames the step is
    // 0.125, the same for both channels of a frame, and the last frame reaches 0.5 exactly.
    send.level = 0.5f;
    send.previousLevel = 0.0f;
    AudioEffectState sendState{};
    sendState.effectData = &send;
    GetSendDefinition().process(&sendState, in.data(), out.data(), 4, 2, 2);
    EXPECT_EQ(in, out) << "a send passes its input on";
    EXPECT_EQ((std::vector<float>{0.125f, 0.125f, 0.25f, 0.25f, 0.375f, 0.375f, 0.5f, 0.5f}), buffer);

    AudioEffectState receiveState{};
    receiveState.sideChainBuffer = buffer.data();
    GetReceiveDefinition().process(&receiveState, in.data(), out.data(), 4, 2, 2);
    // The receiver adds the buffer to its own input: 1.0 + 0.5 in the last frame.
    EXPECT_EQ(1.5f, out[7]);

    // 32 stereo frames are 64 floats against the 8 the receiver's buffer holds; writing them would
    // run past its end.
    std::vector<float> big(64, 1.0f), bigOut(64);
    GetSendDefinition().process(&sendState, big.data(), bigOut.data(), 32, 2, 2);
    EXPECT_EQ(0.5f, buffer[7]) << "a block larger than the receiver's buffer adds nothing";
}

TEST(AudioMixerEffects, TheMeterTimeConstantsFollowTheOutputRate)
{
    AudioMixerFaderState fader;
    fader.SetupMeters(48000);
    // Through the fast logarithm and power: a few per cent of the exact coefficients.
    const double rms = 1.0 - std::pow(0.01, 1.0 / (48000 * 0.3));
    EXPECT_NEAR(rms, fader.rmsCoefficient, rms * 0.06);
    // The peak falls to a tenth in 1.7 s. Its factor per sample is so close to 1 that the small
    // distance from 1 is compared instead; a relative tolerance on the factor itself would accept
    // almost anything.
    const double decay = 1.0 - std::pow(0.1, 1.0 / (48000 * 1.7));
    EXPECT_NEAR(decay, 1.0 - fader.peakDecay, decay * 0.06);
    EXPECT_NEAR(std::pow(10.0, -0.5 / 48000), fader.holdRelease, 1e-7);
    // The peak is held for two seconds, counted in samples.
    EXPECT_EQ(96000, fader.holdLength);
}

TEST(AudioMixerEffects, TheFaderRampsToItsTargetMetersAndCountsDown)
{
    AudioMixerFaderState fader;
    fader.SetupMeters(48000);
    fader.flags = kAudioMixerFaderApplyGain | kAudioMixerFaderMeter | kAudioMixerFaderSuspendDetection;
    fader.targetGain = 0.5f;
    // Six frames against blocks of four: the first block leaves 2, and the second would go below
    // zero if the countdown were not stopped there.
    fader.suspendCountdown = 6;
    std::vector<float> in(4, 1.0f), out(4);
    ProcessAudioMixerFader(fader, in.data(), out.data(), 4, 1);
    // The gain moves from 1 to 0.5 in four steps of 0.125 and is already one step down at the
    // first frame.
    EXPECT_EQ((std::vector<float>{0.875f, 0.75f, 0.625f, 0.5f}), out);
    EXPECT_EQ(0.5f, fader.currentGain);
    EXPECT_EQ(2, fader.suspendCountdown.load());
    // The meter reads the signal after the gain: the highest output is 0.875, although the input
    // was 1.
    EXPECT_EQ(0.875f, fader.peakHold);
    EXPECT_GT(fader.rmsLevel, 0.0f);
    EXPECT_GT(fader.outputPower.load(), 0.0f);
    ProcessAudioMixerFader(fader, in.data(), out.data(), 4, 1);
    EXPECT_EQ(0, fader.suspendCountdown.load()) << "stops at 0";
    // The current gain is still 0.5, yet the next block comes out unchanged from its first frame:
    // a target this close to 1 takes the copying path without a ramp.
    fader.targetGain = 1.0005f;
    ProcessAudioMixerFader(fader, in.data(), out.data(), 4, 1);
    EXPECT_EQ(in, out) << "a gain within 0.001 of 1 copies the block";
}

namespace
{
const AudioMixerGroupReference* s_ResolvedGroup = nullptr;
// Knows a single instance ID and returns null for others, which is how the resolver reports a
// group it cannot find.
const AudioMixerGroupReference* ResolveTestGroup(int instanceID)
{
    return instanceID == 4242 ? s_ResolvedGroup : nullptr;
}
} // namespace

TEST_F(AudioMixerTest, ASourcePlaysIntoItsMixerGroupOrTheMuteGroup)
{
    MixerPlan plan = FourGroups();
    TestMixer mixer(plan);
    // With suspension enabled, a mixer with nothing playing starts suspended, so the check below
    // shows that the source woke it.
    mixer.suspendEnabled = true;
    AudioMixerGroupReference drums{&mixer, MixerGroupIdentifier(2)};
    s_ResolvedGroup = &drums;
    SetAudioMixerGroupResolver(&ResolveTestGroup);

    AudioSource& source = NewSource();
    source.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(4242));
    source.SetupGroups();
    ASSERT_NE(nullptr, mixer.GetRuntime());
    EXPECT_FALSE(mixer.GetRuntime()->suspended) << "the source woke its mixer";
    EXPECT_EQ(mixer.GetRuntime()->groups[2], ParentOf(source.GetWetGroup()));

    mixer.ReleaseUnits();
    // Only music is muted, but drums is its child and inherits the mute, so the source must land
    // in the mute group.
    plan.groups[1].mute = true;
    TestMixer muted(plan);
    // The resolver returns the address of drums, so changing the reference in place redirects the
    // source at its next routing, without a new group being assigned.
    drums.mixer = &muted;
    source.ApplyOutputRouting();
    EXPECT_EQ(muted.GetRuntime()->muteGroup, ParentOf(source.GetWetGroup()));

    // Assigning another group reroutes a source that already has its groups, so no
    // ApplyOutputRouting call is needed here.
    source.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(77));
    EXPECT_EQ(GetChannelGroup_FX_UseVolume(), ParentOf(source.GetWetGroup())) << "an unresolved group: the manager's";
    s_ResolvedGroup = nullptr;
}
