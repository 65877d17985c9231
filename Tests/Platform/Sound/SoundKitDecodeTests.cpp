// Opening encoded sounds: files, memory and file callbacks through a bounded view, the formats libsndfile
// decodes, and the answers for what it must refuse. Every encoded fixture is written here by libsndfile.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "Tests/Platform/Sound/SoundKitTestSupport.h"

using namespace soundkit_test;

namespace
{
class SoundKitDecode : public SoundKitTest
{
};

std::string TempPath(const std::string& name)
{
    return std::string(testing::TempDir()) + "soundkit-decode-" + std::to_string(getpid()) + "-" + name;
}

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes interleaved frames with libsndfile and returns the file's bytes (the file stays at path).
std::vector<char> Encode(const std::string& path, int format, int rate, int channels, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f == nullptr)
        return {};
    // 16-bit data goes in as the exact sample values (libsndfile's float-to-short scale is not the inverse of
    // its short-to-float one); everything else as floats.
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16)
    {
        std::vector<int16_t> pcm;
        for (float v : samples)
            pcm.push_back(int16_t(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))));
        sf_writef_short(f, pcm.data(), sf_count_t(pcm.size() / size_t(channels)));
    }
    else
    {
        sf_writef_float(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    }
    sf_close(f);
    return ReadAll(path);
}

// A mono tone as 16-bit values and as the floats libsndfile gets for them.
struct Fixture
{
    std::vector<int16_t> pcm;
    std::vector<float> floats;
};

Fixture ToneFixture(int frames)
{
    Fixture f;
    f.pcm = Tone(440.0, 48000, frames, 0.5);
    for (int16_t v : f.pcm)
        f.floats.push_back(float(v) / 32768.0f);
    return f;
}

FMOD_CREATESOUNDEXINFO MemoryInfo(size_t bytes, unsigned offset = 0)
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(bytes);
    info.fileoffset = offset;
    return info;
}

std::vector<float> Render(FMOD::System* s, FMOD::Sound* sound, int blocks)
{
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    std::vector<float> out(size_t(blocks) * 1024 * 2);
    EXPECT_EQ(zsound::MixBlocks(s, blocks, out.data()), FMOD_OK);
    if (channel != nullptr)
        channel->stop();
    return out;
}

unsigned LengthPcm(FMOD::Sound* sound)
{
    unsigned length = 0;
    EXPECT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    return length;
}

struct FormatCase
{
    const char* name;
    int format;
    bool lossless;
};

class SoundKitDecodeFormats : public SoundKitDecode, public testing::WithParamInterface<FormatCase>
{
};
} // namespace

