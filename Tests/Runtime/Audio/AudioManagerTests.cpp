// The audio manager on the sound kit: stored settings and their repair, the opening sequence with its
// fallbacks and error prefixes (reached by failure injection), the frame update's order, device changes
// and resets, the configuration callback's recursion limit, closing, pausing and the smoothing
// coefficient.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClock.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
// The calls of the trace that appear in wanted, in trace order.
std::vector<std::string> Only(const std::vector<std::string>& trace, const std::vector<std::string>& wanted)
{
    // Repeated calls are kept, so a comparison with the result checks how often each wanted call
    // happened as well as the order. A name in wanted that is absent from the expected list
    // asserts that the call did not happen.
    std::vector<std::string> kept;
    for (const std::string& call : trace)
        if (std::find(wanted.begin(), wanted.end(), call) != wanted.end())
            kept.push_back(call);
    return kept;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    // The whole text must match; a message that merely contains the text does not count.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Returns the first direct input of the unit with exactly this name, or null when there is none.
// It does not descend into the inputs of inputs, which lets the reverb test tell one level of the
// graph from the next.
FMOD::DSP* InputNamed(FMOD::DSP* unit, const char* name)
{
    // If the count cannot be read it stays 0, the loop is skipped and the result is null.
    int count = 0;
    unit->getNumInputs(&count);
    for (int i = 0; i < count; ++i)
    {
        FMOD::DSP* input = nullptr;
        unit->getInput(i, &input, nullptr);
        char text[64] = {};
        if (input != nullptr && input->getInfo(text, nullptr, nullptr, nullptr, nullptr) == FMOD_OK &&
            std::strcmp(text, name) == 0)
            return input;
    }
    return nullptr;
}

TEST_F(AudioManagerTest, CheckConsistencyBringsEveryStoredNumberIntoItsRange)
{
    // Each value lies outside its range on one side, and the second round below tries the other
    // side for four of them. For example, the speaker mode goes from 0 up to 1 here and from 9
    // down to 7 there, so its range is 1 to 7.
    manager->m_Volume = 1.5f;
    manager->m_RolloffScale = -1.0f;
    manager->m_DopplerFactor = 11.0f;
    manager->m_DefaultSpeakerMode = 0;
    manager->m_SampleRate = 200000;
    manager->m_DSPBufferSize = 10000;
    manager->m_VirtualVoiceCount = 5000;
    manager->m_RealVoiceCount = 0;
    manager->CheckConsistency();
    EXPECT_EQ(1.0f, manager->m_Volume);
    EXPECT_EQ(0.0f, manager->m_RolloffScale);
    EXPECT_EQ(10.0f, manager->m_DopplerFactor);
    EXPECT_EQ(1, manager->m_DefaultSpeakerMode);
    EXPECT_EQ(96000, manager->m_SampleRate);
    EXPECT_EQ(8192, manager->m_DSPBufferSize);
    EXPECT_EQ(4095, manager->m_VirtualVoiceCount);
    EXPECT_EQ(1, manager->m_RealVoiceCount);

    manager->m_DefaultSpeakerMode = 9;
    // NaN compares false with every number, so a clamp made of plain comparisons can let it
    // through. The repair has to turn it into a number in range, here 1.
    manager->m_Volume = std::nanf("");
    manager->m_SampleRate = -5;
    manager->m_RealVoiceCount = 300;
    manager->CheckConsistency();
    EXPECT_EQ(7, manager->m_DefaultSpeakerMode);
    EXPECT_EQ(1.0f, manager->m_Volume) << "a stored NaN volume would reach the kit";
    EXPECT_EQ(0, manager->m_SampleRate);
    EXPECT_EQ(255, manager->m_RealVoiceCount);
}

TEST_F(AudioManagerTest, TheTypeTreeNamesTheSettingsInTransferOrder)
{
    TypeTree tree;
    GenerateObjectTypeTree(*manager, tree, 0);
    std::vector<std::string> names;
    bool volumeFlagged = false;
    const TypeTreeIterator root = tree.Root();
    // Only the direct children of the root are visited, so the list holds the settings themselves
    // and nothing nested inside them. The order matters as much as the names, because the
    // comparison below is between whole vectors.
    for (TypeTreeIterator child = root.FirstChild(); !child.IsEnd(); child = child.NextSibling())
    {
        names.push_back(child.Name());
        if (std::string(child.Name()) == "m_Volume")
            volumeFlagged = (child.Node().m_MetaFlag & 2048) != 0;
    }
    EXPECT_EQ((std::vector<std::string>{"m_Volume", "Rolloff Scale", "Doppler Factor", "Default Speaker Mode",
                                        "m_SampleRate", "m_DSPBufferSize", "m_VirtualVoiceCount", "m_RealVoiceCount",
                                        "m_SpatializerPlugin", "m_DisableAudio"}),
              names);
    EXPECT_TRUE(volumeFlagged);
}

TEST_F(AudioManagerTest, DisabledAudioNeverCallsTheKit)
{
    // The flag is set before the first Awake, so the manager has had no chance to open the kit.
    // The source is registered to show that the manager's own lists go on working.
    manager->m_DisableAudio = true;
    RecordingSource source("source");
    manager->AddSource(source);
    zsound::StartCallTrace();
    manager->Awake(kAwakeDefault);
    UpdateAudioManager();
    manager->FixedUpdateAudioManager();
    // Starting at -1 shows that the call really writes 0 for an empty result instead of leaving
    // the variable alone.
    int count = -1;
    EXPECT_EQ(nullptr, manager->GetEffectDefinitions(&count));
    EXPECT_EQ(0, count);
    EXPECT_FALSE(manager->InitializeFMODSystem());
    // The manager is deleted while the trace is still running, so the empty trace also covers
    // teardown.
    DeleteManager();
    EXPECT_EQ(std::vector<std::string>{}, zsound::StopCallTrace());
    EXPECT_EQ(nullptr, GetFMODSystem());
    // Sources still take part in the engine's own fixed step; only the kit stays closed.
    EXPECT_EQ(std::vector<std::string>{"source.FixedUpdate"}, AudioEvents());
}

TEST_F(AudioManagerTest, OpeningBuildsTheGroupTreeAndAppliesTheSettings)
{
    // 0.25, 2 and 3 have exact float forms, so the values read back from the kit can be compared
    // without a tolerance.
    manager->m_Volume = 0.25f;
    manager->m_DopplerFactor = 2.0f;
    manager->m_RolloffScale = 3.0f;
    zsound::StartCallTrace();
    manager->Awake(kAwakeDefault);
    const std::vector<std::string> trace = zsound::StopCallTrace();

    FMOD::System* system = GetFMODSystem();
    ASSERT_NE(nullptr, system);
    ASSERT_NE(nullptr, GetSoundManager());
    ASSERT_NE(nullptr, manager->GetMasterDSP());
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    struct Parent
    {
        FMOD::ChannelGroup* group;
        FMOD::ChannelGroup* parent;
        float volume;
    };
    // There are two chains under the master group, one for FX and one for NoFX. In each, the
    // UseVolume group sits below the IgnoreVolume group and alone carries m_Volume, so a sound in
    // the upper group stays at 1.0 while one in the lower group plays at 1.0 * 0.25.
    for (const Parent& expected : {Parent{GetChannelGroup_FX_IgnoreVolume(), master, 1.0f},
                                   Parent{GetChannelGroup_FX_UseVolume(), GetChannelGroup_FX_IgnoreVolume(), 0.25f},
                                   Parent{GetChannelGroup_NoFX_IgnoreVolume(), master, 1.0f},
                                   Parent{GetChannelGroup_NoFX_UseVolume(), GetChannelGroup_NoFX_IgnoreVolume(), 0.25f}})
    {
        ASSERT_NE(nullptr, expected.group);
        FMOD::ChannelGroup* parent = nullptr;
        expected.group->getParentGroup(&parent);
        EXPECT_EQ(expected.parent, parent);
        float volume = 0;
        expected.group->getVolume(&volume);
        EXPECT_EQ(expected.volume, volume);
    }
    float doppler = 0, distance = 0, rolloff = 0;
    system->get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(2.0f, doppler);
    // The distance factor has no setting among those stored here and stays at 1, between the two
    // values that do come from the manager.
    EXPECT_EQ(1.0f, distance);
    EXPECT_EQ(3.0f, rolloff);

    // The opening's order: the sink the test asked for, the output configuration, then the system's
    // callbacks, groups and units.
    EXPECT_EQ((std::vector<std::string>{"Memory_Initialize", "System_Create", "System::setFileSystem",
                                        "System::setOutput", "System::getNumDrivers", "System::getDriver", "System::getDriverCaps",
                                        "System::setSpeakerMode", "System::getSoftwareFormat",
                                        "System::setSoftwareFormat", "System::setSoftwareChannels", "System::init",
                                        "System::setStreamBufferSize", "System::setCallback",
                                        "System::set3DRolloffCallback", "System::getMasterChannelGroup",
                                        "System::createDSP", "ChannelGroup::addDSP", "System::createChannelGroup",
                                        "ChannelGroup::addGroup"}),
              [&] {
                  // Reduces the trace to the first appearance of each call, so the four groups
                  // made by System::createChannelGroup count as one entry. The prefix "System"
                  // matches both System_Create and the System:: methods. Three calls are left out
                  // wherever they occur: getDSPClock, update and set3DSettings. The check is
                  // therefore about the order in which steps first happen, not how often they run.
                  std::vector<std::string> firsts;
                  for (const std::string& call : trace)
                      if (std::find(firsts.begin(), firsts.end(), call) == firsts.end() &&
                          (call.rfind("System", 0) == 0 || call == "Memory_Initialize" ||
                           call == "ChannelGroup::addDSP" || call == "ChannelGroup::addGroup") &&
                          call != "System::getDSPClock" && call != "System::update" && call != "System::set3DSettings")
                          firsts.push_back(call);
                  return firsts;
              }());
}

TEST_F(AudioManagerTest, TheReverbIsReroutedThroughTheMasterDSP)
{
    manager->Awake(kAwakeDefault);
    FMOD::ChannelGroup* master = nullptr;
    GetFMODSystem()->getMasterChannelGroup(&master);
    // The walk starts at the head unit of the master group. Its output 0 is the sound card unit,
    // its input 0 must be the master DSP, and input 0 of that is the target where the reverb
    // should now be attached.
    FMOD::DSP* head = nullptr;
    master->getDSPHead(&head);
    FMOD::DSP* soundcard = nullptr;
    head->getOutput(0, &soundcard, nullptr);
    FMOD::DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(manager->GetMasterDSP(), below);
    FMOD::DSP* target = nullptr;
    below->getInput(0, &target, nullptr);
    ASSERT_NE(nullptr, soundcard);
    ASSERT_NE(nullptr, target);
    // Both halves are needed. The reverb must be gone from the sound card unit, or its signal
    // would bypass the master DSP, and it must be present on the target, or it would not be heard
    // at all.
    EXPECT_EQ(nullptr, InputNamed(soundcard, "SFX Reverb"));
    EXPECT_NE(nullptr, InputNamed(target, "SFX Reverb"));
}

TEST_F(AudioManagerTest, TheMasterDSPAdvancesTheSharedClockByEachBlock)
{
    manager->Awake(kAwakeDefault);
    unsigned int blockLength = 0;
    int blockCount = 0;
    GetFMODSystem()->getDSPBufferSize(&blockLength, &blockCount);
    // The clock is compared with its value before mixing, because opening the system may already
    // have advanced it.
    const uint64_t before = GetAudioClockRecord().dspClock.load();
    ASSERT_EQ(FMOD_OK, zsound::MixBlocks(GetFMODSystem(), 3, nullptr));
    // The clock counts samples, not blocks: with a block length of 1024, three blocks add 3072.
    EXPECT_EQ(before + 3 * blockLength, GetAudioClockRecord().dspClock.load());
    EXPECT_EQ(manager->GetDSPClock(), GetAudioClockRecord().dspClock.load());
    int rate = 0;
    GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, GetAudioClockRecord().sampleRate.load());
}

