// The audio module: its life as the engine's audio interface, what its slots forward, the video-texture
// hooks, download URLs, the AudioSource natives' argument rules, the natives' registration, and the
// check convention's texts as the audio sources write them.
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSourceInternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// The interface pointer is shared by the whole process, so this case needs it empty at the start
// and leaves it empty at the end. A module left behind by another case would fail the first
// expectation.
TEST(AudioModule, IsTheAudioInterfaceFromCreationToDestruction)
{
    EXPECT_EQ(nullptr, GetAudioInterface());
    CreateAudioModule();
    IAudio* module = GetAudioInterface();
    // The cast gives null for a missing interface as well as for one of another type, so one
    // expectation covers both.
    EXPECT_NE(nullptr, dynamic_cast<AudioModule*>(module));
    CreateAudioModule();
    EXPECT_EQ(module, GetAudioInterface()) << "a second creation keeps the first module";
    DestroyAudioModule();
    EXPECT_EQ(nullptr, GetAudioInterface());
}

// Calls made through the module are judged by what they leave behind: the events logged by the
// recording source and listener, the manager's pause state, and the bypass state of real DSP
// units.
TEST_F(AudioManagerTest, TheModuleForwardsToTheManager)
{
    AudioModule module;
    RecordingSource source("source");
    RecordingListener listener("listener");
    manager->AddSource(source);
    manager->AddListener(listener);
    module.FixedUpdate();
    module.Update(); // no system yet: nothing
    module.SetPause(true);
    module.SetListenerPaused(true);
    EXPECT_TRUE(manager->IsPaused());
    module.AwakeAudioManager(0);
    ASSERT_NE(nullptr, GetSoundManager());
    module.Update();
    // The list is in call order. The fixed step reaches the listener before the source, the pause
    // entries follow, and the single pair of Update entries comes last. An Update that did its
    // work before the system existed would put a listener.Update ahead of the pause entries.
    EXPECT_EQ((std::vector<std::string>{"listener.FixedUpdate", "source.FixedUpdate", "source.UpdatePauseState",
                                        "source.UpdatePauseState", "listener.Update", "source.Update"}),
              AudioEvents());

    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(FMOD_OK, GetFMODSystem()->createDSPByType(zsound::kDspTypeGain, &dsp));
    module.SetDSPBypass(dsp, true);
    // Starts as false so that a getBypass call that writes nothing cannot pass the check below.
    bool bypass = false;
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    module.SetDSPBypass(nullptr, true);

    // A filter makes its unit at once, bypassed until its behaviour enables it.
    AudioCustomFilter* filter = module.CreateCustomFilter(nullptr);
    ASSERT_NE(nullptr, filter);
    FMOD::DSP* unit = module.GetCustomFilterDSP(filter);
    ASSERT_NE(nullptr, unit);
    unit->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    // While a filter has a unit, the creating getter must hand back that same unit and not a
    // second one.
    EXPECT_EQ(unit, module.GetOrCreateCustomFilterDSP(filter));
    // Clean-up takes the unit away but leaves the filter usable. From here the plain getter
    // returns null, while the creating getter makes a fresh unit.
    filter->Cleanup();
    EXPECT_EQ(nullptr, module.GetCustomFilterDSP(filter));
    EXPECT_NE(nullptr, module.GetOrCreateCustomFilterDSP(filter)) << "a new unit after clean-up";
    module.DestroyCustomFilter(filter);
    // Null is accepted by both the destroy and the lookup slot; the destroy call has only to
    // return.
    module.DestroyCustomFilter(nullptr);
    EXPECT_EQ(nullptr, module.GetCustomFilterDSP(nullptr));
}

// Plain TEST instead of the manager fixture, so no manager is set up for these calls. Apart from
// the download slot, which must return null, the check is simply that each call comes back.
TEST(AudioModule, WithoutAManagerEverySlotDoesNothing)
{
    AudioModule module;
    module.SetPause(true);
    module.SetListenerPaused(true);
    module.FixedUpdate();
    module.Update();
    module.AwakeAudioManager(0);
    EXPECT_EQ(nullptr, module.CreateAudioClipFromDownload(nullptr, true, false, 20));
}

