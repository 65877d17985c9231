/*
 * Synthesizes three short sounds, encodes each in memory with libsndfile and packs the results end
 * to end in one resource file. For each row of the shape table the samples go from the synthesizer
 * to the encoder, and the clip of the same index receives the format and byte range. The decode
 * check runs last, because it opens those ranges from the finished file through FMOD. Table,
 * synthesizer and caller's clips share one index, so their order must agree.
 */
#include "Tools/DataBuilder/SampleSounds.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "Platform/Sound/SoundKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Utilities/PathUtilities.h"

namespace
{
constexpr int kSoundRate = 44100;

struct SoundShape
{
    const char* name;
    int channels;
    float length;
    int loadType;
    int compressionFormat; // 0 PCM, 1 Vorbis
};
// The row number also picks the formula in SynthesizeSound, so the two must be reordered together.
// Only compressionFormat decides the encoding; loadType is just stored in the clip.
constexpr SoundShape kSoundShapes[kSampleSoundCount] = {
    {"Harpoon Shot", 1, 0.35f, SampleClip::kDecompressOnLoad, 0},
    {"Bubble Trail", 1, 0.8f, SampleClip::kCompressedInMemory, 0},
    {"Reef Ambience", 2, 4.0f, SampleClip::kStreaming, 1},
};

// A fixed noise source, so that every build writes the same samples.
struct SoundNoise
{
    uint32_t state = 0x12345678u;
    float Next()
    {
        // Unsigned arithmetic wraps at 32 bits. The shift keeps the upper 24 bits, which a float
        // can hold exactly, and centring them gives values from -1 up to just below 1.
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
    }
};

std::vector<float> SynthesizeSound(int index, int frames, int channels)
{
    std::vector<float> samples(size_t(frames) * size_t(channels));
    SoundNoise noise;
    float lowPass = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        const float t = float(i) / kSoundRate;
        float value = 0.0f;
        if (index == 0)
            value = 0.7f * std::sin(2.0f * float(M_PI) * 80.0f * t) * std::exp(-t * 12.0f) +
                    0.4f * noise.Next() * std::exp(-t * 30.0f);
        else if (index == 1)
        {
            // Time restarts every 0.2 s, so 0.8 s holds four chirps. The phase grows with the
            // square of local, so the pitch is its derivative, 400 + 6000 x local: from 400 Hz to
            // 1600 Hz. By then the envelope is at exp(-5), about 0.007, which hides the jump back.
            const float local = std::fmod(t, 0.2f);
            value = 0.5f * std::sin(2.0f * float(M_PI) * (400.0f + 3000.0f * local) * local) * std::exp(-local * 25.0f);
        }
        else
        {
            // A one-pole low-pass: each frame moves 2% of the way to the new noise value, so
            // lowPass has to live across frames. The swell makes one full cycle in 4 s, starting
            // at 0.6, reaching 1.0 at 1 s and 0.2 at 3 s.
            lowPass += 0.02f * (noise.Next() - lowPass);
            value = 3.0f * lowPass * (0.6f + 0.4f * std::sin(2.0f * float(M_PI) * 0.25f * t));
        }
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * size_t(channels) + size_t(c)] = value * (c == 0 ? 1.0f : 0.9f);
    }
    return samples;
}

// libsndfile writing into memory.
struct SoundMemoryFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t SoundMemoryLength(void* user)
{
    return sf_count_t(static_cast<SoundMemoryFile*>(user)->bytes.size());
}
sf_count_t SoundMemorySeek(sf_count_t offset, int whence, void* user)
{
    SoundMemoryFile* file = static_cast<SoundMemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? file->position
                            : whence == SEEK_END ? sf_count_t(file->bytes.size())
                                                 : 0;
    file->position = base + offset;
    return file->position;
}
sf_count_t SoundMemoryRead(void* ptr, sf_count_t count, void* user)
{
    SoundMemoryFile* file = static_cast<SoundMemoryFile*>(user);
    const sf_count_t available = std::max<sf_count_t>(0, sf_count_t(file->bytes.size()) - file->position);
    const sf_count_t n = std::min(count, available);
    std::memcpy(ptr, file->bytes.data() + file->position, size_t(n));
    file->position += n;
    return n;
}
sf_count_t SoundMemoryWrite(const void* ptr, sf_count_t count, void* user)
{
    SoundMemoryFile* file = static_cast<SoundMemoryFile*>(user);
    // Grows only when the write passes the end: 8 bytes at position 40 of 44 make 48. After a seek
    // back the bytes are overwritten in place and the size stays.
    if (size_t(file->position + count) > file->bytes.size())
        file->bytes.resize(size_t(file->position + count));
    std::memcpy(file->bytes.data() + file->position, ptr, size_t(count));
    file->position += count;
    return count;
}
sf_count_t SoundMemoryTell(void* user)
{
    return static_cast<SoundMemoryFile*>(user)->position;
}

