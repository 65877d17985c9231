// Encoded sounds: libsndfile reads WAV, AIFF, FLAC, Ogg Vorbis and MPEG through a bounded view of the bytes
// (memory, a file, or the caller's file callbacks): a sample is decoded whole to float frames at open, a
// stream keeps its decoder and view open and is decoded a chunk at a time (KitStream.cpp). A user stream's
// decoder pulls PCM from the caller's read callback instead.
//
// The bytes are outside input. The view never reads before its start or past its length whatever libsndfile
// asks; counts from the header are checked before anything is allocated; a read error or a truncated body
// gives a defined result, never a partial sound that claims more frames than it holds.
//
// Integer PCM and FLAC reach us from libsndfile scaled by a power of two, which is exact: with the mixer's
// fixed arithmetic their output has the same bits on every target (the decode tests hold hashes of it).
// Vorbis and MPEG decoders use floating point of their own and agree only closely across targets.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Platform/Sound/KitInternal.h"
#include "Platform/Sound/KitStream.h"

namespace zsound
{
namespace
{
// Decoded sounds larger than this are refused: 256 MiB of float frames. A file larger than this is refused
// too: the callbacks of a download report an estimate, and nothing sensible is that large.
constexpr uint64_t kMaxDecodedBytes = uint64_t(256) << 20;
// A callback that keeps answering FMOD_ERR_NOTREADY is given up on after this long (tests shorten it).
std::atomic<int64_t> gStarvingLimitMs{30000};
// An MPEG seek lands with the decoder's bit reservoir empty, and the first few frames after it come out
// wrong (about three frames of 1152 with libsndfile's decoder): a seek starts six frames early and drops
// that pre-roll, so a stream after a seek plays what the whole sound has there.
constexpr uint32_t kMpegPreroll = 6 * 1152;
constexpr int kMinFrequency = 8000;
constexpr int kMaxFrequency = 192000;

// A window [base, base + length) over memory, a file or the caller's callbacks; positions are relative to
// the window.
struct ByteView
{
    const unsigned char* memory = nullptr;
    FILE* file = nullptr;
    zsound::FileReadCallback read = nullptr;
    zsound::FileSeekCallback seek = nullptr;
    void* handle = nullptr;
    void* userData = nullptr;
    uint64_t base = 0;
    uint64_t length = 0;
    uint64_t position = 0;
    uint64_t underlying = ~uint64_t(0); // where the callback file stands, unknown at first
    FMOD_RESULT error = FMOD_OK;
    const std::atomic<bool>* cancel = nullptr; // set when the sound is released while a read waits
    std::atomic<bool>* waiting = nullptr;      // true while the callbacks answer NOTREADY
    // A stream through callbacks reads ahead into this window without waiting (Prefetch), so that a
    // starving source holds up neither the stream thread nor the other streams.
    unsigned char* ahead = nullptr;
    size_t aheadCapacity = 0;
    uint64_t aheadStart = 0; // file offset of ahead[0]
    size_t aheadCount = 0;
};

constexpr size_t kReadAheadBytes = 32768;

std::chrono::steady_clock::time_point StarvingDeadline()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(gStarvingLimitMs.load());
}

sf_count_t ViewLength(void* user)
{
    return sf_count_t(static_cast<ByteView*>(user)->length);
}

sf_count_t ViewSeek(sf_count_t offset, int whence, void* user)
{
    ByteView* v = static_cast<ByteView*>(user);
    int64_t from = whence == SEEK_CUR ? int64_t(v->position) : whence == SEEK_END ? int64_t(v->length) : 0;
    int64_t target = from + int64_t(offset);
    if (target < 0 || uint64_t(target) > v->length)
        return -1;
    v->position = uint64_t(target);
    return sf_count_t(v->position);
}

sf_count_t ViewTell(void* user)
{
    return sf_count_t(static_cast<ByteView*>(user)->position);
}

sf_count_t ViewWrite(const void*, sf_count_t, void*)
{
    return 0;
}

// Reads from the caller's callbacks, seeking only when the file is not where the view wants it. A callback
// that answers NOTREADY is starving: the read waits and retries until it gives up.
size_t ReadCallbacksAt(ByteView* v, uint64_t where, unsigned char* out, size_t count)
{
    if (where > 0xffffffffu)
        return v->error = FMOD_ERR_FILE_COULDNOTSEEK, 0;
    if (v->underlying != where)
    {
        if (v->seek == nullptr || v->seek(v->handle, unsigned(where), v->userData) != FMOD_OK)
            return v->error = FMOD_ERR_FILE_COULDNOTSEEK, 0;
        v->underlying = where;
    }
    size_t done = 0;
    auto deadline = StarvingDeadline();
    while (done < count)
    {
        unsigned want = unsigned(std::min<size_t>(count - done, 1u << 20));
        unsigned got = 0;
        FMOD_RESULT r = v->read(v->handle, out + done, want, &got, v->userData);
        got = std::min(got, want); // a callback that claims more than it was asked for is not believed
        done += got;
        v->underlying += got;
        if (r == FMOD_ERR_FILE_EOF || (r == FMOD_OK && got == 0))
            break;
        if (r == FMOD_ERR_NOTREADY)
        {
            if (std::chrono::steady_clock::now() > deadline || (v->cancel != nullptr && v->cancel->load()))
            {
                if (v->waiting != nullptr)
                    v->waiting->store(false);
                return v->error = FMOD_ERR_FILE_BAD, done;
            }
            if (v->waiting != nullptr)
                v->waiting->store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (v->waiting != nullptr)
            v->waiting->store(false);
        if (r != FMOD_OK)
            return v->error = FMOD_ERR_FILE_BAD, done;
    }
    return done;
}

// Serves what the read-ahead window holds, and the rest from the callbacks.
size_t ReadCallbacks(ByteView* v, unsigned char* out, size_t count)
{
    uint64_t where = v->base + v->position;
    size_t served = 0;
    if (v->aheadCount > 0 && where >= v->aheadStart && where < v->aheadStart + v->aheadCount)
    {
        size_t offset = size_t(where - v->aheadStart);
        served = std::min(count, v->aheadCount - offset);
        std::memcpy(out, v->ahead + offset, served);
        if (served == count)
            return count;
    }
    return served + ReadCallbacksAt(v, where + served, out + served, count - served);
}

// Tops up the read-ahead window from the decoder's position without waiting. True while the callbacks
// answer NOTREADY: the window then holds all there is for now. An error or the end is left for the
// decoder's own read to meet.
bool Prefetch(ByteView* v)
{
    if (v->ahead == nullptr)
        return false;
    const uint64_t position = v->base + v->position;
    const uint64_t end = v->base + v->length;
    if (position < v->aheadStart || position > v->aheadStart + v->aheadCount)
    {
        v->aheadStart = position;
        v->aheadCount = 0;
    }
    else if (position > v->aheadStart)
    {
        size_t drop = size_t(position - v->aheadStart);
        std::memmove(v->ahead, v->ahead + drop, v->aheadCount - drop);
        v->aheadCount -= drop;
        v->aheadStart = position;
    }
    while (true)
    {
        const uint64_t fill = v->aheadStart + v->aheadCount;
        if (v->aheadCount == v->aheadCapacity || fill >= end || fill > 0xffffffffu)
            return false;
        if (v->underlying != fill)
        {
            if (v->seek == nullptr || v->seek(v->handle, unsigned(fill), v->userData) != FMOD_OK)
                return false;
            v->underlying = fill;
        }
        unsigned want = unsigned(std::min<uint64_t>(v->aheadCapacity - v->aheadCount, end - fill));
        unsigned got = 0;
        FMOD_RESULT r = v->read(v->handle, v->ahead + v->aheadCount, want, &got, v->userData);
        got = std::min(got, want);
        v->aheadCount += got;
        v->underlying += got;
        if (r == FMOD_ERR_NOTREADY)
            return true;
        if (r != FMOD_OK || got == 0)
            return false;
    }
}

sf_count_t ViewRead(void* ptr, sf_count_t count, void* user)
{
    ByteView* v = static_cast<ByteView*>(user);
    if (count <= 0 || v->position >= v->length)
        return 0;
    size_t want = size_t(std::min<uint64_t>(uint64_t(count), v->length - v->position));
    unsigned char* out = static_cast<unsigned char*>(ptr);
    size_t got = 0;
    if (v->memory != nullptr)
    {
        std::memcpy(out, v->memory + v->base + v->position, want);
        got = want;
    }
    else if (v->file != nullptr)
    {
        if (std::fseek(v->file, long(v->base + v->position), SEEK_SET) != 0)
            return v->error = FMOD_ERR_FILE_COULDNOTSEEK, 0;
        got = std::fread(out, 1, want, v->file);
        if (got < want && std::ferror(v->file))
            v->error = FMOD_ERR_FILE_BAD;
    }
    else
    {
        got = ReadCallbacks(v, out, want);
    }
    v->position += got;
    return sf_count_t(got);
}

// The containers we decode; anything else libsndfile knows (and tracker modules, which it does not) is
// refused as an unknown format.
zsound::SoundType TypeOf(int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: return kSoundTypeWAV;
    case SF_FORMAT_AIFF: return kSoundTypeAIFF;
    case SF_FORMAT_FLAC: return kSoundTypeFLAC;
    case SF_FORMAT_OGG: return kSoundTypeOggVorbis;
    case SF_FORMAT_MPEG: return kSoundTypeMPEG;
    default: return kSoundTypeUnknown;
    }
}

// The sample format the data was stored in, which getLength's byte unit reports; lossy codecs count as
// 16-bit.
void StoredFormat(int format, zsound::SoundFormat* out, int* bits)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: *out = kSoundFormatPCM8, *bits = 8; return;
    case SF_FORMAT_PCM_24: *out = kSoundFormatPCM24, *bits = 24; return;
    case SF_FORMAT_PCM_32: *out = kSoundFormatPCM32, *bits = 32; return;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: *out = kSoundFormatPCMFloat, *bits = 32; return;
    default: *out = kSoundFormatPCM16, *bits = 16; return;
    }
}