// Each opening step's failure stops the opening with its prefix and the kit's description.
TEST_F(AudioManagerTest, AFailingStepStopsTheOpeningWithItsPrefix)
{
    // One row for each opening step: the kit call to fail, how many times it fails, and the start
    // of the error that must be logged. Several rows share a prefix, so the trace message with the
    // call's name is what identifies a failing row.
    struct Step
    {
        const char* call;
        int failures;
        const char* prefix;
    };
    // Most steps give up after one failure. System::setSpeakerMode and System::init need two,
    // because the first failure only starts their fallback, to stereo and to the null output; the
    // second makes the fallback fail as well.
    const Step steps[] = {
        {"System_Create", 1, "FMOD failed to initialize ... "},
        {"System::getNumDrivers", 1, "FMOD failed to get number of drivers ... "},
        {"System::getDriverCaps", 1, "FMOD failed to get driver capabilities ... "},
        {"System::setSpeakerMode", 2, "FMOD failed to set speaker mode ... "},
        {"System::getDSPBufferSize", 1, "FMOD failed to get DSP Buffer size ... "},
        {"System::setDSPBufferSize", 1, "FMOD failed to set DSP Buffer size ... "},
        {"System::getSoftwareFormat", 1, "FMOD failed to get driver capabilities ... "},
        {"System::setSoftwareFormat", 1, "FMOD failed to get driver capabilities ... "},
        {"System::setSoftwareChannels", 1, "FMOD failed to set software channel count ... "},
        {"System::init", 2, "FMOD failed to initialize ... "},
        {"System::setStreamBufferSize", 1, "FMOD failed to initialize ... "},
        {"System::setCallback", 1, "FMOD failed to setup system callbacks ... "},
        {"System::set3DRolloffCallback", 1, "FMOD failed to setup channel callbacks ... "},
        {"System::getMasterChannelGroup", 1, "FMOD failed to setup channel groups ... "},
        {"System::createChannelGroup", 1, "FMOD failed to setup channel groups ... "},
        {"ChannelGroup::addGroup", 1, "FMOD failed to setup channel groups ... "},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.call);
        // All rows run inside one fixture instance, so the manager is deleted and SetUp is called
        // by hand to give each row an unopened system.
        DeleteManager();
        SetUp();
        // The buffer size calls are made only when a size is set: the opening traced in the group
        // tree test has neither of them. Without this line the two DSP Buffer rows would inject
        // failures that are never reached.
        manager->m_DSPBufferSize = 512;
        zsound::InjectFailure(step.call, 0, step.failures, FMOD_ERR_MEMORY);
        AudioLogRecorder log;
        EXPECT_FALSE(manager->InitializeFMODSystem());
        const std::string expected = std::string(step.prefix) + FMOD_ErrorString(FMOD_ERR_MEMORY);
        // The expected text may be one of several errors. When System::init fails twice, the
        // message about trying the null output is logged before the final one, so the log is
        // searched rather than compared as a whole.
        EXPECT_TRUE(Contains(log.Texts(kLogError), expected));
        EXPECT_EQ(FMOD_ERR_MEMORY, manager->GetLastErrorCode());
        EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_MEMORY), manager->GetLastErrorText());
        // The sound manager is made after the steps in the table, so a null pointer shows that the
        // opening stopped early.
        EXPECT_EQ(nullptr, manager->GetSoundManager()) << "the steps after the failure ran";
        // Clears what is left of the injection so that it cannot hit the next row's opening.
        zsound::ClearInjectedFailures();
    }
}

