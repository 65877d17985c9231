// AudioSource playback: groups and routing, Play, PlayOneShot, Stop, script filters, pausing and the
// spatial update of every channel (AudioSource.h).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffectDefinitions.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/IPhysics.h"
#include "Runtime/Player/ModuleInterfaces.h"

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/AudioSource"

namespace
{
// FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE: a filter played as a generator loops as a 3D voice.
constexpr FMOD_MODE kGeneratorMode = 0x52;

// Callers go on to use GetAudioManager() and its FMOD system without further null checks, so this
// test has to come first.
bool AudioIsRunning()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->m_DisableAudio && manager->GetFMODSystem() != nullptr;
}

AudioListener* ActiveListener()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? static_cast<AudioListener*>(manager->GetActiveListener()) : nullptr;
}

// A curve value the kit can take: a stored curve with non-finite keys or times gives 0 where it breaks.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

// ---- Groups and routing ---------------------------------------------------------------------------

void AudioSource::SetupGroups()
{
    // Safe to repeat, and both Play and PlayOneShot do so: groups and the spatializer unit are
    // created only while their pointers are null, and routing changes only where a parent differs.
    if (!AudioIsRunning())
        return;
    if (const AudioMixerGroupReference* output = ResolveAudioMixerGroup(m_OutputAudioMixerGroup.GetInstanceID()))
        if (output->mixer != nullptr)
            WakeMixer(*output->mixer);
    if (m_dryGroup == nullptr)
        ZENTU_FMOD_CHECK(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_dryGroup));
    if (m_wetGroup == nullptr)
        ZENTU_FMOD_CHECK(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_wetGroup));
    GetAudioManager().AddSourceWithUnits(*this);
    // Turning m_Spatialize off takes effect here, at the next setup, by releasing the unit made
    // earlier.
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr)
    {
        if (AudioEffectHolder* plugin = GetAudioManager().FindSpatializerPlugin())
        {
            m_SpatializerDSP = plugin->Instantiate(GetAudioManager().GetFMODSystem(), nullptr, nullptr, &m_SpatializerData);
            // The unit sits on the dry group, which the main channel and the one-shots share, so
            // one spatializer instance serves them all.
            if (m_SpatializerDSP != nullptr && m_dryGroup != nullptr)
                ZENTU_FMOD_CHECK(m_dryGroup->addDSP(m_SpatializerDSP, 0));
        }
        else
            WarningString(kSpatializerMissingWarning);
    }
    ApplyOutputRouting();
    UpdateChannels();
}

// The data block came from the same Instantiate call as the unit, so both pointers are dropped
// together. The spatial update tests them for null and falls back to FMOD's own panning.
void AudioSource::ReleaseSpatializer()
{
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        ZENTU_FMOD_CHECK(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
}

// Null means there is no usable mixer output, and ApplyOutputRouting then picks one of the
// manager's groups.
FMOD::ChannelGroup* AudioSource::OutputMixerChannelGroup() const
{
    const AudioMixerGroupReference* output = ResolveAudioMixerGroup(m_OutputAudioMixerGroup.GetInstanceID());
    return output != nullptr && output->mixer != nullptr ? GetGroupChannelGroup(*output->mixer, output->identifier)
                                                         : nullptr;
}

// Builds the chain dry -> wet -> parent, or dry -> parent when m_BypassEffects is set, which skips
// the filters on the wet group. A mixer group takes precedence as parent, so
// m_BypassListenerEffects matters only without one. Groups are moved only if their current parent
// differs.
void AudioSource::ApplyOutputRouting()
{
    if (m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    FMOD::ChannelGroup* newParentGroup = OutputMixerChannelGroup();
    if (newParentGroup == nullptr)
        newParentGroup = m_BypassListenerEffects ? GetAudioManager().GetChannelGroup_NoFX_UseVolume()
                                                 : GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (newParentGroup == nullptr)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    if (m_BypassEffects)
    {
        ZENTU_FMOD_CHECK(m_dryGroup->getParentGroup(&parentGroup));
        if (parentGroup != newParentGroup)
            ZENTU_FMOD_CHECK(newParentGroup->addGroup(m_dryGroup));
        return;
    }
    ZENTU_FMOD_CHECK(m_dryGroup->getParentGroup(&parentGroup));
    if (parentGroup != m_wetGroup)
        ZENTU_FMOD_CHECK(m_wetGroup->addGroup(m_dryGroup));
    // parentGroup is reused: it held the dry group's parent above and now receives the wet
    // group's.
    ZENTU_FMOD_CHECK(m_wetGroup->getParentGroup(&parentGroup));
    if (parentGroup != newParentGroup)
        ZENTU_FMOD_CHECK(newParentGroup->addGroup(m_wetGroup));
}

// Appends the filter units of the object's MonoBehaviours in component order, so the first entry
// is the one PlayFilterAsGenerator plays. With create false only units that already exist are
// returned, which lets Stop detach filters without making new ones.
bool AudioSource::CollectFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool create)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    bool found = false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentClassIDAtIndex(i) != kClassMonoBehaviour)
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(gameObject->GetComponentAtIndex(i));
        FMOD::DSP* dsp = create ? behaviour.GetOrCreateAudioFilterDSP() : behaviour.GetAudioFilterDSP();
        if (dsp == nullptr)
            continue;
        out.push_back(dsp);
        found = true;
    }
    return found;
}

