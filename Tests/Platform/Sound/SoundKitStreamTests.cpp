// Streams and background opens: a stream plays the same samples as the file opened whole, also across a
// small ring, seeks and loop points; it starves to silence and recovers; a background open goes LOADING to
// READY or ERROR; no file callback of a sound runs after its release returns.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Tests/Platform/Sound/SoundKitTestSupport.h"

using namespace soundkit_test;

namespace
{
class SoundKitStream : public SoundKitTest
{
protected:
    void TearDown() override
    {
        zsound::SetStarvingLimit(30.0);
        SoundKitTest::TearDown();
    }
};

std::string StreamTempPath(const std::string& name)
{
    return std::string(testing::TempDir()) + "soundkit-stream-" + std::to_string(getpid()) + "-" + name;
}

// A mono tone with a slow sweep, so that any shift of a frame changes the samples; false when libsndfile
// cannot write the format here.
bool WriteTone(const std::string& path, int format, int frames, int channels = 1)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    std::vector<short> pcm;
    for (int i = 0; i < frames; ++i)
        for (int k = 0; k < channels; ++k)
            pcm.push_back(short(std::lround(12000.0 * std::sin(2.0 * M_PI * (220.0 + i * 0.01 + k * 50) * i / 48000.0))));
    sf_writef_short(f, pcm.data(), frames);
    sf_close(f);
    return true;
}

// Waits (bounded) until the stream's ring is full or holds the rest of the sound.
void WaitBuffered(FMOD::Sound* sound)
{
    for (int i = 0; i < 5000; ++i)
    {
        unsigned percent = 0;
        ASSERT_EQ(sound->getOpenState(nullptr, &percent, nullptr), FMOD_OK);
        if (percent == 100)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the stream never filled its ring";
}

zsound::OpenState WaitSettled(FMOD::Sound* sound)
{
    zsound::OpenState state = zsound::kOpenStateLoading;
    for (int i = 0; i < 10000 && state == zsound::kOpenStateLoading; ++i)
    {
        EXPECT_EQ(sound->getOpenState(&state, nullptr, nullptr), FMOD_OK);
        if (state == zsound::kOpenStateLoading)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return state;
}

// Plays the sound from frame start (optionally looping between loop points) and mixes blocks one at a time,
// letting a stream refill between blocks; stops when the channel ends or after maxBlocks.
std::vector<float> Play(FMOD::System* s, FMOD::Sound* sound, unsigned start, int maxBlocks)
{
    FMOD::Channel* c = nullptr;
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, true, &c), FMOD_OK);
    if (c == nullptr)
        return {};
    if (start != 0)
    {
        EXPECT_EQ(c->setPosition(start, FMOD_TIMEUNIT_PCM), FMOD_OK);
    }
    EXPECT_EQ(c->setPaused(false), FMOD_OK);
    std::vector<float> out;
    std::vector<float> block(1024 * 2);
    for (int b = 0; b < maxBlocks; ++b)
    {
        WaitBuffered(sound);
        EXPECT_EQ(zsound::MixBlocks(s, 1, block.data()), FMOD_OK);
        out.insert(out.end(), block.begin(), block.end());
        bool playing = false;
        if (c->isPlaying(&playing) != FMOD_OK || !playing)
            break;
    }
    c->stop();
    return out;
}

void ExpectNear(const std::vector<float>& a, const std::vector<float>& b, float tolerance, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what << ": both end on the same block";
    size_t worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > std::fabs(a[worst] - b[worst]))
            worst = i;
    EXPECT_LE(std::fabs(a[worst] - b[worst]), tolerance) << what << " at " << worst;
}

struct StreamCase
{
    const char* name;
    int format;
    float tolerance; // 0: the same bits
};

class SoundKitStreamFormats : public SoundKitStream, public testing::WithParamInterface<StreamCase>
{
};
} // namespace

