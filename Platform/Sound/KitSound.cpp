// Sounds: held in memory as float frames (raw PCM handed over by the caller, silent user sounds, or encoded
// data decoded at open, KitDecoder.cpp) or streamed (KitStream.cpp); opened at once or, with
// FMOD_NONBLOCKING, on the system's loader thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Platform/Sound/KitHooks.h"
#include "Platform/Sound/KitInternal.h"
#include "Platform/Sound/KitStream.h"

namespace zsound
{
// Opens sounds from raw PCM, a caller's callback or encoded data, and looks after them until
// release. CreateSound registers a sound with its system, then runs OpenNow on the calling thread
// or queues the sound for LoaderThread, which runs the same function. openState links the two
// threads: calls that need opened data go through SoundUsable first. ReleaseSound withdraws a
// pending open, ends the channels that play the sound, and only then frees its memory. graphMutex
// guards the sound list and the channels, loaderMutex the load queue.
int PcmBytesPerSample(zsound::SoundFormat format)
{
    switch (format)
    {
    case kSoundFormatPCM8: return 1;
    case kSoundFormatPCM16: return 2;
    case kSoundFormatPCM32:
    case kSoundFormatPCMFloat: return 4;
    // Zero means the format has no plain sample size; LoadPcm turns it into FMOD_ERR_FORMAT.
    default: return 0;
    }
}

// The count is in samples, not frames, so stereo callers pass frames times two, and the input must
// hold count times PcmBytesPerSample bytes. Formats without a case of their own are read as 4-byte
// floats, so callers must have rejected unknown ones before.
void ConvertPcm(const unsigned char* in, zsound::SoundFormat format, size_t count, float* out)
{
    for (size_t i = 0; i < count; ++i)
    {
        switch (format)
        {
        // 8-bit PCM is unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and 255 becomes
        // 127/128.
        case kSoundFormatPCM8: out[i] = float(int(in[i]) - 128) * (1.0f / 128.0f); break;
        case kSoundFormatPCM16:
        {
            // Copying byte by byte allows input at any address, where a cast to int16_t* would
            // need alignment. The bytes are taken in the machine's own order.
            int16_t v;
            std::memcpy(&v, in + i * 2, 2);
            out[i] = float(v) * (1.0f / 32768.0f);
            break;
        }
        case kSoundFormatPCM32:
        {
            int32_t v;
            std::memcpy(&v, in + i * 4, 4);
            // A float holds only 24 significant bits, so the scaling is done in double and rounded
            // once at the end.
            out[i] = float(double(v) * (1.0 / 2147483648.0));
            break;
        }
        default:
            // Floats are taken over unscaled and unclamped; values beyond -1 and 1 stay as they
            // are.
            std::memcpy(out + i, in + i * 4, 4);
            if (!std::isfinite(out[i]))
                out[i] = 0.0f; // the mixer never sees NaN or infinities
            break;
        }
    }
}

namespace
{
// Pulls a user sample's frames from the caller's read callback (at open, on the opening thread). NOTREADY is
// asked again until the starving limit; an end of data leaves the rest silent.
FMOD_RESULT PullPcm(SoundImpl* sound, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    // LoadPcm must have run before: it checked the format and channel count, and it set the
    // samples and frames that are filled here. The fallback to 16-bit has to match the one there.
    const zsound::SoundFormat format = exinfo->format == kSoundFormatNone ? kSoundFormatPCM16 : exinfo->format;
    const size_t frameBytes = size_t(PcmBytesPerSample(format)) * size_t(sound->channels);
    constexpr uint32_t kPullFrames = 4096;
    unsigned char* bytes = static_cast<unsigned char*>(Allocate(kPullFrames * frameBytes, kMemoryStreamDecode));
    if (bytes == nullptr)
        return FMOD_ERR_MEMORY;
    FMOD_RESULT result = FMOD_OK;
    uint32_t done = 0;
    // Counts the one-millisecond sleeps over the whole pull; it is not reset when data arrives
    // again.
    int64_t waited = 0;
    while (done < sound->frames)
    {
        // The last request is cut to what is left: 10000 frames are asked for as 4096, 4096 and
        // 1808.
        uint32_t n = std::min(kPullFrames, sound->frames - done);
        FMOD_RESULT r = exinfo->pcmreadcallback(sound, bytes, unsigned(n * frameBytes));
        if (r == FMOD_ERR_NOTREADY)
        {
            // CancelOpen sets cancel, so a release during a background open does not have to sit
            // out the starving limit.
            if (sound->cancel.load() || ++waited > StarvingLimitMs())
            {
                result = FMOD_ERR_FILE_BAD;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (r != FMOD_OK && r != FMOD_ERR_FILE_EOF)
        {
            result = FMOD_ERR_FILE_BAD;
            break;
        }
        ConvertPcm(bytes, format, size_t(n) * size_t(sound->channels),
                   sound->samples + size_t(done) * size_t(sound->channels));
        done += n;
        if (r == FMOD_ERR_FILE_EOF)
            break;
    }
    // Every way out of the loop ends here, so the transfer buffer is freed on failure too. The
    // sound keeps its samples in that case, and ReleaseSound frees them.
    Free(bytes, kMemoryStreamDecode);
    return result;
}
} // namespace

// For a user sound exinfo->length counts frames and no data is read; otherwise the frame count
// follows from byteCount. The sound is written to only after all checks and the allocation have
// passed, and from then on it owns the samples.
FMOD_RESULT LoadPcm(const unsigned char* data, size_t byteCount, bool user, const FMOD_CREATESOUNDEXINFO* exinfo,
                    SoundImpl* sound)
{
    if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > kMaxOutputChannels ||
        exinfo->defaultfrequency < 8000 || exinfo->defaultfrequency > 192000)
        return FMOD_ERR_INVALID_PARAM;
    zsound::SoundFormat format = exinfo->format == kSoundFormatNone ? kSoundFormatPCM16 : exinfo->format;
    int bytes = PcmBytesPerSample(format);
    if (bytes == 0)
        return FMOD_ERR_FORMAT;
    size_t channels = size_t(exinfo->numchannels);
    // Division drops an incomplete last frame: 1001 bytes of 16-bit stereo give 250 frames, and
    // the odd byte is ignored.
    size_t frames = user ? exinfo->length : byteCount / (size_t(bytes) * channels);
    // The limit of 256 MiB applies to the float frames, not to the input, so 8-bit data grows
    // fourfold before it is measured. In stereo that allows 33554432 frames. The test against
    // 0x7fffffff also ensures that the count fits the 32-bit frames field.
    if (frames == 0 || frames > 0x7fffffffu || frames * channels * sizeof(float) > (size_t(256) << 20))
        return FMOD_ERR_INVALID_PARAM;
    float* samples = AllocateFloats(frames * channels, kMemorySampleData);
    if (samples == nullptr)
        return FMOD_ERR_MEMORY;
    if (!user)
        ConvertPcm(data, format, frames * channels, samples);
    sound->samples = samples;
    sound->frames = uint32_t(frames);
    sound->channels = int(channels);
    sound->frequency = float(exinfo->defaultfrequency);
    sound->format = format;
    sound->type = user ? kSoundTypeUser : kSoundTypeRaw;
    // Describes the source format, not the floats in memory; FromFrames needs it to give a length
    // in raw bytes.
    sound->bits = bytes * 8;
    return FMOD_OK;
}

namespace
{
// Opens the sound's data now, on the calling thread.
FMOD_RESULT OpenNow(SystemImpl* system, const char* data, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
                    SoundImpl* sound)
{
    const bool fromMemory = (mode & kModeOpenMemory) != 0;
    const bool user = (mode & kModeOpenUser) != 0;
    // Only a user sound with a callback can be streamed as one. Without a callback it is held
    // whole, even if FMOD_CREATESTREAM is set.
    const bool pulled = user && exinfo != nullptr && exinfo->pcmreadcallback != nullptr;
    FMOD_RESULT result;
    if (pulled && (mode & FMOD_CREATESTREAM) != 0)
        result = OpenStream(system, data, mode, exinfo, sound);
    else if (user)
    {
        result = LoadPcm(nullptr, 0, true, exinfo, sound);
        // PullPcm writes into the buffer that LoadPcm has just allocated, so the order is fixed.
        if (result == FMOD_OK && pulled)
            result = PullPcm(sound, exinfo);
    }
    else if (fromMemory && (mode & FMOD_OPENRAW) != 0)
        result = exinfo == nullptr ? FMOD_ERR_INVALID_PARAM
                                   : LoadPcm(reinterpret_cast<const unsigned char*>(data) + exinfo->fileoffset,
                                             exinfo->length, false, exinfo, sound);
    else if ((mode & FMOD_CREATESTREAM) != 0 && (mode & FMOD_OPENRAW) == 0)
        result = OpenStream(system, data, mode, exinfo, sound);
    else
        result = DecodeSound(system, data, mode, exinfo, sound);
    // The loop end is the last frame played, not one past it: 44100 frames give 44099, a loop over
    // the whole sound. The test for zero keeps the subtraction from wrapping round.
    if (result == FMOD_OK)
        sound->loopEnd.store(sound->frames > 0 ? sound->frames - 1 : 0);
    return result;
}

// Opens queued sounds one at a time, in the order they were queued. The mutex is held only around
// the queue and loadingSound, never during an open, so other threads can queue or cancel
// meanwhile.
void LoaderThread(SystemImpl* system)
{
    std::unique_lock<std::mutex> lock(system->loaderMutex);
    while (true)
    {
        system->loaderWake.wait(lock, [system] { return system->stopLoader || !system->loadQueue.empty(); });
        // Stopping comes before the queue, so sounds still waiting are left unopened.
        if (system->stopLoader)
            return;
        SoundImpl* sound = system->loadQueue.front();
        system->loadQueue.erase(system->loadQueue.begin());
        // Set under the same lock that took the sound off the queue. CancelOpen therefore finds a
        // pending sound either in the queue or here, never in between.
        system->loadingSound = sound;
        lock.unlock();
        const FMOD_CREATESOUNDEXINFO* exinfo = sound->hasPendingInfo ? &sound->pendingInfo : nullptr;
        // A copied name includes its terminator, so even an empty name gives a non-empty
        // pendingName. Empty means that the data was handed over as a pointer.
        const char* data = sound->pendingName.empty() ? sound->pendingData : sound->pendingName.data();
        FMOD_RESULT result = OpenNow(system, data, sound->mode, exinfo, sound);
        // The result must be written before the state, because SoundUsable reads openResult as
        // soon as it sees the error state.
        sound->openResult = result;
        sound->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR);
        lock.lock();
        // From here on a thread waiting in CancelOpen may go on to free the sound, so it must not
        // be touched again.
        system->loadingSound = nullptr;
        system->loaderWake.notify_all();
    }
}

// Queues a background open; the caller's name and record are copied, memory data is not (it must live until
// the open is settled).
FMOD_RESULT QueueOpen(SystemImpl* system, const char* data, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
                      SoundImpl* sound)
{
    // Copying the name, growing the queue and starting the thread can all throw; each failure is
    // reported as FMOD_ERR_MEMORY.
    try
    {
        if ((mode & (kModeOpenMemory | kModeOpenUser)) == 0)
            sound->pendingName.assign(data, data + std::strlen(data) + 1);
        else
            sound->pendingData = data;
        if (exinfo != nullptr)
            sound->pendingInfo = *exinfo, sound->hasPendingInfo = true;
        // Has to come before the push: set later, it could overwrite the READY or ERROR that the
        // loader had already stored.
        sound->openState.store(kOpenStateLoading);
        std::lock_guard<std::mutex> lock(system->loaderMutex);
        system->loadQueue.push_back(sound);
        // The thread is started by the first background open and then kept. It blocks on
        // loaderMutex until this scope ends.
        if (!system->loaderThread.joinable())
        {
            system->stopLoader = false;
            system->loaderThread = std::thread(LoaderThread, system);
        }
    }
    catch (const std::exception&)
    {
        // The lock taken inside the try block was released as the exception left it, so it can be
        // taken again here. The sound must leave the queue, since CreateSound is about to release
        // it.
        std::lock_guard<std::mutex> lock(system->loaderMutex);
        system->loadQueue.erase(std::remove(system->loadQueue.begin(), system->loadQueue.end(), sound),
                                system->loadQueue.end());
        return FMOD_ERR_MEMORY;
    }
    system->loaderWake.notify_all();
    return FMOD_OK;
}

// Takes a sound out of the loader's hands: out of the queue, or waits until its open is settled.
void CancelOpen(SoundImpl* sound)
{
    SystemImpl* system = sound->system;
    sound->cancel.store(true); // a starving callback is given up on at once
    std::unique_lock<std::mutex> lock(system->loaderMutex);
    system->loadQueue.erase(std::remove(system->loadQueue.begin(), system->loadQueue.end(), sound),
                            system->loadQueue.end());
    // Returns at once for a sound that was only queued; one being opened is waited for until
    // LoaderThread clears loadingSound.
    system->loaderWake.wait(lock, [&] { return system->loadingSound != sound; });
}
} // namespace

// With FMOD_NONBLOCKING, FMOD_OK means only that the open was queued; its outcome shows later
// through getOpenState. On failures after the out check the caller's pointer is null.
FMOD_RESULT CreateSound(SystemImpl* system, const char* data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                        FMOD::Sound** out)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    if (!system->initialised)
        return kErrNotInitialised;
    // A different size means the caller filled in another layout of the record, so none of its
    // other fields are read.
    if (exinfo != nullptr && exinfo->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    if (data == nullptr && (mode & kModeOpenUser) == 0)
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* sound = NewRecord<SoundImpl>();
    if (sound == nullptr)
        return FMOD_ERR_MEMORY;
    sound->system = system;
    sound->mode = mode;
    sound->userData = exinfo != nullptr ? exinfo->userdata : nullptr;
    const bool background = (mode & FMOD_NONBLOCKING) != 0;
    FMOD_RESULT result = FMOD_OK;
    try
    {
        // Only the registration holds graphMutex. The open itself runs without it, because
        // RenderBlock takes the same mutex and a long decode would hold up mixing.
        std::lock_guard<std::mutex> lock(system->graphMutex);
        system->sounds.push_back(sound);
    }
    catch (const std::bad_alloc&)
    {
        result = FMOD_ERR_MEMORY;
    }
    if (result == FMOD_OK)
        result = background ? QueueOpen(system, data, mode, exinfo, sound) : OpenNow(system, data, mode, exinfo, sound);
    if (result != FMOD_OK)
    {
        // Also cleans up a sound that was never registered or only partly opened: removing it from
        // the list then simply finds nothing.
        ReleaseSound(sound);
        return result;
    }
    *out = sound;
    return FMOD_OK;
}

FMOD_RESULT ReleaseSound(SoundImpl* sound)
{
    SystemImpl* system = sound->system;
    // The loader may still be writing to the sound, so it has to let go before anything is freed.
    if (sound->openState.load() == kOpenStateLoading)
        CancelOpen(sound);
    {
        std::lock_guard<std::mutex> lock(system->graphMutex);
        // Mixing runs under graphMutex as well, so once this block is left no voice reads the
        // samples any more. Freeing them earlier would pull memory from under the mixer.
        EndChannelsUsing(system, sound, nullptr);
        system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), sound), system->sounds.end());
    }
    CloseStream(sound);
    // Sub-sounds belong to their parent and go with it, so pointers obtained from getSubSound end
    // here too. Channels can play a part directly, hence the separate call for each.
    for (SoundImpl* part : sound->subSounds)
    {
        {
            std::lock_guard<std::mutex> lock(system->graphMutex);
            EndChannelsUsing(system, part, nullptr);
        }
        Free(part->samples, kMemorySampleData);
        DeleteRecord(part);
    }
    Free(sound->samples, kMemorySampleData);
    DeleteRecord(sound);
    return FMOD_OK;
}

