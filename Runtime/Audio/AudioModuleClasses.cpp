/*
 * Attaches the manager, clip, behaviour, listener and source implementations to the class table,
 * between the begin and end calls that mark them as the audio module's.
 */
#include "Runtime/Audio/AudioModuleClasses.h"

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterAudioModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleAudio);
    AttachAudioManagerClass();
    AttachAudioClipClasses();
    AttachAudioBehaviourClass();
    AttachAudioListenerClass();
    AttachAudioSourceClass();
    EndClassModuleRegistration();
}