// A stream through a ring much smaller than the sound gives the samples of the sound opened whole: from the
// start to its end (ending on the same block), after setPosition, and across loop points many times over.
TEST_P(SoundKitStreamFormats, StreamPlaysTheSamplesOfTheWholeSound)
{
    const StreamCase& param = GetParam();
    std::string path = StreamTempPath(param.name);
    if (!WriteTone(path, param.format, 60000))
        GTEST_SKIP() << "libsndfile cannot write " << param.name << " here";
    FMOD::System* s = NewSystem();
    ASSERT_EQ(s->setOutput(zsound::kOutputManual), FMOD_OK);
    ASSERT_EQ(s->setStreamBufferSize(8192, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK); // the ring's least: 16 blocks
    ASSERT_EQ(s->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::Sound* whole = nullptr;
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESAMPLE, nullptr, &whole), FMOD_OK);
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESTREAM, nullptr, &stream), FMOD_OK);
    unsigned wholeLength = 0, streamLength = 0;
    ASSERT_EQ(whole->getLength(&wholeLength, FMOD_TIMEUNIT_PCM), FMOD_OK);
    ASSERT_EQ(stream->getLength(&streamLength, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(streamLength, wholeLength);

    auto compare = [&](unsigned start, int blocks, const char* what) {
        std::vector<float> a = Play(s, whole, start, blocks);
        std::vector<float> b = Play(s, stream, start, blocks);
        ASSERT_FALSE(a.empty());
        EXPECT_NE(*std::max_element(a.begin(), a.end()), 0.0f) << what;
        if (param.tolerance == 0.0f)
        {
            ASSERT_EQ(a.size(), b.size()) << what;
            EXPECT_EQ(HashSamples(a), HashSamples(b)) << what;
        }
        else
        {
            ExpectNear(a, b, param.tolerance, what);
        }
    };
    compare(0, 100, "from the start to the end");
    compare(12345, 100, "after setPosition");
    compare(0, 100, "played again from the start");
    for (FMOD::Sound* sound : {whole, stream})
    {
        ASSERT_EQ(sound->setMode(FMOD_LOOP_NORMAL), FMOD_OK);
        ASSERT_EQ(sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, 46211, FMOD_TIMEUNIT_PCM), FMOD_OK);
    }
    compare(0, 200, "looping between loop points"); // about four times round
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundKitStreamFormats,
                         testing::Values(StreamCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.0f},
                                         StreamCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.0f},
                                         StreamCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1e-4f},
                                         StreamCase{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1e-4f}),
                         [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

namespace
{
// A file served from memory by callbacks that can be made to starve (answer NOTREADY) and that record any
// call made after the test marks the sound released.
struct GatedFile
{
    std::vector<char> bytes;
    size_t position = 0;
    std::atomic<bool> openGate{true};
    std::atomic<bool> readGate{true};
    std::atomic<bool> released{false};
    std::atomic<int> callsAfterRelease{0};
    std::atomic<int> reads{0};
    std::atomic<int> closes{0};
    // Bytes that have arrived: reads beyond answer what there is and NOTREADY.
    std::atomic<size_t> available{~size_t(0)};
    // Calls made on this thread (the test's own, once it sets it).
    std::atomic<std::thread::id> watched{};
    std::atomic<int> callsOnWatched{0};
};

void Touch(GatedFile* f)
{
    if (f->released.load())
        f->callsAfterRelease.fetch_add(1);
    if (std::this_thread::get_id() == f->watched.load())
        f->callsOnWatched.fetch_add(1);
}

FMOD_RESULT GatedOpen(const char*, int, unsigned* size, void** handle, void** userdata)
{
    GatedFile* f = static_cast<GatedFile*>(*userdata);
    Touch(f);
    if (!f->openGate.load())
        return FMOD_ERR_NOTREADY;
    *size = unsigned(f->bytes.size());
    *handle = f;
    return FMOD_OK;
}
FMOD_RESULT GatedClose(void* handle, void*)
{
    GatedFile* f = static_cast<GatedFile*>(handle);
    Touch(f);
    f->closes.fetch_add(1);
    return FMOD_OK;
}
FMOD_RESULT GatedRead(void* handle, void* buffer, unsigned size, unsigned* read, void*)
{
    GatedFile* f = static_cast<GatedFile*>(handle);
    Touch(f);
    *read = 0;
    if (!f->readGate.load())
        return FMOD_ERR_NOTREADY;
    f->reads.fetch_add(1);
    const size_t limit = std::min(f->bytes.size(), f->available.load());
    size_t n = std::min<size_t>(size, limit - std::min(f->position, limit));
    std::memcpy(buffer, f->bytes.data() + f->position, n);
    f->position += n;
    *read = unsigned(n);
    if (n < size && limit < f->bytes.size())
        return FMOD_ERR_NOTREADY;
    return n < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT GatedSeek(void* handle, unsigned pos, void*)
{
    GatedFile* f = static_cast<GatedFile*>(handle);
    Touch(f);
    if (pos > f->bytes.size())
        return FMOD_ERR_FILE_COULDNOTSEEK;
    f->position = pos;
    return FMOD_OK;
}

FMOD_CREATESOUNDEXINFO GatedInfo(GatedFile* f)
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.userdata = f;
    info.useropen = GatedOpen;
    info.userclose = GatedClose;
    info.userread = GatedRead;
    info.userseek = GatedSeek;
    return info;
}

std::vector<char> ReadFile(const std::string& path)
{
    std::vector<char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

std::vector<char> FlacBytes(int frames)
{
    std::string path = StreamTempPath("gated.flac");
    EXPECT_TRUE(WriteTone(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, frames));
    std::vector<char> bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

float Peak(const std::vector<float>& v, size_t from = 0, size_t to = ~size_t(0))
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        peak = std::max(peak, std::fabs(v[i]));
    return peak;
}
} // namespace

// A stream whose callbacks starve plays silence, keeps its place and says it is starving; playSound on it
// still answers OK; when the data comes again it goes on where it stopped.
TEST_F(SoundKitStream, AStarvingStreamPlaysSilenceAndRecovers)
{
    GatedFile file;
    file.bytes = FlacBytes(200000);
    FMOD::System* s = ManualSystem(8);
    FMOD_CREATESOUNDEXINFO info = GatedInfo(&file);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(s->createSound("gated", FMOD_SOFTWARE | FMOD_CREATESTREAM, &info, &stream), FMOD_OK);
    file.readGate.store(false);
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, stream, false, &c), FMOD_OK);
    std::vector<float> block(size_t(1024) * 2);
    ASSERT_EQ(zsound::MixBlocks(s, 1, block.data()), FMOD_OK);
    EXPECT_GT(Peak(block), 0.1f) << "the ring filled at open plays";
    // What the stream thread read ahead before the gate closed plays out (a slow build takes a while to
    // decode it); then the channel must come to a stop and stay there.
    unsigned stuck = 0, later = 0;
    ASSERT_EQ(c->getPosition(&stuck, FMOD_TIMEUNIT_PCM), FMOD_OK);
    for (int wait = 0, still = 0; wait < 1000 && still < 5; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(zsound::MixBlocks(s, 4, nullptr), FMOD_OK);
        ASSERT_EQ(c->getPosition(&later, FMOD_TIMEUNIT_PCM), FMOD_OK);
        still = later == stuck ? still + 1 : 0;
        stuck = later;
    }
    ASSERT_EQ(zsound::MixBlocks(s, 4, nullptr), FMOD_OK);
    ASSERT_EQ(c->getPosition(&later, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(later, stuck) << "a starving channel keeps its place";
    ASSERT_EQ(zsound::MixBlocks(s, 1, block.data()), FMOD_OK);
    EXPECT_EQ(Peak(block), 0.0f) << "it plays silence";
    bool starving = false;
    ASSERT_EQ(stream->getOpenState(nullptr, nullptr, &starving), FMOD_OK);
    EXPECT_TRUE(starving);
    EXPECT_LT(stuck, 200000u);

    file.readGate.store(true);
    WaitBuffered(stream);
    std::vector<float> again(size_t(2) * 1024 * 2);
    ASSERT_EQ(zsound::MixBlocks(s, 2, again.data()), FMOD_OK);
    EXPECT_GT(Peak(again), 0.1f);
    ASSERT_EQ(stream->getOpenState(nullptr, nullptr, &starving), FMOD_OK);
    EXPECT_FALSE(starving);
    ASSERT_EQ(c->getPosition(&later, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(later, stuck + 2 * 1024);
    stream->release(); // before the file it reads goes
}

// Playing a stream again ends the old channel (its end callback comes in update) and starts from the start.
TEST_F(SoundKitStream, PlayingAStreamAgainEndsTheOldChannel)
{
    std::string path = StreamTempPath("again.flac");
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 100000));
    FMOD::System* s = ManualSystem(8);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(s->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESTREAM, nullptr, &stream), FMOD_OK);
    FMOD::Channel* first = nullptr;
    FMOD::Channel* second = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, stream, false, &first), FMOD_OK);
    static int ends = 0;
    ends = 0;
    ASSERT_EQ(first->setCallback([](FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE, void*, void*) {
                  ++ends;
                  return FMOD_OK;
              }),
              FMOD_OK);
    ASSERT_EQ(zsound::MixBlocks(s, 5, nullptr), FMOD_OK);
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, stream, false, &second), FMOD_OK);
    EXPECT_EQ(ends, 0) << "never inside playSound";
    ASSERT_EQ(s->update(), FMOD_OK);
    EXPECT_EQ(ends, 1);
    bool playing = true;
    EXPECT_EQ(first->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    unsigned position = 99;
    ASSERT_EQ(second->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 0u);
    std::remove(path.c_str());
}