TEST_F(AudioManagerTest, ARefusedSpeakerModeFallsBackToStereoWithAWarning)
{
    manager->m_DefaultSpeakerMode = 1;
    // Only the first attempt fails, so the second one, with stereo, succeeds and the opening
    // carries on. Failing both attempts is a row of the table test above.
    zsound::InjectFailure("System::setSpeakerMode", 0, 1, FMOD_ERR_INVALID_PARAM);
    AudioLogRecorder log;
    manager->Awake(kAwakeDefault);
    ASSERT_NE(nullptr, manager->GetSoundManager());
    EXPECT_EQ(std::vector<std::string>{"FMOD could not set speaker mode to the one specified in the project "
                                       "settings. Falling back to stereo."},
              log.Texts(kLogWarning));
    // A successful fallback must leave a warning only. An error here would mean that the opening
    // treated the refusal as fatal.
    EXPECT_EQ(std::vector<std::string>{}, log.Texts(kLogError));
    zsound::SpeakerMode mode{};
    GetFMODSystem()->getSpeakerMode(&mode);
    EXPECT_EQ(FMOD_SPEAKERMODE_STEREO, mode);
}

TEST_F(AudioManagerTest, AnOutputThatFailsInitFallsBackToTheNullOutput)
{
    // One failure is enough for the configured output; the second System::init, on the null
    // output, goes through.
    zsound::InjectFailure("System::init", 0, 1, zsound::kErrOutputInit);
    AudioLogRecorder log;
    manager->Awake(kAwakeDefault);
    ASSERT_NE(nullptr, manager->GetSoundManager());
    // Unlike the speaker mode fallback, this one is logged as an error, even though the system
    // opens and the sound manager exists.
    EXPECT_EQ(std::vector<std::string>{"FMOD failed to initialize the output device, attempting to initialize the "
                                       "null output."},
              log.Texts(kLogError));
    zsound::OutputType output{};
    GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, output);
}