bool HasScheme(const char* name)
{
    const char* colon = std::strstr(name, "://");
    if (colon == nullptr || colon == name)
        return false;
    for (const char* p = name; p < colon; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '+' ||
              *p == '-' || *p == '.'))
            return false;
    return true;
}

SF_VIRTUAL_IO gViewIo{ViewLength, ViewSeek, ViewRead, ViewWrite, ViewTell};

// Opens libsndfile over the view and checks what the header claims; on success the caller closes *out.
FMOD_RESULT OpenCodec(ByteView* view, zsound::SoundType suggested, SNDFILE** out, SF_INFO* info)
{
    *out = nullptr;
    if (view->length == 0)
        return FMOD_ERR_FORMAT;
    if (suggested == kSoundTypeSampleBank)
    {
        // Banks are decoded whole (DecodeBank); a stream cannot be one. Refused as a format, so the caller's
        // retry without the suggestion opens the data as what it is.
        return FMOD_ERR_FORMAT;
    }
    *info = SF_INFO{};
    SNDFILE* file = sf_open_virtual(&gViewIo, SFM_READ, info, view);
    if (file == nullptr)
        return view->error != FMOD_OK ? view->error : FMOD_ERR_FORMAT;
    if (TypeOf(info->format) == kSoundTypeUnknown || info->channels < 1 || info->channels > kMaxOutputChannels ||
        info->samplerate < kMinFrequency || info->samplerate > kMaxFrequency || info->frames <= 0)
    {
        sf_close(file);
        return FMOD_ERR_FORMAT;
    }
    *out = file;
    return FMOD_OK;
}