// Logs each hook as text, with the flag spelled out in the text, so that one comparison checks
// which hooks ran, in what order and with which argument. The playing query is answered from a
// field the test sets and is not logged.
struct RecordingVideoTexture : VideoTextureLink
{
    bool IsPlaying() const override { return playing; }
    void SetUpdatedThisFrame(bool updated) override { calls.push_back(updated ? "updated" : "not updated"); }
    void AdvanceFrame() override { calls.push_back("advance"); }
    void Stop() override { calls.push_back("stop"); }
    void UnloadFromDevice(bool forced) override { calls.push_back(forced ? "unload forced" : "unload"); }
    void UploadToDevice() override { calls.push_back("upload"); }
    void ReleaseUnusedFrames() override { calls.push_back("unused"); }
    void OnSceneHookA() override { calls.push_back("hook A"); }
    void OnSceneHookB() override { calls.push_back("hook B"); }
    bool playing = false;
    std::vector<std::string> calls;
};

TEST(AudioModule, VideoTextureHooksWalkTheList)
{
    AudioModule module;
    // With no video textures every hook does nothing (nothing to observe but that it returns).
    module.OnApplicationQuit();
    module.EndOfFrameUpdate();
    module.VideoTexturesUnloadUnused();
    module.OnSceneChange();
    module.VideoTexturesHookB();

    // The two textures differ only in their playing flag, so the one difference between their
    // logs, the advance entry, must come from it.
    RecordingVideoTexture stopped, playing;
    playing.playing = true;
    AddVideoTexture(stopped);
    AddVideoTexture(playing);
    module.EndOfFrameUpdate();
    module.VideoTexturesUnloadUnused();
    module.OnSceneChange();
    module.VideoTexturesHookB();
    module.OnApplicationQuit();
    // Both links are taken out before the locals go out of scope. The end-of-frame call that
    // follows must no longer reach them: if it did, a second "not updated" would end each log.
    RemoveVideoTexture(stopped);
    RemoveVideoTexture(playing);
    module.EndOfFrameUpdate();
    // Quitting accounts for the last three entries: stop, unload, upload. The plain "unload" shows
    // that the unload was not forced.
    EXPECT_EQ((std::vector<std::string>{"not updated", "unused", "hook A", "hook B", "stop", "unload", "upload"}),
              stopped.calls);
    EXPECT_EQ((std::vector<std::string>{"not updated", "advance", "unused", "hook A", "hook B", "stop", "unload",
                                        "upload"}),
              playing.calls);
}

TEST(AudioModule, DownloadURLsAreJudgedByTheirExtension)
{
    AudioModule module;
    // The extension is compared without regard to case and read from the path alone. In
    // a.mp2?x=1.ogg the query is cut off first, so .mp2 counts and the .ogg after it does not;
    // #part is dropped in the same way. In dir.wav/noextension the dot belongs to a folder, so
    // there is no extension and the URL is refused.
    const std::map<std::string, bool> cases = {
        {"http://example.com/sounds/shot.wav", true},   {"http://example.com/SHOT.MP3", true},
        {"http://example.com/a.mp2?x=1.ogg", true},      {"file:///music/theme.xm", true},
        {"http://example.com/loop.ogg", false},          {"http://example.com/loop.aiff", false},
        {"http://example.com/dir.wav/noextension", false}, {"", false},
        {"http://example.com/track.mod#part", true},
    };
    for (const auto& [url, supported] : cases)
        EXPECT_EQ(supported, module.IsSupportedAudioURL(url.c_str())) << url;
    EXPECT_FALSE(module.IsSupportedAudioURL(nullptr));
}

// A managed wrapper as the natives see it: the instance ID and the cached native pointer at their
// offsets.
struct FakeWrapper
{
    // Plain storage standing in for the managed object, aligned to eight bytes so that a pointer
    // can be written into it.
    alignas(8) unsigned char bytes[64] = {};
    explicit FakeWrapper(Object* native)
    {
        // A null native object is stored together with instance ID 0. That models a wrapper whose
        // object is gone, and it is why warnings raised through such a wrapper carry ID 0.
        SetWrapperNativeObject(Self(), native);
        SetWrapperInstanceID(Self(), native != nullptr ? native->GetInstanceID() : 0);
    }
    System::Object* Self() { return reinterpret_cast<System::Object*>(bytes); }
};

struct SourceCalls
{
    std::vector<std::string> calls;
    float pitch = 1.0f;
};
// Global because the operations below are lambdas without captures and have no other place to
// record to. The fixture's SetUp replaces it with a fresh value, so nothing carries over between
// cases.
SourceCalls s_SourceCalls;