// A background open answers LOADING (and NOTREADY to what needs the sound) until its data comes, then READY
// with the sound the blocking open gives.
TEST_F(SoundKitStream, ABackgroundOpenGoesFromLoadingToReady)
{
    for (FMOD_MODE kind : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        GatedFile file;
        file.bytes = FlacBytes(20000);
        file.openGate.store(false);
        FMOD::System* s = ManualSystem(8);
        FMOD_CREATESOUNDEXINFO info = GatedInfo(&file);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(s->createSound("gated", FMOD_SOFTWARE | kind | FMOD_NONBLOCKING, &info, &sound), FMOD_OK);
        ASSERT_NE(sound, nullptr);
        zsound::OpenState state = FMOD_OPENSTATE_READY;
        ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr), FMOD_OK);
        EXPECT_EQ(state, zsound::kOpenStateLoading);
        unsigned length = 0;
        EXPECT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_ERR_NOTREADY);
        FMOD::Channel* c = nullptr;
        EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_ERR_NOTREADY);
        void* userData = nullptr;
        EXPECT_EQ(sound->getUserData(&userData), FMOD_OK);
        EXPECT_EQ(userData, &file);

        file.openGate.store(true);
        EXPECT_EQ(WaitSettled(sound), FMOD_OPENSTATE_READY);
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(length, 20000u);
        std::vector<float> out = Play(s, sound, 0, 4);
        EXPECT_GT(Peak(out), 0.1f);
        sound->release();
        EXPECT_EQ(file.closes.load(), 1);
    }
}