// A file opened by path and the same bytes opened from memory give one sound; lossless formats give exactly
// the samples that were written, Vorbis a close copy.
TEST_P(SoundKitDecodeFormats, FileAndMemoryDecodeToTheWrittenSamples)
{
    const FormatCase& c = GetParam();
    Fixture f = ToneFixture(20000);
    std::string path = TempPath(std::string("tone-") + c.name);
    std::vector<char> bytes = Encode(path, c.format, 48000, 1, f.floats);
    ASSERT_FALSE(bytes.empty());

    FMOD::System* s = ManualSystem();
    FMOD::Sound* fromFile = nullptr;
    FMOD::Sound* fromMemory = nullptr;
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESAMPLE, nullptr, &fromFile), FMOD_OK);
    FMOD_CREATESOUNDEXINFO info = MemoryInfo(bytes.size());
    ASSERT_EQ(s->createSound(bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &info, &fromMemory), FMOD_OK);
    EXPECT_EQ(LengthPcm(fromFile), 20000u);
    EXPECT_EQ(LengthPcm(fromMemory), 20000u);
    unsigned ms = 0;
    fromFile->getLength(&ms, FMOD_TIMEUNIT_MS);
    EXPECT_EQ(ms, 416u); // 20000 frames at the file's 48 kHz

    FMOD::Sound* raw = PcmSound(s, f.pcm, 48000);
    std::vector<float> expected = Render(s, raw, 20);
    std::vector<float> file = Render(s, fromFile, 20);
    std::vector<float> memory = Render(s, fromMemory, 20);
    EXPECT_EQ(HashSamples(file), HashSamples(memory));
    if (c.lossless)
    {
        EXPECT_EQ(HashSamples(file), HashSamples(expected));
    }
    else
    {
        double worst = 0.0;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, double(std::fabs(file[i] - expected[i])));
        EXPECT_LT(worst, 0.05);
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundKitDecodeFormats,
                         testing::Values(FormatCase{"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
                                         FormatCase{"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true},
                                         FormatCase{"wavfloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
                                         FormatCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
                                         FormatCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A resource inside a bigger file (the engine's packed resources) is read through offset and length only:
// the bytes around it are never part of the sound.
TEST_F(SoundKitDecode, OffsetAndLengthBoundWhatIsRead)
{
    Fixture f = ToneFixture(4000);
    std::string path = TempPath("inner.wav");
    std::vector<char> wav = Encode(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, f.floats);
    // The bytes after the resource would be heard as frames if the view leaked.
    std::vector<char> packed(100 + wav.size() + 5000, '\x7f');
    std::fill_n(packed.begin(), 100, 'J');
    std::copy(wav.begin(), wav.end(), packed.begin() + 100);
    std::string packedPath = TempPath("packed.bin");
    WriteAll(packedPath, packed);

    FMOD::System* s = ManualSystem();
    FMOD::Sound* plain = nullptr;
    FMOD::Sound* inFile = nullptr;
    FMOD::Sound* inMemory = nullptr;
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE, nullptr, &plain), FMOD_OK);
    FMOD_CREATESOUNDEXINFO info = MemoryInfo(wav.size(), 100);
    ASSERT_EQ(s->createSound(packedPath.c_str(), FMOD_SOFTWARE, &info, &inFile), FMOD_OK);
    ASSERT_EQ(s->createSound(packed.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &info, &inMemory), FMOD_OK);
    EXPECT_EQ(LengthPcm(inFile), 4000u);
    EXPECT_EQ(LengthPcm(inMemory), 4000u);
    uint64_t expected = HashSamples(Render(s, plain, 6));
    EXPECT_EQ(HashSamples(Render(s, inFile, 6)), expected);
    EXPECT_EQ(HashSamples(Render(s, inMemory, 6)), expected);

    // A length that cuts the data short keeps only the frames inside it.
    FMOD::Sound* cut = nullptr;
    info = MemoryInfo(44 + 2 * 1000, 100);
    ASSERT_EQ(s->createSound(packedPath.c_str(), FMOD_SOFTWARE, &info, &cut), FMOD_OK);
    EXPECT_EQ(LengthPcm(cut), 1000u);
    // An offset past the end leaves nothing to decode.
    FMOD::Sound* none = nullptr;
    info = MemoryInfo(0, unsigned(packed.size() + 10));
    EXPECT_EQ(s->createSound(packedPath.c_str(), FMOD_SOFTWARE, &info, &none), FMOD_ERR_FORMAT);
    EXPECT_EQ(none, nullptr);
    std::remove(path.c_str());
    std::remove(packedPath.c_str());
}

// The engine suggests its sample-bank type first and retries without it on FMOD_ERR_FORMAT.
TEST_F(SoundKitDecode, SuggestedBankTypeIsRefusedAndTheRetryOpens)
{
    Fixture f = ToneFixture(1000);
    std::string path = TempPath("suggested.wav");
    Encode(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, f.floats);
    FMOD::System* s = ManualSystem();
    FMOD_CREATESOUNDEXINFO info = MemoryInfo(0);
    info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE, &info, &sound), FMOD_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
    info.suggestedsoundtype = zsound::kSoundTypeUnknown;
    EXPECT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE, &info, &sound), FMOD_OK);
    EXPECT_EQ(LengthPcm(sound), 1000u);
    std::remove(path.c_str());
}

