#include "Runtime/Audio/AudioModuleClasses.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterAudioModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleAudio);
    AttachAudioManagerClass();
    AttachAudioClipClasses();
    EndClassModuleRegistration();
}