// The entries are matched to the table's members by position: read pitch, set pitch, one-shot,
// mute. Numbers are written with std::to_string, which prints six decimals, so 1.5 is logged as
// "1.500000".
const AudioSourceScriptingOperations kRecordingSourceOperations = {
    [](Object&) { return s_SourceCalls.pitch; },
    [](Object&, float pitch) {
        s_SourceCalls.pitch = pitch;
        s_SourceCalls.calls.push_back("pitch " + std::to_string(pitch));
    },
    [](Object&, Object& clip, float volume) {
        s_SourceCalls.calls.push_back("one-shot " + std::to_string(clip.GetInstanceID()) + " " + std::to_string(volume));
    },
    [](Object&, bool mute) { s_SourceCalls.calls.push_back(mute ? "mute" : "unmute"); },
};

// Installs the recording table for the length of one case. The natives reach their source through
// that table, so plain test objects can stand in for the audio source and the clip.
class AudioSourceNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_SourceCalls = SourceCalls();
        SetAudioSourceScriptingOperations(&kRecordingSourceOperations);
        source = NewTestObject();
        clip = NewTestObject();
    }
    void TearDown() override
    {
        // The table is withdrawn before the objects are deleted, and it must not stay installed
        // for later cases, which would then write into this recorder.
        SetAudioSourceScriptingOperations(nullptr);
        DeleteObject(source);
        DeleteObject(clip);
    }
    Object* source = nullptr;
    Object* clip = nullptr;
};

TEST_F(AudioSourceNativesTest, NonFinitePitchesAreRefusedWithTheSourcesInstanceID)
{
    FakeWrapper wrapper(source), gone(nullptr);
    AudioLogRecorder log;
    AudioSource_set_pitch(wrapper.Self(), std::numeric_limits<float>::infinity());
    AudioSource_set_pitch(wrapper.Self(), -std::numeric_limits<float>::infinity());
    AudioSource_set_pitch(wrapper.Self(), std::nanf(""));
    AudioSource_set_pitch(gone.Self(), std::nanf(""));
    // A null wrapper is handled like one whose object is gone: the value is still refused with a
    // warning, now with instance ID 0.
    AudioSource_set_pitch(nullptr, std::numeric_limits<float>::infinity());
    const std::string infinite = "Attempt to set pitch to infinite value from script ignored!";
    const std::string nan = "Attempt to set pitch to NaN value from script ignored!";
    // An assertion and not an expectation, because the loop below indexes five messages.
    ASSERT_EQ(5u, log.Messages().size());
    const std::pair<std::string, int> expected[] = {{infinite, source->GetInstanceID()},
                                                    {infinite, source->GetInstanceID()},
                                                    {nan, source->GetInstanceID()},
                                                    {nan, 0},
                                                    {infinite, 0}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i].first, log.Messages()[i].text);
        EXPECT_EQ(expected[i].second, log.Messages()[i].instanceID);
        EXPECT_NE(0u, log.Messages()[i].mode & kLogWarning);
    }
    EXPECT_EQ(std::vector<std::string>{}, s_SourceCalls.calls) << "the pitch stays";

    // A finite pitch does reach the table, which shows that the empty log above came from the
    // refusal and not from a table that was never connected.
    AudioSource_set_pitch(wrapper.Self(), 1.5f);
    EXPECT_EQ(1.5f, AudioSource_get_pitch(wrapper.Self()));
    AudioSource_set_mute(wrapper.Self(), true);
    EXPECT_EQ((std::vector<std::string>{"pitch 1.500000", "mute"}), s_SourceCalls.calls);
}

// Covers a missing source, a missing clip, and a clip wrapper whose native object is gone. None of
// them may reach the table; only the last call, with both objects present, does.
TEST_F(AudioSourceNativesTest, AOneShotWithoutAClipDoesNothing)
{
    FakeWrapper wrapper(source), clipWrapper(clip), goneClip(nullptr);
    AudioSource_PlayOneShot(nullptr, nullptr, 1.0f);
    AudioSource_PlayOneShot(wrapper.Self(), nullptr, 1.0f);
    AudioSource_PlayOneShot(nullptr, goneClip.Self(), 1.0f);
    EXPECT_EQ(std::vector<std::string>{}, s_SourceCalls.calls);
    AudioSource_PlayOneShot(wrapper.Self(), clipWrapper.Self(), 0.5f);
    EXPECT_EQ(std::vector<std::string>{"one-shot " + std::to_string(clip->GetInstanceID()) + " 0.500000"},
              s_SourceCalls.calls);
}