void DescribeSound(const SF_INFO& info, uint32_t frames, SoundImpl* sound)
{
    sound->frames = frames;
    sound->channels = info.channels;
    sound->frequency = float(info.samplerate);
    sound->type = TypeOf(info.format);
    StoredFormat(info.format, &sound->format, &sound->bits);
}

FMOD_RESULT DecodeBank(ByteView* view, SoundImpl* bank);

FMOD_RESULT Decode(ByteView* view, zsound::SoundType suggested, SoundImpl* sound)
{
    if (suggested == kSoundTypeSampleBank)
        return DecodeBank(view, sound);
    SNDFILE* file = nullptr;
    SF_INFO info{};
    FMOD_RESULT result = OpenCodec(view, suggested, &file, &info);
    if (result != FMOD_OK)
        return result;
    if (uint64_t(info.frames) > kMaxDecodedBytes / (sizeof(float) * uint64_t(info.channels)))
        result = FMOD_ERR_FILE_BAD;
    float* samples = nullptr;
    sf_count_t frames = 0;
    if (result == FMOD_OK)
    {
        // Not zeroed: the reads below fill it, and a short body's tail is cleared after them.
        samples = static_cast<float*>(
            Allocate(size_t(info.frames) * size_t(info.channels) * sizeof(float), kMemorySampleData));
        if (samples == nullptr)
            result = FMOD_ERR_MEMORY;
    }
    while (result == FMOD_OK && frames < info.frames)
    {
        sf_count_t got = sf_readf_float(file, samples + size_t(frames) * size_t(info.channels), info.frames - frames);
        if (got <= 0)
            break;
        frames += got;
    }
    sf_close(file);
    if (result == FMOD_OK && view->error != FMOD_OK)
        result = view->error;
    if (result == FMOD_OK && frames == 0)
        result = FMOD_ERR_FILE_BAD;
    if (result != FMOD_OK)
    {
        Free(samples, kMemorySampleData);
        return result;
    }
    // A truncated body keeps the frames that decoded. Float files may carry NaN or infinities, which the
    // mixer must never see; integer and lossy data cannot.
    size_t count = size_t(frames) * size_t(info.channels);
    std::memset(samples + count, 0, (size_t(info.frames) - size_t(frames)) * size_t(info.channels) * sizeof(float));
    int sub = info.format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE)
        for (size_t i = 0; i < count; ++i)
            if (!std::isfinite(samples[i]))
                samples[i] = 0.0f;
    sound->samples = samples;
    DescribeSound(info, uint32_t(frames), sound);
    return FMOD_OK;
}

