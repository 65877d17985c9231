#pragma once
// What the audio tests share: the object model with the audio manager's class, a fixture that puts a
// fresh manager in its slot with the manual sink (the kit mixes only when a test asks, so runs are
// exact), a log recorder with each message's mode and instance ID, and recording stand-ins for the
// sources, listeners and mixers the manager walks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Utilities/Logging.h"

struct LoggedAudioMessage
{
    std::string text;
    unsigned mode;
    int instanceID;
};

// Every message logged while in scope.
class AudioLogRecorder
{
public:
    AudioLogRecorder();
    ~AudioLogRecorder();
    const std::vector<LoggedAudioMessage>& Messages() const;
    // The texts of the messages logged with the mode bit.
    std::vector<std::string> Texts(unsigned modeBit) const;
    void Clear();
};

// One list of what the stand-ins did, in order.
std::vector<std::string>& AudioEvents();

class RecordingSource : public AudioSourceLink
{
public:
    explicit RecordingSource(std::string inName) : name(std::move(inName)) {}
    void Update() override { AudioEvents().push_back(name + ".Update"); }
    void FixedUpdate() override { AudioEvents().push_back(name + ".FixedUpdate"); }
    void ApplyScheduledParameters() override { AudioEvents().push_back(name + ".ApplyScheduledParameters"); }
    void UpdatePauseState() override { AudioEvents().push_back(name + ".UpdatePauseState"); }
    void ApplyMixerRouting() override { AudioEvents().push_back(name + ".ApplyMixerRouting"); }
    void ReleaseChannelsAndUnits() override { AudioEvents().push_back(name + ".ReleaseChannelsAndUnits"); }
    void AwakeAfterReset() override { AudioEvents().push_back(name + ".AwakeAfterReset"); }
    std::string name;
};

class RecordingListener : public AudioListenerLink
{
public:
    explicit RecordingListener(std::string inName) : name(std::move(inName)) {}
    void Update() override { AudioEvents().push_back(name + ".Update"); }
    void FixedUpdate() override { AudioEvents().push_back(name + ".FixedUpdate"); }
    void ApplyFilters() override { AudioEvents().push_back(name + ".ApplyFilters"); }
    std::string name;
};

class RecordingMixer : public AudioMixerLink
{
public:
    explicit RecordingMixer(std::string inName) : name(std::move(inName)) {}
    void Update(float) override { AudioEvents().push_back(name + ".Update"); }
    void ApplyRouting() override { AudioEvents().push_back(name + ".ApplyRouting"); }
    void ReleaseUnits() override { AudioEvents().push_back(name + ".ReleaseUnits"); }
    std::string name;
};

class RecordingClip : public AudioClipLink
{
public:
    explicit RecordingClip(std::string inName) : name(std::move(inName)) {}
    void ReloadFromDisk() override { AudioEvents().push_back(name + ".ReloadFromDisk"); }
    void ReleaseSound() override { AudioEvents().push_back(name + ".ReleaseSound"); }
    std::string name;
};

// A fresh manager in slot 3 with the defaults, the manual sink requested, no failure injected and the
// configuration callback recorded instead of invoked in managed code.
class AudioManagerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Deletes the manager (its shutdown) and forgets it.
    void DeleteManager();

    AudioManager* manager = nullptr;
    static inline std::vector<bool> configurationCallbacks;
};