bool EncodeSound(const std::vector<float>& samples, int channels, bool vorbis, std::vector<uint8_t>& out)
{
    SF_VIRTUAL_IO io{SoundMemoryLength, SoundMemorySeek, SoundMemoryRead, SoundMemoryWrite, SoundMemoryTell};
    SoundMemoryFile file;
    SF_INFO info{};
    info.samplerate = kSoundRate;
    info.channels = channels;
    info.format = vorbis ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr)
        return false;
    const sf_count_t frames = sf_count_t(samples.size() / size_t(channels));
    const bool written = sf_writef_float(sound, samples.data(), frames) == frames;
    // Closing lets libsndfile write what it still holds, such as the final WAV sizes or the last
    // Ogg pages, through the callbacks. So the bytes may be moved out only afterwards, and file
    // must outlive the handle.
    sf_close(sound);
    out = std::move(file.bytes);
    return written && !out.empty();
}

// Opens each clip's range with the kit as the player will and compares what it decodes.
bool CheckSoundsDecode(const std::string& path, const std::vector<AudioClip*>& clips, std::string& error)
{
    FMOD::System* system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK || system->setOutput(zsound::kOutputManual) != FMOD_OK ||
        system->init(8, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        if (system != nullptr)
            system->release();
        error = "the sound kit cannot be opened to check the sounds";
        return false;
    }
    bool allDecode = true;
    for (AudioClip* clip : clips)
    {
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = int(sizeof(exinfo));
        exinfo.fileoffset = unsigned(clip->m_Resource.m_Offset);
        exinfo.length = unsigned(clip->m_Resource.m_Size);
        FMOD::Sound* sound = nullptr;
        unsigned frames = 0;
        const bool opened =
            system->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESAMPLE, &exinfo, &sound) == FMOD_OK &&
            sound->getLength(&frames, FMOD_TIMEUNIT_PCM) == FMOD_OK;
        const float expected = clip->m_Length * float(clip->m_Frequency);
        // Allows 1% either way: the 0.35 s clip expects 15435 frames, so about 154 more or fewer
        // still pass.
        if (!opened || std::fabs(float(frames) - expected) > 0.01f * expected)
        {
            error = std::string("the sound ") + clip->GetName() + " does not decode as described";
            allDecode = false;
        }
        // The sound can exist although its length query failed, so the pointer decides here and
        // not opened.
        if (sound != nullptr)
            sound->release();
        if (!allDecode)
            break;
    }
    system->release();
    return allDecode;
}
} // namespace

bool WriteSampleSounds(const std::string& dataFolder, const std::vector<AudioClip*>& clips, std::string& error)
{
    if (clips.size() != size_t(kSampleSoundCount))
    {
        error = "one clip per sample sound is needed";
        return false;
    }
    std::vector<uint8_t> resource;
    for (int index = 0; index < kSampleSoundCount; ++index)
    {
        const SoundShape& shape = kSoundShapes[index];
        // Rounded, since a float product can land just below a whole frame. The clip's length is
        // later taken from this count, so it matches the samples written.
        const int frames = int(std::lround(shape.length * kSoundRate));
        std::vector<uint8_t> encoded;
        if (!EncodeSound(SynthesizeSound(index, frames, shape.channels), shape.channels, shape.compressionFormat == 1,
                         encoded))
        {
            error = std::string("the sound ") + shape.name + " cannot be encoded";
            return false;
        }
        AudioClip& clip = *clips[size_t(index)];
        clip.SetName(shape.name);
        clip.m_Channels = shape.channels;
        clip.m_Frequency = kSoundRate;
        clip.m_BitsPerSample = 16;
        clip.m_Length = float(frames) / kSoundRate;
        clip.m_LoadType = shape.loadType;
        clip.m_CompressionFormat = shape.compressionFormat;
        clip.m_Resource.m_Source = kSampleSoundResourceFile;
        // Has to be read before the insert below: the current size is where this sound's bytes
        // will start, 0 for the first one.
        clip.m_Resource.m_Offset = resource.size();
        clip.m_Resource.m_Size = encoded.size();
        resource.insert(resource.end(), encoded.begin(), encoded.end());
    }
    const std::string path = JoinPath(dataFolder, kSampleSoundResourceFile).c_str();
    {
        // The inner block closes the stream, so that buffered bytes are flushed before the check
        // opens the same path.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(resource.data()), std::streamsize(resource.size()));
        if (!file)
        {
            error = std::string(kSampleSoundResourceFile) + ": cannot be written";
            return false;
        }
    }
    return CheckSoundsDecode(path, clips, error);
}
