#include "Tests/Runtime/Audio/AudioTestSupport.h"

#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
std::vector<LoggedAudioMessage> s_AudioMessages;

void RecordAudioLogMessage(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*,
                           unsigned mode, int instanceID)
{
    s_AudioMessages.push_back({message.c_str(), mode, instanceID});
}

void RegisterAudioTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterAudioModuleClasses();
}

// The initialiser runs during static construction, so the environment is registered before
// googletest starts any test. Googletest owns and deletes it.
const testing::Environment* const s_AudioEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterAudioTestProgramClasses));

} // namespace

AudioLogRecorder::AudioLogRecorder()
{
    s_AudioMessages.clear();
    SetLogMessageHook(&RecordAudioLogMessage);
}

AudioLogRecorder::~AudioLogRecorder()
{
    SetLogMessageHook(nullptr);
}

const std::vector<LoggedAudioMessage>& AudioLogRecorder::Messages() const
{
    return s_AudioMessages;
}

std::vector<std::string> AudioLogRecorder::Texts(unsigned modeBit) const
{
    std::vector<std::string> texts;
    for (const LoggedAudioMessage& message : s_AudioMessages)
        if ((message.mode & modeBit) != 0)
            texts.push_back(message.text);
    return texts;
}

void AudioLogRecorder::Clear()
{
    s_AudioMessages.clear();
}

std::vector<std::string>& AudioEvents()
{
    static std::vector<std::string> events;
    return events;
}

void AudioManagerTest::SetUp()
{
    zsound::ClearInjectedFailures();
    AudioEvents().clear();
    configurationCallbacks.clear();
    RequestAudioOutput(zsound::kOutputManual);
    SetAudioConfigurationChangedHandler(
        [](bool deviceWasChanged) { configurationCallbacks.push_back(deviceWasChanged); });
    manager = static_cast<AudioManager*>(ProduceObject(kClassAudioManager, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, manager);
    manager->Reset();
    SetManagerInSlot(kAudioManagerSlot, manager);
}

void AudioManagerTest::TearDown()
{
    // Cleared before the manager is deleted, so that a failure left over from the test cannot hit
    // its shutdown.
    zsound::ClearInjectedFailures();
    DeleteManager();
    SetAudioConfigurationChangedHandler(nullptr);
    RequestAudioOutput(zsound::kOutputDefault);
}

void AudioManagerTest::DeleteManager()
{
    // A test may already have called this itself; the null check makes the second call from
    // TearDown do nothing.
    if (manager == nullptr)
        return;
    DeleteObject(manager);
    manager = nullptr;
}
