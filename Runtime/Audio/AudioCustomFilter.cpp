/*
 * Runs a script's audio callback as a sound unit. Init makes the kit unit with the filter as its
 * user data; ReadCallback finds the filter again through it on the mixer thread, copies the block
 * into a shared managed array, invokes the script and copies the result out. The constructor tries
 * Init at once, and GetOrCreateDSP retries while there is no unit. Cleanup undoes Init, after
 * which the same filter can make a new unit.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <cstring>

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptSampleBuffers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/AudioCustomFilter"

const char* const kSharedFilterWarning =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
    "instantiated separately, the custom script DSP filter components may only be used by either the "
    "AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it "
    "remains connected to this.";

// m_DSP may still be null afterwards, when audio is off or the kit refused, so a unit is certain
// only once GetOrCreateDSP has returned one.
AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour)
    : m_DSP(nullptr), m_Behaviour(behaviour), m_PlayingSource(nullptr), m_Listener(nullptr),
      m_SavedBypassState(false)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr || m_DSP != nullptr)
        return;
    FMOD_DSP_DESCRIPTION dspdesc;
    std::memset(&dspdesc, 0, sizeof(dspdesc));
    dspdesc.read = &AudioCustomFilter::ReadCallback;
    dspdesc.userData = this;
    FMOD_RESULT result = FMOD_OK;
    ZENTU_FMOD_CHECK(result = GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP));
    if (result != FMOD_OK)
    {
        // Null marks the unit as absent for the test at the top of Init, so a later call can try
        // again.
        m_DSP = nullptr;
        return;
    }
    m_DSP->setBypass(true);
    manager->AddScriptFilter(*this);
    // The shared arrays are made here, on the main thread, rather than by the first block.
    manager->GetScriptSampleBuffers();
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    // The source has to stop while the unit it plays still exists; the release comes last, after
    // the manager's list no longer leads to this filter.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    m_PlayingSource = nullptr;
    m_Listener = nullptr;
    m_FilterNode.Unlink();
    ZENTU_FMOD_CHECK(m_DSP->release());
    m_DSP = nullptr;
}

bool AudioCustomFilter::GetEnabled()
{
    return m_Behaviour != nullptr && m_Behaviour->GetEnabled();
}

FMOD_RESULT AudioCustomFilter::ReadCallback(zsound::DspState* state, float* in, float* out, unsigned length,
                                            int inChannels, int /*outChannels*/)
{
    AudioCustomFilter* filter = nullptr;
    if (state == nullptr || state->unit == nullptr || state->unit->getUserData((void**)&filter) != FMOD_OK ||
        filter == nullptr || filter->m_Behaviour == nullptr || !filter->m_Behaviour->GetEnabled())
        return FMOD_OK;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return FMOD_OK;
    ScopedAudioThreadAttach attach;
    if (!attach.attached())
        return FMOD_OK;
    ScriptSampleBuffers& buffers = manager->GetScriptSampleBuffers();
    // The array is shared through the manager's buffers, so the lock covers the copy in, the
    // script call and the copy out.
    ScopedMutexLock lock(buffers.GetFilterLock());
    MonoBehaviour& behaviour = *filter->m_Behaviour;
    System::Object* instance = behaviour.GetInstance();
    ScriptingMethodRef method = behaviour.GetMethod(kScriptOnAudioFilterRead);
    if (instance == nullptr || !method)
        return FMOD_OK;
    // Samples, not frames: 1024 frames of 2 channels need an array of 2048 floats.
    const int count = int(length) * inChannels;
    System::Array* array = buffers.GetFilterArray(count);
    if (array == nullptr)
        return FMOD_OK;
    std::memcpy(array->Elements(), in, sizeof(float) * size_t(count));
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    invocation.AddArrayArgument(array);
    invocation.AddIntArgument(inChannels);
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr)
        std::memcpy(out, array->Elements(), sizeof(float) * size_t(count));
    return FMOD_OK;
}