TEST_F(AudioManagerTest, ARefusedSampleRateFallsBackToTheDefaultSilently)
{
    // The default rate is measured by opening a manager with its settings untouched, so the test
    // does not depend on a particular number. That manager is then replaced by a fresh one for the
    // refused rate.
    int defaultRate = 0;
    {
        manager->Awake(kAwakeDefault);
        GetFMODSystem()->getSoftwareFormat(&defaultRate, nullptr, nullptr, nullptr, nullptr, nullptr);
        DeleteManager();
        SetUp();
    }
    // A rate the kit refuses as an invalid parameter (a stored value that skipped the repair).
    manager->m_SampleRate = 4000;
    AudioLogRecorder log;
    manager->Awake(kAwakeDefault);
    ASSERT_NE(nullptr, manager->GetSoundManager());
    // Messages of every type are counted, so a warning would fail the test too.
    EXPECT_EQ(std::vector<LoggedAudioMessage>{}.size(), log.Messages().size());
    int rate = 0;
    GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(defaultRate, rate);
    // The requested rate stays the active configuration, so a later awake does not reset again.
    zsound::StartCallTrace();
    manager->Awake(kAwakeDefault);
    const std::vector<std::string> trace = zsound::StopCallTrace();
    EXPECT_EQ(0, std::count(trace.begin(), trace.end(), "System::close"));
}

TEST_F(AudioManagerTest, ASpeakerModeAboveTheDriversOpensWithTheDriversUnlessMatrixEncoded)
{
    // Mode 5 needs more speakers than the driver has and opens as stereo. Mode 7 is matrix encoded
    // and is passed on despite the same limit. Mode 1 is within what the driver offers and is used
    // as it is.
    struct Case
    {
        int requested;
        zsound::SpeakerMode opened;
    };
    for (const Case& c : {Case{5, FMOD_SPEAKERMODE_STEREO}, Case{7, zsound::kSpeakerModeMatrix5Point1},
                          Case{1, zsound::kSpeakerModeMono}})
    {
        SCOPED_TRACE(c.requested);
        DeleteManager();
        SetUp();
        manager->m_DefaultSpeakerMode = c.requested;
        manager->Awake(kAwakeDefault);
        zsound::SpeakerMode mode{};
        GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(c.opened, mode);
        // The active mode is the one requested, not the one opened: for 5 the kit runs in stereo
        // while the manager still reports 5. As with the sample rate, the stored and active
        // settings then agree and a later Awake has no reason to reset.
        EXPECT_EQ(c.requested, manager->GetActiveSpeakerMode());
    }
}

