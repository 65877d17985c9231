/*
 * Holds a sound source's settings, keeps them in range and passes them to whatever is playing.
 * Stored data enters through Transfer, which converts older layouts, and CheckConsistency repairs
 * values and curves. Setters such as those for volume, pitch and priority store the value and hand
 * it to the live channels through ForEachChannel, so a silent source just remembers it.
 * ApplyParameters runs the setters again over the current fields, and Awake calls it for an active
 * source. Registering with the update manager may start playback; unregistering stops the channels
 * before their groups are released.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioEffectDefinitions.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSourceInternalCalls.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"

namespace
{
constexpr int kAudioSourceLayoutVersion = 4;
constexpr float kMinimumDistanceGap = 0.000001f;

// Clamps into [low, high]; NaN (stored data only) becomes fallback.
float ClampSetting(float value, float low, float high, float fallback)
{
    // NaN needs its own test because comparisons with it are false, so min and max would let it
    // through. Infinities need none: they end at low or high.
    if (std::isnan(value))
        return fallback;
    return std::min(std::max(value, low), high);
}

// A one-key curve holds a constant: its value is kept within the range; an empty one gets its default.
void RepairCurve(AnimationCurve& curve, float defaultValue, float low, float high)
{
    // Curves with two or more keys pass through unchanged; only the empty and the constant case
    // are handled.
    if (curve.GetKeyCount() == 0)
        curve.AddKey(Keyframe(0.0f, defaultValue));
    else if (curve.GetKeyCount() == 1)
    {
        Keyframe key = curve.GetKey(0);
        key.value = ClampSetting(key.value, low, high, defaultValue);
        // Writing through the key array goes round the curve's own editing calls, so the cache has
        // to be invalidated by hand or evaluation could return the old value.
        curve.GetKeysForRead()[0] = key;
        curve.InvalidateCache();
    }
}

void ClearCurve(AnimationCurve& curve)
{
    curve.RemoveKeys(0, curve.GetKeyCount());
}

void HandleDidAddComponent(void* receiver, int, MessageData&)
{
    // The pointer goes through Object first because AudioSource has several bases: a direct cast
    // from void* would not adjust the address if the Object part does not lie at the start.
    static_cast<AudioSource*>(static_cast<Object*>(receiver))->AttachFiltersToWetGroup();
}

// The natives' view of a source.
float ScriptGetPitch(Object& source)
{
    // The cast is unchecked here and in the functions below, so callers must pass an AudioSource.
    return static_cast<AudioSource&>(source).GetPitch();
}
void ScriptSetPitch(Object& source, float pitch)
{
    static_cast<AudioSource&>(source).SetPitch(pitch);
}
void ScriptPlayOneShot(Object& source, Object& clip, float volumeScale)
{
    // The clip, unlike the source, is checked: an object of another class makes the call do
    // nothing.
    if (AudioClip* audioClip = CastObjectTo<AudioClip>(&clip))
        static_cast<AudioSource&>(source).PlayOneShot(*audioClip, volumeScale);
}
void ScriptSetMute(Object& source, bool mute)
{
    static_cast<AudioSource&>(source).SetMute(mute);
}
// Filled by position, so the order has to match the fields of the struct.
const AudioSourceScriptingOperations kScriptOperations = {&ScriptGetPitch, &ScriptSetPitch, &ScriptPlayOneShot,
                                                          &ScriptSetMute};
} // namespace

const char* const kDisabledSourceWarning = "Can not play a disabled audio source";
const char* const kSpatializerMissingWarning =
    "Failed to initialize spatializer. No plugin has been selected. Please check that the project audio settings "
    "and the plugin importer settings have been set up correctly.";

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_OutputAudioMixerGroup(), m_AudioClip(), m_PlayOnAwake(true), m_Volume(1.0f),
      m_Pitch(1.0f), m_Loop(false), m_Mute(false), m_Spatialize(false), m_Priority(128), m_DopplerLevel(1.0f),
      m_MinDistance(1.0f), m_MaxDistance(500.0f), m_Pan2D(0.0f), m_RolloffMode(kRolloffLogarithmic),
      m_BypassEffects(false), m_BypassListenerEffects(false), m_BypassReverbZones(false), m_dryGroup(nullptr),
      m_wetGroup(nullptr), m_PlayingDSP(nullptr), m_SpatializerDSP(nullptr), m_SpatializerData(nullptr),
      m_PreviousPosition(Vector3f::zero), m_LastVelocity(Vector3f::zero), m_VelocityUpdateMode(kVelocityUpdateUndecided),
      m_NeedsLegacyUpgrade(false)
{
    // These keys stand when the stored data has no such curve, as in the first layout. Reset ends
    // differently: it empties the curves, and CheckConsistency then gives the pan level 0 instead
    // of 1. The roll-off curve stays empty here until CheckConsistency fills it.
    m_PanLevelCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
    m_SpreadCustomCurve.AddKey(Keyframe(0.0f, 0.0f));
    m_ReverbZoneMixCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
}

AudioSource::~AudioSource()
{
    // Leaves the lists first, so that nothing walking them meets a source that is half destroyed.
    m_ScheduledNode.Unlink();
    m_SourceNode.Unlink();
    // The channels outlive the source only as far as the kit lets them play out: they forget their owner.
    ForEachChannel([](SoundChannel& channel) {
        // Without this a channel that ends later would call back into freed memory.
        if (SoundChannelInstance* instance = channel.GetInstance())
            instance->m_Owner = nullptr;
    });
    m_Channel.Release();
    while (!m_OneShots.IsEmpty())
    {
        // Each round picks the first shot and deletes it after the walk, since deleting inside
        // ForEach would pull the node from under the iteration. The loop relies on the deletion
        // unlinking the shot's node.
        OneShot* first = nullptr;
        m_OneShots.ForEach([&first](OneShot& shot) {
            if (first == nullptr)
                first = &shot;
        });
        ZentuDelete(first, kMemAudio);
    }
}

// ---- Stored form ----------------------------------------------------------------------------------

template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kAudioSourceLayoutVersion);
    bool firstLayout = false;
    bool secondLayout = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        // Only SafeReader is asked for the file's version; for other transfers both layout flags
        // stay false and the current layout is used. The upgrade flag is kept for
        // CheckConsistency, which needs the clip as well.
        m_NeedsLegacyUpgrade = !transfer.FileVersionEquals(kAudioSourceLayoutVersion);
        firstLayout = transfer.FileVersionEquals(1);
        secondLayout = transfer.FileVersionEquals(2);
    }
    if (firstLayout)
    {
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
        {
            // Values the old form may lack: no volume limits and the plain inverse roll-off.
            float minVolume = 0.0f;
            float maxVolume = 1.0f;
            float rolloffFactor = 1.0f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            // Has to follow the volume read, because the curve is computed from m_Volume as well
            // as from the three old values.
            BuildLogRolloffCurve(rolloffFactor, minVolume, maxVolume);
            m_RolloffMode = kRolloffCustom;
        }
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    // Remapping only needs the object references, and the two above are all that this class adds.
    // The rest sits in the else branch so that it is not compiled for such transfers.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        // The order of these calls and the Align steps define the stored layout; moving one
        // changes the format and calls for a new version number.
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 2048);
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(m_Loop, "Loop");
        transfer.Transfer(m_Mute, "Mute");
        transfer.Transfer(m_Spatialize, "Spatialize");
        transfer.Align();
        transfer.Transfer(m_Priority, "Priority");
        transfer.Transfer(m_DopplerLevel, "DopplerLevel");
        transfer.Transfer(m_MinDistance, "MinDistance");
        transfer.Transfer(m_MaxDistance, "MaxDistance");
        transfer.Transfer(m_Pan2D, "Pan2D");
        transfer.Transfer(m_RolloffMode, "rolloffMode");
        transfer.Transfer(m_BypassEffects, "BypassEffects");
        transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
        transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
        transfer.Align();
        transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
        transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
        transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
        transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    }
    // The second layout kept curve times in distance units; the reverb mix curve was already relative.
    if (secondLayout && m_MaxDistance > 0.0f && std::isfinite(m_MaxDistance))
    {
        // With a max distance of 500, a key at 250 moves to 0.5. The test above keeps the division
        // away from zero, NaN and infinity, as CheckConsistency has not repaired the distance at
        // this point.
        const float factor = 1.0f / m_MaxDistance;
        m_RolloffCustomCurve.ScaleTime(factor);
        m_PanLevelCustomCurve.ScaleTime(factor);
        m_SpreadCustomCurve.ScaleTime(factor);
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(AudioSource)

void AudioSource::BuildLogRolloffCurve(float rolloffFactor, float minVolume, float maxVolume)
{
    // Gain is volume / ((d - 1) * factor + 1), held between the volume limits. With volume 1 and
    // factor 1, distance 2 gives 0.5 and distance 4 gives 0.25. Close to the source the divisor
    // can reach zero or less, as at d = 0 with factor 1, and the plain volume is used instead.
    const float volume = m_Volume;
    auto attenuation = [&](float d) {
        const float divisor = (d - 1.0f) * rolloffFactor + 1.0f;
        const float g = divisor > 0.0f ? volume / divisor : volume;
        return std::max(std::min(g, maxVolume), minVolume);
    };
    ClearCurve(m_RolloffCustomCurve);
    m_RolloffCustomCurve.AddKey(Keyframe(0.0f, attenuation(0.0f)));
    // Doubling steps up to the max distance; the count bound keeps a huge or non-finite distance finite.
    float d = 0.1f;
    // With a max distance of 500 the steps run 0.1, 0.2, 0.4 and so on to 409.6, which is 13 keys;
    // the keys at 0 and 500 make 15.
    for (int step = 0; step < 64 && m_MaxDistance > d; ++step, d *= 2.0f)
    {
        const float h = d / 10.0f;
        Keyframe key(d, attenuation(d));
        // Each side gets its own slope, measured over a tenth of the distance, so a key near the
        // point where a volume limit sets in can bend there instead of averaging both sides.
        key.inSlope = (attenuation(d) - attenuation(d - h)) / h;
        key.outSlope = (attenuation(d + h) - attenuation(d)) / h;
        m_RolloffCustomCurve.AddKey(key);
    }
    m_RolloffCustomCurve.AddKey(Keyframe(m_MaxDistance, attenuation(m_MaxDistance)));
}

// ---- Consistency and defaults ---------------------------------------------------------------------

void AudioSource::CheckConsistency()
{
    // Works on the fields alone and pushes nothing to channels; ApplyParameters does that.
    Super::CheckConsistency();
    m_Volume = ClampSetting(m_Volume, 0.0f, 1.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = ClampSetting(m_Pitch, -3.0f, 3.0f, 1.0f);
    m_DopplerLevel = ClampSetting(m_DopplerLevel, 0.0f, 5.0f, 1.0f);
    // Written as a negated comparison so that NaN is caught along with negative values: NaN
    // becomes the default 1, a negative distance becomes 0.
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = std::isnan(m_MinDistance) ? 1.0f : 0.0f;
    // Keeps the maximum above zero even when the minimum is 0: with both at 0 it becomes 0.000001.
    if (std::isnan(m_MaxDistance) || m_MaxDistance < m_MinDistance + kMinimumDistanceGap)
        m_MaxDistance = m_MinDistance + kMinimumDistanceGap;
    // Only NaN is handled here; ApplyParameters limits the pan to -1 to 1.
    if (std::isnan(m_Pan2D))
        m_Pan2D = 0.0f;

    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        // An empty roll-off becomes a straight fall from 1 at the source to 0 at the max distance,
        // not the constant that RepairCurve would add.
        m_RolloffCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe(1.0f, 0.0f));
    }
    else
        RepairCurve(m_RolloffCustomCurve, 1.0f, 0.0f, 1.0f);
    RepairCurve(m_PanLevelCustomCurve, 0.0f, 0.0f, 1.0f);
    RepairCurve(m_SpreadCustomCurve, 0.0f, 0.0f, 1.0f);
    RepairCurve(m_ReverbZoneMixCustomCurve, 1.0f, 0.0f, 1.1f);

    // A clip that was 2D in the old data makes the source 2D without reverb.
    if (m_NeedsLegacyUpgrade && m_PanLevelCustomCurve.GetKeyCount() == 1)
        if (AudioClip* clip = GetAudioClip(); clip != nullptr && !clip->m_Legacy3D)
        {
            // Runs after the repairs above, which guarantee that the reverb curve has a first key
            // to write to. Only a constant pan level is overridden; a curve with several keys is
            // left as stored.
            m_PanLevelCustomCurve.GetKeysForRead()[0].value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            m_ReverbZoneMixCustomCurve.GetKeysForRead()[0].value = 0.0f;
            m_ReverbZoneMixCustomCurve.InvalidateCache();
        }
}

void AudioSource::Reset()
{
    // Clip and output group are not among the fields set here.
    Super::Reset();
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Priority = 128;
    m_Loop = false;
    m_Pan2D = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_Mute = m_Spatialize = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_PlayOnAwake = true;
    // The curves are only emptied; CheckConsistency at the end fills in their defaults, so it has
    // to come last.
    ClearCurve(m_RolloffCustomCurve);
    ClearCurve(m_PanLevelCustomCurve);
    ClearCurve(m_SpreadCustomCurve);
    ClearCurve(m_ReverbZoneMixCustomCurve);
    CheckConsistency();
}

// ---- Setters ----------------------------------------------------------------------------------------

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Only the reference changes; channels already playing are not touched.
    m_AudioClip = clip;
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip.Dereference();
}

void AudioSource::SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group)
{
    m_OutputAudioMixerGroup = group;
    ApplyOutputRouting();
}

void AudioSource::SetVolume(float volume)
{
    // Passing the current volume as the fallback means that a NaN argument leaves the setting as
    // it was.
    m_Volume = ClampSetting(volume, 0.0f, 1.0f, m_Volume);
    float pushed = m_Volume;
    // Blends between the plain volume and the attenuated one: at blend 0 the volume is unchanged,
    // at blend 1 it is fully attenuated. Volume 0.8, attenuation 0.5 and blend 0.5 give 0.8 * 0.75
    // = 0.6. The stored m_Volume stays free of this factor, so repeated calls do not add up.
    if (m_SpatializerData != nullptr)
        pushed *= 1.0f + (GetSpatializedAttenuation() - 1.0f) * m_SpatializerData->spatialBlend;
    ForEachChannel([pushed](SoundChannel& channel) {
        channel->m_Volume = pushed;
        channel->UpdateVolume();
    });
}

// A refused value returns before anything is stored, so the field and the channels keep the
// previous pitch.
void AudioSource::SetPitch(float pitch)
{
    AudioClip* clip = GetAudioClip();
    if (std::isinf(pitch))
    {
        WarningString("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningString("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    // Both clip fields must be non-zero for a refusal. Without a clip a negative pitch is
    // accepted.
    if (clip != nullptr && pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0)
    {
        WarningString("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                      "supported for AudioClips which are stored in an uncompressed format or will be decompressed "
                      "at load time.",
                      GetInstanceID());
        return;
    }
    m_Pitch = pitch;
    ForEachChannel([pitch](SoundChannel& channel) {
        channel->m_Pitch = pitch;
        channel->UpdatePitch();
    });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    // Channels take the clamped field, not the argument.
    ForEachChannel([this](SoundChannel& channel) { channel->setPriority(m_Priority); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = ClampSetting(level, 0.0f, 5.0f, m_DopplerLevel);
    ForEachChannel([this](SoundChannel& channel) { channel->set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = distance < 0.0f ? 0.0f : distance;
    // The kit takes both distances in one call, so each of the two setters sends the pair.
    ForEachChannel([this](SoundChannel& channel) { channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // A maximum below the minimum is raised to it: with a minimum of 10, asking for 5 stores 10.
    m_MaxDistance = distance < m_MinDistance ? m_MinDistance : distance;
    ForEachChannel([this](SoundChannel& channel) { channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // A script filter played as a generator always loops.
    if (m_Channel.IsValid() && m_PlayingDSP == nullptr)
        m_Channel->SetLoop(m_Loop);
    // A one-shot plays once, whatever the source's loop flag says.
    m_OneShots.ForEach([](OneShot& shot) {
        if (shot.channel.IsValid())
            shot.channel->SetLoop(false);
    });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([mute](SoundChannel& channel) { channel->setMute(mute); });
}

// Only a change sets the groups up again: re-applying an unchanged flag (every ApplyParameters) while no
// plug-in is selected would repeat the missing-plug-in warning on every play.
void AudioSource::SetSpatialize(bool spatialize)
{
    // The comparison must come before the field is overwritten. Without groups the flag is only
    // stored, as there is nothing to rebuild.
    const bool changed = spatialize != m_Spatialize;
    m_Spatialize = spatialize;
    if (changed && spatialize != (m_SpatializerDSP != nullptr) && m_dryGroup != nullptr)
        SetupGroups();
}

// The minimum distance goes before the maximum because SetMaxDistance limits its value by the
// stored minimum. The pan is limited before UpdateChannels because SetStereoPan stores its
// argument unchecked. SetSpatialize gets the field's own value here, so it sees no change and
// leaves the groups alone.
void AudioSource::ApplyParameters()
{
    ApplyOutputRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    m_Pan2D = ClampSetting(m_Pan2D, -1.0f, 1.0f, 0.0f);
    UpdateChannels();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetSpatialize(m_Spatialize);
}

// ---- Life cycle -----------------------------------------------------------------------------------

void AudioSource::Awake(AwakeMode mode)
{
    if (IsActiveAndEnabled())
    {
        ApplyParameters();
        // Any of the bits 1, 4 and 8 in the mode takes the current position as the previous one.
        // AwakeAfterReset passes 0, so a reset keeps the earlier position.
        if ((int(mode) & 13) != 0)
            m_PreviousPosition = GetPosition();
    }
    Super::Awake(mode);
}

void AudioSource::RegisterWithUpdateManager()
{
    // Starts playback only while the application is playing, so a source that is merely loaded or
    // edited stays silent.
    if (m_PlayOnAwake && ApplicationIsPlaying())
        Play();
}

void AudioSource::UnregisterFromUpdateManager()
{
    // Stops the one-shots too, and does so before the release, because the channels play inside
    // the groups that go away next.
    Stop(true);
    ReleaseGroupsAndFilters();
}

void AudioSource::InitializeClass()
{
    // A component added later may bring a script filter, so this message has the source attach its
    // filters again.
    RegisterMessageHandler(kClassAudioSource, kOnDidAddComponent, &HandleDidAddComponent, kClassComponent);
    // The operations table is a constant with static lifetime, so handing out its address is
    // enough.
    SetAudioSourceScriptingOperations(&kScriptOperations);
}

void AttachAudioSourceClass()
{
    // The size goes with the factory function, and InitializeClass is passed as a callback rather
    // than called here.
    AttachClassImplementation(kClassAudioSource, {&ProduceClassInstance<AudioSource>, int(sizeof(AudioSource)),
                                                  &AudioSource::InitializeClass, nullptr, nullptr});
}
