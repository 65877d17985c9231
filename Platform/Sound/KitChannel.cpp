// Channels: slots of the system's fixed pool, their life from play to the end callback, and their setters.
#include <algorithm>
#include <cmath>

#include "Platform/Sound/KitHooks.h"
#include "Platform/Sound/KitInternal.h"
#include "Platform/Sound/KitStream.h"

namespace zsound
{
namespace
{
// Ends a slot's use and puts it at the back of the free ring (graphMutex held).
void FreeSlot(SystemImpl* system, ChannelImpl* channel)
{
    channel->state.store(SlotState::Free);
    channel->sound = nullptr;
    channel->generator = nullptr;
    channel->group = nullptr;
    // The tail of the ring is freeCount places after its head, wrapping round: with 4 channels,
    // head 3 and 2 free, the slot goes to index 1. Joining at the back makes a freshly freed slot
    // the last to be reused.
    system->freeSlots[(system->freeHead + system->freeCount) % size_t(system->maxChannels)] = channel->slot;
    ++system->freeCount;
}

// Called with the slot in the Ending state and graphMutex not held. Ending is not Free, so the
// handle passed here still resolves and the callback can use the channel's calls on it.
void DeliverEnd(ChannelImpl* channel)
{
    if (channel->callback != nullptr)
        channel->callback(reinterpret_cast<FMOD_CHANNEL*>(ChannelHandle(channel)), FMOD_CHANNEL_CALLBACKTYPE_END,
                          nullptr, nullptr);
}

// Systems that hand out channel handles, by the index a handle carries.
constexpr int kHandleSystems = 64;
// Atomic because several systems may live on different threads (tests, tools); each is used by one thread.
std::atomic<SystemImpl*> gHandleSystems[kHandleSystems] = {};
// Serialises claiming and giving back an index. Lookups skip it and rely on the atomic pointers.
std::mutex gHandleSystemsMutex;
// Every play takes the next generation, process-wide, so a handle from an earlier init never resolves again.
std::atomic<uint32_t> gNextGeneration{1};

// A handle packs three fields: the slot in bits 0 to 11, the generation in the 32 bits from 12,
// and the system index plus one from bit 52. Twelve bits allow at most 4096 slots, and the whole
// needs 64-bit pointers.
constexpr uint64_t kSlotMask = 0xfff;
constexpr int kGenerationShift = 12;
constexpr int kSystemShift = 52;

SystemImpl* HandleSystem(uint64_t bits)
{
    // Seven bits, since the stored index runs from 1 to 64. The added one makes a null handle
    // decode to index 0, which belongs to no system.
    uint64_t index = (bits >> kSystemShift) & 0x7f;
    if (index == 0 || index > uint64_t(kHandleSystems))
        return nullptr;
    return gHandleSystems[index - 1].load(std::memory_order_acquire);
}

// Picks the channel a new play may take when every slot is busy: the least important playing channel
// (highest priority value, then the quietest, then the highest slot), if it matters no more than a new
// channel at the default priority. -1 when none may be taken (graphMutex held).
int StealableSlot(SystemImpl* system)
{
    // The same value that StartChannel gives a new channel.
    constexpr int kNewPriority = 128;
    int best = -1;
    for (int i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl& c = system->channels[i];
        // Slots that have ended are passed over, as they come free once their callback has run. A
        // priority value below 128 protects a channel from being taken.
        if (c.state.load() != SlotState::Playing || c.priority.load() < kNewPriority)
            continue;
        if (best < 0)
        {
            best = i;
            continue;
        }
        ChannelImpl& b = system->channels[best];
        int cp = c.priority.load(), bp = b.priority.load();
        // A muted channel counts as silent whatever its volume is.
        float cv = c.mute.load() ? 0.0f : c.volume.load(), bv = b.mute.load() ? 0.0f : b.volume.load();
        // Priority decides before loudness: a loud channel at 200 is taken before a silent one at
        // 128. The equality in the volume test lets the later slot win a full tie.
        if (cp > bp || (cp == bp && cv <= bv))
            best = i;
    }
    return best;
}

float Length(const FMOD_VECTOR& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The pitch factor of motion along the line from listener to source: sound travels at 340 m/s per distance
// unit (scaled by the distance factor), the effect scaled by the system's Doppler scale and the channel's
// level, and kept within [0.1, 10] so a source near the speed of sound cannot stall or explode the pitch.
float DopplerShift(const SystemImpl* system, const ChannelImpl* channel, const FMOD_VECTOR& d, float distance)
{
    // Zero distance gives no direction to measure along, and a zero amount turns the effect off;
    // both leave the pitch at 1.
    float amount = system->dopplerScale * channel->dopplerLevel;
    if (distance <= 0.0f || amount <= 0.0f)
        return 1.0f;
    const float speed = 340.0f * system->distanceFactor;
    const FMOD_VECTOR& vl = system->listenerVelocity;
    const FMOD_VECTOR& vs = channel->velocity;
    // The vector d points from listener to source, so dividing the dot product by the distance
    // gives the speed along that line. The listener's is positive when approaching, the source's
    // when moving away.
    float listenerTowards = (vl.x * d.x + vl.y * d.y + vl.z * d.z) / distance;
    float sourceAway = (vs.x * d.x + vs.y * d.y + vs.z * d.z) / distance;
    // With a distance factor and an amount of 1, a source approaching at 34 gives 340 / (340 -
    // 34), about 1.11. The floor under the divisor covers a source at or above the speed of sound,
    // where it would reach zero or turn negative.
    float shift = (speed + listenerTowards * amount) / std::max(speed + sourceAway * amount, 1e-3f);
    return std::clamp(shift, 0.1f, 10.0f);
}

// Distance attenuation, listener-relative pan and Doppler shift of a 3D channel.
void Refresh3D(SystemImpl* system, ChannelImpl* channel)
{
    FMOD_VECTOR d{channel->location.x - system->listenerPosition.x, channel->location.y - system->listenerPosition.y,
                  channel->location.z - system->listenerPosition.z};
    float distance = Length(d);
    float gain = 1.0f;
    // A callback replaces the built-in curve altogether: the channel's minimum and maximum
    // distance are not applied to its answer.
    if (system->rolloffCallback != nullptr)
    {
        gain = system->rolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(ChannelHandle(channel)), distance);
    }
    else
    {
        // Gain is 1 up to the minimum distance, falls beyond it, and stops falling at the maximum.
        // With minimum 1 and rolloff scale 1, distance 4 gives 1 / (1 + 3) = 0.25. A minimum of 0
        // leaves the gain at 1.
        float minimum = std::max(channel->minDistance, 0.0f);
        float clamped = std::min(distance, std::max(channel->maxDistance, minimum));
        if (clamped > minimum && minimum > 0.0f)
            gain = minimum / (minimum + system->rolloffScale * (clamped - minimum));
    }
    // Right = up × forward in the engine's left-handed space (x right, y up, z forward).
    const FMOD_VECTOR& f = system->listenerForward;
    const FMOD_VECTOR& u = system->listenerUp;
    // With up (0, 1, 0) and forward (0, 0, 1) this gives (1, 0, 0).
    FMOD_VECTOR right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    float rightLength = Length(right);
    // The pan stays central when the source sits on the listener, or when up and forward are
    // parallel and no right direction exists.
    float pan = 0.0f;
    // Dividing by both lengths gives the cosine of the angle to the right axis, so the listener's
    // vectors need not be unit length. With right along x, an offset of (3, 0, 4) pans to 3 / 5 =
    // 0.6.
    if (distance > 0.0f && rightLength > 0.0f)
        pan = std::clamp((d.x * right.x + d.y * right.y + d.z * right.z) / (distance * rightLength), -1.0f, 1.0f);
    // A spread sound comes from a wider arc: its pan narrows linearly to the centre at 180 degrees and more.
    pan *= std::max(0.0f, 1.0f - channel->spread / 180.0f);
    // A callback's answer that is negative or not finite would poison the mix.
    channel->gain3D.store(std::isfinite(gain) && gain > 0.0f ? gain : 0.0f, std::memory_order_relaxed);
    // Kept apart from the pan the caller set, so getPan goes on returning the caller's value.
    channel->pan3D.store(pan, std::memory_order_relaxed);
    channel->doppler3D.store(DopplerShift(system, channel, d, distance), std::memory_order_relaxed);
}
} // namespace

// A channel that has ended but still waits for its callback counts as valid, as does one whose
// callback is running; only a free slot does not.
bool ChannelValid(ChannelImpl* channel)
{
    return channel != nullptr && channel->state.load() != SlotState::Free;
}

FMOD::Channel* ChannelHandle(const ChannelImpl* channel)
{
    // System index 0, generation 5 and slot 3 give 0x10000000005003.
    uint64_t bits = (uint64_t(channel->system->handleIndex + 1) << kSystemShift) |
                    (uint64_t(channel->generation) << kGenerationShift) | uint64_t(channel->slot);
    return reinterpret_cast<FMOD::Channel*>(uintptr_t(bits));
}

// Turns a handle back into its slot, or null if the play it was made for is over. It finds the
// system, then the slot, then compares generations, so a handle from an earlier use of the same
// slot fails even while a new sound plays there.
ChannelImpl* ResolveChannel(const FMOD::Channel* handle)
{
    uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(handle));
    SystemImpl* system = HandleSystem(bits);
    if (system == nullptr)
        return nullptr;
    uint64_t slot = bits & kSlotMask;
    // The field can hold up to 4095, more than the system may have, so it is checked before it is
    // used as an index.
    if (slot >= uint64_t(system->maxChannels))
        return nullptr;
    ChannelImpl* c = &system->channels[slot];
    // The cast to 32 bits cuts off the system index, which is still in the upper bits after the
    // shift.
    if (c->generation != uint32_t(bits >> kGenerationShift) || !ChannelValid(c))
        return nullptr;
    return c;
}

