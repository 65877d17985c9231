#pragma once
// Streams: a sound that keeps its decoder open, and a ring of decoded frames that the system's stream thread
// keeps filled ahead of the channel that plays it. The mixer reads the ring and never waits for it: a ring
// that runs dry plays silence and the stream reports itself starving. A stream plays on one channel at a
// time; playing it again ends the old channel and starts from the beginning.
//
// The ring holds frames in the order they play: at the loop end the stream thread goes on from the loop
// start, so the mixer reads one straight sequence and interpolates across the loop exactly as it does over
// a sample's frames. Each frame carries its frame number in the sound, for getPosition.
//
// Locks (lock order: streamsMutex, decodeMutex, ringMutex; and graphMutex, ringMutex):
// - decodeMutex guards the decoder and the decode cursor: the stream thread holds it for one chunk, the main
//   thread for a seek, a replay from the start or the release.
// - ringMutex guards the ring: the mixer holds it for one voice of one block, the stream thread to append a
//   chunk, a seek to empty the ring. Nothing else is locked while it is held.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Platform/Sound/KitInternal.h"

namespace zsound
{
struct StreamDecoder;

struct StreamImpl
{
    SoundImpl* sound = nullptr;
    std::mutex decodeMutex;
    StreamDecoder* decoder = nullptr; // decodeMutex
    uint32_t decodeFrame = 0;         // decodeMutex: the next frame of the sound to decode
    bool decodeEnded = false;         // decodeMutex: the sequence is complete
    uint64_t decodeSerial = 0;        // decodeMutex: the seek the decoder's place comes from
    float* chunk = nullptr;           // decodeMutex: chunkFrames frames decoded before they join the ring
    uint32_t chunkFrames = 0;

    std::mutex ringMutex;
    float* ring = nullptr;     // capacity frames × channels
    uint32_t* tags = nullptr;  // the sound's frame number of each ring frame
    uint32_t capacity = 0;
    uint64_t readSeq = 0;      // ringMutex: frames of the sequence consumed
    uint64_t writeSeq = 0;     // ringMutex: frames of the sequence decoded
    bool ended = false;        // ringMutex: nothing follows writeSeq
    bool restarted = false;    // ringMutex: emptied by a seek; the channel's fraction starts again at 0
    bool fresh = true;         // ringMutex: nothing consumed since the last seek to the start
    // A seek of a stream whose data comes from the caller's callbacks is the stream thread's work: the
    // main thread empties the ring and leaves the target here, so a slow source never holds it up.
    bool seekPending = false;  // ringMutex
    uint32_t seekTarget = 0;   // ringMutex
    uint64_t seekSerial = 0;   // ringMutex: counts seeks, so that a chunk decoded across one is dropped
    bool callsCaller = false;  // the decoder reads through the caller's file or PCM callbacks

    float* window = nullptr;   // mixer: the frames of one block, contiguous, plus one
    std::atomic<bool> loop{false};     // the playing channel's loop mode, for the stream thread
    std::atomic<bool> starving{false}; // the mixer found the ring short of a block
};

// Decoder (KitDecoder.cpp). Open fills the sound's frames, channels, rate and type from the header.
FMOD_RESULT OpenStreamDecoder(SystemImpl* system, const char* data, FMOD_MODE mode,
                              const FMOD_CREATESOUNDEXINFO* exinfo, SoundImpl* sound, StreamDecoder** out);
// Frames decoded into out; 0 at the end or on a read error, or with notReady set when a user stream's
// source has nothing yet.
uint32_t ReadStreamDecoder(StreamDecoder* decoder, float* out, uint32_t frames, bool* notReady);
bool SeekStreamDecoder(StreamDecoder* decoder, uint32_t frame);
// True when the decoder's data comes through the caller's file or PCM callbacks.
bool StreamDecoderCallsCaller(const StreamDecoder* decoder);
void CloseStreamDecoder(StreamDecoder* decoder);

// Stream life (KitStream.cpp). OpenStream decodes the first ring-full before it returns, so a stream is
// ready to play at once; it registers the stream with the system's stream thread.
FMOD_RESULT OpenStream(SystemImpl* system, const char* data, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
                       SoundImpl* sound);
// Unregisters and closes the stream; no file callback of it runs after this returns.
void CloseStream(SoundImpl* sound);
// Empties the ring and decodes from frame (main thread): a stream over memory or a file refills the ring
// before it returns; a stream over the caller's callbacks leaves the seek and the refill to the stream
// thread and plays silence (starving) until they are done, so a seek that fails ends it then.
FMOD_RESULT SeekStream(StreamImpl* stream, uint32_t frame);
// Before a play: back to the start unless nothing has been consumed since the last time there.
FMOD_RESULT RewindStream(StreamImpl* stream);
// Ends the stream thread (close of the system; every stream is closed by then).
void StopStreamThread(SystemImpl* system);
// Ring fill as a fraction, for getOpenState.
unsigned StreamPercentBuffered(StreamImpl* stream);
} // namespace zsound