// Runs on every Play and PlayOneShot, so each unit is first removed from wherever it is connected
// and then added again, which keeps it from being inserted twice.
void AudioSource::AttachFiltersToWetGroup()
{
    if (m_wetGroup == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    CollectFilterDSPs(dsps, true);
    for (FMOD::DSP* dsp : dsps)
    {
        // This unit is the sound's generator, feeding the channel directly, so it must not also
        // process the wet group's output.
        if (dsp == m_PlayingDSP)
            continue;
        ZENTU_FMOD_CHECK(dsp->remove());
        ZENTU_FMOD_CHECK(m_wetGroup->addDSP(dsp, 0));
    }
}

// ---- Play, one-shots, stop ------------------------------------------------------------------------

void AudioSource::Play()
{
    // Groups must exist before a channel is made, because the channel is assigned to the dry
    // group. A clip takes priority, and a custom filter is played as a generator only when no clip
    // is set.
    if (!AudioIsRunning())
        return;
    if (!IsActiveAndEnabled())
    {
        WarningString(kDisabledSourceWarning, GetInstanceID());
        return;
    }
    SetupGroups();
    AudioClip* clip = GetAudioClip();
    if (clip != nullptr && !clip->IsAudioDataLoaded())
        clip->LoadAudioData();
    // An existing channel is either resumed, if paused, or stopped so that playback restarts.
    // Stop(false) leaves running one-shots alone.
    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_dryGroup);
        if (m_Channel->m_Paused)
        {
            // A resume: the channel keeps its position.
            ApplyParameters();
            UpdatePauseState();
            return;
        }
        Stop(false);
    }
    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        if (m_Channel.IsValid())
        {
            // Counted only once a channel was really obtained. The atomic_ref makes the increment
            // atomic although m_PlayCount is a plain int.
            std::atomic_ref<int>(clip->m_PlayCount).fetch_add(1);
            m_Channel->m_Owner = this;
        }
    }
    else if (!PlayFilterAsGenerator())
        return;
    if (!m_Channel.IsValid())
        return;
    m_Channel->setChannelGroup(m_dryGroup);
    AttachFiltersToWetGroup();
    ApplyParameters();
    // A generator has no position to rewind (the kit refuses it); a clip starts from its first frame.
    if (m_PlayingDSP == nullptr)
        m_Channel->SetPositionPCM(0);
    // The main channel is queued with the manager, whereas PlayOneShot uses AddSource and sets the
    // pause state itself.
    GetAudioManager().ScheduleSource(*this);
}