TEST_F(AudioManagerTest, WithoutADriverTheOutputIsNoSoundAndEverythingElseIsBuilt)
{
    // Only the kit's default output can have no driver: it offers the machine's sound devices.
    RequestAudioOutput(zsound::kOutputDefault);
    {
        // A separate system counts the drivers and is released before the manager opens its own.
        // On a machine with a sound device the no-driver path cannot be reached, so the test is
        // skipped.
        FMOD::System* probe = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD::System_Create(&probe));
        int drivers = 0;
        probe->getNumDrivers(&drivers);
        probe->release();
        if (drivers > 0)
            GTEST_SKIP() << "this machine has a sound device";
    }
    AudioLogRecorder log;
    manager->Awake(kAwakeDefault);
    // Having no driver is an ordinary case: the opening completes without a warning or an error.
    EXPECT_EQ(0u, log.Messages().size());
    ASSERT_NE(nullptr, GetFMODSystem());
    zsound::OutputType output{};
    GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, output);
    EXPECT_NE(nullptr, manager->GetMasterDSP());
    EXPECT_NE(nullptr, GetChannelGroup_NoFX_UseVolume());
    EXPECT_NE(nullptr, GetSoundManager());

    // The one step only this path reaches: choosing the no-sound output.
    DeleteManager();
    SetUp();
    RequestAudioOutput(zsound::kOutputDefault);
    zsound::InjectFailure("System::setOutput", 0, 1, FMOD_ERR_MEMORY);
    // The same recorder serves both halves of the test, so it is emptied before the exact
    // comparison below.
    log.Clear();
    EXPECT_FALSE(manager->InitializeFMODSystem());
    EXPECT_EQ(std::vector<std::string>{std::string("FMOD failed to initialize nosound device ... ") +
                                       FMOD_ErrorString(FMOD_ERR_MEMORY)},
              log.Texts(kLogError));
}

TEST_F(AudioManagerTest, TheFrameUpdateRunsItsStepsInOrder)
{
    manager->Awake(kAwakeDefault);
    RecordingMixer mixer("mixer");
    RecordingListener listener("listener");
    RecordingSource playing("playing");
    RecordingSource started("started");
    manager->AddMixer(mixer);
    manager->AddListener(listener);
    manager->AddSource(playing);
    // This source is only scheduled, not added. The update itself has to start it and move it to
    // the playing list.
    manager->ScheduleSource(started);
    // The flags are cleared before the pause is set, so nothing the pause writes to them is lost.
    GetAudioStateFlags().store(0);
    manager->SetPlayerPaused(true);
    // Changing the pause state also reaches the sources that are already registered, so those
    // events are dropped before the update is observed.
    AudioEvents().clear();
    zsound::StartCallTrace();
    UpdateAudioManager();
    const std::vector<std::string> trace = zsound::StopCallTrace();
    // Mixers come first, then the scheduled sources are started, then the listener, then the
    // playing sources. The started source gets its parameters and pause state before its first
    // Update, and that Update happens in the same frame, after the source that was already
    // playing.
    EXPECT_EQ((std::vector<std::string>{"mixer.Update", "started.ApplyScheduledParameters", "started.UpdatePauseState",
                                        "listener.Update", "playing.Update", "started.Update"}),
              AudioEvents());
    // The software format is read before the kit's own update, and each call happens exactly once
    // per frame.
    EXPECT_EQ((std::vector<std::string>{"System::getSoftwareFormat", "System::update"}),
              Only(trace, {"System::getSoftwareFormat", "System::update"}));
    EXPECT_EQ(kAudioStateUpdated | kAudioStatePlayerPaused, GetAudioStateFlags().load());

    // The started source now plays with the others; the scheduled list is empty.
    AudioEvents().clear();
    UpdateAudioManager();
    EXPECT_EQ((std::vector<std::string>{"mixer.Update", "listener.Update", "playing.Update", "started.Update"}),
              AudioEvents());
    manager->SetPlayerPaused(false);
    // The paused bit must go away again once the player resumes, while the updated bit stays.
    UpdateAudioManager();
    EXPECT_EQ(int(kAudioStateUpdated), GetAudioStateFlags().load());
    EXPECT_EQ(&listener, manager->GetActiveListener());
}

TEST_F(AudioManagerTest, ListsLetTheirElementsLeaveDuringTheWalk)
{
    manager->Awake(kAwakeDefault);
    // A source that takes itself off the list from inside its own Update. The walk must keep its
    // place when the current element disappears; otherwise the second source would be skipped or
    // the walk would continue from a removed node.
    struct LeavingSource : RecordingSource
    {
        using RecordingSource::RecordingSource;
        void Update() override
        {
            RecordingSource::Update();
            GetAudioManager().RemoveSource(*this);
        }
    };
    LeavingSource first("first");
    RecordingSource second("second");
    manager->AddSource(first);
    manager->AddSource(second);
    UpdateAudioManager();
    UpdateAudioManager();
    // The first update reaches both sources. The second reaches only the one that stayed, which
    // gives three events in all.
    EXPECT_EQ((std::vector<std::string>{"first.Update", "second.Update", "second.Update"}), AudioEvents());
}