// Answers only while DeliverEndedChannels is running the callback of this very handle; at other
// times endingStolen is null or belongs to another channel.
StolenEnd* EndingStolenChannel(const FMOD::Channel* handle)
{
    uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(handle));
    SystemImpl* system = HandleSystem(bits);
    if (system == nullptr || system->endingStolen == nullptr || system->endingStolen->handle != bits)
        return nullptr;
    return system->endingStolen;
}

// Claims the first empty entry, and fails when all 64 are in use. The lock makes the test and the
// store one step, so two systems cannot take the same index.
bool RegisterChannelHandles(SystemImpl* system)
{
    std::lock_guard<std::mutex> lock(gHandleSystemsMutex);
    for (int i = 0; i < kHandleSystems; ++i)
        if (gHandleSystems[i].load() == nullptr)
            return gHandleSystems[i].store(system), system->handleIndex = i, true;
    return false;
}

void UnregisterChannelHandles(SystemImpl* system)
{
    std::lock_guard<std::mutex> lock(gHandleSystemsMutex);
    // A system that holds no index has -1 here and clears nothing, so a repeated call does no
    // harm.
    if (system->handleIndex >= 0)
        gHandleSystems[system->handleIndex].store(nullptr);
    system->handleIndex = -1;
}

// Takes a slot from the front of the free ring, stealing one first if the ring is empty, and
// resets it for the new play. The whole runs under graphMutex. A failed play leaves the caller's
// handle untouched.
FMOD_RESULT StartChannel(SystemImpl* system, SoundImpl* sound, DspUnit* generator, bool paused,
                         FMOD::Channel** out)
{
    std::lock_guard<std::mutex> lock(system->graphMutex);
    if (system->freeCount == 0)
    {
        int victim = StealableSlot(system);
        if (victim < 0)
            return FMOD_ERR_CHANNEL_ALLOC;
        // The stolen channel's end callback waits for the next update, never inside this play; its handle is
        // stale from now on except to getUserData and setUserData during that callback.
        ChannelImpl& v = system->channels[victim];
        // The callback and its data are copied out because the slot is about to be overwritten by
        // the new play.
        if (v.callback != nullptr)
        {
            StolenEnd end;
            end.handle = uint64_t(reinterpret_cast<uintptr_t>(ChannelHandle(&v)));
            end.callback = v.callback;
            end.userData = v.userData;
            // Queued before the slot is freed: if memory runs out here, the victim simply plays on
            // and the new play fails.
            try
            {
                system->stolenEnds.push_back(end);
            }
            catch (const std::bad_alloc&)
            {
                return FMOD_ERR_MEMORY;
            }
        }
        // The ring was empty, so the victim's slot is the very one taken below.
        FreeSlot(system, &v);
    }
    int slot = system->freeSlots[system->freeHead];
    system->freeHead = (system->freeHead + 1) % size_t(system->maxChannels);
    --system->freeCount;

    ChannelImpl& c = system->channels[slot];
    // Changing the generation is what makes older handles to this slot stale.
    c.generation = gNextGeneration.fetch_add(1) & 0xffffffffu;
    c.sound = sound;
    c.generator = generator;
    c.group = system->master;
    c.callback = nullptr;
    c.userData = nullptr;
    c.priority.store(128);
    c.reverb = FMOD_REVERB_CHANNELPROPERTIES{};
    c.dryGain.store(1.0f);
    c.reverbSend.store(1.0f);
    c.location = c.velocity = FMOD_VECTOR{};
    c.coneOrientation = FMOD_VECTOR{0.0f, 0.0f, 1.0f};
    c.coneInside = c.coneOutside = 360.0f;
    c.coneOutsideVolume = 1.0f;
    c.minDistance = 1.0f;
    c.maxDistance = 10000.0f;
    c.panLevel = 1.0f;
    c.spread = 0.0f;
    c.dopplerLevel = 1.0f;
    std::fill(std::begin(c.delayHi), std::end(c.delayHi), 0u);
    std::fill(std::begin(c.delayLo), std::end(c.delayLo), 0u);
    // A generator has no sound to take settings from: its mode starts at 0, so it is not 3D, and
    // it runs at the system's sample rate.
    FMOD_MODE mode = sound != nullptr ? sound->mode : 0;
    c.volume.store(1.0f);
    c.frequency.store(sound != nullptr ? sound->frequency : float(system->sampleRate));
    c.pan.store(0.0f);
    c.gain3D.store(1.0f);
    c.pan3D.store(0.0f);
    c.doppler3D.store(1.0f);
    // The level in effect: 0 while the channel is not 3D. The plain panLevel above keeps 1 for a
    // later switch to 3D through SetMode.
    c.panLevel3D.store((mode & FMOD_3D) != 0 ? 1.0f : 0.0f);
    c.paused.store(paused);
    c.mute.store(false);
    c.mode.store(mode);
    c.startClock.store(0);
    c.endClock.store(0);
    c.pauseClock.store(0);
    // All ones cannot be mistaken for a requested position, since SetPosition accepts only frames
    // below the sound's length.
    c.seekFrame.store(~uint64_t(0));
    c.playedFrame.store(0);
    c.position = 0;
    c.gainsPrimed = false;
    // Set last, so code that checks the state without the lock, such as Refresh3DChannels, finds
    // the fields already filled. A play that starts paused is in the Playing state too.
    c.state.store(SlotState::Playing);
    if (out != nullptr)
        *out = ChannelHandle(&c);
    return FMOD_OK;
}