namespace
{
void PutLe32(std::vector<char>& bytes, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes.push_back(char((value >> (8 * b)) & 0xff));
}

// "ZSB1", the count, (offset, length) per sound from the bank's start, then the sounds.
std::vector<char> Bank(const std::vector<std::vector<char>>& sounds)
{
    std::vector<char> bank{'Z', 'S', 'B', '1'};
    PutLe32(bank, uint32_t(sounds.size()));
    uint32_t offset = uint32_t(8 + 8 * sounds.size());
    for (const std::vector<char>& sound : sounds)
    {
        PutLe32(bank, offset);
        PutLe32(bank, uint32_t(sound.size()));
        offset += uint32_t(sound.size());
    }
    for (const std::vector<char>& sound : sounds)
        bank.insert(bank.end(), sound.begin(), sound.end());
    return bank;
}

FMOD_RESULT OpenBank(FMOD::System* s, const std::vector<char>& bytes, FMOD::Sound** sound)
{
    FMOD_CREATESOUNDEXINFO info = MemoryInfo(bytes.size());
    info.suggestedsoundtype = zsound::kSoundTypeSampleBank;
    return s->createSound(bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &info, sound);
}
} // namespace

// Our bank opens as sub-sounds, each the sound its bytes make alone; the bank itself does not play, its
// sounds go with it, and a table that leaves the bank fails the open.
TEST_F(SoundKitDecode, SampleBanksOpenTheirSoundsAsSubSounds)
{
    Fixture f = ToneFixture(3000);
    std::vector<char> wav = Encode(TempPath("bank.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, f.floats);
    std::vector<char> flac = Encode(TempPath("bank.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, f.floats);
    std::remove(TempPath("bank.wav").c_str());
    std::remove(TempPath("bank.flac").c_str());
    FMOD::System* s = ManualSystem();
    FMOD::Sound* bank = nullptr;
    ASSERT_EQ(OpenBank(s, Bank({wav, flac}), &bank), FMOD_OK);
    int count = 0;
    ASSERT_EQ(bank->getNumSubSounds(&count), FMOD_OK);
    ASSERT_EQ(count, 2);
    FMOD::Sound* second = nullptr;
    ASSERT_EQ(bank->getSubSound(1, &second), FMOD_OK);
    FMOD::Sound* none = nullptr;
    EXPECT_EQ(bank->getSubSound(2, &none), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(bank->getSubSound(-1, &none), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(none, nullptr);
    FMOD_CREATESOUNDEXINFO alone = MemoryInfo(flac.size());
    FMOD::Sound* reference = nullptr;
    ASSERT_EQ(s->createSound(flac.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &alone, &reference), FMOD_OK);
    EXPECT_EQ(LengthPcm(second), LengthPcm(reference));
    EXPECT_EQ(HashSamples(Render(s, second, 4)), HashSamples(Render(s, reference, 4)));
    ASSERT_EQ(second->getNumSubSounds(&count), FMOD_OK);
    EXPECT_EQ(count, 0);

    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, bank, false, &channel), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(second->release(), FMOD_ERR_INVALID_PARAM) << "a sub-sound goes with its bank";
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, second, false, &channel), FMOD_OK);
    ASSERT_EQ(bank->release(), FMOD_OK);
    bool playing = true;
    EXPECT_NE(channel->isPlaying(&playing) == FMOD_OK && playing, true) << "its channel ended with it";

    struct BadBank
    {
        const char* what;
        std::vector<char> bytes;
        FMOD_RESULT result;
    };
    std::vector<char> outside = Bank({wav});
    outside[12] = char(0xff); // the length runs past the bank
    std::vector<char> empty{'Z', 'S', 'B', '1', 0, 0, 0, 0};
    std::vector<char> huge{'Z', 'S', 'B', '1', char(0xff), char(0xff), 0, 0};
    std::vector<char> garbage(400, 'x');
    for (const BadBank& bad : {BadBank{"a WAV", wav, FMOD_ERR_FORMAT}, BadBank{"outside", outside, FMOD_ERR_FILE_BAD},
                               BadBank{"no sounds", empty, FMOD_ERR_FILE_BAD},
                               BadBank{"a count beyond the bytes", huge, FMOD_ERR_FILE_BAD},
                               BadBank{"a sound of garbage", Bank({wav, garbage}), FMOD_ERR_FORMAT}})
    {
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(OpenBank(s, bad.bytes, &sound), bad.result) << bad.what;
        EXPECT_EQ(sound, nullptr) << bad.what;
    }
}

// Data that is not a sound we decode answers FMOD_ERR_FORMAT and leaves no sound and no memory behind.
TEST_F(SoundKitDecode, GarbageAndTrackerModulesAreUnknownFormats)
{
    auto padded = [](std::string head, size_t size) {
        std::vector<char> bytes(head.begin(), head.end());
        bytes.resize(size, '\0');
        return bytes;
    };
    std::vector<char> mod = padded("song", 2000);
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    std::vector<char> random(3000);
    uint32_t state = 12345;
    for (char& c : random)
        c = char((state = state * 1664525u + 1013904223u) >> 24);
    std::vector<std::pair<const char*, std::vector<char>>> cases = {
        {"random", random},
        {"it", padded("IMPM", 2000)},
        {"xm", padded("Extended Module: tune", 2000)},
        {"s3m", [&] { std::vector<char> b = padded("tune", 2000); std::memcpy(b.data() + 44, "SCRM", 4); return b; }()},
        {"mod", mod},
        {"riff without wave", padded("RIFF\x10\0\0\0JUNK", 64)},
        {"wav header only", padded("RIFF\x24\0\0\0WAVEfmt ", 16)},
    };
    FMOD::System* s = ManualSystem();
    for (const auto& [name, bytes] : cases)
    {
        FMOD::Sound* sound = nullptr;
        FMOD_CREATESOUNDEXINFO info = MemoryInfo(bytes.size());
        EXPECT_EQ(s->createSound(bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &info, &sound),
                  FMOD_ERR_FORMAT)
            << name;
        EXPECT_EQ(sound, nullptr) << name;
        std::string path = TempPath("garbage.bin");
        WriteAll(path, bytes);
        EXPECT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESTREAM, nullptr, &sound), FMOD_ERR_FORMAT)
            << name;
        std::remove(path.c_str());
    }
    FMOD::Sound* sound = nullptr;
    FMOD_CREATESOUNDEXINFO empty = MemoryInfo(0);
    EXPECT_EQ(s->createSound("", FMOD_SOFTWARE | zsound::kModeOpenMemory, &empty, &sound), FMOD_ERR_INVALID_PARAM);
}

// Headers outside what the mixer takes (rates, channel counts) are refused as formats.
TEST_F(SoundKitDecode, RatesAndChannelCountsOutsideTheMixersRangeAreRefused)
{
    struct Case
    {
        int rate;
        int channels;
        FMOD_RESULT result;
    } cases[] = {{4000, 1, FMOD_ERR_FORMAT}, {8000, 1, FMOD_OK},  {192000, 2, FMOD_OK},
                 {8000, 8, FMOD_OK},         {8000, 9, FMOD_ERR_FORMAT}};
    FMOD::System* s = ManualSystem();
    for (const Case& c : cases)
    {
        std::vector<float> samples(size_t(100 * c.channels), 0.25f);
        std::string path = TempPath("range.wav");
        std::vector<char> bytes = Encode(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, c.channels, samples);
        FMOD::Sound* sound = nullptr;
        FMOD_CREATESOUNDEXINFO info = MemoryInfo(bytes.size());
        EXPECT_EQ(s->createSound(bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &info, &sound), c.result)
            << c.rate << " Hz, " << c.channels << " channels";
        std::remove(path.c_str());
    }
}

// Non-finite samples of a float file never reach the mix.
TEST_F(SoundKitDecode, NonFiniteSamplesDecodeAsSilence)
{
    std::vector<float> samples(4000, 0.25f);
    samples[0] = std::numeric_limits<float>::quiet_NaN();
    samples[1] = std::numeric_limits<float>::infinity();
    samples[2] = -std::numeric_limits<float>::infinity();
    std::string path = TempPath("nan.wav");
    std::vector<char> bytes = Encode(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, samples);
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sound = nullptr;
    FMOD_CREATESOUNDEXINFO info = MemoryInfo(bytes.size());
    ASSERT_EQ(s->createSound(bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &info, &sound), FMOD_OK);
    std::vector<float> out = Render(s, sound, 2);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NE(out[2000], 0.0f);
    std::remove(path.c_str());
}

// --- Names and the caller's file callbacks ---------------------------------------------------------------

namespace
{
// A file served from memory through the callbacks, with the misbehaviours a download can show.
struct ServedFile
{
    std::vector<char> bytes;
    std::string openedName;
    unsigned maxChunk = 1u << 30; // short reads
    int notReadyEvery = 0;        // answers NOTREADY on every n-th read
    bool failReads = false;
    size_t highestByteRead = 0;
    size_t position = 0;
    int reads = 0;
    int opens = 0;
    int closes = 0;
};
ServedFile* gServed = nullptr;

FMOD_RESULT ServedOpen(const char* name, int, unsigned* size, void** handle, void** userdata)
{
    gServed->opens++;
    gServed->openedName = name;
    *size = unsigned(gServed->bytes.size());
    *handle = gServed;
    EXPECT_EQ(*userdata, gServed); // exinfo's userdata comes in
    return FMOD_OK;
}
FMOD_RESULT ServedClose(void* handle, void*)
{
    static_cast<ServedFile*>(handle)->closes++;
    return FMOD_OK;
}
FMOD_RESULT ServedRead(void* handle, void* buffer, unsigned size, unsigned* read, void*)
{
    ServedFile* f = static_cast<ServedFile*>(handle);
    *read = 0;
    f->reads++;
    if (f->failReads)
        return FMOD_ERR_FILE_BAD;
    if (f->notReadyEvery > 0 && f->reads % f->notReadyEvery == 0)
        return FMOD_ERR_NOTREADY;
    size_t n = std::min<size_t>({size, f->maxChunk, f->bytes.size() - f->position});
    std::memcpy(buffer, f->bytes.data() + f->position, n);
    f->position += n;
    f->highestByteRead = std::max(f->highestByteRead, f->position);
    *read = unsigned(n);
    return n < size && f->position == f->bytes.size() ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT ServedSeek(void* handle, unsigned pos, void*)
{
    ServedFile* f = static_cast<ServedFile*>(handle);
    if (pos > f->bytes.size())
        return FMOD_ERR_FILE_COULDNOTSEEK;
    f->position = pos;
    return FMOD_OK;
}

FMOD_CREATESOUNDEXINFO CallbackInfo(ServedFile* served)
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.userdata = served;
    info.useropen = ServedOpen;
    info.userclose = ServedClose;
    info.userread = ServedRead;
    info.userseek = ServedSeek;
    return info;
}
} // namespace

// The kit reaches no network: a URL without callbacks is a missing file; with callbacks the name is the
// callbacks' business and is passed on untouched.
TEST_F(SoundKitDecode, UrlsOpenOnlyThroughTheCallersCallbacks)
{
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sound = nullptr;
    for (const char* name : {"http://127.0.0.1:9/a.ogg", "https://localhost/a.wav", "file:///etc/hostname",
                             "/nonexistent/dir/missing.wav"})
    {
        EXPECT_EQ(s->createSound(name, FMOD_SOFTWARE | FMOD_CREATESTREAM, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND)
            << name;
    }

    Fixture f = ToneFixture(3000);
    std::string path = TempPath("served.flac");
    ServedFile served;
    served.bytes = Encode(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, f.floats);
    gServed = &served;
    FMOD_CREATESOUNDEXINFO info = CallbackInfo(&served);
    ASSERT_EQ(s->createSound("http://127.0.0.1:9/a.ogg", FMOD_SOFTWARE, &info, &sound), FMOD_OK);
    EXPECT_EQ(served.openedName, "http://127.0.0.1:9/a.ogg");
    EXPECT_EQ(served.opens, 1);
    EXPECT_EQ(served.closes, 1); // the open is finished when createSound returns
    EXPECT_EQ(LengthPcm(sound), 3000u);
    gServed = nullptr;
    std::remove(path.c_str());
}

// Short reads and a starving source still decode the same sound; nothing is read past the reported length;
// a failing read answers FMOD_ERR_FILE_BAD and still closes the file.
TEST_F(SoundKitDecode, CallbacksWithShortReadsStarvingAndErrors)
{
    Fixture f = ToneFixture(5000);
    std::string path = TempPath("served.wav");
    std::vector<char> wav = Encode(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, f.floats);
    FMOD::System* s = ManualSystem();
    FMOD::Sound* reference = nullptr;
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE, nullptr, &reference), FMOD_OK);
    uint64_t expected = HashSamples(Render(s, reference, 6));

    struct Case
    {
        const char* name;
        unsigned maxChunk;
        int notReadyEvery;
        bool failReads;
        FMOD_RESULT result;
    } cases[] = {{"whole", 1u << 30, 0, false, FMOD_OK},
                 {"short reads", 7, 0, false, FMOD_OK},
                 {"starving", 1000, 3, false, FMOD_OK},
                 {"failing", 1u << 30, 0, true, FMOD_ERR_FILE_BAD}};
    for (const Case& c : cases)
    {
        ServedFile served;
        served.bytes = wav;
        served.bytes.resize(wav.size() + 4096, '\x55'); // beyond the resource's length
        served.maxChunk = c.maxChunk;
        served.notReadyEvery = c.notReadyEvery;
        served.failReads = c.failReads;
        gServed = &served;
        FMOD_CREATESOUNDEXINFO info = CallbackInfo(&served);
        info.length = unsigned(wav.size());
        FMOD::Sound* sound = nullptr;
        FMOD_RESULT r = s->createSound("opaque-name", FMOD_SOFTWARE, &info, &sound);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(served.closes, 1) << c.name;
        EXPECT_LE(served.highestByteRead, wav.size()) << c.name;
        if (r == FMOD_OK)
        {
            EXPECT_EQ(HashSamples(Render(s, sound, 6)), expected) << c.name;
        }
    }
    gServed = nullptr;
    std::remove(path.c_str());
}