// Plays the first custom filter as if it were a sound. On success m_Channel wraps the FMOD
// channel, m_PlayingDSP names the unit in use and true is returned.
bool AudioSource::PlayFilterAsGenerator()
{
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    if (!CollectFilterDSPs(dsps, true))
    {
        WarningString(FormatString("Only custom filters can be played. Please add a custom filter or an audioclip to "
                                   "the audiosource (%s).",
                                   GetGameObject().GetName())
                          .c_str());
        return false;
    }
    FMOD::DSP* dsp = dsps[0];
    AudioCustomFilter* filter = nullptr;
    dsp->getUserData((void**)&filter);
    // A filter that already has a listener attached cannot serve as this source's generator too,
    // so it is refused before any state changes.
    if (filter != nullptr && filter->m_Listener != nullptr)
    {
        WarningString(kSharedFilterWarning, GetInstanceID());
        return false;
    }
    // Back pointer from filter to source; Stop and ReleaseChannelsAndUnits clear it again through
    // the unit's user data.
    if (filter != nullptr)
        filter->m_PlayingSource = this;
    m_PlayingDSP = dsp;
    // An earlier play may have left this unit on the wet group, so it is disconnected before it
    // becomes a generator.
    ZENTU_FMOD_CHECK(m_PlayingDSP->remove());
    FMOD::Channel* fmodChannel = nullptr;
    // The true starts the channel paused, so that mode and frequency can be set before it is
    // heard.
    const FMOD_RESULT result = GetAudioManager().GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, dsp, true, &fmodChannel);
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        WarningString("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        return false;
    }
    if (result != FMOD_OK)
    {
        ErrorString(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str(),
                    GetInstanceID());
        return false;
    }
    const FMOD_MODE mode = kGeneratorMode;
    ZENTU_FMOD_CHECK(fmodChannel->setMode (mode));
    // A generator has no sample rate of its own, so the channel takes the mixer's output rate. At
    // an output of 48000 Hz it runs at 48000 and is not resampled.
    int samplerate = 0;
    ZENTU_FMOD_CHECK(GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL));
    ZENTU_FMOD_CHECK(fmodChannel->setFrequency(samplerate));
    // The sound handle is empty because no clip stands behind this channel.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(fmodChannel);
    m_Channel->m_Owner = this;
    return true;
}

// Each call gets its own channel and its own OneShot record, so one-shots overlap one another and
// leave m_Channel untouched.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (!AudioIsRunning())
        return;
    if (!IsActiveAndEnabled())
    {
        WarningString(kDisabledSourceWarning, GetInstanceID());
        return;
    }
    SetupGroups();
    if (!clip.IsAudioDataLoaded())
        clip.LoadAudioData();
    SoundChannel channel = clip.CreateChannel(true, 0);
    if (!channel.IsValid())
        return;
    std::atomic_ref<int>(clip.m_PlayCount).fetch_add(1);
    // The flag and scale are set before UpdateVolume, so that the volume it computes can take them
    // into account.
    channel->m_Flags |= SoundChannelInstance::kFlagOneShotScale;
    channel->m_OneShotVolumeScale = volumeScale;
    channel->UpdateVolume();
    channel->SetLoop(false);
    channel->m_Owner = this;
    AttachFiltersToWetGroup();
    if (m_dryGroup != nullptr)
        channel->setChannelGroup(m_dryGroup);
    // Places the channel at the source at once; the null velocity leaves that attribute unset
    // until UpdateChannel3D below supplies one.
    const FMOD_VECTOR position = ToFMODVector(GetPosition());
    channel->set3DAttributes(&position, nullptr);
    // The record is owned by m_OneShots and freed by RemoveChannel or ReleaseChannelsAndUnits.
    OneShot* shot = ZentuNew<OneShot>(kMemAudio, channel);
    m_OneShots.PushBack(shot->node);
    ApplyParameters();
    UpdateChannel3D(shot->channel);
    GetAudioManager().AddSource(*this);
    UpdatePauseState();
}

// Stops the main channel, and with stopOneShots the one-shots as well. Whatever the two kinds of
// playback share is taken down only when no one-shot is left.
void AudioSource::Stop(bool stopOneShots)
{
    if (m_Channel.IsValid())
        m_Channel->Stop();
    m_Channel.Release();
    if (stopOneShots)
    {
        // Stopping a channel frees its record (RemoveChannel), so the channels are gathered first.
        std::vector<SoundChannel> stopList;
        // The list holds its own channel handles, not references into the records, so it stays
        // usable while records are deleted. Duplicates are dropped, and validity is tested again
        // just before each stop.
        m_OneShots.ForEach([&stopList](OneShot& shot) {
            if (std::find(stopList.begin(), stopList.end(), shot.channel) == stopList.end())
                stopList.push_back(shot.channel);
        });
        for (SoundChannel& channel : stopList)
            if (channel.IsValid())
                channel->Stop();
    }
    // Frees the generator filter for other uses: the unit is disconnected, and the filter forgets
    // this source.
    if (m_PlayingDSP != nullptr)
    {
        ZENTU_FMOD_CHECK(m_PlayingDSP->remove());
        AudioCustomFilter* filter = nullptr;
        ZENTU_FMOD_CHECK(m_PlayingDSP->getUserData((void**)&filter));
        if (filter != nullptr)
            filter->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
    }
    // Remaining one-shots still need the filters on the wet group and the manager's updates. After
    // Stop(false) with one one-shot playing, both therefore stay in place.
    if (m_OneShots.IsEmpty())
    {
        dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
        CollectFilterDSPs(dsps, false);
        for (FMOD::DSP* dsp : dsps)
            ZENTU_FMOD_CHECK(dsp->remove());
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            manager->RemoveSource(*this);
            manager->RemoveScheduledSource(*this);
        }
    }
}

