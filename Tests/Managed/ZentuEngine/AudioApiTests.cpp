// The audio API's own work: PlayOneShot's default volume, and the callbacks the engine invokes by name
// (the configuration change and a clip's sample callbacks), which do nothing without a handler. The
// audio source natives are recording fakes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Audio.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

// Drives the managed audio classes and compares a journal of strings with the calls that should
// have come through. A fake native writes to the journal when a source plays a clip, and static
// handlers wrapped in delegates write to it when an event or clip callback fires. An empty journal
// is therefore the proof that a call without a handler did nothing. The camera record test at the
// end uses no journal and checks one flag bit.
ZM_DEFINE_IMAGE(AudioApiTestImage, "AudioApiTests");

namespace
{
// Shared by the fake and the handlers, and static because both are plain functions without an
// object. SetUp empties it for each test.
std::vector<std::string> s_AudioCalls;

// The first parameter is the source the call was made on. std::to_string prints six decimals, so
// 0.5 is journaled as "0.500000".
void FakePlayOneShot(System::Object*, System::Object* clip, float volumeScale)
{
    s_AudioCalls.push_back(std::string(clip ? "clip" : "null") + " " + std::to_string(volumeScale));
}

// Handlers journaled in order.
class AudioHandlers : public System::Object
{
    ZM_CLASS(AudioHandlers, System::Object)
public:
    static void ConfigurationChanged(bool deviceWasChanged)
    {
        s_AudioCalls.push_back(deviceWasChanged ? "device changed" : "settings changed");
    }
    static void Read(zm::Array<float>* data) { s_AudioCalls.push_back("read " + std::to_string(data->Length())); }
    static void SetPosition(int32_t position) { s_AudioCalls.push_back("position " + std::to_string(position)); }
};
ZM_BEGIN_CLASS(AudioHandlers, AudioApiTestImage, "", "AudioHandlers")
    ZM_METHOD(ConfigurationChanged, zm::MethodAttr::Public)
    ZM_METHOD(Read, zm::MethodAttr::Public)
    ZM_METHOD(SetPosition, zm::MethodAttr::Public)
ZM_END_CLASS()

namespace ze = ZentuEngine;

class AudioApi : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // A function-local static, so the fake is registered once however many tests run. The cast
        // drops the function's type, so the compiler can't check its parameters against the
        // managed call.
        static const bool bound = zm::AddInternalCallWithoutParameters(
            "ZentuEngine.AudioSource::PlayOneShot", reinterpret_cast<const void*>(&FakePlayOneShot));
        (void)bound;
        s_AudioCalls.clear();
    }
    // Looks the method up by name with exactly one parameter. The delegate gets a null target
    // because the handlers are static.
    template <class D> static D* Handler(const char* method)
    {
        const zm::MethodRecord* record = zm::FindMethod(AudioHandlers::StaticClass(), method, 1);
        EXPECT_NE(nullptr, record) << method;
        return static_cast<D*>(zm::NewDelegate(D::StaticClass(), nullptr, record));
    }
};

TEST_F(AudioApi, PlayOneShotWithoutAVolumePlaysAtFullVolume)
{
    auto* source = zm::New<ze::AudioSource>();
    auto* clip = zm::New<ze::AudioClip>();
    source->PlayOneShot(clip);
    source->PlayOneShot(clip, 0.5f);
    EXPECT_EQ((std::vector<std::string>{"clip 1.000000", "clip 0.500000"}), s_AudioCalls);
}

// The same call is made before adding, while added and after removing. Only the middle two may
// leave entries; the removal also keeps the static event from holding this handler in later tests.
TEST_F(AudioApi, TheConfigurationChangeReachesItsHandlersAndNothingWithoutThem)
{
    ze::AudioSettings::InvokeOnAudioConfigurationChanged(true);
    EXPECT_TRUE(s_AudioCalls.empty());
    auto* handler = Handler<ze::ConfigurationChangedHandler>("ConfigurationChanged");
    ze::AudioSettings::add_OnAudioConfigurationChanged(handler);
    ze::AudioSettings::InvokeOnAudioConfigurationChanged(true);
    ze::AudioSettings::InvokeOnAudioConfigurationChanged(false);
    ze::AudioSettings::remove_OnAudioConfigurationChanged(handler);
    ze::AudioSettings::InvokeOnAudioConfigurationChanged(true);
    EXPECT_EQ((std::vector<std::string>{"device changed", "settings changed"}), s_AudioCalls);
}

TEST_F(AudioApi, AClipsSampleCallbacksRunOnlyWhenSet)
{
    auto* clip = zm::New<ze::AudioClip>();
    auto* samples = zm::Array<float>::New(64);
    clip->InvokePCMReadCallback(samples);
    clip->InvokePCMSetPositionCallback(10);
    EXPECT_TRUE(s_AudioCalls.empty());
    clip->readCallback = Handler<ze::PCMReadCallback>("Read");
    clip->setPositionCallback = Handler<ze::PCMSetPositionCallback>("SetPosition");
    clip->InvokePCMReadCallback(samples);
    clip->InvokePCMSetPositionCallback(10);
    EXPECT_EQ((std::vector<std::string>{"read 64", "position 10"}), s_AudioCalls);
}

TEST_F(AudioApi, ACameraRecordFacesTheUserByBitZero)
{
    // 3 is binary 11, so bit 0 is set. The 2 below is binary 10: still not zero, but with bit 0
    // clear, which shows that the other bit doesn't count.
    ze::WebCamDevice device{zm::NewString("Front"), 3};
    EXPECT_TRUE(device.get_isFacingUser());
    device.m_Flags = 2;
    EXPECT_FALSE(device.get_isFacingUser());
    EXPECT_EQ("Front", Text(device.get_name()));
}
} // namespace
