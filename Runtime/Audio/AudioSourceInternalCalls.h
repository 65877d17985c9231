#pragma once
// The natives of the managed ZentuEngine.AudioSource that this system's scripts use: the pitch, the
// one-shot and mute, with their keys in ZENTU_AUDIOSOURCE_INTERNAL_CALLS (the bridge's list form);
// RegisterAudioModule registers them.
//
// They reach the engine's source through AudioSourceScriptingOperations, which the source class
// installs when it is registered: the natives own the argument rules (a missing source raises the
// managed NullReferenceException, non-finite pitches are refused with a warning, a missing clip plays
// nothing), the source owns what the values do.
//
// Main thread (scripts). A managed exception unwinds through them, so they hold nothing that needs
// releasing across a raise.
namespace System
{
class Object;
} // namespace System
class Object;

struct AudioSourceScriptingOperations
{
    float (*getPitch)(Object& source);
    void (*setPitch)(Object& source, float pitch);
    void (*playOneShot)(Object& source, Object& clip, float volumeScale);
    void (*setMute)(Object& source, bool mute);
};
// Installs the operations (copied); null removes them, and every source then counts as missing.
void SetAudioSourceScriptingOperations(const AudioSourceScriptingOperations* operations);

float AudioSource_get_pitch(System::Object* self);
void AudioSource_set_pitch(System::Object* self, float value);
void AudioSource_PlayOneShot(System::Object* self, System::Object* clip, float volumeScale);
void AudioSource_set_mute(System::Object* self, bool value);

#define ZENTU_AUDIOSOURCE_INTERNAL_CALLS(X)                                                                            \
    X(AudioSource_get_pitch, "ZentuEngine.AudioSource::get_pitch", float, (System::Object * self))                    \
    X(AudioSource_set_pitch, "ZentuEngine.AudioSource::set_pitch", void, (System::Object * self, float value))        \
    X(AudioSource_PlayOneShot, "ZentuEngine.AudioSource::PlayOneShot", void,                                           \
      (System::Object * self, System::Object * clip, float volumeScale))                                               \
    X(AudioSource_set_mute, "ZentuEngine.AudioSource::set_mute", void, (System::Object * self, bool value))