// A header that claims more audio than the kit will hold fails the open before anything that large is
// allocated (the file callbacks report a 4 GiB file that is mostly never there).
TEST_F(SoundKitDecode, AClaimedSizeBeyondTheLimitFailsWithoutAllocatingIt)
{
    auto le32 = [](std::vector<char>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto le16 = [](std::vector<char>& b, uint16_t v) {
        b.push_back(char(v & 0xff));
        b.push_back(char(v >> 8));
    };
    std::vector<char> wav = {'R', 'I', 'F', 'F'};
    le32(wav, 0xfffffff0u);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le32(wav, 16);
    le16(wav, 1);          // PCM
    le16(wav, 2);          // channels
    le32(wav, 48000);      // rate
    le32(wav, 48000 * 4);  // bytes per second
    le16(wav, 4);          // block align
    le16(wav, 16);         // bits
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    le32(wav, 0xffffff00u);
    wav.resize(4096, '\0');

    ServedFile served;
    served.bytes = wav;
    gServed = &served;
    FMOD_CREATESOUNDEXINFO info = CallbackInfo(&served);
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sound = nullptr;
    // The served file says it is 4 GiB long; reads past its real bytes find nothing.
    auto open = [](const char*, int, unsigned* size, void** handle, void**) {
        *size = 0xfffffff0u;
        *handle = gServed;
        gServed->opens++;
        return FMOD_OK;
    };
    info.useropen = open;
    uint64_t before = Counts().allocations.load();
    EXPECT_EQ(s->createSound("big", FMOD_SOFTWARE, &info, &sound), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(sound, nullptr);
    EXPECT_LE(Counts().allocations.load() - before, 2u) << "no sample buffer was made";
    EXPECT_EQ(served.closes, 1);
    gServed = nullptr;
}

// Mutated files, from memory and through callbacks that read short and starve at random, open or answer an
// error: never a crash, a hang or a leak (the fixture checks the kit's memory balances). Seeded, so every
// run tries the same inputs.
TEST_F(SoundKitDecode, MutatedFilesOpenOrFailCleanly)
{
    Fixture f = ToneFixture(6000);
    std::vector<std::vector<char>> seeds;
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                       SF_FORMAT_OGG | SF_FORMAT_VORBIS})
    {
        std::string path = TempPath("seed");
        seeds.push_back(Encode(path, format, 48000, 1, f.floats));
        std::remove(path.c_str());
    }
    FMOD::System* s = ManualSystem();
    uint32_t rng = 2024;
    auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
    for (int round = 0; round < 160; ++round)
    {
        std::vector<char> bytes = seeds[size_t(round) % seeds.size()];
        int edits = 1 + int(next() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // Headers are where the counts live: most edits land in the first 64 bytes.
            size_t span = next() % 4 != 0 ? std::min<size_t>(64, bytes.size()) : bytes.size();
            bytes[next() % span] = char(next() >> 24);
        }
        if (next() % 5 == 0)
            bytes.resize(next() % bytes.size() + 1);

        FMOD::Sound* sound = nullptr;
        FMOD_CREATESOUNDEXINFO info = MemoryInfo(bytes.size());
        FMOD_RESULT r = s->createSound(bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &info, &sound);
        EXPECT_EQ(r == FMOD_OK, sound != nullptr);
        if (sound != nullptr)
        {
            std::vector<float> out = Render(s, sound, 1);
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v)) << "round " << round;
            sound->release();
        }

        ServedFile served;
        served.bytes = bytes;
        served.maxChunk = 64 + next() % 4000;
        served.notReadyEvery = int(next() % 3) * 2; // starving now and then, never for good
        gServed = &served;
        FMOD_CREATESOUNDEXINFO callbacks = CallbackInfo(&served);
        FMOD::Sound* viaCallbacks = nullptr;
        FMOD_RESULT rc = s->createSound("mutated", FMOD_SOFTWARE | FMOD_CREATESTREAM, &callbacks, &viaCallbacks);
        // A stream reads its body only as it plays, so a body that fails to decode may still open as one.
        if (r == FMOD_OK || rc != FMOD_OK)
        {
            EXPECT_EQ(rc, r) << "round " << round << ": callbacks and memory agree";
        }
        EXPECT_EQ(served.closes, rc == FMOD_OK ? 0 : 1) << "a stream keeps its file open until released";
        if (viaCallbacks != nullptr)
        {
            FMOD::Channel* channel = nullptr;
            EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, viaCallbacks, false, &channel), FMOD_OK);
            std::vector<float> out(size_t(4) * 1024 * 2);
            EXPECT_EQ(zsound::MixBlocks(s, 4, out.data()), FMOD_OK);
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v)) << "round " << round;
            viaCallbacks->release();
        }
        EXPECT_EQ(served.closes, 1);
        gServed = nullptr;
    }
}