// Ends a channel at once and runs its end callback before returning. It claims the slot under the
// lock, calls back without it, then locks again to free the slot.
void StopChannel(ChannelImpl* channel)
{
    SystemImpl* system = channel->system;
    {
        std::lock_guard<std::mutex> lock(system->graphMutex);
        SlotState state = channel->state.load();
        // A stop from inside the channel's own end callback finds Ending and returns here, so the
        // callback does not run twice.
        if (state != SlotState::Playing && state != SlotState::Ended)
            return;
        // Neither the mixer nor update touches the slot while its callback runs.
        channel->state.store(SlotState::Ending);
    }
    // The lock is released by now because the callback may start a sound or set a group. Both take
    // graphMutex, which is not recursive and would deadlock.
    DeliverEnd(channel);
    std::lock_guard<std::mutex> lock(system->graphMutex);
    FreeSlot(system, channel);
}

// Detaches channels from a sound or generator that is going away. It only marks them; their
// callbacks run at the next DeliverEndedChannels, and their slots stay taken until then.
void EndChannelsUsing(SystemImpl* system, SoundImpl* sound, DspUnit* generator)
{
    for (int i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl& c = system->channels[i];
        SlotState state = c.state.load();
        if (state != SlotState::Playing && state != SlotState::Ended)
            continue;
        // The null tests matter: when only a sound is given, the null generator would otherwise
        // match the channels that play sounds, whose generator is null as well.
        if ((sound != nullptr && c.sound == sound) || (generator != nullptr && c.generator == generator))
        {
            // Ended channels waiting for their callback forget the released object too.
            c.state.store(SlotState::Ended);
            c.sound = nullptr;
            c.generator = nullptr;
        }
    }
}

