/*
 * Forwards script calls on an audio source to a table of function pointers that is empty until one
 * is installed. Each native resolves the managed wrapper to its native object, checks its
 * arguments and then calls through the table. With no table installed the lookup yields null, so
 * the raise happens before an empty pointer could be called.
 */
#include "Runtime/Audio/AudioSourceInternalCalls.h"

#include <cmath>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
AudioSourceScriptingOperations s_SourceOperations;
bool s_HasSourceOperations;

// The source behind the wrapper, or null when it is gone or no source class is registered.
Object* FindScriptedSource(System::Object* self)
{
    return s_HasSourceOperations ? GetNativeObjectFromWrapper(self) : nullptr;
}

Object& RequireScriptedSource(System::Object* self)
{
    Object* source = FindScriptedSource(self);
    if (source == nullptr)
        RaiseNullReferenceException(self);
    return *source;
}
} // namespace

void SetAudioSourceScriptingOperations(const AudioSourceScriptingOperations* operations)
{
    s_HasSourceOperations = operations != nullptr;
    s_SourceOperations = operations != nullptr ? *operations : AudioSourceScriptingOperations{};
}

float AudioSource_get_pitch(System::Object* self)
{
    return s_SourceOperations.getPitch(RequireScriptedSource(self));
}

void AudioSource_set_pitch(System::Object* self, float value)
{
    // Tested before the source is required, so a bad pitch on a missing source only warns, with
    // instance ID 0, and raises nothing.
    if (!std::isfinite(value))
    {
        Object* source = FindScriptedSource(self);
        const int instanceID = source != nullptr ? source->GetInstanceID() : 0;
        WarningString(std::isnan(value) ? "Attempt to set pitch to NaN value from script ignored!"
                                        : "Attempt to set pitch to infinite value from script ignored!",
                      instanceID);
        return;
    }
    s_SourceOperations.setPitch(RequireScriptedSource(self), value);
}

void AudioSource_PlayOneShot(System::Object* self, System::Object* clip, float volumeScale)
{
    // The clip is resolved first: with both clip and source missing, the call returns silently
    // instead of raising.
    Object* clipObject = GetNativeObjectFromWrapper(clip);
    if (clipObject == nullptr)
        return;
    s_SourceOperations.playOneShot(RequireScriptedSource(self), *clipObject, volumeScale);
}

void AudioSource_set_mute(System::Object* self, bool value)
{
    s_SourceOperations.setMute(RequireScriptedSource(self), value);
}
