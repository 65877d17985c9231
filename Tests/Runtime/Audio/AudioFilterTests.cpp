// Script audio filters with the managed runtime: a behaviour with OnAudioFilterRead becomes a unit whose
// blocks reach the script as one managed float array, a clipless source plays it as a generator, a
// throwing script is logged and called again, and the shared sample arrays of script callbacks.
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioSourceInternalCalls.h"
#include "Runtime/Audio/ScriptSampleBuffers.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

ZM_DEFINE_IMAGE(AudioTestScriptsImage, "AudioTestScripts");

// Writes 0.25 into every sample it is given, or throws when told to.
class ToneFilterScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(ToneFilterScript, ZentuEngine::MonoBehaviour)
public:
    // Static because the runtime creates the script instances and the tests hold no typed pointer
    // to them. The fixture resets calls and throwNext before each test, while lastLength and
    // lastChannels keep their old values until the next call.
    static inline int calls;
    static inline int lastLength;
    static inline int lastChannels;
    static inline bool throwNext;
    void OnAudioFilterRead(zm::Array<float>* data, int32_t channels)
    {
        ZM_FRAME();
        ++calls;
        lastLength = data->Length();
        lastChannels = channels;
        if (throwNext)
        {
            // Cleared before the throw, which leaves the method at once. That way one block fails
            // and the following one runs normally. The call has already been counted by then.
            throwNext = false;
            zm::RaiseException("System", "InvalidOperationException", "filter jammed");
        }
        for (int32_t i = 0; i < data->Length(); ++i)
            data->Data()[i] = 0.25f;
    }
};

// The callback is registered as private, so the tests also show that the engine finds it whatever
// its access.
ZM_BEGIN_CLASS(ToneFilterScript, AudioTestScriptsImage, "", "ToneFilterScript")
    ZM_METHOD(OnAudioFilterRead, zm::MethodAttr::Private)
ZM_END_CLASS()

namespace
{
std::vector<std::string> s_Logged;

void RecordLog(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*, unsigned mode,
               int)
{
    // Informational messages are left out, so a test that expects an empty list fails on warnings
    // and errors but not on plain notices.
    if ((mode & kLogInfo) == 0)
        s_Logged.push_back(message.c_str());
}

void SetUpAudioFilterProgram()
{
    CreateAudioModule();
}

void TearDownAudioFilterProgram()
{
    DestroyAudioModule();
}

// The variable exists for the side effect of its initializer, which adds the audio module to the
// shared environment during static initialization, before the tests start.
const bool s_AudioFilterEnvironment = AddNativesTestEnvironment(
    {&RegisterAudioModuleClasses, &RegisterAudioModule, &SetUpAudioFilterProgram, &TearDownAudioFilterProgram});
} // namespace

class AudioFilterTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // Requested before Awake brings up the sound system. With the manual output a block is
        // mixed when a test asks for it, which is what makes exact call counts possible.
        RequestAudioOutput(zsound::kOutputManual);
        SetAudioConfigurationChangedHandler([](bool) {});
        manager = &Provide<AudioManager>(kAudioManagerSlot, kClassAudioManager);
        manager->Awake(kAwakeDefault);
        ASSERT_NE(nullptr, GetFMODSystem());
        ToneFilterScript::calls = 0;
        ToneFilterScript::throwNext = false;
        s_Logged.clear();
        SetLogMessageHook(&RecordLog);
    }
    void TearDown() override
    {
        // The hook is taken out first, so messages logged while the objects are being destroyed do
        // not reach s_Logged.
        SetLogMessageHook(nullptr);
        InternalCallTest::TearDown();
        SetAudioConfigurationChangedHandler(nullptr);
    }

    MonoBehaviour& AddFilterScript(GameObject& gameObject)
    {
        zm::ClassRecord* klass = ToneFilterScript::StaticClass();
        // The script asset is made once per class and found again afterwards, so a second filter
        // on the same game object shares it.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            Adopt(*CreateMonoScriptForClass(klass));
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error.c_str();
        return *static_cast<MonoBehaviour*>(added);
    }
    AudioSource& AddSource(GameObject& gameObject)
    {
        EngineString error;
        return *static_cast<AudioSource*>(AddComponent(gameObject, kClassAudioSource, nullptr, &error));
    }
    // Mixes one block and returns its interleaved samples.
    std::vector<float> MixBlock()
    {
        unsigned length = 0;
        GetFMODSystem()->getDSPBufferSize(&length, nullptr);
        int channels = 0;
        GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        // Frames times channels, because the samples are interleaved: 1024 stereo frames need 2048
        // floats.
        std::vector<float> out(size_t(length) * size_t(channels));
        zsound::MixBlocks(GetFMODSystem(), 1, out.data());
        return out;
    }

    AudioManager* manager = nullptr;
};

