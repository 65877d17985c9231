// Streams: the ring, its fill on the system's stream thread, seeks and release (see KitStream.h).
#include "Platform/Sound/KitStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zsound
{
namespace
{
// The ring holds at least this many blocks, so a block at up to several times the rate still finds its
// frames, and the stream thread has some blocks' time to catch up after a slow read.
constexpr uint32_t kMinRingBlocks = 16;

// Frames the stream buffer size asks for: raw bytes count as 16-bit frames of the sound's channels.
uint32_t RingFrames(const SystemImpl* system, const SoundImpl* sound)
{
    uint64_t frames = system->streamBufferSize;
    if (system->streamBufferUnit == FMOD_TIMEUNIT_RAWBYTES)
        frames /= uint64_t(2 * sound->channels);
    else if (system->streamBufferUnit == FMOD_TIMEUNIT_MS)
        frames = frames * uint64_t(sound->frequency) / 1000;
    frames = std::max<uint64_t>(frames, uint64_t(kMinRingBlocks) * system->blockLength);
    return uint32_t(std::min<uint64_t>(frames, uint64_t(1) << 22));
}

void FreeStream(StreamImpl* stream)
{
    CloseStreamDecoder(stream->decoder);
    Free(stream->chunk, kMemoryStreamDecode);
    Free(stream->ring, kMemoryStreamDecode);
    Free(stream->tags, kMemoryStreamDecode);
    Free(stream->window, kMemoryStreamDecode);
    DeleteRecord(stream);
}

// Takes a seek the main thread left (decodeMutex held); answers whether there was one.
bool TakePendingSeek(StreamImpl* stream)
{
    uint32_t target;
    uint64_t serial;
    {
        std::lock_guard<std::mutex> lock(stream->ringMutex);
        if (!stream->seekPending)
            return false;
        stream->seekPending = false;
        target = stream->seekTarget;
        serial = stream->seekSerial;
    }
    const bool sought = SeekStreamDecoder(stream->decoder, target);
    stream->decodeFrame = target;
    stream->decodeEnded = !sought;
    stream->decodeSerial = serial;
    if (!sought)
    {
        std::lock_guard<std::mutex> lock(stream->ringMutex);
        if (serial == stream->seekSerial)
            stream->ended = true;
    }
    return true;
}

// Decodes one chunk into the ring when it has room (decodeMutex held); answers whether it did any work.
bool FillChunk(StreamImpl* stream)
{
    const bool sought = TakePendingSeek(stream);
    if (stream->decodeEnded)
        return sought;
    const SoundImpl* sound = stream->sound;
    const size_t sc = size_t(sound->channels);
    uint64_t room;
    {
        std::lock_guard<std::mutex> lock(stream->ringMutex);
        if (stream->decodeSerial != stream->seekSerial)
            return true; // a seek came while the last one was taken: the next pass takes it
        room = stream->capacity - (stream->writeSeq - stream->readSeq);
    }
    if (room == 0)
        return sought;
    const bool loop = stream->loop.load(std::memory_order_relaxed);
    const uint32_t loopStart = sound->loopStart.load(std::memory_order_relaxed);
    const uint32_t limit = loop ? sound->loopEnd.load(std::memory_order_relaxed) + 1 : sound->frames;
    // At the loop end the sequence goes on from the loop start; a failed seek ends it below.
    if (stream->decodeFrame >= limit && loop && loopStart < limit && SeekStreamDecoder(stream->decoder, loopStart))
        stream->decodeFrame = loopStart;
    uint32_t want = uint32_t(std::min<uint64_t>({room, stream->chunkFrames,
                                                 stream->decodeFrame < limit ? limit - stream->decodeFrame : 0}));
    bool notReady = false;
    uint32_t got = want > 0 ? ReadStreamDecoder(stream->decoder, stream->chunk, want, &notReady) : 0;
    if (notReady)
        return sought; // asked again on the next pass; the ring may run dry meanwhile
    std::lock_guard<std::mutex> lock(stream->ringMutex);
    if (stream->decodeSerial != stream->seekSerial)
        return true; // decoded for the place before a seek: the next pass starts at the new one
    if (got == 0)
    {
        // The end of the data (or a read error, which ends the stream as the data's end would).
        stream->decodeEnded = true;
        stream->ended = true;
        return true;
    }
    for (uint32_t k = 0; k < got; ++k)
    {
        size_t at = size_t((stream->writeSeq + k) % stream->capacity);
        std::memcpy(stream->ring + at * sc, stream->chunk + size_t(k) * sc, sc * sizeof(float));
        stream->tags[at] = stream->decodeFrame + k;
    }
    stream->writeSeq += got;
    stream->decodeFrame += got;
    return true;
}

// The list lock is held only to pick the next stream and lock its decoder, so a stream stuck on a starving
// source delays neither the other streams' opens nor their releases; a release takes the stream out of the
// list and then waits for its decoder, so the stream is never freed under a chunk.
void StreamThread(SystemImpl* system)
{
    std::unique_lock<std::mutex> lock(system->streamsMutex);
    while (!system->stopStreams)
    {
        bool worked = false;
        for (size_t i = 0; i < system->streams.size() && !system->stopStreams; ++i)
        {
            StreamImpl* stream = system->streams[i];
            std::unique_lock<std::mutex> decode(stream->decodeMutex);
            lock.unlock();
            worked = FillChunk(stream) || worked;
            decode.unlock();
            lock.lock();
        }
        if (!worked)
            system->streamWake.wait_for(lock, std::chrono::milliseconds(2));
    }
}

// Empties the ring and decodes from frame until it is full (decodeMutex held).
FMOD_RESULT Refill(StreamImpl* stream, uint32_t frame)
{
    bool sought = SeekStreamDecoder(stream->decoder, frame);
    {
        std::lock_guard<std::mutex> lock(stream->ringMutex);
        stream->readSeq = stream->writeSeq = 0;
        stream->ended = !sought;
        stream->restarted = true;
        stream->fresh = frame == 0;
    }
    stream->decodeFrame = frame;
    stream->decodeEnded = !sought;
    if (!sought)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    while (FillChunk(stream))
    {
    }
    return FMOD_OK;
}
} // namespace

FMOD_RESULT OpenStream(SystemImpl* system, const char* data, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
                       SoundImpl* sound)
{
    StreamImpl* stream = NewRecord<StreamImpl>();
    if (stream == nullptr)
        return FMOD_ERR_MEMORY;
    stream->sound = sound;
    FMOD_RESULT result = OpenStreamDecoder(system, data, mode, exinfo, sound, &stream->decoder);
    if (result == FMOD_OK)
    {
        const size_t sc = size_t(sound->channels);
        stream->capacity = RingFrames(system, sound);
        stream->chunkFrames = std::min<uint32_t>(4096, stream->capacity / 4);
        stream->chunk = AllocateFloats(size_t(stream->chunkFrames) * sc, kMemoryStreamDecode);
        stream->ring = AllocateFloats(size_t(stream->capacity) * sc, kMemoryStreamDecode);
        stream->window = AllocateFloats(size_t(stream->capacity + 1) * sc, kMemoryStreamDecode);
        stream->tags = static_cast<uint32_t*>(Allocate(size_t(stream->capacity) * sizeof(uint32_t), kMemoryStreamDecode));
        if (stream->chunk == nullptr || stream->ring == nullptr || stream->window == nullptr || stream->tags == nullptr)
            result = FMOD_ERR_MEMORY;
    }
    if (result == FMOD_OK)
    {
        sound->loopEnd.store(sound->frames - 1);
        stream->loop.store((mode & FMOD_LOOP_NORMAL) != 0);
        stream->callsCaller = StreamDecoderCallsCaller(stream->decoder);
        std::lock_guard<std::mutex> decode(stream->decodeMutex);
        while (FillChunk(stream))
        {
        }
    }
    if (result == FMOD_OK)
    {
        try
        {
            std::lock_guard<std::mutex> lock(system->streamsMutex);
            system->streams.push_back(stream);
            if (!system->streamThread.joinable())
            {
                system->stopStreams = false;
                system->streamThread = std::thread(StreamThread, system);
            }
        }
        catch (const std::exception&)
        {
            std::lock_guard<std::mutex> lock(system->streamsMutex);
            system->streams.erase(std::remove(system->streams.begin(), system->streams.end(), stream),
                                  system->streams.end());
            result = FMOD_ERR_MEMORY;
        }
    }
    if (result != FMOD_OK)
    {
        FreeStream(stream);
        return result;
    }
    sound->stream = stream;
    return FMOD_OK;
}

void CloseStream(SoundImpl* sound)
{
    StreamImpl* stream = sound->stream;
    if (stream == nullptr)
        return;
    SystemImpl* system = sound->system;
    sound->cancel.store(true); // a read waiting on a starving callback gives up
    {
        std::lock_guard<std::mutex> lock(system->streamsMutex);
        system->streams.erase(std::remove(system->streams.begin(), system->streams.end(), stream),
                              system->streams.end());
    }
    {
        // Out of the list the stream thread picks it no more; a chunk it decodes now ends first.
        std::lock_guard<std::mutex> decode(stream->decodeMutex);
    }
    sound->stream = nullptr;
    FreeStream(stream);
}

FMOD_RESULT SeekStream(StreamImpl* stream, uint32_t frame)
{
    if (stream->callsCaller)
    {
        // The decoder is not touched here: the stream thread may be inside a slow callback with it.
        {
            std::lock_guard<std::mutex> lock(stream->ringMutex);
            stream->readSeq = stream->writeSeq = 0;
            stream->ended = false;
            stream->restarted = true;
            stream->fresh = frame == 0;
            stream->seekPending = true;
            stream->seekTarget = frame;
            ++stream->seekSerial;
        }
        stream->sound->system->streamWake.notify_all();
        return FMOD_OK;
    }
    std::lock_guard<std::mutex> decode(stream->decodeMutex);
    return Refill(stream, frame);
}

FMOD_RESULT RewindStream(StreamImpl* stream)
{
    {
        std::lock_guard<std::mutex> lock(stream->ringMutex);
        if (stream->fresh)
        {
            stream->restarted = true;
            return FMOD_OK;
        }
    }
    return SeekStream(stream, 0);
}

void StopStreamThread(SystemImpl* system)
{
    {
        std::lock_guard<std::mutex> lock(system->streamsMutex);
        system->stopStreams = true;
    }
    system->streamWake.notify_all();
    if (system->streamThread.joinable())
        system->streamThread.join();
}

unsigned StreamPercentBuffered(StreamImpl* stream)
{
    std::lock_guard<std::mutex> lock(stream->ringMutex);
    if (stream->ended)
        return 100;
    return unsigned((stream->writeSeq - stream->readSeq) * 100 / stream->capacity);
}
} // namespace zsound
