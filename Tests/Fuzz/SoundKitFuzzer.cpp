// Fuzz target: bytes handed to the sound kit as a sound. Each input is opened in every way — as encoded
// memory (a sample and a stream), as raw PCM whose layout the first bytes choose, as our sample bank (and
// wrapped in one), through the caller's file callbacks with short reads and a few "not ready" answers drawn
// from the input (a sample, a stream, and a background open), and as a user sound whose PCM callback serves
// the input — and every sound that opens is played and mixed for a few blocks, so the decoded frames and the
// sound's claimed length are exercised.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Sound/SoundKit.h"
#include "Platform/Sound/SoundKitHooks.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
FMOD::System* g_System = nullptr;

// What the file callbacks read from: the input, and a small generator that decides how much each read
// hands back and when the file is "not ready".
struct CallbackFile
{
    const uint8_t* data;
    size_t size;
    size_t position;
    uint32_t random;
    int notReadyLeft;
};

uint32_t Next(CallbackFile* file)
{
    file->random = file->random * 1664525u + 1013904223u;
    return file->random >> 8;
}

FMOD_RESULT OpenFile(const char*, int, unsigned* size, void** handle, void** userData)
{
    CallbackFile* file = static_cast<CallbackFile*>(*userData);
    file->position = 0;
    *size = unsigned(file->size);
    *handle = file;
    return FMOD_OK;
}

FMOD_RESULT CloseFile(void*, void*)
{
    return FMOD_OK;
}

FMOD_RESULT ReadFile(void* handle, void* buffer, unsigned want, unsigned* got, void*)
{
    CallbackFile* file = static_cast<CallbackFile*>(handle);
    *got = 0;
    uint32_t roll = Next(file);
    if (file->notReadyLeft > 0 && roll % 7 == 0)
    {
        --file->notReadyLeft;
        return FMOD_ERR_NOTREADY;
    }
    size_t left = file->size - file->position;
    if (left == 0)
        return FMOD_ERR_FILE_EOF;
    size_t count = want < left ? want : left;
    if (roll % 3 == 0 && count > 1)
        count = 1 + roll % count; // a short read
    std::memcpy(buffer, file->data + file->position, count);
    file->position += count;
    *got = unsigned(count);
    return FMOD_OK;
}

FMOD_RESULT SeekFile(void* handle, unsigned position, void*)
{
    CallbackFile* file = static_cast<CallbackFile*>(handle);
    if (position > file->size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    file->position = position;
    return FMOD_OK;
}

FMOD_CREATESOUNDEXINFO Info()
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    return info;
}

// Plays a sound that opened for a few blocks, seeking once into it, then releases it.
void Play(FMOD::Sound* sound)
{
    unsigned length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_PCM);
    FMOD::Channel* channel = nullptr;
    if (g_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel) == FMOD_OK)
    {
        channel->setPosition(length / 2, FMOD_TIMEUNIT_PCM);
        channel->setPaused(false);
        zsound::MixBlocks(g_System, 2, nullptr);
        g_System->update();
    }
}

void PlayAndRelease(FMOD::Sound* sound)
{
    if (sound == nullptr)
        return;
    Play(sound);
    sound->release();
}

void OpenEncoded(const uint8_t* data, size_t size, FMOD_MODE extra)
{
    FMOD_CREATESOUNDEXINFO info = Info();
    info.length = unsigned(size);
    FMOD::Sound* sound = nullptr;
    g_System->createSound(reinterpret_cast<const char*>(data), FMOD_SOFTWARE | zsound::kModeOpenMemory | extra, &info,
                          &sound);
    PlayAndRelease(sound);
}

// The input as our sample bank, and wrapped as the one sound of a bank; every sub-sound that opens plays.
void OpenAsBank(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> wrapped{'Z', 'S', 'B', '1', 1, 0, 0, 0, 16, 0, 0, 0};
    for (int b = 0; b < 4; ++b)
        wrapped.push_back(uint8_t(size >> (8 * b)));
    wrapped.insert(wrapped.end(), data, data + size);
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>(data, data + size), wrapped})
    {
        FMOD_CREATESOUNDEXINFO info = Info();
        info.length = unsigned(bytes.size());
        info.suggestedsoundtype = zsound::kSoundTypeSampleBank;
        FMOD::Sound* bank = nullptr;
        g_System->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_SOFTWARE | zsound::kModeOpenMemory,
                              &info, &bank);
        if (bank == nullptr)
            continue;
        int count = 0;
        bank->getNumSubSounds(&count);
        for (int i = 0; i < count; ++i)
        {
            FMOD::Sound* sound = nullptr;
            if (bank->getSubSound(i, &sound) == FMOD_OK)
                Play(sound);
        }
        bank->release();
    }
}

void OpenRaw(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    static const zsound::SoundFormat kFormats[] = {zsound::kSoundFormatPCM8, zsound::kSoundFormatPCM16,
                                                   zsound::kSoundFormatPCM32, zsound::kSoundFormatPCMFloat};
    static const int kRates[] = {8000, 22050, 44100, 48000, 192000, 7999, 192001, 0};
    FMOD_CREATESOUNDEXINFO info = Info();
    info.length = unsigned(size - 2);
    info.numchannels = data[0] % 10; // 0 and 9 are refused
    info.format = kFormats[data[1] & 3];
    info.defaultfrequency = kRates[(data[1] >> 2) & 7];
    FMOD::Sound* sound = nullptr;
    g_System->createSound(reinterpret_cast<const char*>(data + 2),
                          FMOD_SOFTWARE | FMOD_OPENRAW | zsound::kModeOpenMemory, &info, &sound);
    PlayAndRelease(sound);
}