TEST_F(AudioFilterTest, ACliplessSourcePlaysItsFilterAsALoopingGenerator)
{
    GameObject& gameObject = NewGameObject("organ");
    MonoBehaviour& script = AddFilterScript(gameObject);
    AudioSource& source = AddSource(gameObject);
    // The unit exists as soon as the script is enabled, before anything plays. Play then finds no
    // clip on the source and uses this unit as its sound.
    ASSERT_NE(nullptr, script.GetAudioFilterDSP()) << "an enabled filter script has its unit";
    source.Play();
    ASSERT_TRUE(source.GetMainChannel().IsValid());
    EXPECT_EQ(script.GetAudioFilterDSP(), source.GetPlayingDSP());
    UpdateAudioManager();

    const std::vector<float> block = MixBlock();
    EXPECT_EQ(1, ToneFilterScript::calls);
    EXPECT_EQ(2048, ToneFilterScript::lastLength) << "1024 stereo frames as one interleaved array";
    EXPECT_EQ(2, ToneFilterScript::lastChannels);
    float loudest = 0.0f;
    // The script writes 0.25, but the check asks just for something above zero, so it does not
    // depend on the gain between the unit and the output.
    for (float sample : block)
        loudest = std::max(loudest, sample);
    EXPECT_GT(loudest, 0.0f) << "the script's samples are the unit's output";
    FMOD_MODE mode = 0;
    source.GetMainChannel()->GetFMODChannel()->getMode(&mode);
    EXPECT_NE(0u, mode & FMOD_LOOP_NORMAL);
    EXPECT_EQ(std::vector<std::string>{}, s_Logged);

    // The script itself stays enabled here. Its unit goes away nonetheless, because the source
    // that was playing it releases it together with the channel.
    source.SetEnabled(false);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_EQ(nullptr, script.GetAudioFilterDSP()) << "disabling the source released the unit";
}

TEST_F(AudioFilterTest, AThrowingScriptIsLoggedAndCalledAgainForTheNextBlock)
{
    GameObject& gameObject = NewGameObject("organ");
    AddFilterScript(gameObject);
    AudioSource& source = AddSource(gameObject);
    source.Play();
    UpdateAudioManager();
    // The script clears this flag itself. The first block counts a call, throws and adds one log
    // entry. The second counts another call and adds none, which gives two calls and one message.
    ToneFilterScript::throwNext = true;
    MixBlock();
    ASSERT_EQ(1u, s_Logged.size());
    EXPECT_NE(std::string::npos, s_Logged[0].find("filter jammed"));
    MixBlock();
    EXPECT_EQ(2, ToneFilterScript::calls);
    EXPECT_EQ(1u, s_Logged.size());
}

TEST_F(AudioFilterTest, TheMixerThreadRunsTheScriptAttachedOnlyForTheCall)
{
    GameObject& gameObject = NewGameObject("organ");
    AddFilterScript(gameObject);
    AudioSource& source = AddSource(gameObject);
    source.Play();
    UpdateAudioManager();
    // The block is mixed on a new thread that the managed runtime has not met before. Joining it
    // before the checks makes the plain static counters and the log list readable without a lock.
    std::thread mixer([this] { MixBlock(); });
    mixer.join();
    EXPECT_EQ(1, ToneFilterScript::calls);
    EXPECT_EQ(std::vector<std::string>{}, s_Logged);
}

TEST_F(AudioFilterTest, AFilterTakenByAListenerIsNotPlayedByASource)
{
    GameObject& gameObject = NewGameObject("head");
    AddFilterScript(gameObject);
    EngineString error;
    // The listener is added before the source, so it is the one that gets the filter.
    AddComponent(gameObject, kClassAudioListener, nullptr, &error);
    // The source plays on awake: its one attempt is refused.
    AudioSource& source = AddSource(gameObject);
    // Exactly one entry is expected: a second attempt by the source would log the warning again.
    EXPECT_EQ(std::vector<std::string>{kSharedFilterWarning}, s_Logged);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
}

TEST_F(AudioFilterTest, ListenerFiltersGoToTheHeadOfTheListenerGroupTheLastFirst)
{
    GameObject& gameObject = NewGameObject("head");
    MonoBehaviour& first = AddFilterScript(gameObject);
    MonoBehaviour& second = AddFilterScript(gameObject);
    EngineString error;
    AddComponent(gameObject, kClassAudioListener, nullptr, &error);
    FMOD::DSP* head = nullptr;
    // A unit pulls its sound from its inputs, so the walk from the head runs against the signal.
    // It meets the second script's unit and then the first's, which means that the sound passes
    // the first script before the second.
    ASSERT_EQ(FMOD_OK, manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head));
    FMOD::DSP* input = nullptr;
    ASSERT_EQ(FMOD_OK, head->getInput(0, &input, nullptr));
    EXPECT_EQ(second.GetAudioFilterDSP(), input);
    FMOD::DSP* next = nullptr;
    ASSERT_EQ(FMOD_OK, input->getInput(0, &next, nullptr));
    EXPECT_EQ(first.GetAudioFilterDSP(), next);
}