// Runs the end callbacks that are due, for stolen channels and for those marked Ended, and frees
// the slots of the latter. The slots of stolen channels were already handed to the plays that took
// them.
void DeliverEndedChannels(SystemImpl* system)
{
    // Stolen channels first, in the order they were taken; callbacks that steal again wait for the next update.
    size_t stolen = system->stolenEnds.size();
    for (size_t i = 0; i < stolen; ++i)
    {
        // A copy, because a callback that plays a sound may steal again and make the list
        // reallocate. setUserData inside the callback changes this copy.
        StolenEnd end = system->stolenEnds[i];
        system->endingStolen = &end;
        end.callback(reinterpret_cast<FMOD_CHANNEL*>(uintptr_t(end.handle)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr,
                     nullptr);
        // Cleared straight after the callback, since it points at a local that ends with this pass
        // of the loop.
        system->endingStolen = nullptr;
    }
    // Removes just the entries delivered here; those added by the callbacks move to the front for
    // next time.
    system->stolenEnds.erase(system->stolenEnds.begin(), system->stolenEnds.begin() + std::ptrdiff_t(stolen));
    system->endedSlots.clear();
    {
        std::lock_guard<std::mutex> lock(system->graphMutex);
        for (int i = 0; i < system->maxChannels; ++i)
        {
            ChannelImpl& c = system->channels[i];
            if (c.state.load() == SlotState::Ended)
            {
                // Claims all ended slots in one pass under the lock. If one callback then stops
                // another channel of this batch, StopChannel sees Ending and leaves it to the loop
                // below.
                c.state.store(SlotState::Ending);
                system->endedSlots.push_back(i); // reserved for every slot at init
            }
        }
    }
    // Callbacks run without graphMutex, so they may play sounds. Each slot is freed right after
    // its own callback and can already serve a play made by the next one.
    for (int slot : system->endedSlots)
    {
        ChannelImpl& c = system->channels[slot];
        DeliverEnd(&c);
        std::lock_guard<std::mutex> lock(system->graphMutex);
        FreeSlot(system, &c);
    }
}

void Refresh3DChannels(SystemImpl* system)
{
    for (int i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl& c = system->channels[i];
        // Paused channels are refreshed too, as pausing is a separate flag and leaves the state at
        // Playing.
        if (c.state.load() == SlotState::Playing && (c.mode.load(std::memory_order_relaxed) & FMOD_3D) != 0)
            Refresh3D(system, &c);
    }
}

namespace
{

// Takes the result of ResolveChannel as it comes, null included: a stale handle gives both an
// error and false. A paused channel counts as playing; one waiting for its end callback does not.
FMOD_RESULT IsPlaying(ChannelImpl* c, bool* playing)
{
    if (playing == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *playing = false;
    if (!ChannelValid(c))
        return FMOD_ERR_INVALID_HANDLE;
    *playing = c->state.load() == SlotState::Playing;
    return FMOD_OK;
}

uint64_t ClockOf(unsigned hi, unsigned lo)
{
    // Widened before the shift, which would be undefined on a 32-bit value. High 1 and low 5 give
    // 4294967301.
    return (uint64_t(hi) << 32) | lo;
}

FMOD_RESULT SetDelay(ChannelImpl* c, FMOD_DELAYTYPE type, unsigned hi, unsigned lo)
{
    // The type also indexes the two arrays below, so it has to be in range first.
    if (type < FMOD_DELAYTYPE_END_MS || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    // The raw halves are kept for GetDelay, while the switch turns them into the clock value that
    // takes effect.
    c->delayHi[type] = hi;
    c->delayLo[type] = lo;
    SystemImpl* system = c->system;
    switch (type)
    {
    case FMOD_DELAYTYPE_END_MS:
    {
        // Multiplied before dividing, to keep the precision: 500 ms at 48000 Hz give 24000 frames.
        uint64_t frames = ClockOf(hi, lo) * uint64_t(system->sampleRate) / 1000u;
        // The delay counts from this call, not from the start of the play, and 0 clears the end
        // time. The clock types below take absolute times instead. Both kinds of end share
        // endClock, so the later call wins.
        c->endClock.store(frames == 0 ? 0 : system->dspClock.load() + frames);
        break;
    }
    case FMOD_DELAYTYPE_DSPCLOCK_START: c->startClock.store(ClockOf(hi, lo)); break;
    case FMOD_DELAYTYPE_DSPCLOCK_END: c->endClock.store(ClockOf(hi, lo)); break;
    case FMOD_DELAYTYPE_DSPCLOCK_PAUSE: c->pauseClock.store(ClockOf(hi, lo)); break;
    }
    return FMOD_OK;
}

// Returns the numbers as they were set: for the millisecond type that is the milliseconds, not the
// clock computed from them. Either pointer may be null.
FMOD_RESULT GetDelay(ChannelImpl* c, FMOD_DELAYTYPE type, unsigned* hi, unsigned* lo)
{
    if (type < FMOD_DELAYTYPE_END_MS || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    if (hi != nullptr)
        *hi = c->delayHi[type];
    if (lo != nullptr)
        *lo = c->delayLo[type];
    return FMOD_OK;
}

// Changes only the loop flags and the 3D flag; other bits of the argument are ignored. The loop
// flags are replaced together, and without one in the argument the current ones stay. 3D can be
// switched on here but not off.
FMOD_RESULT SetMode(ChannelImpl* c, FMOD_MODE mode)
{
    FMOD_MODE current = c->mode.load();
    if ((mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL)) != 0)
        current = (current & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL)) | (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL));
    if ((mode & FMOD_3D) != 0 && (current & FMOD_3D) == 0)
    {
        current |= FMOD_3D;
        // Brings in the level that SetPanLevel stored while the channel was not 3D.
        c->panLevel3D.store(std::clamp(c->panLevel, 0.0f, 1.0f));
    }
    c->mode.store(current);
    return FMOD_OK;
}

// Frames of the sound for a position in the given unit.
FMOD_RESULT SetPosition(ChannelImpl* c, unsigned position, zsound::TimeUnit unit)
{
    SoundImpl* sound = c->sound;
    // A generator has no length or frame position to seek to.
    if (sound == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    uint64_t frame;
    if (unit == FMOD_TIMEUNIT_PCM)
        frame = position;
    else if (unit == FMOD_TIMEUNIT_MS)
        frame = uint64_t(double(position) * double(sound->frequency) / 1000.0);
    else
        return FMOD_ERR_INVALID_PARAM;
    // The length itself is already out of range: a sound of 1000 frames accepts 0 to 999. A
    // refused position changes nothing.
    if (frame >= sound->frames)
        return FMOD_ERR_INVALID_PARAM;
    if (sound->stream != nullptr)
    {
        // The stream decodes from the frame on this thread before the call returns, so the channel
        // continues from there at its next block without a gap.
        c->playedFrame.store(uint32_t(frame));
        return SeekStream(sound->stream, uint32_t(frame));
    }
    c->seekFrame.store(frame);
    // Updated here as well, so that getPosition answers with the new place at once.
    c->playedFrame.store(uint32_t(frame));
    return FMOD_OK;
}

// Milliseconds are reckoned at the sound's own frequency, as in SetPosition, so setFrequency does
// not alter them: frame 66150 of a 44100 Hz sound is 1500 ms. Without a sound only the PCM unit
// works.
FMOD_RESULT GetPosition(ChannelImpl* c, unsigned* position, zsound::TimeUnit unit)
{
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    uint32_t frame = c->playedFrame.load();
    if (unit == FMOD_TIMEUNIT_PCM)
        return *position = frame, FMOD_OK;
    if (unit == FMOD_TIMEUNIT_MS && c->sound != nullptr && c->sound->frequency > 0.0f)
        return *position = unsigned(double(frame) * 1000.0 / double(c->sound->frequency)), FMOD_OK;
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT SetGroup(ChannelImpl* c, FMOD::ChannelGroup* group)
{
    SystemImpl* system = c->system;
    // The group is also changed under this lock when a channel starts or is freed.
    std::lock_guard<std::mutex> lock(system->graphMutex);
    c->group = group != nullptr ? Impl(group) : system->master;
    return FMOD_OK;
}

// 3D values come from game objects each frame; a bad one must not silence or break the mix, so the setters
// take any number: non-finite coordinates count as 0 and every level is clamped into its range.
float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

float ClampLevel(float v, float high)
{
    return v >= 0.0f ? std::min(v, high) : 0.0f; // NaN fails the comparison and becomes 0
}

FMOD_VECTOR FiniteVector(const FMOD_VECTOR& v)
{
    return FMOD_VECTOR{Finite(v.x), Finite(v.y), Finite(v.z)};
}

// A null pointer leaves that vector as it was, so position and velocity can be set separately.
FMOD_RESULT Set3DAttributes(ChannelImpl* c, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    if (pos != nullptr)
        c->location = FiniteVector(*pos);
    if (vel != nullptr)
        c->velocity = FiniteVector(*vel);
    return FMOD_OK;
}

FMOD_RESULT SetMinMax(ChannelImpl* c, float minimum, float maximum)
{
    constexpr float kFarthest = 1e9f;
    c->minDistance = ClampLevel(minimum, kFarthest);
    // The maximum is raised to the minimum when it is smaller, so 10 and 5 become 10 and 10. The
    // self-comparison is true only for NaN, which takes the minimum too.
    c->maxDistance = std::max(c->minDistance, maximum != maximum ? c->minDistance : ClampLevel(maximum, kFarthest));
    return FMOD_OK;
}

FMOD_RESULT SetPanLevel(ChannelImpl* c, float level)
{
    level = ClampLevel(level, 1.0f);
    // Remembered even while the channel is not 3D, for SetMode to apply later; the level in effect
    // changes only on a 3D channel.
    c->panLevel = level;
    if ((c->mode.load() & FMOD_3D) != 0)
        c->panLevel3D.store(level, std::memory_order_relaxed);
    return FMOD_OK;
}

FMOD_RESULT SetSpread(ChannelImpl* c, float angle)
{
    c->spread = ClampLevel(angle, 360.0f);
    return FMOD_OK;
}

FMOD_RESULT SetCone(ChannelImpl* c, float inside, float outside, float volume)
{
    // Unlike the setters above, this one refuses bad values and changes nothing. Written as a
    // negated range, the test also catches NaN, for which every comparison is false.
    if (!(inside >= 0.0f && inside <= outside && outside <= 360.0f && volume >= 0.0f && volume <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    c->coneInside = inside;
    c->coneOutside = outside;
    c->coneOutsideVolume = volume;
    return FMOD_OK;
}

FMOD_RESULT SetReverb(ChannelImpl* c, const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The properties are stored whole, then the two levels the gains are computed from are
    // clamped, so getReverbProperties returns the clamped levels.
    c->reverb = *prop;
    c->reverb.DryLevel = std::clamp(prop->DryLevel, kReverbSilentMillibels, kReverbLoudestMillibels);
    c->reverb.Room = std::clamp(prop->Room, kReverbSilentMillibels, kReverbLoudestMillibels);
    // Converted here once, so the gains stay in step with the stored levels.
    c->dryGain.store(MillibelsToGain(c->reverb.DryLevel), std::memory_order_relaxed);
    c->reverbSend.store(MillibelsToGain(c->reverb.Room), std::memory_order_relaxed);
    return FMOD_OK;
}

FMOD_RESULT GetReverb(ChannelImpl* c, FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *prop = c->reverb;
    return FMOD_OK;
}
} // namespace
} // namespace zsound

using namespace zsound;

// Every channel call but isPlaying answers FMOD_ERR_INVALID_HANDLE once the channel has ended.
#define ZSOUND_CHANNEL_CALL(call, expr)                                                                       \
    do                                                                                                        \
    {                                                                                                         \
        ZSOUND_ENTER(call);                                                                                   \
        ChannelImpl* self = ResolveChannel(this);                                                             \
        if (!ChannelValid(self))                                                                              \
            return Report(call, FMOD_ERR_INVALID_HANDLE);                                                     \
        return Report(call, (expr));                                                                          \
    } while (0)

// Stores a value that needs no check. The comma expression makes FMOD_OK the result of the call.
#define ZSOUND_CHANNEL_SET(call, field, value)                                                                \
    ZSOUND_CHANNEL_CALL(call, (self->field.store(value, std::memory_order_relaxed), FMOD_OK))

FMOD_RESULT FMOD::Channel::stop() { ZSOUND_CHANNEL_CALL("Channel::stop", (StopChannel(self), FMOD_OK)); }
// Skips the channel macro, which would return on a stale handle before the caller's flag is set to
// false.
FMOD_RESULT FMOD::Channel::isPlaying(bool* isplaying)
{
    ZSOUND_CALL("Channel::isPlaying", IsPlaying(ResolveChannel(this), isplaying));
}
FMOD_RESULT FMOD::Channel::setPaused(bool paused) { ZSOUND_CHANNEL_SET("Channel::setPaused", paused, paused); }
FMOD_RESULT FMOD::Channel::getPaused(bool* paused)
{
    ZSOUND_CHANNEL_CALL("Channel::getPaused", Store(paused, self->paused.load()));
}
// The negated comparison refuses NaN as well as negative values. There is no upper limit.
FMOD_RESULT FMOD::Channel::setVolume(float volume)
{
    ZSOUND_CHANNEL_CALL("Channel::setVolume",
                        !(volume >= 0.0f) ? FMOD_ERR_INVALID_PARAM
                                          : (self->volume.store(volume, std::memory_order_relaxed), FMOD_OK));
}
FMOD_RESULT FMOD::Channel::getVolume(float* volume)
{
    ZSOUND_CHANNEL_CALL("Channel::getVolume", Store(volume, self->volume.load()));
}
// 0 is accepted; negative values and NaN are refused.
FMOD_RESULT FMOD::Channel::setFrequency(float frequency)
{
    ZSOUND_CHANNEL_CALL("Channel::setFrequency",
                        !(frequency >= 0.0f) ? FMOD_ERR_INVALID_PARAM
                                             : (self->frequency.store(frequency, std::memory_order_relaxed), FMOD_OK));
}
FMOD_RESULT FMOD::Channel::getFrequency(float* frequency)
{
    ZSOUND_CHANNEL_CALL("Channel::getFrequency", Store(frequency, self->frequency.load()));
}
FMOD_RESULT FMOD::Channel::setPan(float pan)
{
    ZSOUND_CHANNEL_CALL("Channel::setPan",
                        !(pan >= -1.0f && pan <= 1.0f) ? FMOD_ERR_INVALID_PARAM
                                                       : (self->pan.store(pan, std::memory_order_relaxed), FMOD_OK));
}
FMOD_RESULT FMOD::Channel::getPan(float* pan) { ZSOUND_CHANNEL_CALL("Channel::getPan", Store(pan, self->pan.load())); }
FMOD_RESULT FMOD::Channel::setMute(bool mute) { ZSOUND_CHANNEL_SET("Channel::setMute", mute, mute); }
FMOD_RESULT FMOD::Channel::getMute(bool* mute) { ZSOUND_CHANNEL_CALL("Channel::getMute", Store(mute, self->mute.load())); }
// Higher means less important: from 128 upwards the channel may be stolen when the slots run out,
// below that it may not.
FMOD_RESULT FMOD::Channel::setPriority(int priority)
{
    ZSOUND_CHANNEL_CALL("Channel::setPriority",
                        priority < 0 || priority > 256 ? FMOD_ERR_INVALID_PARAM
                                                        : (self->priority.store(priority), FMOD_OK));
}
FMOD_RESULT FMOD::Channel::getPriority(int* priority)
{
    ZSOUND_CHANNEL_CALL("Channel::getPriority", Store(priority, self->priority.load()));
}
FMOD_RESULT FMOD::Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    ZSOUND_CHANNEL_CALL("Channel::setDelay", SetDelay(self, delaytype, delayhi, delaylo));
}
FMOD_RESULT FMOD::Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    ZSOUND_CHANNEL_CALL("Channel::getDelay", GetDelay(self, delaytype, delayhi, delaylo));
}
FMOD_RESULT FMOD::Channel::setMode(FMOD_MODE mode) { ZSOUND_CHANNEL_CALL("Channel::setMode", SetMode(self, mode)); }
FMOD_RESULT FMOD::Channel::getMode(FMOD_MODE* mode) { ZSOUND_CHANNEL_CALL("Channel::getMode", Store(mode, self->mode.load())); }
FMOD_RESULT FMOD::Channel::setPosition(unsigned int position, zsound::TimeUnit postype)
{
    ZSOUND_CHANNEL_CALL("Channel::setPosition", SetPosition(self, position, postype));
}
FMOD_RESULT FMOD::Channel::getPosition(unsigned int* position, zsound::TimeUnit postype)
{
    ZSOUND_CHANNEL_CALL("Channel::getPosition", GetPosition(self, position, postype));
}
FMOD_RESULT FMOD::Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    ZSOUND_CHANNEL_CALL("Channel::setChannelGroup", SetGroup(self, channelgroup));
}
FMOD_RESULT FMOD::Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    ZSOUND_CHANNEL_CALL("Channel::set3DAttributes", Set3DAttributes(self, pos, vel));
}
FMOD_RESULT FMOD::Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    ZSOUND_CHANNEL_CALL("Channel::set3DMinMaxDistance", SetMinMax(self, mindistance, maxdistance));
}
FMOD_RESULT FMOD::Channel::set3DPanLevel(float level)
{
    ZSOUND_CHANNEL_CALL("Channel::set3DPanLevel", SetPanLevel(self, level));
}
FMOD_RESULT FMOD::Channel::set3DSpread(float angle) { ZSOUND_CHANNEL_CALL("Channel::set3DSpread", SetSpread(self, angle)); }
// Clamped into 0 to 5, with NaN becoming 0, which turns the Doppler effect off for this channel.
FMOD_RESULT FMOD::Channel::set3DDopplerLevel(float level)
{
    ZSOUND_CHANNEL_CALL("Channel::set3DDopplerLevel",
                        (self->dopplerLevel = ClampLevel(level, 5.0f), FMOD_OK));
}
FMOD_RESULT FMOD::Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    ZSOUND_CHANNEL_CALL("Channel::set3DConeOrientation",
                        orientation == nullptr ? FMOD_ERR_INVALID_PARAM : (self->coneOrientation = *orientation, FMOD_OK));
}
FMOD_RESULT FMOD::Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    ZSOUND_CHANNEL_CALL("Channel::set3DConeSettings", SetCone(self, insideconeangle, outsideconeangle, outsidevolume));
}
FMOD_RESULT FMOD::Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    ZSOUND_CHANNEL_CALL("Channel::setReverbProperties", SetReverb(self, prop));
}
FMOD_RESULT FMOD::Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    ZSOUND_CHANNEL_CALL("Channel::getReverbProperties", GetReverb(self, prop));
}
// Null removes the callback, and the channel then ends silently. A steal copies the callback set
// at that moment.
FMOD_RESULT FMOD::Channel::setCallback(zsound::ChannelCallback callback)
{
    ZSOUND_CHANNEL_CALL("Channel::setCallback", (self->callback = callback, FMOD_OK));
}
// A stolen channel's handle still answers these two inside its end callback, which is where the engine
// reads and clears the data it hung on the channel.
FMOD_RESULT FMOD::Channel::setUserData(void* userdata)
{
    // Asked first, because a stolen channel's handle no longer resolves and the macro would refuse
    // it. The value goes into the record of the ending channel, not into the slot, which may
    // belong to a new play by now.
    if (StolenEnd* end = EndingStolenChannel(this))
        return end->userData = userdata, FMOD_OK;
    ZSOUND_CHANNEL_CALL("Channel::setUserData", (self->userData = userdata, FMOD_OK));
}
FMOD_RESULT FMOD::Channel::getUserData(void** userdata)
{
    // Reads the same record, so a value set earlier in the same callback is seen here.
    if (StolenEnd* end = EndingStolenChannel(this))
        return Store(userdata, end->userData);
    ZSOUND_CHANNEL_CALL("Channel::getUserData", Store(userdata, self->userData));
}