// A source that never becomes ready fails a background open with ERROR once the starving limit passes, and
// a stream's reads give up the same way; the sound answers the error and can still be released.
TEST_F(SoundKitStream, AStarvingBackgroundOpenGivesUpWithError)
{
    zsound::SetStarvingLimit(0.05);
    FMOD::System* s = ManualSystem(8);
    struct Case
    {
        const char* name;
        bool openGate;
        bool readGate;
    } cases[] = {{"open never ready", false, true}, {"reads never ready", true, false}};
    for (const Case& k : cases)
    {
        GatedFile file;
        file.bytes = FlacBytes(20000);
        file.openGate.store(k.openGate);
        file.readGate.store(k.readGate);
        FMOD_CREATESOUNDEXINFO info = GatedInfo(&file);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(s->createSound("gated", FMOD_SOFTWARE | FMOD_CREATESTREAM | FMOD_NONBLOCKING, &info, &sound),
                  FMOD_OK)
            << k.name;
        EXPECT_EQ(WaitSettled(sound), FMOD_OPENSTATE_ERROR) << k.name;
        unsigned length = 0;
        EXPECT_NE(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK) << k.name;
        FMOD::Channel* c = nullptr;
        EXPECT_NE(s->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_OK) << k.name;
        EXPECT_EQ(sound->release(), FMOD_OK);
        EXPECT_EQ(file.closes.load(), k.openGate ? 1 : 0) << k.name;
    }
}