// Our sample bank: "ZSB1", a little-endian 32-bit sound count, then per sound its offset and length in
// bytes from the bank's start. Each sound is encoded data of its own (WAV, AIFF, FLAC, Ogg, MPEG), decoded
// whole through a view bounded to it, as a sub-sound. Anything else suggested as a bank is refused as a
// format; a table that points outside the bank fails as a bad file.
constexpr uint32_t kMaxBankSounds = 4096;

uint32_t ReadLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadExactly(ByteView* view, unsigned char* out, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        sf_count_t got = ViewRead(out + done, sf_count_t(count - done), view);
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

FMOD_RESULT DecodeBankSound(ByteView* view, uint32_t offset, uint32_t length, SoundImpl* bank)
{
    if (length == 0 || offset > view->length || length > view->length - offset)
        return FMOD_ERR_FILE_BAD;
    SoundImpl* sound = NewRecord<SoundImpl>();
    if (sound == nullptr)
        return FMOD_ERR_MEMORY;
    sound->system = bank->system;
    sound->mode = bank->mode & ~FMOD_NONBLOCKING;
    sound->bank = bank;
    bank->subSounds.push_back(sound); // reserved: the bank releases it whatever happens next
    ByteView part = *view;
    part.base = view->base + offset;
    part.length = length;
    part.position = 0;
    FMOD_RESULT result = Decode(&part, kSoundTypeUnknown, sound);
    view->underlying = part.underlying; // the callbacks' file moved with the part's reads
    if (result == FMOD_OK)
        sound->loopEnd.store(sound->frames - 1);
    return result;
}

FMOD_RESULT DecodeBank(ByteView* view, SoundImpl* bank)
{
    unsigned char header[8];
    view->position = 0;
    if (!ReadExactly(view, header, sizeof(header)) || std::memcmp(header, "ZSB1", 4) != 0)
        return view->error != FMOD_OK ? view->error : FMOD_ERR_FORMAT;
    const uint32_t count = ReadLe32(header + 4);
    if (count == 0 || count > kMaxBankSounds || 8 + 8 * uint64_t(count) > view->length)
        return FMOD_ERR_FILE_BAD;
    unsigned char* table = static_cast<unsigned char*>(Allocate(size_t(count) * 8, kMemoryStreamFile));
    if (table == nullptr)
        return FMOD_ERR_MEMORY;
    FMOD_RESULT result = ReadExactly(view, table, size_t(count) * 8) ? FMOD_OK : FMOD_ERR_FILE_BAD;
    try
    {
        bank->subSounds.reserve(count);
    }
    catch (const std::bad_alloc&)
    {
        result = FMOD_ERR_MEMORY;
    }
    for (uint32_t i = 0; i < count && result == FMOD_OK; ++i)
        result = DecodeBankSound(view, ReadLe32(table + 8 * i), ReadLe32(table + 8 * i + 4), bank);
    Free(table, kMemoryStreamFile);
    if (result != FMOD_OK)
        return result;
    bank->type = kSoundTypeSampleBank;
    bank->frames = 0;
    return FMOD_OK;
}

// The whole view as raw PCM: read into a scratch block, then converted as memory PCM is.
FMOD_RESULT LoadRawView(ByteView* view, const FMOD_CREATESOUNDEXINFO* exinfo, SoundImpl* sound)
{
    if (view->length == 0 || view->length > kMaxDecodedBytes)
        return view->length == 0 ? FMOD_ERR_FILE_BAD : FMOD_ERR_INVALID_PARAM;
    unsigned char* bytes = static_cast<unsigned char*>(Allocate(size_t(view->length), kMemoryStreamFile));
    if (bytes == nullptr)
        return FMOD_ERR_MEMORY;
    size_t got = 0;
    while (got < view->length)
    {
        sf_count_t n = ViewRead(bytes + got, sf_count_t(view->length - got), view);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    FMOD_RESULT result = view->error != FMOD_OK ? view->error : LoadPcm(bytes, got, false, exinfo, sound);
    Free(bytes, kMemoryStreamFile);
    return result;
}

// Where an open view's bytes come from, so that it can be closed.
struct ViewSource
{
    bool callbacks = false;
    zsound::FileCloseCallback close = nullptr;
};

// Opens a file, or the caller's file callbacks, as a view bounded by exinfo's offset and length. With
// retryNotReady (a background open) an open callback that answers NOTREADY is asked again until the
// starving limit.
FMOD_RESULT OpenView(SystemImpl* system, const char* name, const FMOD_CREATESOUNDEXINFO* exinfo, bool retryNotReady,
                     ByteView* view, ViewSource* source)
{
    zsound::FileOpenCallback open = system->fileOpen;
    zsound::FileCloseCallback close = system->fileClose;
    zsound::FileReadCallback read = system->fileRead;
    zsound::FileSeekCallback seek = system->fileSeek;
    if (exinfo != nullptr && exinfo->useropen != nullptr)
        open = exinfo->useropen, close = exinfo->userclose, read = exinfo->userread, seek = exinfo->userseek;
    source->callbacks = open != nullptr && read != nullptr;
    source->close = close;
    // The kit reaches no network: a URL is only something the caller's callbacks may understand.
    if (!source->callbacks && HasScheme(name))
        return FMOD_ERR_FILE_NOTFOUND;

    uint64_t size = 0;
    if (source->callbacks)
    {
        unsigned reported = 0;
        view->read = read;
        view->seek = seek;
        view->userData = exinfo != nullptr ? exinfo->userdata : nullptr;
        auto deadline = StarvingDeadline();
        FMOD_RESULT opened;
        while ((opened = open(name, 0, &reported, &view->handle, &view->userData)) == FMOD_ERR_NOTREADY &&
               retryNotReady && std::chrono::steady_clock::now() < deadline &&
               (view->cancel == nullptr || !view->cancel->load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (opened != FMOD_OK)
            return FMOD_ERR_FILE_NOTFOUND;
        size = reported;
        if (size > kMaxDecodedBytes)
        {
            if (close != nullptr)
                close(view->handle, view->userData);
            return FMOD_ERR_FILE_BAD;
        }
    }
    else
    {
        view->file = std::fopen(name, "rb");
        if (view->file == nullptr)
            return FMOD_ERR_FILE_NOTFOUND;
        if (std::fseek(view->file, 0, SEEK_END) == 0)
        {
            long end = std::ftell(view->file);
            size = end > 0 ? uint64_t(end) : 0;
        }
    }
    uint64_t offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    uint64_t length = exinfo != nullptr ? exinfo->length : 0;
    view->base = std::min(offset, size);
    view->length = size - view->base;
    if (length != 0)
        view->length = std::min(view->length, length);
    if (source->callbacks && offset == 0)
        view->underlying = 0; // a freshly opened file stands at its start
    return FMOD_OK;
}

void CloseView(ByteView* view, const ViewSource& source)
{
    if (source.callbacks)
    {
        if (source.close != nullptr)
            source.close(view->handle, view->userData);
    }
    else if (view->file != nullptr)
    {
        std::fclose(view->file);
    }
    view->file = nullptr;
}

FMOD_RESULT DecodeFile(SystemImpl* system, const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
                       const std::atomic<bool>* cancel, SoundImpl* sound)
{
    ByteView view;
    view.cancel = cancel;
    ViewSource source;
    FMOD_RESULT result = OpenView(system, name, exinfo, (mode & FMOD_NONBLOCKING) != 0, &view, &source);
    if (result != FMOD_OK)
        return result;
    result = (mode & FMOD_OPENRAW) != 0
                 ? LoadRawView(&view, exinfo, sound)
                 : Decode(&view, exinfo != nullptr ? exinfo->suggestedsoundtype : kSoundTypeUnknown, sound);
    CloseView(&view, source);
    return result;
}
} // namespace

FMOD_RESULT DecodeSound(SystemImpl* system, const char* data, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
                        SoundImpl* sound)
{
    if ((mode & kModeOpenMemory) == 0)
        return DecodeFile(system, data, mode, exinfo, &sound->cancel, sound);
    if (exinfo == nullptr || exinfo->length == 0)
        return FMOD_ERR_INVALID_PARAM;
    ByteView view;
    view.memory = reinterpret_cast<const unsigned char*>(data);
    view.base = exinfo->fileoffset;
    view.length = exinfo->length;
    return Decode(&view, exinfo->suggestedsoundtype, sound);
}

// An open decoder of a stream: the view stays open until the stream closes.
struct StreamDecoder
{
    ByteView view;
    ViewSource source;
    SNDFILE* file = nullptr;
    bool mpeg = false;
    int channels = 1;
    // What a frame costs in the file: exact for PCM; for compressed data the average over the file, with
    // room for the codec reading ahead in pages or frames of its own.
    uint32_t pcmFrameBytes = 0; // 0 for compressed data
    double averageFrameBytes = 0.0;
    float* preroll = nullptr; // kMpegPreroll frames, for the frames an MPEG seek drops
    // A user stream pulls PCM from the caller instead.
    SoundImpl* sound = nullptr;
    zsound::PcmReadCallback pcmRead = nullptr;
    zsound::PcmSetPosCallback pcmSetPos = nullptr;
    zsound::SoundFormat pcmFormat = kSoundFormatPCM16;
    uint32_t pcmLength = 0;   // frames the caller said it has
    uint32_t pcmPosition = 0; // frames asked for since the last seek
    unsigned char* pcmBytes = nullptr;
};

constexpr uint32_t kPcmPullFrames = 4096;
// Bytes a compressed decoder may read beyond the data of the frames it gives (Ogg pages, MPEG frames and
// their reservoir, FLAC frames).
constexpr size_t kCodecReadAheadBytes = 8192;

uint32_t PcmFrameBytes(const SF_INFO& info)
{
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_AIFF)
        return 0;
    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return uint32_t(info.channels);
    case SF_FORMAT_PCM_16: return 2 * uint32_t(info.channels);
    case SF_FORMAT_PCM_24: return 3 * uint32_t(info.channels);
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4 * uint32_t(info.channels);
    case SF_FORMAT_DOUBLE: return 8 * uint32_t(info.channels);
    default: return 0;
    }
}

// Frames the read-ahead window holds for certain: all of them for PCM; for compressed data half of what the
// average rate gives after the codec's own read-ahead.
uint32_t FramesInWindow(const StreamDecoder* d)
{
    const size_t bytes = d->view.aheadCount;
    if (d->pcmFrameBytes != 0)
        return uint32_t(bytes / d->pcmFrameBytes);
    if (bytes <= kCodecReadAheadBytes || !(d->averageFrameBytes > 0.0))
        return 0;
    return uint32_t(std::min(double(bytes - kCodecReadAheadBytes) / d->averageFrameBytes / 2.0, 1e9));
}

FMOD_RESULT OpenPcmSource(const FMOD_CREATESOUNDEXINFO* exinfo, SoundImpl* sound, StreamDecoder* d)
{
    zsound::SoundFormat format = exinfo->format == kSoundFormatNone ? kSoundFormatPCM16 : exinfo->format;
    int bytes = PcmBytesPerSample(format);
    if (exinfo->numchannels < 1 || exinfo->numchannels > kMaxOutputChannels || exinfo->defaultfrequency < kMinFrequency ||
        exinfo->defaultfrequency > kMaxFrequency || exinfo->length == 0 || exinfo->length == 0xffffffffu)
        return FMOD_ERR_INVALID_PARAM;
    if (bytes == 0)
        return FMOD_ERR_FORMAT;
    d->sound = sound;
    d->pcmRead = exinfo->pcmreadcallback;
    d->pcmSetPos = exinfo->pcmsetposcallback;
    d->pcmFormat = format;
    d->pcmLength = exinfo->length;
    d->channels = exinfo->numchannels;
    d->pcmBytes = static_cast<unsigned char*>(
        Allocate(size_t(kPcmPullFrames) * size_t(bytes) * size_t(d->channels), kMemoryStreamDecode));
    if (d->pcmBytes == nullptr)
        return FMOD_ERR_MEMORY;
    sound->frames = exinfo->length;
    sound->channels = exinfo->numchannels;
    sound->frequency = float(exinfo->defaultfrequency);
    sound->format = format;
    sound->type = kSoundTypeUser;
    sound->bits = bytes * 8;
    return FMOD_OK;
}

FMOD_RESULT OpenStreamDecoder(SystemImpl* system, const char* data, FMOD_MODE mode,
                              const FMOD_CREATESOUNDEXINFO* exinfo, SoundImpl* sound, StreamDecoder** out)
{
    *out = nullptr;
    StreamDecoder* d = NewRecord<StreamDecoder>();
    if (d == nullptr)
        return FMOD_ERR_MEMORY;
    d->view.cancel = &sound->cancel;
    d->view.waiting = &sound->waiting;
    if ((mode & kModeOpenUser) != 0)
    {
        FMOD_RESULT result = exinfo == nullptr || exinfo->pcmreadcallback == nullptr ? FMOD_ERR_INVALID_PARAM
                                                                                    : OpenPcmSource(exinfo, sound, d);
        if (result != FMOD_OK)
        {
            CloseStreamDecoder(d);
            return result;
        }
        *out = d;
        return FMOD_OK;
    }
    FMOD_RESULT result = FMOD_OK;
    if ((mode & kModeOpenMemory) != 0)
    {
        if (exinfo == nullptr || exinfo->length == 0)
            result = FMOD_ERR_INVALID_PARAM;
        d->view.memory = reinterpret_cast<const unsigned char*>(data);
        d->view.base = exinfo != nullptr ? exinfo->fileoffset : 0;
        d->view.length = exinfo != nullptr ? exinfo->length : 0;
    }
    else
    {
        result = OpenView(system, data, exinfo, (mode & FMOD_NONBLOCKING) != 0, &d->view, &d->source);
        if (result != FMOD_OK)
            d->source = ViewSource{}; // nothing to close
        if (result == FMOD_OK && d->source.callbacks)
        {
            d->view.ahead = static_cast<unsigned char*>(Allocate(kReadAheadBytes, kMemoryStreamFile));
            d->view.aheadCapacity = kReadAheadBytes;
            if (d->view.ahead == nullptr)
                result = FMOD_ERR_MEMORY;
        }
    }
    SF_INFO info{};
    if (result == FMOD_OK)
        result = OpenCodec(&d->view, exinfo != nullptr ? exinfo->suggestedsoundtype : kSoundTypeUnknown, &d->file,
                           &info);
    if (result == FMOD_OK && uint64_t(info.frames) >= 0xffffffffu)
        result = FMOD_ERR_FILE_BAD;
    if (result == FMOD_OK)
    {
        d->mpeg = TypeOf(info.format) == kSoundTypeMPEG;
        d->channels = info.channels;
        d->pcmFrameBytes = PcmFrameBytes(info);
        d->averageFrameBytes = double(d->view.length) / double(info.frames);
        d->preroll = AllocateFloats(size_t(kMpegPreroll) * size_t(info.channels), kMemoryStreamDecode);
        if (d->preroll == nullptr)
            result = FMOD_ERR_MEMORY;
    }
    if (result != FMOD_OK)
    {
        CloseStreamDecoder(d);
        return result;
    }
    DescribeSound(info, uint32_t(info.frames), sound);
    *out = d;
    return FMOD_OK;
}

uint32_t ReadStreamDecoder(StreamDecoder* d, float* out, uint32_t frames, bool* notReady)
{
    *notReady = false;
    if (d->pcmRead != nullptr)
    {
        // Never more than the caller said it has.
        uint32_t n = std::min({frames, kPcmPullFrames, d->pcmLength - std::min(d->pcmPosition, d->pcmLength)});
        if (n == 0)
            return 0;
        const size_t samples = size_t(n) * size_t(d->channels);
        FMOD_RESULT r = d->pcmRead(d->sound, d->pcmBytes, unsigned(samples * size_t(PcmBytesPerSample(d->pcmFormat))));
        if (r == FMOD_ERR_NOTREADY)
            return *notReady = true, 0;
        if (r != FMOD_OK && r != FMOD_ERR_FILE_EOF)
            return 0;
        ConvertPcm(d->pcmBytes, d->pcmFormat, samples, out);
        d->pcmPosition = r == FMOD_ERR_FILE_EOF ? d->pcmLength : d->pcmPosition + n;
        return n;
    }
    const bool sourceWaits = Prefetch(&d->view);
    if (sourceWaits)
    {
        // The source has nothing more yet: decode only what the window surely holds, so the read never
        // waits on the source with the stream thread.
        frames = std::min(frames, FramesInWindow(d));
    }
    // Starving means the source holds the stream up, not merely that it has nothing beyond the window.
    const bool starving = sourceWaits && frames == 0;
    d->view.waiting->store(starving);
    if (starving)
        return *notReady = true, 0;
    sf_count_t got = sf_readf_float(d->file, out, sf_count_t(frames));
    if (got <= 0 || d->view.error != FMOD_OK)
        return 0;
    // Float files may carry NaN or infinities, which the mixer must never see.
    for (size_t i = 0, n = size_t(got) * size_t(d->channels); i < n; ++i)
        if (!std::isfinite(out[i]))
            out[i] = 0.0f;
    return uint32_t(got);
}

bool SeekStreamDecoder(StreamDecoder* d, uint32_t frame)
{
    if (d->pcmRead != nullptr)
    {
        if (frame != d->pcmPosition &&
            (d->pcmSetPos == nullptr || d->pcmSetPos(d->sound, 0, frame, FMOD_TIMEUNIT_PCM) != FMOD_OK))
            return false;
        d->pcmPosition = frame;
        return true;
    }
    uint32_t from = d->mpeg ? frame - std::min(frame, kMpegPreroll) : frame;
    if (sf_seek(d->file, sf_count_t(from), SEEK_SET) < 0)
        return false;
    d->view.error = FMOD_OK;
    uint32_t drop = frame - from;
    return drop == 0 || sf_readf_float(d->file, d->preroll, sf_count_t(drop)) == sf_count_t(drop);
}

bool StreamDecoderCallsCaller(const StreamDecoder* d)
{
    return d->source.callbacks || d->pcmRead != nullptr;
}

void CloseStreamDecoder(StreamDecoder* d)
{
    if (d == nullptr)
        return;
    if (d->file != nullptr)
        sf_close(d->file);
    CloseView(&d->view, d->source);
    Free(d->preroll, kMemoryStreamDecode);
    Free(d->pcmBytes, kMemoryStreamDecode);
    Free(d->view.ahead, kMemoryStreamFile);
    DeleteRecord(d);
}

int64_t StarvingLimitMs()
{
    return gStarvingLimitMs.load();
}

void SetStarvingLimit(double seconds)
{
    gStarvingLimitMs.store(int64_t(seconds * 1000.0));
}
} // namespace zsound
