#pragma once
// SoundManager: the owner of the engine's opened sounds, made by the audio manager each time the kit
// system opens and destroyed before it closes. For now it keeps the list of clips whose data was changed
// from code (a reset of the sound system empties it); sound handles, waiting channels and disposal join
// it with the clips that use them.
//
// Main thread only.
#include "Runtime/Audio/AudioLinks.h"

class SoundManager
{
public:
    // Once per frame after the audio manager's update (AudioModule::Update).
    void Update() {}

    void AddModifiedClip(AudioClipLink& clip) { m_ModifiedClips.PushBack(clip.m_ModifiedNode); }
    IntrusiveList<AudioClipLink>& GetModifiedClips() { return m_ModifiedClips; }

private:
    IntrusiveList<AudioClipLink> m_ModifiedClips;
};
