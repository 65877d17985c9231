// Read-only views of kit state that tests compare with what the engine asked for.
#include "Platform/Sound/KitInternal.h"
#include "Platform/Sound/SoundKitHooks.h"

// Writes both values or neither. The end is inclusive, so a loop from 0 to 999 spans 1000 frames.
FMOD_RESULT zsound::GetLoopPoints(FMOD::Sound* sound, unsigned int* loopStart, unsigned int* loopEnd)
{
    if (sound == nullptr || loopStart == nullptr || loopEnd == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *loopStart = Impl(sound)->loopStart.load();
    *loopEnd = Impl(sound)->loopEnd.load();
    return FMOD_OK;
}

// A null values pointer is answered with INVALID_HANDLE too, like a handle that has gone stale.
FMOD_RESULT zsound::GetChannel3DValues(FMOD::Channel* channel, Channel3DValues* values)
{
    ChannelImpl* self = ResolveChannel(channel);
    if (values == nullptr || !ChannelValid(self))
        return FMOD_ERR_INVALID_HANDLE;
    // These fields belong to the main thread and are copied without a lock, so call this from
    // there.
    values->position = self->location;
    values->velocity = self->velocity;
    values->minDistance = self->minDistance;
    values->maxDistance = self->maxDistance;
    values->panLevel = self->panLevel;
    values->spread = self->spread;
    return FMOD_OK;
}
