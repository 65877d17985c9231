#pragma once
// The managed audio API scripts use: ZentuEngine.AudioSettings (the configuration-changed event the
// engine raises by name), AudioClip with the sample callbacks of clips made from script data, the
// AudioSource members the game plays sound through, and the camera device record WebCamDevice.
// Natives: Runtime/Audio/AudioSourceInternalCalls.h.
//
// Main thread, except the AudioClip invokers, which run on whichever thread the audio system asks for
// samples or a new position; their handlers must be safe there.
#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/Delegate.h"

namespace ZentuEngine
{
// (deviceWasChanged), no result.
class ConfigurationChangedHandler : public System::MulticastDelegate
{
    ZM_CLASS(ConfigurationChangedHandler, System::MulticastDelegate)
public:
    // A native handler void (bool) gets the flag.
    static void NativeCall(System::Object* function, bool deviceWasChanged);
};

// (samples to fill), no result.
class PCMReadCallback : public System::MulticastDelegate
{
    ZM_CLASS(PCMReadCallback, System::MulticastDelegate)
public:
    // A native handler void (float*) gets the first sample's address, null for a null array.
    static void NativeCall(System::Object* function, zm::Array<float>* data);
};

// (new position in samples), no result.
class PCMSetPositionCallback : public System::MulticastDelegate
{
    ZM_CLASS(PCMSetPositionCallback, System::MulticastDelegate)
public:
    static void NativeCall(System::Object* function, int32_t position);
};

class AudioSettings : public System::Object
{
    ZM_CLASS(AudioSettings, System::Object)
public:
    static ConfigurationChangedHandler* OnAudioConfigurationChanged;

    static void add_OnAudioConfigurationChanged(ConfigurationChangedHandler* value);
    static void remove_OnAudioConfigurationChanged(ConfigurationChangedHandler* value);
    // Called by the engine by name when the output changes; nothing without handlers.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
};

class AudioClip : public Object
{
    ZM_CLASS(AudioClip, Object)
public:
    PCMReadCallback* readCallback;
    PCMSetPositionCallback* setPositionCallback;

    void ctor() { Object::ctor(); }
    // Called by the audio system by name; nothing without a callback.
    void InvokePCMReadCallback(zm::Array<float>* data);
    void InvokePCMSetPositionCallback(int32_t position);
};

class AudioSource : public Behaviour
{
    ZM_CLASS(AudioSource, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }
    float get_pitch();
    // Non-finite pitches are refused with a warning by the engine.
    void set_pitch(float value);
    void PlayOneShot(AudioClip* clip, float volumeScale);
    void PlayOneShot(AudioClip* clip) { PlayOneShot(clip, 1.0f); }
    void set_mute(bool value);
};

// A camera the device offers.
struct WebCamDevice
{
    ZM_VALUE_TYPE(WebCamDevice, false)
    System::String* m_Name;
    int32_t m_Flags;

    System::String* get_name() const { return m_Name; }
    // Bit 0 of the flags.
    bool get_isFacingUser() const { return (m_Flags & 1) != 0; }
};
} // namespace ZentuEngine
