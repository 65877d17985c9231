/*
 * Creates a mixer's runtime on first need and drives it. Updating, routing, waking and group
 * lookup first make sure that the runtime exists, while setting an exposed parameter and applying
 * mute and solo do nothing without one. ReleaseUnits leaves the runtime pointer null, so a later
 * call of the first kind builds a new runtime. Stored group references take another path, through
 * one resolver function shared by all mixers.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/mixer/AudioMixer"

namespace
{
AudioMixerGroupResolver s_GroupResolver = nullptr;

// Mixers play into each other's groups; a chain longer than this is a cycle in the data.
constexpr int kMaxMixerChain = 64;

bool IsAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr;
}

bool EnsureOrReport(AudioMixerObject& mixer)
{
    if (EnsureMixerIsInitialized(mixer))
        return true;
    ErrorString("Mixer is not initialized");
    return false;
}
} // namespace

void AudioMixerObject::SetExposedParameter(uint32_t index, float value)
{
    if (m_Runtime != nullptr && index < m_Runtime->constant->exposedParameterCount)
        m_Runtime->exposedValues[index] = value;
}

void AudioMixerObject::Update(float deltaTime)
{
    UpdateMixer(*this, deltaTime);
}

void AudioMixerObject::ApplyRouting()
{
    RouteMixerOutput(*this);
}

void AudioMixerObject::ReleaseUnits()
{
    DestroyAudioMixerRuntime(m_Runtime);
    m_Runtime = nullptr;
}

bool EnsureMixerIsInitialized(AudioMixerObject& mixer)
{
    // Tested before the existing runtime, so even an initialised mixer gives false once audio is
    // disabled or the sound system is gone.
    if (IsAudioDisabled())
        return false;
    if (mixer.m_Runtime != nullptr)
        return true;
    const AudioMixerConstant* constant = mixer.LoadConstant();
    if (constant == nullptr)
        return false;
    mixer.m_Runtime = CreateAudioMixerRuntime(*constant, GetAudioManager().GetFMODSystem(), mixer.GetMixerAllocator(),
                                              mixer.GetStartSnapshotIndex(), mixer.GetSuspendEnabled());
    if (mixer.m_Runtime == nullptr)
        return false;
    // m_Runtime is already set here, so an override can set exposed parameters; mute, solo and
    // effect bypass are applied after it.
    mixer.OnRuntimeCreated();
    ApplyAudioMixerMuteAndSolo(*mixer.m_Runtime);
    ApplyAudioMixerEffectBypass(*mixer.m_Runtime);
    return true;
}

void UpdateMixer(AudioMixerObject& mixer, float deltaTime)
{
    // Disabled audio returns silently; EnsureOrReport alone would log an error on every update.
    if (IsAudioDisabled() || !EnsureOrReport(mixer))
        return;
    const float threshold = mixer.GetSuspendEnabled() ? AudioMixerThresholdPower(mixer.GetSuspendThreshold()) : 0.0f;
    UpdateAudioMixerRuntime(*mixer.GetRuntime(), deltaTime, threshold);
}

FMOD::ChannelGroup* GetGroupChannelGroup(AudioMixerObject& mixer, const AudioMixerGroupIdentifier& identifier)
{
    if (!EnsureOrReport(mixer))
        return nullptr;
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    const int group = FindAudioMixerGroup(runtime, identifier);
    if (group < 0)
        return nullptr;
    return runtime.groupSilenced[group] != 0 ? runtime.muteGroup : runtime.groups[group];
}

void RouteMixerOutput(AudioMixerObject& mixer)
{
    if (!EnsureOrReport(mixer))
        return;
    FMOD::ChannelGroup* target = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (const AudioMixerGroupReference* output = mixer.GetOutputGroup())
    {
        // A mixer that names itself counts as invalid, since its master would end up below one of
        // its own groups. The lookup initialises the other mixer if needed, so mixers can be
        // routed in any order.
        FMOD::ChannelGroup* group =
            output->mixer != nullptr && output->mixer != &mixer ? GetGroupChannelGroup(*output->mixer, output->identifier)
                                                                : nullptr;
        if (group != nullptr)
            target = group;
        else
            ErrorString(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                                     mixer.GetMixerName())
                            .c_str());
    }
    // The master is the root of the mixer's group tree, so attaching it alone moves the whole
    // mixer.
    FMOD::ChannelGroup* master = mixer.GetRuntime()->groups[0];
    if (target != nullptr && master != nullptr)
        ZENTU_FMOD_CHECK(target->addGroup(master));
}

void WakeMixer(AudioMixerObject& mixer)
{
    AudioMixerObject* current = &mixer;
    // The step limit ends a circular chain: two mixers that play into each other are resumed 32
    // times each, then the walk stops.
    for (int steps = 0; current != nullptr && steps < kMaxMixerChain; ++steps)
    {
        // A mixer that cannot be initialised ends the walk; those before it stay resumed.
        if (!EnsureOrReport(*current))
            return;
        ResumeAudioMixer(*current->GetRuntime());
        const AudioMixerGroupReference* output = current->GetOutputGroup();
        current = output != nullptr ? output->mixer : nullptr;
    }
}

void ApplyMuteAndSolo(AudioMixerObject& mixer)
{
    // No runtime is built just for this, because EnsureMixerIsInitialized applies mute and solo
    // itself when it creates one.
    if (AudioMixerRuntime* runtime = mixer.GetRuntime())
        ApplyAudioMixerMuteAndSolo(*runtime);
}

void SetAudioMixerGroupResolver(AudioMixerGroupResolver resolver)
{
    s_GroupResolver = resolver;
}

const AudioMixerGroupReference* ResolveAudioMixerGroup(int instanceID)
{
    // ID 0 stands for no group and does not reach the resolver.
    return s_GroupResolver != nullptr && instanceID != 0 ? s_GroupResolver(instanceID) : nullptr;
}