// Released while a background open or a stream's read waits on a starving source: no file callback of the
// sound runs once release has returned, and the file is closed exactly when it was opened.
TEST_F(SoundKitStream, NoFileCallbackRunsAfterRelease)
{
    FMOD::System* s = ManualSystem(8);
    for (int phase = 0; phase < 3; ++phase)
    {
        GatedFile file;
        file.bytes = FlacBytes(400000);
        file.openGate.store(phase != 0);
        file.readGate.store(phase != 1);
        FMOD_CREATESOUNDEXINFO info = GatedInfo(&file);
        FMOD::Sound* sound = nullptr;
        FMOD_MODE mode = FMOD_SOFTWARE | FMOD_CREATESTREAM | FMOD_NONBLOCKING;
        ASSERT_EQ(s->createSound("gated", mode, &info, &sound), FMOD_OK);
        if (phase == 2)
        {
            // Ready, playing, and the stream thread stuck on a starving read when the release comes.
            ASSERT_EQ(WaitSettled(sound), FMOD_OPENSTATE_READY);
            FMOD::Channel* c = nullptr;
            ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_OK);
            file.readGate.store(false);
            ASSERT_EQ(zsound::MixBlocks(s, 8, nullptr), FMOD_OK);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(sound->release(), FMOD_OK);
        file.released.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(file.callsAfterRelease.load(), 0) << "phase " << phase;
        EXPECT_EQ(file.closes.load(), phase == 0 ? 0 : 1) << "phase " << phase;
    }
}

namespace
{
// A user sound's PCM source: a 16-bit stereo ramp, served from a position, optionally answering NOTREADY
// for the first reads; it records the highest frame asked for. The stream thread calls it while the test
// reads it, hence the atomics.
struct PcmSource
{
    uint32_t length = 0;
    std::atomic<uint32_t> position{0};
    std::atomic<uint32_t> highestFrame{0};
    int notReadyFirst = 0;
    std::atomic<int> reads{0};
    std::atomic<int> seeks{0};
};

int16_t RampValue(uint32_t frame, int channel)
{
    return int16_t((frame * 7 + uint32_t(channel) * 1000) % 20000) - 10000;
}

FMOD_RESULT PcmRead(FMOD::Sound* sound, void* data, unsigned bytes)
{
    void* user = nullptr;
    EXPECT_EQ(sound->getUserData(&user), FMOD_OK);
    PcmSource* p = static_cast<PcmSource*>(user);
    if (p->reads++ < p->notReadyFirst)
        return FMOD_ERR_NOTREADY;
    int16_t* out = static_cast<int16_t*>(data);
    unsigned frames = bytes / 4;
    for (unsigned f = 0; f < frames; ++f)
        for (int k = 0; k < 2; ++k)
            out[f * 2 + unsigned(k)] = RampValue(p->position + f, k);
    p->position += frames;
    p->highestFrame.store(std::max(p->highestFrame.load(), p->position.load()));
    return FMOD_OK;
}

FMOD_RESULT PcmSetPos(FMOD::Sound* sound, int, unsigned position, zsound::TimeUnit unit)
{
    void* user = nullptr;
    sound->getUserData(&user);
    PcmSource* p = static_cast<PcmSource*>(user);
    EXPECT_EQ(unit, FMOD_TIMEUNIT_PCM);
    p->position = position;
    p->seeks++;
    return FMOD_OK;
}

FMOD_CREATESOUNDEXINFO PcmInfo(PcmSource* p, int channels = 2, int rate = 48000)
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = p->length;
    info.numchannels = channels;
    info.defaultfrequency = rate;
    info.format = zsound::kSoundFormatPCM16;
    info.userdata = p;
    info.pcmreadcallback = PcmRead;
    info.pcmsetposcallback = PcmSetPos;
    return info;
}
} // namespace