// Waits for a background open to settle (the callbacks starve only a few times, so it does).
void AwaitOpen(FMOD::Sound* sound)
{
    zsound::OpenState state = zsound::kOpenStateLoading;
    while (sound != nullptr && sound->getOpenState(&state, nullptr, nullptr) == FMOD_OK &&
           state == zsound::kOpenStateLoading)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void OpenThroughCallbacks(const uint8_t* data, size_t size, FMOD_MODE extra)
{
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size && i < 64; ++i)
        seed = (seed ^ data[i]) * 16777619u;
    CallbackFile file{data, size, 0, seed, 3};
    FMOD_CREATESOUNDEXINFO info = Info();
    info.useropen = OpenFile;
    info.userclose = CloseFile;
    info.userread = ReadFile;
    info.userseek = SeekFile;
    info.userdata = &file;
    FMOD::Sound* sound = nullptr;
    g_System->createSound("fuzz://input", FMOD_SOFTWARE | extra, &info, &sound);
    AwaitOpen(sound);
    PlayAndRelease(sound);
}

// A user sound's PCM callback serving the input, starving now and then, ending early when the input does.
FMOD_RESULT ReadPcm(FMOD::Sound* sound, void* buffer, unsigned want)
{
    void* user = nullptr;
    sound->getUserData(&user);
    CallbackFile* file = static_cast<CallbackFile*>(user);
    uint32_t roll = Next(file);
    if (file->notReadyLeft > 0 && roll % 5 == 0)
    {
        --file->notReadyLeft;
        return FMOD_ERR_NOTREADY;
    }
    size_t left = file->size - file->position;
    size_t count = want < left ? want : left;
    std::memcpy(buffer, file->data + file->position, count);
    std::memset(static_cast<uint8_t*>(buffer) + count, 0, want - count);
    file->position += count;
    return count < want ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT SetPcmPosition(FMOD::Sound* sound, int, unsigned position, zsound::TimeUnit)
{
    void* user = nullptr;
    sound->getUserData(&user);
    CallbackFile* file = static_cast<CallbackFile*>(user);
    file->position = position < file->size ? position : file->size;
    return FMOD_OK;
}

void OpenUserPcm(const uint8_t* data, size_t size, FMOD_MODE extra)
{
    if (size < 2)
        return;
    static const zsound::SoundFormat kFormats[] = {zsound::kSoundFormatPCM8, zsound::kSoundFormatPCM16,
                                                   zsound::kSoundFormatPCM32, zsound::kSoundFormatPCMFloat};
    CallbackFile file{data + 2, size - 2, 0, data[0] * 31u + data[1], 3};
    FMOD_CREATESOUNDEXINFO info = Info();
    info.numchannels = 1 + data[0] % 9; // 9 is refused
    info.format = kFormats[data[1] & 3];
    info.defaultfrequency = 8000 + 23000 * (data[1] >> 2);
    info.length = unsigned(size) * 3; // more than the input holds: the rest comes as the end of data
    info.userdata = &file;
    info.pcmreadcallback = ReadPcm;
    info.pcmsetposcallback = SetPcmPosition;
    FMOD::Sound* sound = nullptr;
    g_System->createSound(nullptr, FMOD_SOFTWARE | zsound::kModeOpenUser | extra, &info, &sound);
    PlayAndRelease(sound);
}

// A 16-bit mono WAV of 64 frames of a ramp: the shape every encoded input starts from.
std::vector<uint8_t> WavSeed()
{
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    };
    const uint32_t frames = 64, dataBytes = frames * 2;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);     // PCM
    put(1, 2);     // mono
    put(8000, 4);  // frames per second
    put(16000, 4); // bytes per second
    put(2, 2);     // bytes per frame
    put(16, 2);    // bits
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(uint32_t(int32_t(i) * 512 - 16384) & 0xffffu, 2);
    return out;
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static const std::vector<uint8_t> seed = WavSeed();
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    FMOD::System_Create(&g_System);
    g_System->setOutput(zsound::kOutputManual);
    g_System->init(32, FMOD_INIT_NORMAL, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpenEncoded(data, size, 0);
    OpenEncoded(data, size, FMOD_CREATESTREAM);
    OpenRaw(data, size);
    OpenAsBank(data, size);
    OpenThroughCallbacks(data, size, 0);
    OpenThroughCallbacks(data, size, FMOD_CREATESTREAM);
    OpenThroughCallbacks(data, size, FMOD_CREATESTREAM | FMOD_NONBLOCKING);
    OpenUserPcm(data, size, FMOD_CREATESAMPLE);
    OpenUserPcm(data, size, FMOD_CREATESTREAM);
    return 0;
}

// libsndfile leaks the Vorbis header record when it gives up on a damaged Ogg stream inside
// sf_open_virtual, before any handle exists that the kit could close; nothing of ours holds it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}