// Forgets a channel that has ended. The main channel only releases its handle and leaves the
// schedule, while a one-shot's record is unlinked and deleted.
void AudioSource::RemoveChannel(const SoundChannel& channel)
{
    if (channel == m_Channel)
    {
        m_Channel.Release();
        m_ScheduledNode.Unlink();
        return;
    }
    m_OneShots.ForEach([&channel](OneShot& shot) {
        if (shot.channel == channel)
        {
            // The record is deleted from inside ForEach, so the iteration must not read the
            // current node after the callback. Unlinking comes first, because the node lives in
            // the record.
            shot.node.Unlink();
            ZentuDelete(&shot, kMemAudio);
        }
    });
}

// Teardown while the FMOD system is still alive, in dependency order: channels stop first, then
// the filters and the spatializer are released, and the groups that carried them go last.
// ReleaseChannelsAndUnits is the counterpart for a closing system.
void AudioSource::ReleaseGroupsAndFilters()
{
    Stop(true);
    if (GameObject* gameObject = GetGameObjectPtr())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (gameObject->GetComponentClassIDAtIndex(i) == kClassMonoBehaviour)
                if (AudioCustomFilter* filter =
                        static_cast<MonoBehaviour&>(gameObject->GetComponentAtIndex(i)).GetAudioCustomFilter())
                    filter->Cleanup();
    ReleaseSpatializer();
    if (m_dryGroup != nullptr)
        ZENTU_FMOD_CHECK(m_dryGroup->release());
    if (m_wetGroup != nullptr)
        ZENTU_FMOD_CHECK(m_wetGroup->release());
    m_dryGroup = m_wetGroup = nullptr;
    m_UnitsNode.Unlink();
}

void AudioSource::ReleaseChannelsAndUnits()
{
    // The system is about to close and free every unit and group: forget them without touching them.
    ForEachChannel([](SoundChannel& channel) { channel->m_Owner = nullptr; });
    // Owners were cleared above while the handles and records still existed; from here on the
    // source has no way to reach those channels.
    m_Channel.Release();
    m_OneShots.ForEach([](OneShot& shot) {
        shot.node.Unlink();
        ZentuDelete(&shot, kMemAudio);
    });
    // The filter is reached through the unit's user data, so its back pointer has to be cleared
    // before the system frees the unit.
    if (m_PlayingDSP != nullptr)
    {
        AudioCustomFilter* filter = nullptr;
        m_PlayingDSP->getUserData((void**)&filter);
        if (filter != nullptr)
            filter->m_PlayingSource = nullptr;
    }
    m_PlayingDSP = nullptr;
    m_SpatializerDSP = nullptr;
    m_SpatializerData = nullptr;
    m_dryGroup = m_wetGroup = nullptr;
    m_UnitsNode.Unlink();
}

// ---- Per-frame driving and pausing ----------------------------------------------------------------

void AudioSource::DecideVelocityUpdateMode()
{
    // Decided once, on the first update that finds a game object, and kept while the mode is not
    // undecided.
    if (m_VelocityUpdateMode == kVelocityUpdateUndecided && GetGameObjectPtr() != nullptr)
        m_VelocityUpdateMode = GetVelocityUpdateMode(GetGameObject());
}

// Update and FixedUpdate test for different modes, so at most one of them drives the channels of a
// given source.
void AudioSource::Update()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic && IsActiveAndEnabled())
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateFixed && IsActiveAndEnabled())
        UpdateChannels();
}

void AudioSource::UpdateChannels()
{
    m_OneShots.ForEach([this](OneShot& shot) {
        if (shot.channel.IsValid())
            UpdateChannel3D(shot.channel);
    });
    if (m_Channel.IsValid())
        UpdateChannel3D(m_Channel);
}