// A user sound pulls its PCM from the caller: a sample at open, a stream as it plays (seeking through the
// set-position callback). Both play the caller's samples, and neither asks for a frame past the length.
TEST_F(SoundKitStream, UserSoundsPullPcmFromTheCallerAndNeverPastTheLength)
{
    FMOD::System* s = ManualSystem(8);
    std::vector<float> rendered[2];
    const FMOD_MODE kinds[2] = {FMOD_CREATESAMPLE, FMOD_CREATESTREAM};
    for (int i = 0; i < 2; ++i)
    {
        PcmSource source;
        source.length = 30000;
        source.notReadyFirst = 2; // starving at first: a sample waits, a stream fills later
        FMOD_CREATESOUNDEXINFO info = PcmInfo(&source);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(s->createSound(nullptr, FMOD_SOFTWARE | zsound::kModeOpenUser | kinds[i], &info, &sound), FMOD_OK);
        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(length, 30000u);
        rendered[i] = Play(s, sound, 0, 100);
        EXPECT_LE(source.highestFrame, 30000u) << "nothing past the length";
        if (i == 1)
        {
            std::vector<float> moved = Play(s, sound, 20000, 100);
            EXPECT_GT(source.seeks, 0);
            EXPECT_EQ(moved.size(), size_t(10) * 1024 * 2) << "the last 10000 frames end in the tenth block";
            EXPECT_LE(source.highestFrame, 30000u);
        }
        sound->release();
    }
    ASSERT_EQ(rendered[0].size(), rendered[1].size());
    EXPECT_EQ(HashSamples(rendered[0]), HashSamples(rendered[1]));
    // The first frames are the caller's ramp as floats.
    EXPECT_EQ(rendered[0][2], float(RampValue(1, 0)) / 32768.0f);
    EXPECT_EQ(rendered[0][3], float(RampValue(1, 1)) / 32768.0f);
}

