#pragma once
// AudioCustomFilter: the DSP unit of a script behaviour that has OnAudioFilterRead. The unit's read
// callback hands every block to the script as a managed float array (interleaved, with the channel
// count) and takes what the script leaves in the array as the unit's output. The unit sits in a source's
// wet group, in the listener's chain, or is played by a clipless source as a generator; a source and a
// listener never share it (whichever claims it second is refused with kSharedFilterWarning).
//
// Made, bypassed and freed through the audio module (AudioModule::CreateCustomFilter and its kin), which
// the script behaviour calls; the unit starts bypassed until its behaviour is enabled. Main thread,
// except ReadCallback, which runs on the kit's mixer thread: it attaches that thread to the managed
// runtime for the call and holds the filter lock of the manager's script sample buffers, so one filter
// script runs at a time.
#include "Runtime/Audio/AudioLinks.h"

class AudioListener;
class AudioSource;
class MonoBehaviour;

extern const char* const kSharedFilterWarning;

class AudioCustomFilter : public ScriptFilterLink
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Creates the unit (bypassed) unless audio is disabled or it exists; a failed creation is logged and
    // tried again by the next GetOrCreateDSP.
    void Init();
    FMOD::DSP* GetOrCreateDSP();
    // Stops the source that plays the unit, releases the unit; the filter can make a new one later.
    void Cleanup();

    // ScriptFilterLink: the manager saves and restores the bypass state across a reset.
    FMOD::DSP* GetFilterDSP() override { return m_DSP; }
    bool GetEnabled() override;

    static FMOD_RESULT ReadCallback(zsound::DspState* state, float* in, float* out, unsigned length, int inChannels,
                                    int outChannels);

    FMOD::DSP* m_DSP;
    MonoBehaviour* m_Behaviour;
    AudioSource* m_PlayingSource;
    AudioListener* m_Listener;
    // The unit's bypass state across a reset of the sound system.
    bool m_SavedBypassState;
};