// Raw PCM opened from a path is the same sound as the same bytes opened from memory, offset included; a
// file shorter than one frame opens nothing.
TEST_F(SoundKitDecode, RawPcmFromAPathMatchesMemory)
{
    std::vector<int16_t> pcm = Tone(440.0, 8000, 600);
    std::vector<char> bytes(16, '\x7f'); // a header the offset skips
    bytes.insert(bytes.end(), reinterpret_cast<const char*>(pcm.data()),
                 reinterpret_cast<const char*>(pcm.data() + pcm.size()));
    std::string path = TempPath("raw.pcm");
    WriteAll(path, bytes);
    FMOD::System* s = ManualSystem();

    FMOD_CREATESOUNDEXINFO info = RawInfo(0, 1, 8000, zsound::kSoundFormatPCM16);
    info.fileoffset = 16;
    FMOD::Sound* fromPath = nullptr;
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_OPENRAW, &info, &fromPath), FMOD_OK);
    EXPECT_EQ(LengthPcm(fromPath), 600u);
    FMOD::Sound* fromMemory = PcmSound(s, pcm, 8000);

    auto render = [s](FMOD::Sound* sound) {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        EXPECT_EQ(zsound::SetCapture(s, true), FMOD_OK);
        EXPECT_EQ(zsound::MixBlocks(s, 1, nullptr), FMOD_OK);
        std::vector<float> out;
        EXPECT_EQ(zsound::TakeCapture(s, &out), FMOD_OK);
        channel->stop();
        return out;
    };
    EXPECT_EQ(HashSamples(render(fromPath)), HashSamples(render(fromMemory)));

    WriteAll(path, std::vector<char>(17, '\0'));
    FMOD::Sound* tooShort = nullptr;
    EXPECT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_OPENRAW, &info, &tooShort), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(tooShort, nullptr);
    std::remove(path.c_str());
}

