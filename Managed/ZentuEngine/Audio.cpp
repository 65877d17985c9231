/*
 * Bridges the managed audio types to the engine in both directions. Going down, AudioSource
 * members forward to engine functions through internal-call slots, with the object itself as first
 * argument. Coming up, the engine calls an Invoke method, which reads the stored delegate and, if
 * there is one, runs its chain through InvokeDelegateChain. The NativeCall functions cover
 * handlers that are plain native functions, casting the stored pointer to the matching signature.
 * The registration blocks at the end describe these types to the managed runtime.
 */
#include "Managed/ZentuEngine/Audio.h"

#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Audio/AudioSourceInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Expands the list of AudioSource calls into one slot per entry. A name used with ZM_INTERNAL_CALL
// below has to be in that list.
ZENTU_AUDIOSOURCE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void ConfigurationChangedHandler::NativeCall(System::Object* function, bool deviceWasChanged)
{
    // The cast is unchecked: the stored function must really take one bool and return nothing, or
    // the call is undefined behaviour.
    reinterpret_cast<void (*)(bool)>(zm::NativeFunctionOf(function))(deviceWasChanged);
}

void PCMReadCallback::NativeCall(System::Object* function, zm::Array<float>* data)
{
    // Just the address crosses, not the array's length, so a native handler has to know the sample
    // count by other means. The null test keeps Data() from being called on a null array.
    reinterpret_cast<void (*)(float*)>(zm::NativeFunctionOf(function))(data != nullptr ? data->Data() : nullptr);
}

void PCMSetPositionCallback::NativeCall(System::Object* function, int32_t position)
{
    reinterpret_cast<void (*)(int32_t)>(zm::NativeFunctionOf(function))(position);
}

ConfigurationChangedHandler* AudioSettings::OnAudioConfigurationChanged;

void AudioSettings::add_OnAudioConfigurationChanged(ConfigurationChangedHandler* value)
{
    // Works on the same static field that InvokeOnAudioConfigurationChanged reads, so a change
    // here shows at the next raise.
    AddEventHandler<AudioSettings>(OnAudioConfigurationChanged, value);
}

void AudioSettings::remove_OnAudioConfigurationChanged(ConfigurationChangedHandler* value)
{
    RemoveEventHandler<AudioSettings>(OnAudioConfigurationChanged, value);
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    ZM_FRAME();
    // Must come before the field is read, so that the read sees whatever class construction stores
    // there.
    zm::EnsureClassConstructed(StaticClass());
    // The field is read once into a local: the delegate tested for null is the one invoked, even
    // if a handler adds or removes handlers during the call.
    if (ConfigurationChangedHandler* handler = OnAudioConfigurationChanged)
        InvokeDelegateChain<void>(handler, deviceWasChanged);
}

void AudioClip::InvokePCMReadCallback(zm::Array<float>* data)
{
    ZM_FRAME();
    // The local keeps this call on one delegate if the callback reassigns readCallback while it
    // runs.
    if (PCMReadCallback* callback = readCallback)
        InvokeDelegateChain<void>(callback, data);
}

void AudioClip::InvokePCMSetPositionCallback(int32_t position)
{
    ZM_FRAME();
    if (PCMSetPositionCallback* callback = setPositionCallback)
        InvokeDelegateChain<void>(callback, position);
}

float AudioSource::get_pitch()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(AudioSource_get_pitch)(this);
}

void AudioSource::set_pitch(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(AudioSource_set_pitch)(this, value);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(AudioSource_PlayOneShot)(this, clip, volumeScale);
}

void AudioSource::set_mute(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(AudioSource_set_mute)(this, value);
}

// The delegate types are namespace-level classes in C++; ZM_NESTED_IN is what places them inside
// AudioSettings or AudioClip for the runtime.
ZM_BEGIN_CLASS(ConfigurationChangedHandler, ZentuEngineImage, "ZentuEngine", "ConfigurationChangedHandler")
    ZM_NESTED_IN(AudioSettings)
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(PCMReadCallback, ZentuEngineImage, "ZentuEngine", "PCMReadCallback")
    ZM_NESTED_IN(AudioClip)
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(PCMSetPositionCallback, ZentuEngineImage, "ZentuEngine", "PCMSetPositionCallback")
    ZM_NESTED_IN(AudioClip)
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AudioSettings, ZentuEngineImage, "ZentuEngine", "AudioSettings")
    ZM_STATIC_FIELD(OnAudioConfigurationChanged, zm::FieldAttr::Private)
    ZM_METHOD(add_OnAudioConfigurationChanged, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(remove_OnAudioConfigurationChanged, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(InvokeOnAudioConfigurationChanged, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AudioClip, ZentuEngineImage, "ZentuEngine", "AudioClip")
    ZM_FIELD(readCallback, zm::FieldAttr::Private)
    ZM_FIELD(setPositionCallback, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(InvokePCMReadCallback, zm::MethodAttr::Private)
    ZM_METHOD(InvokePCMSetPositionCallback, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AudioSource, ZentuEngineImage, "ZentuEngine", "AudioSource")
    ZM_CTOR(ctor)
    ZM_PROPERTY(pitch, zm::MethodAttr::Public)
    ZM_METHOD(set_mute, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(WebCamDevice, ZentuEngineImage, "ZentuEngine", "WebCamDevice")
    ZM_FIELD(m_Name, zm::FieldAttr::Private)
    ZM_FIELD(m_Flags, zm::FieldAttr::Private)
    ZM_PROPERTY_GET(name, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isFacingUser, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