TEST_F(AudioManagerTest, PausingTouchesTheSourcesOnlyWhenAFlagChanges)
{
    RecordingSource source("source");
    manager->AddSource(source);
    // Both flags are already false, so these calls change nothing and must not touch the source.
    manager->SetListenerPaused(false);
    manager->SetPlayerPaused(false);
    EXPECT_EQ(std::vector<std::string>{}, AudioEvents());
    manager->SetListenerPaused(true);
    EXPECT_TRUE(manager->IsPaused());
    manager->SetPlayerPaused(true);
    manager->SetListenerPaused(false);
    // The manager is paused while either flag is set. The listener's is now false, but the
    // player's still holds it.
    EXPECT_TRUE(manager->IsPaused());
    manager->SetPlayerPaused(false);
    EXPECT_FALSE(manager->IsPaused());
    // One source and four real changes (listener on, player on, listener off, player off) make
    // four events. The two calls at the start that changed nothing add none.
    EXPECT_EQ(4u, AudioEvents().size());
}

TEST_F(AudioManagerTest, ADeviceChangeSwitchesToDriverZeroAndTellsManagedCodeAtTheNextUpdate)
{
    manager->Awake(kAwakeDefault);
    // The notification only leaves a pending mark. No callback has run by the next line; both the
    // driver switch and the report wait for the update.
    ASSERT_EQ(FMOD_OK, zsound::NotifyDevicesChanged(GetFMODSystem()));
    EXPECT_EQ(std::vector<bool>{}, configurationCallbacks);
    zsound::StartCallTrace();
    UpdateAudioManager();
    const std::vector<std::string> trace = zsound::StopCallTrace();
    // The driver is switched after the kit's own update has returned, and the driver count is read
    // first.
    EXPECT_EQ((std::vector<std::string>{"System::update", "System::getNumDrivers", "System::setDriver"}),
              Only(trace, {"System::update", "System::getNumDrivers", "System::setDriver"}));
    EXPECT_EQ(std::vector<bool>{true}, configurationCallbacks);
    UpdateAudioManager();
    EXPECT_EQ(std::vector<bool>{true}, configurationCallbacks) << "the pending flag is consumed once";
}

TEST_F(AudioManagerTest, AFailedDriverSwitchWarnsAndResetsAtTheNextUpdate)
{
    manager->Awake(kAwakeDefault);
    RecordingSource source("source");
    RecordingClip clip("clip");
    manager->AddSource(source);
    manager->AddClip(clip);
    // The clip is put on the modified list so that the check further down can show the reset
    // taking it off again.
    manager->GetSoundManager()->AddModifiedClip(clip);
    zsound::InjectFailure("System::setDriver", 0, 1, FMOD_ERR_MEMORY);
    zsound::NotifyDevicesChanged(GetFMODSystem());
    AudioLogRecorder log;
    UpdateAudioManager();
    const std::string warning = std::string("Default audio device was changed, but the audio system failed to "
                                            "initialize it (") +
                                FMOD_ErrorString(FMOD_ERR_MEMORY) + "). Attempting to reset sound system.";
    EXPECT_EQ(std::vector<std::string>{warning}, log.Texts(kLogWarning));
    // The reset ran inside this update, after the kit's: everything was rebuilt and then reported.
    EXPECT_EQ((std::vector<std::string>{"source.Update", "source.ReleaseChannelsAndUnits", "clip.ReleaseSound",
                                        "clip.ReloadFromDisk", "source.AwakeAfterReset"}),
              AudioEvents());
    EXPECT_FALSE(clip.m_ModifiedNode.IsInList());
    EXPECT_EQ(std::vector<bool>{true}, configurationCallbacks)
        << "one report, from the reset, carrying the device change";
    EXPECT_NE(nullptr, GetSoundManager());
}

TEST_F(AudioManagerTest, AThirdNestedConfigurationCallbackIsRefused)
{
    manager->Awake(kAwakeDefault);
    // A static local can be used by a lambda without captures. It is set to 0 separately because
    // its initial value applies only once per process, not once per run of the test.
    static int invocations;
    invocations = 0;
    SetAudioConfigurationChangedHandler([](bool) {
        ++invocations;
        // A handler that changes the configuration every time, device change or not.
        GetAudioManager().ResetSoundSystem();
    });
    AudioLogRecorder log;
    manager->ResetSoundSystem();
    // The outer reset calls the handler (1), whose reset calls it again (2). The reset inside that
    // second call would make a third, which is refused with the single error below.
    EXPECT_EQ(2, invocations);
    EXPECT_EQ(std::vector<std::string>{"It appears that OnAudioConfigurationChanged is being called recursively and "
                                       "therefore the calls have been aborted after two recursions. Use the "
                                       "deviceWasChanged argument to only call AudioSettings.SetConfiguration in "
                                       "response to device changes."},
              log.Texts(kLogError));
    // Only the callback is refused, not the reset around it, so the system ends up open.
    EXPECT_NE(nullptr, GetSoundManager());
}