TEST(AudioModule, RegistrationAddsTheSourceNatives)
{
    RegisterAudioModule();
    const std::map<std::string, const void*> expected = {
        {"ZentuEngine.AudioSource::get_pitch", reinterpret_cast<const void*>(&AudioSource_get_pitch)},
        {"ZentuEngine.AudioSource::set_pitch", reinterpret_cast<const void*>(&AudioSource_set_pitch)},
        {"ZentuEngine.AudioSource::PlayOneShot", reinterpret_cast<const void*>(&AudioSource_PlayOneShot)},
        {"ZentuEngine.AudioSource::set_mute", reinterpret_cast<const void*>(&AudioSource_set_mute)},
    };
    // Comparing addresses catches a name bound to the wrong native, which a mere check for null
    // would let through.
    for (const auto& [key, native] : expected)
        EXPECT_EQ(native, zm::ResolveInternalCall(key.c_str())) << key;
}

TEST(AudioCheck, AFailedCallIsLoggedWithItsPathLineTextAndDescriptionAndExecutionGoesOn)
{
#undef ZENTU_AUDIO_SOURCE_PATH
// The check macro takes the path from this definition where it is expanded, so the messages below
// carry this text. The definition stays in force for the rest of the file.
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/AudioCheckTest"
    AudioLogRecorder log;
    int after = 0;
    // Zero is FMOD_OK and must log nothing, which is why two messages are expected from three
    // checks.
    ZENTU_FMOD_CHECK(FMOD_RESULT(0));
    // The failing check has to stay on the very next line, because its number is computed here.
    // Anything inserted between the two breaks the expected text.
    const int line = __LINE__ + 1;
    ZENTU_FMOD_CHECK(FMOD_ERR_FILE_NOTFOUND);
    ZENTU_FMOD_CHECK(FMOD_RESULT(200));
    ++after;
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ("Runtime/Audio/AudioCheckTest(" + std::to_string(line) + ") : Error executing FMOD_ERR_FILE_NOTFOUND (" +
                  FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND) + ")",
              log.Messages()[0].text);
    EXPECT_NE(0u, log.Messages()[0].mode & kLogError);
    EXPECT_EQ(0, log.Messages()[0].instanceID);
    // 200 matches no FMOD result code, so the description falls back to FMOD's text for unknown
    // errors.
    EXPECT_NE(std::string::npos, log.Messages()[1].text.find("(Unknown error.)"));
    EXPECT_EQ(1, after);
}

// A file that cannot be opened gives an empty string and no error, so callers have to check for
// that themselves.
std::string ReadSource(const char* relative)
{
    std::ifstream file(std::string(ZENTU_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The checked calls' texts are what operators search logs for: they must stay as written, spacing
// included.
TEST(AudioCheck, TheManagersCheckedCallsKeepTheirTexts)
{
    const std::string source = ReadSource("Runtime/Audio/AudioManager.cpp");
    ASSERT_FALSE(source.empty());
    EXPECT_NE(std::string::npos, source.find("#define ZENTU_AUDIO_SOURCE_PATH \"Runtime/Audio/AudioManager\""));
    // The logged text is the macro's argument as spelled in the source, so renaming a variable or
    // recasting an argument changes the message. Some entries include the "result = " assignment
    // because it stands inside the macro's parentheses.
    const char* const texts[] = {
        "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)",
        "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)",
        "dspMaster->getOutput(0, &dspMasterParent, NULL)",
        "dspMaster->getInput(0, &dspTarget, NULL)",
        "dspTarget->getInput(0, &dspTarget, NULL)",
        "dspMasterParent->getNumInputs(&numInputs)",
        "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)",
        "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)",
        "dspToBeRerouted->disconnectAll(false, true)",
        "dspTarget->addInput(dspToBeRerouted, NULL)",
        "result = dsp->getUserData((void**)&customFilter)",
        "result = dsp->getBypass(&customFilter->m_SavedBypassState)",
        "dsp->setBypass(customFilter->m_SavedBypassState)",
        "dsp->setBypass(!behaviour->GetEnabled())",
    };
    // The search includes the macro name and the closing parenthesis and semicolon, so a call that
    // is still there but no longer checked, or that is broken over two lines, fails as well.
    for (const char* text : texts)
        EXPECT_NE(std::string::npos, source.find(std::string("ZENTU_FMOD_CHECK(") + text + ");")) << text;
}
} // namespace