// A user sound's layout is checked: 1 to 8 channels, 8000 to 192000 Hz, a PCM format, a length.
TEST_F(SoundKitStream, UserSoundLayoutsOutsideTheLimitsAreRefused)
{
    FMOD::System* s = ManualSystem(8);
    struct Case
    {
        int channels;
        int rate;
        unsigned length;
        FMOD_RESULT result;
    } cases[] = {{9, 48000, 100, FMOD_ERR_INVALID_PARAM}, {0, 48000, 100, FMOD_ERR_INVALID_PARAM},
                 {2, 7999, 100, FMOD_ERR_INVALID_PARAM},  {2, 192001, 100, FMOD_ERR_INVALID_PARAM},
                 {2, 48000, 0, FMOD_ERR_INVALID_PARAM},   {8, 192000, 100, FMOD_OK},
                 {1, 8000, 100, FMOD_OK}};
    for (FMOD_MODE kind : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
        for (const Case& c : cases)
        {
            PcmSource source;
            source.length = c.length;
            FMOD_CREATESOUNDEXINFO info = PcmInfo(&source, c.channels, c.rate);
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(s->createSound(nullptr, FMOD_SOFTWARE | zsound::kModeOpenUser | kind, &info, &sound), c.result)
                << c.channels << " channels at " << c.rate;
            if (sound != nullptr)
                sound->release();
        }
}

// A stream whose source starves holds up no other stream: the stream thread reads ahead without waiting,
// so a second stream through callbacks keeps playing block after block, never starving.
TEST_F(SoundKitStream, AStarvingSourceHoldsUpNoOtherStream)
{
    FMOD::System* s = ManualSystem(8);
    GatedFile stuck, flowing;
    stuck.bytes = FlacBytes(400000);
    flowing.bytes = FlacBytes(400000);
    FMOD_CREATESOUNDEXINFO stuckInfo = GatedInfo(&stuck);
    FMOD_CREATESOUNDEXINFO flowingInfo = GatedInfo(&flowing);
    FMOD::Sound* a = nullptr;
    FMOD::Sound* b = nullptr;
    ASSERT_EQ(s->createSound("stuck", FMOD_SOFTWARE | FMOD_CREATESTREAM, &stuckInfo, &a), FMOD_OK);
    stuck.readGate.store(false);
    ASSERT_EQ(s->createSound("flowing", FMOD_SOFTWARE | FMOD_CREATESTREAM, &flowingInfo, &b), FMOD_OK);
    FMOD::Channel* ca = nullptr;
    FMOD::Channel* cb = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, a, false, &ca), FMOD_OK);
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, b, false, &cb), FMOD_OK);
    for (int block = 0; block < 80; ++block) // well past both rings
    {
        WaitBuffered(b);
        ASSERT_EQ(zsound::MixBlocks(s, 1, nullptr), FMOD_OK);
        bool starving = true;
        ASSERT_EQ(b->getOpenState(nullptr, nullptr, &starving), FMOD_OK);
        ASSERT_FALSE(starving) << "block " << block;
    }
    bool aStarving = false;
    ASSERT_EQ(a->getOpenState(nullptr, nullptr, &aStarving), FMOD_OK);
    EXPECT_TRUE(aStarving);
    unsigned position = 0;
    ASSERT_EQ(cb->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 80u * 1024u);
    a->release();
    b->release();
}

// Encoded memory opens in the background as a sample or a stream and plays what the blocking open plays.
TEST_F(SoundKitStream, MemoryOpensInTheBackgroundLikeTheBlockingOpen)
{
    std::vector<char> bytes = FlacBytes(30000);
    FMOD::System* s = ManualSystem(8);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(bytes.size());
    FMOD::Sound* reference = nullptr;
    ASSERT_EQ(s->createSound(bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &info, &reference), FMOD_OK);
    const uint64_t expected = HashSamples(Play(s, reference, 0, 40));
    for (FMOD_MODE kind : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(s->createSound(bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory | FMOD_NONBLOCKING | kind,
                                 &info, &sound),
                  FMOD_OK);
        ASSERT_EQ(WaitSettled(sound), FMOD_OPENSTATE_READY);
        EXPECT_EQ(HashSamples(Play(s, sound, 0, 40)), expected);
        sound->release();
    }
}

namespace
{
std::vector<char> WavBytes(int frames)
{
    std::string path = StreamTempPath("gated.wav");
    EXPECT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, frames));
    std::vector<char> bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

// Where the sample data of a WAV file starts.
size_t WavDataOffset(const std::vector<char>& bytes)
{
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0)
            return at + 8;
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk";
    return 0;
}

// Mixes blocks, letting the stream thread work between them, until the channel's position stays put.
unsigned PlayUntilStuck(FMOD::System* s, FMOD::Channel* c)
{
    unsigned stuck = ~0u, later = 0;
    for (int wait = 0, still = 0; wait < 2000 && still < 10; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(zsound::MixBlocks(s, 1, nullptr), FMOD_OK);
        EXPECT_EQ(c->getPosition(&later, FMOD_TIMEUNIT_PCM), FMOD_OK);
        still = later == stuck ? still + 1 : 0;
        stuck = later;
    }
    return stuck;
}
} // namespace