// Copies the manager's global pause state onto each channel, overwriting m_Paused. Play relies on
// this to resume: the channel runs again unless the manager itself is paused. Without a manager
// nothing counts as paused.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    const bool paused = manager != nullptr && manager->IsPaused();
    ForEachChannel([paused](SoundChannel& channel) {
        channel->m_Paused = paused;
        channel->UpdatePauseState();
    });
}

// ---- Spatial update -------------------------------------------------------------------------------

Vector3f AudioSource::GetPosition() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform().GetPosition() : Vector3f::zero;
}

// Without a listener the distance is 0, so curves are read at their start and logarithmic rolloff
// gives full volume.
float AudioSource::DistanceToActiveListener(const Vector3f& position) const
{
    AudioListener* listener = ActiveListener();
    return listener != nullptr ? Magnitude(position - listener->GetPosition()) : 0.0f;
}

void AudioSource::UpdateChannel3D(SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr)
        return;
    bool playing = false;
    // Only an invalid handle ends the update. The playing flag is not consulted, so a channel that
    // reports false is still positioned.
    if (instance->isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return;
    const Vector3f position = GetPosition();
    Vector3f velocity = (position - m_PreviousPosition) * GetAudioInverseDeltaTime();
    // A rigidbody's velocity, when the physics module is present, replaces the one derived from
    // positions.
    if (Component* body = GetGameObject().FindComponentByClassID(kClassRigidbody))
        if (IPhysics* physics = GetPhysicsModule())
            // Rigidbody derives from Component alone, so the component is the body.
            velocity = physics->GetRigidbodyVelocity(reinterpret_cast<Rigidbody&>(*body));
    m_LastVelocity = velocity;
    // Teleports and non-finite positions go to the kit unchanged: it sanitises them and bounds Doppler.
    const FMOD_VECTOR kitPosition = ToFMODVector(position);
    const FMOD_VECTOR kitVelocity = ToFMODVector(velocity);
    instance->set3DAttributes(&kitPosition, &kitVelocity);
    // Measured once and passed on, so that blend, spread and reverb mix all use the same distance.
    const float distance = DistanceToActiveListener(position);
    UpdateSpatialSettings(instance, distance);
    UpdateReverbZoneMix(instance, distance);
    UpdateSpatializerMatrices();
    m_PreviousPosition = position;
    // The kit's setVolume is a lock-free store: refreshing every channel's volume here costs no lock.
    SetVolume(m_Volume);
}

// Curve time is distance as a fraction of m_MaxDistance: 25 units with a maximum of 100 reads the
// curve at 0.25. A single key is a constant, and with a maximum of zero or less the first key is
// used, which also avoids the division. An empty curve gives 0.
float AudioSource::EvaluateDistanceCurve(AnimationCurve& curve, float distance) const
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (m_MaxDistance > 0.0f && curve.GetKeyCount() != 1)
        return FiniteOrZero(curve.Evaluate(distance / m_MaxDistance));
    return FiniteOrZero(curve.GetKey(0).value);
}

// Spread curves store a fraction of a full circle: 0.25 becomes 90 degrees, and values outside 0
// to 1 are held at 0 or 360.
float AudioSource::SpreadDegreesFromCurveValue(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 360.0f;
    return value * 360.0f;
}

// Converts a linear mix to FMOD's room level in hundredths of a decibel. A mix of 0.5 gives 2000 *
// log10(0.5), about -602, and a mix of 1 gives 0. Above 1 the scale is linear, so 1.1 gives about
// 1000. Zero or less returns -10000 and never reaches the logarithm.
int AudioSource::ReverbRoomFromMix(float mix)
{
    if (mix > 1.0f)
        return int((mix - 1.0f) * 10000.0f);
    if (mix > 0.0f)
        return int(2000.0f * std::log10(mix));
    return -10000;
}