TEST_F(AudioFilterTest, SampleArraysAreReusedAtTheirLengthAndCopiedOtherwise)
{
    ScriptSampleBuffers& buffers = manager->GetScriptSampleBuffers();
    System::Array* reader = buffers.GetStandingReaderArray();
    ASSERT_NE(nullptr, reader);
    ASSERT_EQ(4096, reader->Length());
    // Filling the array with ones makes copied samples easy to tell from fresh zeros in the longer
    // array below.
    for (int i = 0; i < 4096; ++i)
        static_cast<float*>(reader->Elements())[i] = 1.0f;
    // A request for exactly the standing length returns the same array without allocating.
    EXPECT_EQ(reader, buffers.GetReaderArray(4096));
    System::Array* longer = buffers.GetReaderArray(8192);
    ASSERT_NE(nullptr, longer);
    EXPECT_NE(reader, longer);
    ASSERT_EQ(8192, longer->Length());
    const float* values = static_cast<const float*>(longer->Elements());
    // The longer array starts with the 4096 old samples and is zero from there on: index 4095 is
    // the last one copied and 4096 the first new one.
    EXPECT_EQ(1.0f, values[4095]);
    EXPECT_EQ(0.0f, values[4096]);
    EXPECT_EQ(0.0f, values[8191]);
    EXPECT_EQ(reader, buffers.GetStandingReaderArray()) << "the standing array is not replaced";

    unsigned length = 0;
    int outputs = 0, inputs = 0;
    GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &outputs, &inputs, nullptr, nullptr);
    // The array must hold a block in either direction, so the larger channel count decides: 1024
    // frames with two outputs and six inputs would need 6144 samples.
    const int standing = int(length) * std::max(outputs, inputs);
    EXPECT_EQ(standing, buffers.GetFilterArrayLength());
    EXPECT_EQ(buffers.GetStandingFilterArray(), buffers.GetFilterArray(standing));
    // A length below the standing one gets an array of exactly that length, not a part of the
    // standing array, since a script reads the channel layout off the array's length.
    System::Array* shorter = buffers.GetFilterArray(100);
    ASSERT_NE(nullptr, shorter);
    EXPECT_EQ(100, shorter->Length());
}

TEST_F(AudioFilterTest, TheEngineEventRebuildsTheSampleArrays)
{
    ScriptSampleBuffers& buffers = manager->GetScriptSampleBuffers();
    System::Array* reader = buffers.GetStandingReaderArray();
    System::Array* filter = buffers.GetStandingFilterArray();
    ASSERT_NE(nullptr, reader);
    // Replaces both arrays but keeps the object that owns them. A reference to the buffers stays
    // good across the event, while array pointers taken earlier are out of date and are merely
    // compared below.
    GetGlobalCallbacks().list1.Invoke();
    EXPECT_NE(reader, buffers.GetStandingReaderArray());
    EXPECT_NE(filter, buffers.GetStandingFilterArray());
    EXPECT_EQ(4096, buffers.GetStandingReaderArray()->Length());
    EXPECT_EQ(&buffers, &manager->GetScriptSampleBuffers());
}

TEST_F(AudioFilterTest, TheSourceNativesReachTheComponent)
{
    GameObject& gameObject = NewGameObject("harpoon gun");
    AudioSource& source = AddSource(gameObject);
    // The natives take the managed wrapper, not the component. Reading the pitch from both sides
    // shows that the wrapper leads to this very source.
    System::Object* wrapper = WrapperOf(source);
    ASSERT_NE(nullptr, wrapper);
    AudioSource_set_pitch(wrapper, 2.0f);
    EXPECT_EQ(2.0f, source.GetPitch());
    EXPECT_EQ(2.0f, AudioSource_get_pitch(wrapper));
    // A null clip has to be accepted quietly and must not add a one-shot.
    AudioSource_PlayOneShot(wrapper, nullptr, 0.5f);
    EXPECT_EQ(0, source.GetOneShotCount()) << "no clip, nothing played";
}

TEST_F(AudioFilterTest, AListenerLeavesAFilterThatASourcePlaysAndSaysSoEachTime)
{
    GameObject& gameObject = NewGameObject("head");
    MonoBehaviour& script = AddFilterScript(gameObject);
    AudioSource& source = AddSource(gameObject);
    // The source was added before any listener and plays on awake, so it already owns the filter
    // at this point.
    ASSERT_EQ(script.GetAudioFilterDSP(), source.GetPlayingDSP()) << "the source took the filter first";
    EngineString error;
    AudioListener& listener =
        *static_cast<AudioListener*>(AddComponent(gameObject, kClassAudioListener, nullptr, &error));
    // Adding the listener has already tried the filters once. Clearing the log leaves just the
    // warning of the explicit ApplyFilters call to be counted.
    s_Logged.clear();
    listener.ApplyFilters();
    EXPECT_EQ(std::vector<std::string>{kSharedFilterWarning}, s_Logged);
    // The refusal must not disturb the source, which goes on playing the same unit.
    EXPECT_EQ(script.GetAudioFilterDSP(), source.GetPlayingDSP());
}