namespace
{
// Integer data only (a triangle with pseudo-random noise), so that the file's samples are the same on every
// target before the kit sees them.
std::vector<int32_t> PortableSignal(int frames, int channels)
{
    std::vector<int32_t> samples;
    uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i)
        for (int k = 0; k < channels; ++k)
        {
            noise = noise * 1664525u + 1013904223u;
            int32_t triangle = (i * (k + 3)) % 2000 - 1000;
            samples.push_back((triangle * 3000 + int32_t(noise >> 20) - 2048) * 256);
        }
    return samples;
}

struct PortableCase
{
    const char* name;
    int format;
    uint64_t hash;
};

class SoundKitPortableHashes : public SoundKitDecode, public testing::WithParamInterface<PortableCase>
{
};

// Resampled, panned and ramped through the mixer, as a sample and as a stream.
std::vector<float> RenderPortable(FMOD::System* s, FMOD::Sound* sound)
{
    FMOD::Channel* c = nullptr;
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, true, &c), FMOD_OK);
    if (c == nullptr)
        return {};
    EXPECT_EQ(c->setVolume(0.7f), FMOD_OK);
    EXPECT_EQ(c->setPan(0.25f), FMOD_OK);
    EXPECT_EQ(c->setPaused(false), FMOD_OK);
    std::vector<float> out(size_t(8) * 1024 * 2);
    EXPECT_EQ(zsound::MixBlocks(s, 3, out.data()), FMOD_OK);
    EXPECT_EQ(c->setVolume(0.3f), FMOD_OK);
    EXPECT_EQ(c->setFrequency(50000.0f), FMOD_OK);
    EXPECT_EQ(zsound::MixBlocks(s, 5, out.data() + size_t(3) * 1024 * 2), FMOD_OK);
    c->stop();
    return out;
}
} // namespace

