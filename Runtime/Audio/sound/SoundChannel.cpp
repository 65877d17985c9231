/*
 * Buffers playback settings for a channel until an FMOD channel exists, then replays them and
 * forwards later changes directly. A created instance registers with the sound manager, collects
 * values and marks in m_Buffer, and goes live through SetFMODChannel, which must install user data
 * and callback before the replay. Volume, pitch and pause stay in their own members and are pushed
 * by the matching update method. Teardown can start from the FMOD end callback or from the
 * destructor, so each path first cuts the link between instance and FMOD channel to keep the other
 * from running. SoundChannel handles share a counted record that outlives the instance.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Audio/sound/SoundThreadCheck.h"

#undef ZENTU_AUDIO_SOURCE_PATH
// SoundChannelChecked hands this path to CheckFMODResult, so it names the source of every error
// logged through the setters' macro.
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/sound/SoundChannel.cpp"

template <> const char* SoundUserDataGeneric<SoundChannelInstance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}

// --- SoundChannel -----------------------------------------------------------------------------------------

SoundChannel::SoundChannel(SoundChannelInstance* instance)
    : m_Data(instance != nullptr ? instance->m_WeakRecord : nullptr)
{
    // Counts the record, not the instance: a handle never keeps the instance alive. The instance
    // holds a reference of its own, released in its destructor.
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Data(other.m_Data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // The new record is counted before the old one is released, so assigning a handle to itself
    // cannot drop the last reference in between.
    if (other.m_Data != nullptr)
        other.m_Data->AddRef();
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = other.m_Data;
    return *this;
}

SoundChannel::~SoundChannel()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    // Dropping the returned handle does not destroy the instance, since handles only count the
    // record. Its life ends through DestroySoundChannelInstance, which the end callback calls.
    return SoundChannel(ZentuNew<SoundChannelInstance>(kMemAudio, sound, paused));
}

// Gives null once the instance is gone, so callers check IsValid first, and check again after
// anything that may end the channel, such as Stop.
SoundChannelInstance* SoundChannel::operator->() const
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("SoundChannelInstance *SoundChannel::operator->() const");
    return GetInstance();
}

SoundChannelInstance* SoundChannel::GetInstance() const
{
    return m_Data != nullptr ? static_cast<SoundChannelInstance*>(m_Data->GetTarget()) : nullptr;
}

void DestroySoundChannelInstance(SoundChannelInstance* channel)
{
    ZentuDelete(channel, kMemAudio);
}

// --- SoundChannelInstance ---------------------------------------------------------------------------------

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_UserData(this), m_FMODChannel(nullptr), m_Sound(sound), m_SoundNode(this), m_WaitingNode(this),
      m_ManagerNode(this), m_GainA(1.0f), m_GainB(1.0f), m_Volume(1.0f), m_OneShotVolumeScale(1.0f), m_Pitch(1.0f),
      m_BaseFrequency(1.0f), m_Paused(paused), m_SecondPause(false), m_StoppedWhileWaiting(false), m_Owner(nullptr),
      m_Flags(0), m_WeakRecord(SoundChannel::SharedData::Create(this, kMemAudio))
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("SoundChannelInstance::SoundChannelInstance(SoundHandle, bool)");
    // Zeroed marks mean nothing is pending for replay. The zeroed values matter too: getDelay
    // answers 0 for a delay that was never set, and a position replayed without a velocity uses a
    // zero velocity.
    std::memset(static_cast<void*>(&m_Buffer), 0, sizeof(m_Buffer));
    if (SoundManager* manager = GetSoundManager())
        manager->AddChannel(*this);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // The owner is told while m_WeakRecord still exists, because the temporary handle is built
    // from it and compares equal to the handles the owner holds. m_Owner is cleared first so that
    // a nested call cannot notify the owner twice.
    if (SoundChannelOwner* owner = m_Owner)
    {
        m_Owner = nullptr;
        owner->RemoveChannel(SoundChannel(this));
    }
    if (FMOD::Channel* fmodchannel = m_FMODChannel)
    {
        // Destroyed before its kit channel ended: a later end callback must not find this record.
        m_FMODChannel = nullptr;
        // Stop delivers the end callback synchronously. With the user data cleared, the callback
        // finds no instance and returns; otherwise it would delete this object a second time from
        // within its own destructor.
        fmodchannel->setUserData(nullptr);
        fmodchannel->stop();
    }
    m_SoundNode.Unlink();
    m_WaitingNode.Unlink();
    m_ManagerNode.Unlink();
    // Clearing the target makes every remaining handle read as empty. The record itself is freed
    // only when the last of those handles lets go, so the order is clear first, then release.
    m_WeakRecord->ClearTarget();
    m_WeakRecord->Release();
    m_WeakRecord = nullptr;
    // m_Sound goes last, as a member: dropping it may queue the sound for disposal.
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* fmodchannel)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
    m_FMODChannel = fmodchannel;
    if (fmodchannel == nullptr)
        return;
    // User data comes before the callback, so the callback can already find its instance when it
    // is installed.
    ZENTU_FMOD_CHECK(fmodchannel->setUserData(&m_UserData));
    ZENTU_FMOD_CHECK(fmodchannel->setCallback(FMODChannelCallback));
    // The base frequency has to be read before the replay, because UpdatePitch multiplies by it.
    // With a base of 44100 and m_Pitch 1.5 the channel is set to 66150.
    ZENTU_FMOD_CHECK(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    // Pause state comes last, so a channel handed over paused begins to sound only after its
    // position, volume and pitch are in place.
    UpdatePauseState();
}

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    // This one mark in marksB gates both mark words. SoundChannelBufferOnly sets it even for
    // values whose own mark is in marksA.
    if ((marksB & kAnyBuffered) == 0)
        return;
    marksB &= uint16_t(~kAnyBuffered);
    // Tests and clears in one step. The mark goes before the FMOD call is made, so a call that
    // fails is reported but not replayed again.
    auto takeA = [this](uint16_t mark)
    {
        const bool marked = (marksA & mark) != 0;
        marksA &= uint16_t(~mark);
        return marked;
    };
    auto takeB = [this](uint16_t mark)
    {
        const bool marked = (marksB & mark) != 0;
        marksB &= uint16_t(~mark);
        return marked;
    };
    if (takeB(kMute))
        ZENTU_FMOD_CHECK(channel->setMute(mute));
    if (takeA(kCallback))
        ZENTU_FMOD_CHECK(channel->setCallback(callback));
    if (takeB(kLoop))
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (takeB(kPositionPCM))
        ZENTU_FMOD_CHECK(channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM));
    if (takeB(kPositionMS))
        ZENTU_FMOD_CHECK(channel->setPosition(position_ms, FMOD_TIMEUNIT_MS));
    if (takeA(kGroup))
        ZENTU_FMOD_CHECK(channel->setChannelGroup(group));
    if (takeB(kPriority))
        ZENTU_FMOD_CHECK(channel->setPriority(priority));
    if (takeB(kReverb))
        ZENTU_FMOD_CHECK(channel->setReverbProperties(&reverbproperties));
    // Only the DSP-clock delays are replayed; an END_MS delay stays buffered.
    const uint16_t startMarks =
        uint16_t((1 << FMOD_DELAYTYPE_DSPCLOCK_START) | (1 << (4 + FMOD_DELAYTYPE_DSPCLOCK_START)));
    // Each delay type owns two bits, one for the high and one for the low word. For type 2 these
    // are bits 2 and 6, mask 0x44. setDelay sets both together, so testing the first is enough,
    // and both are cleared.
    const uint16_t endMarks = uint16_t((1 << FMOD_DELAYTYPE_DSPCLOCK_END) | (1 << (4 + FMOD_DELAYTYPE_DSPCLOCK_END)));
    const uint16_t pauseMarks =
        uint16_t((1 << FMOD_DELAYTYPE_DSPCLOCK_PAUSE) | (1 << (4 + FMOD_DELAYTYPE_DSPCLOCK_PAUSE)));
    if ((marksB & (1 << FMOD_DELAYTYPE_DSPCLOCK_START)) != 0)
    {
        marksB &= uint16_t(~startMarks);
        ZENTU_FMOD_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START],
                                           delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
    }
    if ((marksB & (1 << FMOD_DELAYTYPE_DSPCLOCK_END)) != 0)
    {
        marksB &= uint16_t(~endMarks);
        ZENTU_FMOD_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END],
                                           delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
    }
    if ((marksB & (1 << FMOD_DELAYTYPE_DSPCLOCK_PAUSE)) != 0)
    {
        marksB &= uint16_t(~pauseMarks);
        ZENTU_FMOD_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE],
                                           delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
    }
    if (takeB(kPan))
        ZENTU_FMOD_CHECK(channel->setPan(pan));
    // Position and velocity travel in one FMOD call, so the position mark triggers it and both
    // marks are cleared. Cone settings and distances below are grouped in the same way under their
    // first mark.
    if ((marksA & kPos) != 0)
    {
        marksA &= uint16_t(~(kPos | kVel));
        ZENTU_FMOD_CHECK(channel->set3DAttributes(&pos, &vel));
    }
    if (takeA(kConeOrientation))
        ZENTU_FMOD_CHECK(channel->set3DConeOrientation(&orientation));
    if ((marksA & kConeInside) != 0)
    {
        marksA &= uint16_t(~(kConeInside | kConeOutside | kConeOutsideVolume));
        ZENTU_FMOD_CHECK(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
    }
    if (takeA(kDopplerLevel))
        ZENTU_FMOD_CHECK(channel->set3DDopplerLevel(dopplerlevel));
    if ((marksA & kMinDist) != 0)
    {
        marksA &= uint16_t(~(kMinDist | kMaxDist));
        ZENTU_FMOD_CHECK(channel->set3DMinMaxDistance(minDist, maxDist));
    }
    if (takeA(kPanLevel))
        ZENTU_FMOD_CHECK(channel->set3DPanLevel(panlevel));
    if (takeA(kSpread))
        ZENTU_FMOD_CHECK(channel->set3DSpread(spread));
}

void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel == nullptr)
        return;
    // The gains multiply: volume 0.5, m_GainA 0.8 and m_GainB 1 give 0.4, and a one-shot scale of
    // 0.5 brings that to 0.2. The scale counts only while its flag is set, so a stale value does
    // no harm.
    float mixVolume = m_Volume * m_GainA * m_GainB;
    if ((m_Flags & kFlagOneShotScale) != 0)
        mixVolume *= m_OneShotVolumeScale;
    ZENTU_FMOD_CHECK(m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel == nullptr)
        return;
    ZENTU_FMOD_CHECK(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel == nullptr)
        return;
    // Two independent pause requests: the channel runs only when both are off, so lifting one does
    // not override the other.
    const bool paused = m_Paused || m_SecondPause;
    ZENTU_FMOD_CHECK(m_FMODChannel->setPaused(paused));
}

void SoundChannelInstance::Stop()
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundChannelInstance::Stop()");
    // A waiting channel has no end callback to clean up after it, so the owner is told here and
    // the instance stays allocated with the flag set. Clearing m_Owner keeps the destructor from
    // telling the owner again.
    if (m_WaitingNode.IsInList())
    {
        if (SoundChannelOwner* owner = m_Owner)
        {
            m_Owner = nullptr;
            owner->RemoveChannel(SoundChannel(this));
        }
        m_StoppedWhileWaiting = true;
    }
    // Neither this method nor its caller may touch the instance after this call. The owner is
    // notified by the destructor on this path.
    if (m_FMODChannel != nullptr)
        ZENTU_FMOD_CHECK(m_FMODChannel->stop()); // the end callback destroys this instance inside stop
}

void SoundChannelInstance::Update()
{
    if (m_FMODChannel == nullptr)
        return;
    // The result is tested instead of logged because failure is expected while a stream is still
    // preparing. The mark is cleared only on success, so the same position is tried again on the
    // next call.
    if ((m_Buffer.marksB & ParameterBuffer::kPositionPCM) != 0 &&
        m_FMODChannel->setPosition(m_Buffer.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Buffer.marksB &= uint16_t(~ParameterBuffer::kPositionPCM);
    if ((m_Buffer.marksB & ParameterBuffer::kPositionMS) != 0 &&
        m_FMODChannel->setPosition(m_Buffer.position_ms, FMOD_TIMEUNIT_MS) == FMOD_OK)
        m_Buffer.marksB &= uint16_t(~ParameterBuffer::kPositionMS);
}

// --- Setters ----------------------------------------------------------------------------------------------

namespace
{
// Without a kit channel: mark and report OK. With one: unmark (the any-buffered mark stays as it was).
bool SoundChannelBufferOnly(SoundChannelInstance::ParameterBuffer& buffer, FMOD::Channel* channel, uint16_t marksA,
                            uint16_t marksB)
{
    if (channel == nullptr)
    {
        buffer.marksA |= marksA;
        buffer.marksB |= uint16_t(marksB | SoundChannelInstance::ParameterBuffer::kAnyBuffered);
        return true;
    }
    // Dropping the mark discards an older pending value. Without this, Update could repeat an
    // earlier seek after a newer one had already succeeded.
    buffer.marksA &= uint16_t(~marksA);
    buffer.marksB &= uint16_t(~marksB);
    return false;
}

FMOD_RESULT SoundChannelChecked(FMOD_RESULT result, int line, const char* callText)
{
    CheckFMODResult(result, ZENTU_AUDIO_SOURCE_PATH, line, callText);
    return result;
}
} // namespace

// A macro, so that the logged line and call text are those of the setter and not of the helper.
// The FMOD result is passed through to the caller.
#define ZENTU_CHANNEL_KIT_CALL(call) SoundChannelChecked((call), __LINE__, #call)

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    // A null argument leaves the stored vector and its mark untouched, so position and velocity
    // can be given in separate calls before the channel exists.
    uint16_t marks = 0;
    if (pos != nullptr)
        m_Buffer.pos = *pos, marks |= ParameterBuffer::kPos;
    if (vel != nullptr)
        m_Buffer.vel = *vel, marks |= ParameterBuffer::kVel;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, marks, 0))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->set3DAttributes(pos, vel));
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float dopplerlevel)
{
    m_Buffer.dopplerlevel = dopplerlevel;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, ParameterBuffer::kDopplerLevel, 0))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->set3DDopplerLevel(dopplerlevel));
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    m_Buffer.minDist = minDistance;
    m_Buffer.maxDist = maxDistance;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, ParameterBuffer::kMinDist | ParameterBuffer::kMaxDist, 0))
        return FMOD_OK;
    // The kit wants 0 <= min <= max; NaN fails "min > 0" and becomes 0.
    const float minDist = minDistance > 0.0f ? minDistance : 0.0f;
    // A maximum below the minimum is raised to it: 5 and 2 become 5 and 5, while -1 and 10 become
    // 0 and 10. A NaN maximum fails the comparison and also becomes the minimum.
    const float maxDist = minDist < maxDistance ? maxDistance : minDist;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->set3DMinMaxDistance(minDist, maxDist));
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    m_Buffer.panlevel = level;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, ParameterBuffer::kPanLevel, 0))
        return FMOD_OK;
    // Limits the level to 0 through 1, so 1.5 becomes 1. The inner fmax returns its other operand
    // for NaN, which therefore becomes 0; set3DSpread relies on the same order.
    const float panlevel = std::fmin(std::fmax(level, 0.0f), 1.0f);
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->set3DPanLevel(panlevel));
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float angle)
{
    m_Buffer.spread = angle;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, ParameterBuffer::kSpread, 0))
        return FMOD_OK;
    const float spread = std::fmin(std::fmax(angle, 0.0f), 360.0f);
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->set3DSpread(spread));
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    // Only the pointer is kept, so the group must still exist when the buffer is replayed.
    m_Buffer.group = group;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, ParameterBuffer::kGroup, 0))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->setChannelGroup(group));
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    // The type indexes four-element arrays and selects mark bits, so a value out of range would
    // write past the arrays and disturb other marks.
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayhi[delaytype] = delayhi;
    m_Buffer.delaylo[delaytype] = delaylo;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, 0, uint16_t((1 << delaytype) | (1 << (4 + delaytype)))))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->setDelay(delaytype, delayhi, delaylo));
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    m_Buffer.mute = mute;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, 0, ParameterBuffer::kMute))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->setMute(mute));
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    m_Buffer.pan = pan;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, 0, ParameterBuffer::kPan))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->setPan(pan));
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    m_Buffer.priority = priority;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, 0, ParameterBuffer::kPriority))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->setPriority(priority));
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    // Copies the structure, so the caller's object need not live until the replay.
    if (reverbproperties != nullptr)
        m_Buffer.reverbproperties = *reverbproperties;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, 0, ParameterBuffer::kReverb))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->setReverbProperties(reverbproperties));
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    m_Buffer.loop = loop;
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, 0, ParameterBuffer::kLoop))
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    m_Buffer.position_pcm = position;
    // The latest seek wins. Apply sends the PCM position before the millisecond one, so an older
    // millisecond mark left in place would override this position.
    m_Buffer.marksB &= uint16_t(~ParameterBuffer::kPositionMS);
    if (SoundChannelBufferOnly(m_Buffer, m_FMODChannel, 0, ParameterBuffer::kPositionPCM))
        return FMOD_OK;
    const FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    // The unmarking above has already removed the PCM mark, so it is set again here for Update.
    // Other errors are logged and not retried.
    if (result == FMOD_ERR_NOTREADY)
        m_Buffer.marksB |= uint16_t(ParameterBuffer::kPositionPCM | ParameterBuffer::kAnyBuffered); // Update retries
    else
        ZENTU_FMOD_CHECK(result);
    return FMOD_OK;
}

// --- Readers and the end callback -------------------------------------------------------------------------

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo) const
{
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    // Answers from the buffer without asking FMOD. This works on a live channel too, because
    // setDelay stores the values before forwarding them. Either output pointer may be null.
    if (delayhi != nullptr)
        *delayhi = m_Buffer.delayhi[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_Buffer.delaylo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    if (reverbproperties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverbproperties = m_Buffer.reverbproperties;
    // Without an FMOD channel the buffered copy is the whole answer; with one, the same structure
    // is passed on for FMOD to fill.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->getReverbProperties(reverbproperties));
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    // A channel still waiting for its sound reports false here, so use IsWaiting to tell it from
    // one that has finished.
    if (m_FMODChannel == nullptr)
    {
        if (playing != nullptr)
            *playing = false;
        return FMOD_OK;
    }
    return ZENTU_CHANNEL_KIT_CALL(m_FMODChannel->isPlaying(playing));
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*,
                                                      void*)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *, "
                                 "FMOD_CHANNEL_CALLBACKTYPE, void *, void *)");
    FMOD::Channel* fmodchannel = reinterpret_cast<FMOD::Channel*>(channel);
    void* userData = nullptr;
    // The call text is logged as written.
    // clang-format off
    ZENTU_FMOD_CHECK(fmodchannel->getUserData ((void**)&userData));
    // clang-format on
    SoundChannelInstance* instance = SoundUserDataGeneric<SoundChannelInstance>::GetOwner(userData);
    // Other callback types are ignored, and a null instance means the destructor has already
    // detached this channel.
    if (instance == nullptr || type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    // Both links are cut before destruction. With m_FMODChannel null the destructor skips its stop
    // call, which would otherwise act on a channel that is already ending.
    ZENTU_FMOD_CHECK(fmodchannel->setUserData(NULL));
    instance->m_FMODChannel = nullptr; // ended: nothing left to release
    DestroySoundChannelInstance(instance);
    return FMOD_OK;
}