TEST_F(AudioManagerTest, ClosingReleasesInOrderAndKeepsTheSystemObject)
{
    manager->Awake(kAwakeDefault);
    RecordingSource source("source");
    RecordingMixer mixer("mixer");
    RecordingClip clip("clip");
    manager->AddSource(source);
    manager->AddMixer(mixer);
    manager->AddClip(clip);
    FMOD::System* system = GetFMODSystem();
    zsound::StartCallTrace();
    manager->CloseFMODSystem();
    const std::vector<std::string> trace = zsound::StopCallTrace();
    // Sources go first, since their channels play through the mixers' units and the clips' sounds,
    // then mixers, then clips.
    EXPECT_EQ((std::vector<std::string>{"source.ReleaseChannelsAndUnits", "mixer.ReleaseUnits", "clip.ReleaseSound"}),
              AudioEvents());
    // The four groups go first, then the master DSP, then the system is closed. System::release is
    // in the filter but not in the expected list, so this also checks that the system object is
    // not released.
    EXPECT_EQ((std::vector<std::string>{"ChannelGroup::release", "ChannelGroup::release", "ChannelGroup::release",
                                        "ChannelGroup::release", "DSP::release", "System::close"}),
              Only(trace, {"ChannelGroup::release", "DSP::release", "System::close", "System::release"}));
    EXPECT_EQ(system, GetFMODSystem());
    EXPECT_EQ(nullptr, GetSoundManager());
    EXPECT_EQ(nullptr, GetChannelGroup_FX_UseVolume());
    EXPECT_EQ(nullptr, manager->GetMasterDSP());

    // Reopening reuses the system object without creating another.
    zsound::StartCallTrace();
    // Closing clears the sound manager, the groups and the master DSP but keeps the system
    // pointer, so opening again starts from the existing object and System_Create does not appear
    // in the trace.
    EXPECT_TRUE(manager->InitializeFMODSystem());
    const std::vector<std::string> reopening = zsound::StopCallTrace();
    EXPECT_EQ(0, std::count(reopening.begin(), reopening.end(), "System_Create"));
    EXPECT_EQ(system, GetFMODSystem());
}

TEST_F(AudioManagerTest, AChangedConfigurationResetsTheSystemOnAwake)
{
    manager->Awake(kAwakeDefault);
    // The stored count now differs from the one the system was opened with, and the second Awake
    // has to notice this by itself. It closes the system exactly once and reopens it with 16
    // voices.
    manager->m_RealVoiceCount = 16;
    zsound::StartCallTrace();
    manager->Awake(kAwakeDefault);
    const std::vector<std::string> trace = zsound::StopCallTrace();
    EXPECT_EQ(1, std::count(trace.begin(), trace.end(), "System::close"));
    int channels = 0;
    GetFMODSystem()->getSoftwareChannels(&channels);
    EXPECT_EQ(16, channels);
    // The report carries false because a setting changed, not the sound device.
    EXPECT_EQ(std::vector<bool>{false}, configurationCallbacks);
}

TEST_F(AudioManagerTest, ScriptFilterBypassSurvivesAReset)
{
    manager->Awake(kAwakeDefault);
    // A behaviour's filter unit, made on first request with the filter record as its user data (or
    // without one), and dropped when the system closes.
    struct Filter : ScriptFilterLink
    {
        FMOD::DSP* GetFilterDSP() override
        {
            // The unit is made only when there is none, so the pointer must be set to null once
            // the system has closed. Otherwise this would go on returning a unit of the closed
            // system.
            if (dsp == nullptr && GetFMODSystem()->createDSPByType(zsound::kDspTypeGain, &dsp) == FMOD_OK)
                dsp->setUserData(record);
            return dsp;
        }
        bool GetEnabled() override { return enabled; }
        FMOD::DSP* dsp = nullptr;
        AudioCustomFilter* record = nullptr;
        bool enabled = true;
    };
    // Stands in for the owner of the filters. Closing the system calls this hook on every source,
    // and clearing the pointers here makes the next request create a new unit in the reopened
    // system.
    struct FilterDropper : RecordingSource
    {
        using RecordingSource::RecordingSource;
        void ReleaseChannelsAndUnits() override
        {
            for (Filter* filter : filters)
                filter->dsp = nullptr;
        }
        std::vector<Filter*> filters;
    };
    AudioCustomFilter custom(nullptr);
    Filter withRecord, withoutRecord;
    withRecord.record = &custom;
    withoutRecord.enabled = false;
    FilterDropper dropper("dropper");
    dropper.filters = {&withRecord, &withoutRecord};
    manager->AddSource(dropper);
    manager->AddScriptFilter(withRecord);
    manager->AddScriptFilter(withoutRecord);
    // The values are chosen so that the two rules give different answers. The first filter is
    // enabled, so the opposite of its flag would be false, and only the saved state can give true.
    // The second has bypass off and is disabled, so true can come only from the opposite of its
    // flag, not from its earlier state.
    withRecord.GetFilterDSP()->setBypass(true);
    withoutRecord.GetFilterDSP()->setBypass(false);

    AudioLogRecorder log;
    manager->ResetSoundSystem();
    EXPECT_TRUE(custom.m_SavedBypassState);
    bool bypass = false;
    // The pointer was cleared during the close, so a unit here means that the reset itself
    // requested a new one.
    ASSERT_NE(nullptr, withRecord.dsp);
    withRecord.dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass) << "restored from the saved state";
    ASSERT_NE(nullptr, withoutRecord.dsp);
    withoutRecord.dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass) << "without a filter record: the opposite of the behaviour's enabled flag";
    EXPECT_EQ(std::vector<std::string>{}, log.Texts(kLogError));
}