// PCM and FLAC decode and mix to the same bits on every target: x86-64 and arm64 builds must both give these
// hashes (no fused multiply-adds, no library maths on the path, fixed rounding of positions and gains).
TEST_P(SoundKitPortableHashes, DecodedOutputHasTheSameBitsOnEveryTarget)
{
    const PortableCase& param = GetParam();
    const int frames = 30000;
    std::string path = TempPath(std::string("portable-") + param.name);
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = param.format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<int32_t> samples = PortableSignal(frames, 2);
        ASSERT_EQ(sf_writef_int(f, samples.data(), frames), frames);
        sf_close(f);
    }
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sample = nullptr;
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESAMPLE, nullptr, &sample), FMOD_OK);
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESTREAM, nullptr, &stream), FMOD_OK);
    const uint64_t hash = HashSamples(RenderPortable(s, sample));
    EXPECT_EQ(hash, param.hash) << std::hex << "0x" << hash;
    EXPECT_EQ(HashSamples(RenderPortable(s, stream)), hash) << "the stream";
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundKitPortableHashes,
    testing::Values(PortableCase{"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0xa76f59290b79d94bull},
                    PortableCase{"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0x6c3144776d6b176cull},
                    PortableCase{"aiff16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0xa76f59290b79d94bull},
                    PortableCase{"flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0xa76f59290b79d94bull},
                    PortableCase{"flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 0x6c3144776d6b176cull}),
    [](const testing::TestParamInfo<PortableCase>& info) { return std::string(info.param.name); });