// A source that has delivered part of its data and answers NOTREADY for the rest plays all it delivered,
// however little is left in the read-ahead window, and goes on when the rest arrives.
TEST_F(SoundKitStream, APartlyArrivedSourcePlaysAllItDelivered)
{
    GatedFile file;
    file.bytes = WavBytes(200000);
    constexpr unsigned kArrived = 60000;
    file.available.store(WavDataOffset(file.bytes) + 2 * kArrived);
    FMOD::System* s = ManualSystem(8);
    FMOD_CREATESOUNDEXINFO info = GatedInfo(&file);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(s->createSound("partly", FMOD_SOFTWARE | FMOD_CREATESTREAM, &info, &stream), FMOD_OK);
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, stream, false, &c), FMOD_OK);
    const unsigned stuck = PlayUntilStuck(s, c);
    EXPECT_LE(stuck, kArrived);
    EXPECT_GE(stuck, kArrived - 1026) << "the ring keeps less than one block and the frame after it";
    bool starving = false;
    ASSERT_EQ(stream->getOpenState(nullptr, nullptr, &starving), FMOD_OK);
    EXPECT_TRUE(starving);

    file.available.store(~size_t(0));
    WaitBuffered(stream);
    ASSERT_EQ(zsound::MixBlocks(s, 1, nullptr), FMOD_OK);
    unsigned later = 0;
    ASSERT_EQ(c->getPosition(&later, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(later, stuck + 1024);
    stream->release();
}

// A seek or a replay of a stream over the caller's callbacks runs none of them on the caller's thread: the
// stream thread seeks and refills, and the stream plays what the whole sound has there. While the source
// starves, setPosition still answers at once and the channel waits, silent, at its new place.
TEST_F(SoundKitStream, SeeksOfACallbackStreamLeaveTheCallbacksToTheStreamThread)
{
    GatedFile file;
    file.bytes = FlacBytes(100000);
    FMOD::System* s = ManualSystem(8);
    FMOD_CREATESOUNDEXINFO memoryInfo{};
    memoryInfo.cbsize = sizeof(memoryInfo);
    memoryInfo.length = unsigned(file.bytes.size());
    FMOD::Sound* whole = nullptr;
    ASSERT_EQ(s->createSound(file.bytes.data(), FMOD_SOFTWARE | zsound::kModeOpenMemory, &memoryInfo, &whole),
              FMOD_OK);
    FMOD_CREATESOUNDEXINFO info = GatedInfo(&file);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(s->createSound("seeking", FMOD_SOFTWARE | FMOD_CREATESTREAM, &info, &stream), FMOD_OK);
    file.watched.store(std::this_thread::get_id());

    EXPECT_EQ(HashSamples(Play(s, stream, 12345, 30)), HashSamples(Play(s, whole, 12345, 30)));
    EXPECT_EQ(HashSamples(Play(s, stream, 0, 30)), HashSamples(Play(s, whole, 0, 30))) << "played again";
    EXPECT_EQ(file.callsOnWatched.load(), 0);

    file.readGate.store(false);
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, stream, false, &c), FMOD_OK);
    ASSERT_EQ(c->setPosition(50000, FMOD_TIMEUNIT_PCM), FMOD_OK);
    std::vector<float> block(size_t(1024) * 2);
    ASSERT_EQ(zsound::MixBlocks(s, 1, block.data()), FMOD_OK);
    EXPECT_EQ(Peak(block), 0.0f);
    unsigned position = 0;
    ASSERT_EQ(c->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 50000u);
    EXPECT_EQ(file.callsOnWatched.load(), 0);

    file.readGate.store(true);
    WaitBuffered(stream);
    ASSERT_EQ(zsound::MixBlocks(s, 1, block.data()), FMOD_OK);
    EXPECT_GT(Peak(block), 0.1f);
    ASSERT_EQ(c->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 50000u + 1024u);
    file.watched.store(std::thread::id());
    stream->release();
}