// A mono 16-bit WAV file of the given frames at 8 kHz.
std::string WriteTestWav(const std::string& path, int frames)
{
    std::vector<unsigned char> bytes;
    // Writes the lowest byte first, as WAV requires, whatever the byte order of the machine. For
    // example, 8000 is 0x1F40 and becomes 40 1F 00 00 in four bytes.
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back((unsigned char)(value >> (8 * i)));
    };
    const uint32_t dataBytes = uint32_t(frames) * 2;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size covers everything after this field: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples. For 400 frames that is 36 + 800
    // = 836.
    put(36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    // Format 1 is plain PCM, followed by one channel and 8000 frames per second. The byte rate is
    // 8000 * 2 = 16000, a frame takes 2 bytes and a sample 16 bits. These fields depend on one
    // another and must be changed together.
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    // The samples form a ramp in steps of 100. Only the low 16 bits are written, so from frame 328
    // (32800) on, the values read as negative.
    for (int i = 0; i < frames; ++i)
        put(uint32_t(i * 100), 2);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

TEST_F(AudioManagerTest, TheKitReadsFilesThroughTheEnginesFileSystem)
{
    // Without the engine's file system the kit finds no file at all.
    FMOD::Sound* sound = nullptr;
    manager->Awake(kAwakeDefault);
    const std::string path = WriteTestWav(testing::TempDir() + "audio-manager-test.wav", 400);
    // The first half depends on there being no file system yet. The file already exists on disk at
    // this point, so the kit's failure to find it shows that it does not open files by itself.
    ASSERT_EQ(nullptr, GetFileSystem());
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, GetFMODSystem()->createSound(path.c_str(), FMOD_CREATESAMPLE, nullptr, &sound));

    CreateFileSystem();
    ASSERT_EQ(FMOD_OK, GetFMODSystem()->createSound(path.c_str(), FMOD_CREATESAMPLE, nullptr, &sound));
    unsigned int length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_PCM);
    // The length is asked for in PCM samples, which for this file equals the 400 frames written.
    EXPECT_EQ(400u, length);
    sound->release();

    // A stream keeps the file open and reads it through the callbacks as it plays.
    const uint64_t streamAllocations = GetLabelAllocationCount(kMemFMODStream);
    ASSERT_EQ(FMOD_OK, GetFMODSystem()->createSound(path.c_str(), FMOD_CREATESTREAM, nullptr, &sound));
    EXPECT_LT(streamAllocations, GetLabelAllocationCount(kMemFMODStream)) << "stream memory under its own label";
    sound->release();

    // With the file system in place, a missing file still has to come back as not found.
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND,
              GetFMODSystem()->createSound((testing::TempDir() + "no-such-audio.wav").c_str(), FMOD_CREATESAMPLE,
                                           nullptr, &sound));
    // The file system is global, so it is taken down again; tests that run later in this process,
    // this one included, would otherwise start with it present.
    DestroyFileSystem();
    std::remove(path.c_str());
}

TEST(AudioSmoothing, PowersOfTwoPassThroughTheApproximationsExactly)
{
    // The exact formula is 1 - (1 - x)^(1/n). With x = 0.5 and n = 1 that is 1 - 0.5 = 0.5; with
    // 0.75 and 2 it is 1 - sqrt(0.25) = 0.5; with 0.75 and 1 it is 1 - 0.25 = 0.75. In all three 1
    // - x is a power of two, so the results are compared exactly.
    EXPECT_EQ(0.5f, ComputeSmoothingCoefficient(0.5f, 1.0f));
    EXPECT_EQ(0.5f, ComputeSmoothingCoefficient(0.75f, 2.0f));
    EXPECT_EQ(0.75f, ComputeSmoothingCoefficient(0.75f, 1.0f));
    // A count of zero or less has no usable 1/n. The coefficient is then 1, whatever x is.
    for (float n : {0.0f, -1.0f, -1000.0f})
        EXPECT_EQ(1.0f, ComputeSmoothingCoefficient(0.3f, n)) << n;
    // Elsewhere the approximation stays close to the exact value.
    for (float x : {0.1f, 0.3f, 0.9f})
        for (float n : {1.0f, 3.0f, 10.0f})
            EXPECT_NEAR(1.0f - std::pow(1.0f - x, 1.0f / n), ComputeSmoothingCoefficient(x, n), 0.01f) << x << " " << n;
    EXPECT_NEAR(1.0f, ComputeSmoothingCoefficient(1.0f, 1.0f), 1e-6f) << "log of 0 is clamped, not infinite";
    // Here 1 - x is about 1e30 and 1/n is 1e30, so the exact power would overflow. This and the
    // NaN below require a finite result only, not a particular value.
    EXPECT_TRUE(std::isfinite(ComputeSmoothingCoefficient(-1e30f, 1e-30f)));
    EXPECT_TRUE(std::isfinite(ComputeSmoothingCoefficient(std::nanf(""), 2.0f)));
}
} // namespace