// Returns a gain from 0 to 1. Linear rolloff with minimum 1 and maximum 11 gives (11 - 6) / 10 =
// 0.5 at distance 6, and an empty range gives 1.
float AudioSource::GetDistanceAttenuation(float distance)
{
    const float m = m_MinDistance;
    const float M = m_MaxDistance;
    float attenuation = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        const AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
        float d = distance;
        // Only the part beyond the minimum distance is scaled, so the gain does not jump there.
        // With minimum 1, distance 4 and scale 2, d becomes 1 + 2 * 3 = 7 and the gain drops from
        // 0.25 to about 0.14.
        if (scale != 1.0f && d > m)
            d = m + scale * (d - m);
        // The small floor avoids dividing by zero at the source itself; ratios above 1, inside the
        // minimum distance, are clamped at the end.
        attenuation = m / std::max(d, 0.000001f);
        break;
    }
    case kRolloffLinear:
        attenuation = M - m > 0.0f ? (M - distance) / (M - m) : 1.0f;
        break;
    case kRolloffCustom:
        attenuation = M > 0.0f ? EvaluateDistanceCurve(m_RolloffCustomCurve, distance) : 1.0f;
        break;
    default:
        break;
    }
    // std::clamp passes NaN through, so NaN is turned into silence first.
    return std::isnan(attenuation) ? 0.0f : std::clamp(attenuation, 0.0f, 1.0f);
}

float AudioSource::GetSpatializedAttenuation()
{
    return GetDistanceAttenuation(DistanceToActiveListener(GetPosition()));
}

// Sends blend, spread and pan either to FMOD or to the spatializer plugin. The plugin's data gets
// the real values while the channel itself is made neutral.
void AudioSource::UpdateSpatialSettings(SoundChannelInstance* channel, float distance)
{
    const float spatialBlendLevel = std::clamp(EvaluateDistanceCurve(m_PanLevelCustomCurve, distance), 0.0f, 1.0f);
    const float spread = SpreadDegreesFromCurveValue(EvaluateDistanceCurve(m_SpreadCustomCurve, distance)) / 360.0f;
    const float stereoPan = std::isnan(m_Pan2D) ? 0.0f : std::clamp(m_Pan2D, -1.0f, 1.0f);
    if (m_SpatializerDSP != nullptr)
    {
        // A pan level of 0 makes FMOD treat the channel as 2D, so its own 3D panning is not
        // applied on top of the plugin's.
        ZENTU_FMOD_CHECK(channel->set3DPanLevel (0.0f));
        ZENTU_FMOD_CHECK(channel->set3DSpread (180.0f));
        ZENTU_FMOD_CHECK(channel->setPan (0.0f));
    }
    else
    {
        ZENTU_FMOD_CHECK(channel->set3DPanLevel (spatialBlendLevel));
        ZENTU_FMOD_CHECK(channel->set3DSpread (spread * 360.0f));
        ZENTU_FMOD_CHECK(channel->setPan (stereoPan));
    }
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->spatialBlend = spatialBlendLevel;
        m_SpatializerData->spread = spread * 360.0f;
        m_SpatializerData->stereoPan = stereoPan;
    }
}

void AudioSource::UpdateReverbZoneMix(SoundChannelInstance* channel, float distance)
{
    // The upper limit of 1.1 allows a boost of about 1000 in the room level; bypassing the zones
    // gives mix 0, which becomes -10000.
    const float mix =
        m_BypassReverbZones ? 0.0f : std::clamp(EvaluateDistanceCurve(m_ReverbZoneMixCustomCurve, distance), 0.0f, 1.1f);
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    // The properties are read first and written back with only Room changed, so the other fields
    // keep their values.
    ZENTU_FMOD_CHECK(channel->getReverbProperties (&props));
    props.Room = ReverbRoomFromMix(mix);
    ZENTU_FMOD_CHECK(channel->setReverbProperties(&props));
    // The plugin receives the linear mix, not the converted room level.
    if (m_SpatializerData != nullptr)
        m_SpatializerData->reverbZoneMix = mix;
}

// Runs after UpdateSpatialSettings in each channel update and needs both the unit and its data.
void AudioSource::UpdateSpatializerMatrices()
{
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr)
        return;
    const Matrix4x4f source = GetGameObject().GetTransform().GetLocalToWorldMatrix();
    AudioListener* listener = ActiveListener();
    const Matrix4x4f& listenerMatrix = listener != nullptr ? listener->GetWorldToLocalMatrix() : source;
    // Each matrix is copied as 16 elements into the plugin's own arrays, so the plugin holds no
    // pointer into the transform or the listener.
    std::copy(source.m_Data, source.m_Data + 16, m_SpatializerData->sourceMatrix);
    std::copy(listenerMatrix.m_Data, listenerMatrix.m_Data + 16, m_SpatializerData->listenerMatrix);
}