void StopLoaderThread(SystemImpl* system)
{
    {
        // Setting the flag under the mutex keeps it from falling between the loader's test and its
        // sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(system->loaderMutex);
        system->stopLoader = true;
    }
    system->loaderWake.notify_all();
    // Not joinable if no sound was ever opened in the background. An open already running is
    // finished first.
    if (system->loaderThread.joinable())
        system->loaderThread.join();
}

// Gives FMOD_ERR_NOTREADY while loading, the stored error after a failed open, and FMOD_OK
// otherwise.
FMOD_RESULT SoundUsable(const SoundImpl* sound)
{
    zsound::OpenState state = sound->openState.load();
    if (state == kOpenStateLoading)
        return FMOD_ERR_NOTREADY;
    return state == FMOD_OPENSTATE_ERROR ? sound->openResult : FMOD_OK;
}

namespace
{
// The work is passed as a callable so that fields such as frames and subSounds are read only after
// the state check, not while the loader may be filling them in.
template <class F>
FMOD_RESULT IfUsable(const SoundImpl* sound, F&& call)
{
    FMOD_RESULT usable = SoundUsable(sound);
    return usable != FMOD_OK ? usable : call();
}
} // namespace

namespace
{

FMOD_RESULT SetMode(SoundImpl* sound, FMOD_MODE mode)
{
    constexpr FMOD_MODE kLoop = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL;
    // The loop bits are replaced as a group, and only if the caller gave one; FMOD_3D alone leaves
    // looping as it was.
    if ((mode & kLoop) != 0)
        sound->mode = (sound->mode & ~kLoop) | (mode & kLoop);
    // This can switch 3D on but not off. Other flags are ignored without an error.
    if ((mode & FMOD_3D) != 0)
        sound->mode |= FMOD_3D;
    return FMOD_OK;
}

FMOD_RESULT ToFrames(const SoundImpl* sound, unsigned value, zsound::TimeUnit unit, uint32_t* frames)
{
    if (unit == FMOD_TIMEUNIT_PCM)
        return *frames = value, FMOD_OK;
    // Fractions of a frame are cut off. At 22050 Hz, 1500 ms give 33075 frames.
    if (unit == FMOD_TIMEUNIT_MS)
        return *frames = uint32_t(double(value) * double(sound->frequency) / 1000.0), FMOD_OK;
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT FromFrames(const SoundImpl* sound, uint32_t frames, zsound::TimeUnit unit, unsigned* value)
{
    if (value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (unit == FMOD_TIMEUNIT_PCM)
        return *value = frames, FMOD_OK;
    if (unit == FMOD_TIMEUNIT_MS)
        return *value = unsigned(double(frames) * 1000.0 / double(sound->frequency)), FMOD_OK;
    // Counts bytes in the source format: 1000 frames of 16-bit stereo are 1000 * (2 * 16 / 8) =
    // 4000 bytes, although memory holds floats.
    if (unit == FMOD_TIMEUNIT_RAWBYTES)
        return *value = frames * unsigned(sound->channels * sound->bits / 8), FMOD_OK;
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT SetLoopPoints(SoundImpl* sound, unsigned start, zsound::TimeUnit startUnit, unsigned end, zsound::TimeUnit endUnit)
{
    uint32_t first = 0, last = 0;
    // Both points are converted and checked before either is stored, so a rejected call leaves the
    // old loop in place.
    if (ToFrames(sound, start, startUnit, &first) != FMOD_OK || ToFrames(sound, end, endUnit, &last) != FMOD_OK)
        return FMOD_ERR_INVALID_PARAM;
    // The end is inclusive, so 44100 frames allow at most 44099, and a loop spans at least two
    // frames.
    if (first >= last || last >= sound->frames)
        return FMOD_ERR_INVALID_PARAM;
    sound->loopStart.store(first);
    sound->loopEnd.store(last);
    return FMOD_OK;
}

// Sounds held whole are ready as soon as their open is settled; a stream tells how full its ring is and
// whether it starves (the mixer found the ring short, or a read waits on a callback answering NOTREADY).
FMOD_RESULT GetOpenState(SoundImpl* sound, zsound::OpenState* state, unsigned* percent, bool* starving)
{
    // The state is read once, so that all three answers describe the same moment of the open.
    zsound::OpenState now = sound->openState.load();
    bool ready = now == FMOD_OPENSTATE_READY;
    if (state != nullptr)
        *state = now;
    if (percent != nullptr)
        *percent = !ready ? 0 : sound->stream != nullptr ? StreamPercentBuffered(sound->stream) : 100;
    // Testing ready first means the stream pointer is looked at only after the open has settled.
    if (starving != nullptr)
        *starving = ready && sound->stream != nullptr &&
                    (sound->stream->starving.load(std::memory_order_relaxed) || sound->waiting.load());
    return FMOD_OK;
}
} // namespace

} // namespace zsound

using namespace zsound;

FMOD_RESULT FMOD::Sound::release()
{
    // A bank's sound goes with its bank.
    ZSOUND_CALL("Sound::release", Impl(this)->bank != nullptr ? FMOD_ERR_INVALID_PARAM : ReleaseSound(Impl(this)));
}
FMOD_RESULT FMOD::Sound::getMode(FMOD_MODE* mode) { ZSOUND_CALL("Sound::getMode", Store(mode, Impl(this)->mode)); }
FMOD_RESULT FMOD::Sound::setMode(FMOD_MODE mode)
{
    ZSOUND_CALL("Sound::setMode", IfUsable(Impl(this), [&] { return SetMode(Impl(this), mode); }));
}
FMOD_RESULT FMOD::Sound::getLength(unsigned int* length, zsound::TimeUnit lengthtype)
{
    ZSOUND_CALL("Sound::getLength",
                IfUsable(Impl(this), [&] { return FromFrames(Impl(this), Impl(this)->frames, lengthtype, length); }));
}
FMOD_RESULT FMOD::Sound::setLoopPoints(unsigned int loopstart, zsound::TimeUnit loopstarttype, unsigned int loopend,
                                       zsound::TimeUnit loopendtype)
{
    ZSOUND_CALL("Sound::setLoopPoints", IfUsable(Impl(this), [&] {
                    return SetLoopPoints(Impl(this), loopstart, loopstarttype, loopend, loopendtype);
                }));
}
FMOD_RESULT FMOD::Sound::getOpenState(zsound::OpenState* openstate, unsigned int* percentbuffered, bool* starving)
{
    // Not guarded by IfUsable, since reporting a loading or failed sound is the purpose of the
    // call.
    ZSOUND_CALL("Sound::getOpenState", GetOpenState(Impl(this), openstate, percentbuffered, starving));
}
FMOD_RESULT FMOD::Sound::getNumSubSounds(int* numsubsounds)
{
    ZSOUND_CALL("Sound::getNumSubSounds",
                IfUsable(Impl(this), [&] { return Store(numsubsounds, int(Impl(this)->subSounds.size())); }));
}
FMOD_RESULT FMOD::Sound::getSubSound(int index, Sound** subsound)
{
    ZSOUND_ENTER("Sound::getSubSound");
    if (subsound == nullptr)
        return Report("Sound::getSubSound", FMOD_ERR_INVALID_PARAM);
    *subsound = nullptr;
    SoundImpl* sound = Impl(this);
    FMOD_RESULT result = SoundUsable(sound);
    // The negative test must come first, because the cast to size_t would turn -1 into a huge
    // index. A sound without parts rejects every index.
    if (result == FMOD_OK && (index < 0 || size_t(index) >= sound->subSounds.size()))
        result = FMOD_ERR_INVALID_PARAM;
    if (result != FMOD_OK)
        return Report("Sound::getSubSound", result);
    *subsound = sound->subSounds[size_t(index)];
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::setUserData(void* userdata)
{
    ZSOUND_ENTER("Sound::setUserData");
    // Needs no opened data, so it works in any state, also while the sound is loading.
    Impl(this)->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getUserData(void** userdata)
{
    ZSOUND_CALL("Sound::getUserData", Store(userdata, Impl(this)->userData));
}
