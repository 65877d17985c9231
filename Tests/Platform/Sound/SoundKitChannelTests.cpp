// Channels as the engine holds them: handles of a slot and a generation, started paused at the sound's own
// rate, their end callbacks on the caller's thread or in the next update, and stealing when the pool is full.
#include <limits>
#include <thread>

#include "Tests/Platform/Sound/SoundKitTestSupport.h"

using namespace soundkit_test;

namespace
{
class SoundKitChannel : public SoundKitTest
{
};

constexpr int kChannelBlock = 1024;

struct EndRecord
{
    int calls = 0;
    FMOD::Channel* channel = nullptr;
    void* userData = nullptr;
    FMOD_RESULT clearResult = FMOD_ERR_INTERNAL;
    std::thread::id thread;
};
EndRecord gEnd;

// What the engine's channel does in its end callback: read its data back, then clear it.
FMOD_RESULT RecordEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    EXPECT_EQ(type, FMOD_CHANNEL_CALLBACKTYPE_END);
    FMOD::Channel* c = reinterpret_cast<FMOD::Channel*>(channel);
    gEnd.calls++;
    gEnd.channel = c;
    gEnd.thread = std::this_thread::get_id();
    c->getUserData(&gEnd.userData);
    gEnd.clearResult = c->setUserData(nullptr);
    return FMOD_OK;
}

FMOD::Channel* Play(FMOD::System* s, FMOD::Sound* sound, bool paused = false)
{
    FMOD::Channel* c = nullptr;
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, paused, &c), FMOD_OK);
    return c;
}
} // namespace

TEST_F(SoundKitChannel, PlayStartsPausedAtTheSoundsOwnFrequency)
{
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sound = PcmSound(s, Tone(440.0, 22050, 22050), 22050);
    FMOD::Channel* c = Play(s, sound, true);
    bool paused = false, playing = false;
    float frequency = 0.0f;
    EXPECT_EQ(c->getPaused(&paused), FMOD_OK);
    EXPECT_TRUE(paused);
    EXPECT_EQ(c->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    EXPECT_EQ(c->getFrequency(&frequency), FMOD_OK);
    EXPECT_EQ(frequency, 22050.0f);
    zsound::MixBlocks(s, 3, nullptr);
    unsigned position = 99;
    c->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(position, 0u) << "a paused start does not advance";
}

// A handle names one play of one slot: once that play ends, the handle answers INVALID_HANDLE, also after the
// slot plays again and after the system is closed and opened again.
TEST_F(SoundKitChannel, StaleHandlesAnswerInvalidHandle)
{
    FMOD::System* s = ManualSystem(1);
    FMOD::Sound* sound = PcmSound(s, std::vector<int16_t>(4800, 100), 48000);
    FMOD::Channel* first = Play(s, sound);
    ASSERT_EQ(first->stop(), FMOD_OK);
    EXPECT_EQ(first->setVolume(0.5f), FMOD_ERR_INVALID_HANDLE);
    FMOD::Channel* second = Play(s, sound); // the same slot again
    EXPECT_NE(first, second);
    bool playing = true;
    EXPECT_EQ(first->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
    EXPECT_EQ(first->setVolume(0.5f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(first->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(second->setVolume(0.5f), FMOD_OK);
    float volume = 0.0f;
    second->getVolume(&volume);
    EXPECT_EQ(volume, 0.5f) << "the stale handle changed nothing";

    FMOD::Channel* forged = reinterpret_cast<FMOD::Channel*>(uintptr_t(0x1234));
    EXPECT_EQ(forged->setPaused(true), FMOD_ERR_INVALID_HANDLE);

    ASSERT_EQ(s->close(), FMOD_OK);
    ASSERT_EQ(s->init(1, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::Sound* again = PcmSound(s, std::vector<int16_t>(4800, 100), 48000);
    Play(s, again);
    EXPECT_EQ(second->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
}

// stop() ends the channel inside the call, on the caller's thread; a natural end waits for update(). Both
// let the callback read and clear the channel's user data.
TEST_F(SoundKitChannel, EndCallbacksComeInsideStopOrAtTheNextUpdate)
{
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sound = PcmSound(s, std::vector<int16_t>(kChannelBlock, 100), 48000);
    int data = 7;

    gEnd = EndRecord{};
    FMOD::Channel* stopped = Play(s, sound);
    stopped->setCallback(RecordEnd);
    stopped->setUserData(&data);
    ASSERT_EQ(stopped->stop(), FMOD_OK);
    EXPECT_EQ(gEnd.calls, 1);
    EXPECT_EQ(gEnd.channel, stopped);
    EXPECT_EQ(gEnd.userData, &data);
    EXPECT_EQ(gEnd.clearResult, FMOD_OK);
    EXPECT_EQ(gEnd.thread, std::this_thread::get_id());

    gEnd = EndRecord{};
    FMOD::Channel* natural = Play(s, sound);
    natural->setCallback(RecordEnd);
    natural->setUserData(&data);
    zsound::MixBlocks(s, 3, nullptr);
    EXPECT_EQ(gEnd.calls, 0) << "never from the mixing";
    ASSERT_EQ(s->update(), FMOD_OK);
    EXPECT_EQ(gEnd.calls, 1);
    EXPECT_EQ(gEnd.channel, natural);
    EXPECT_EQ(gEnd.userData, &data);
    EXPECT_EQ(gEnd.clearResult, FMOD_OK);
    EXPECT_EQ(natural->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    s->update();
    EXPECT_EQ(gEnd.calls, 1) << "once";
}

// With every slot busy a new play takes the least important channel, whose end callback follows in the next
// update; when every channel matters more than a new one, the play fails.
TEST_F(SoundKitChannel, AFullPoolStealsTheLeastImportantChannel)
{
    FMOD::System* s = ManualSystem(4);
    FMOD::Sound* sound = PcmSound(s, std::vector<int16_t>(48000, 100), 48000);
    int data[4] = {};
    FMOD::Channel* c[4];
    for (int i = 0; i < 4; ++i)
    {
        c[i] = Play(s, sound);
        c[i]->setPriority(i == 2 ? 200 : 0);
        c[i]->setCallback(RecordEnd);
        c[i]->setUserData(&data[i]);
    }
    gEnd = EndRecord{};
    FMOD::Channel* fifth = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &fifth), FMOD_OK);
    EXPECT_EQ(gEnd.calls, 0) << "not inside playSound";
    EXPECT_EQ(c[2]->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(c[0]->setVolume(1.0f), FMOD_OK);
    s->update();
    EXPECT_EQ(gEnd.calls, 1);
    EXPECT_EQ(gEnd.channel, c[2]);
    EXPECT_EQ(gEnd.userData, &data[2]);
    EXPECT_EQ(gEnd.clearResult, FMOD_OK);
    void* after = &data[0];
    EXPECT_EQ(c[2]->getUserData(&after), FMOD_ERR_INVALID_HANDLE) << "only during its callback";

    fifth->setPriority(0);
    FMOD::Channel* sixth = nullptr;
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &sixth), FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(sixth, nullptr);
}

// More channels than software channels: the least important are not heard but keep playing and advancing.
TEST_F(SoundKitChannel, VoicesBeyondTheSoftwareChannelsPlaySilently)
{
    auto build = [&](bool withQuiet, std::vector<FMOD::Channel*>* quiet) {
        FMOD::System* s = ManualSystem(64); // 32 software channels by default
        FMOD::Sound* loud = PcmSound(s, std::vector<int16_t>(48000, 512), 48000);
        FMOD::Sound* other = PcmSound(s, std::vector<int16_t>(48000, 16000), 48000);
        for (int i = 0; i < 32; ++i)
            Play(s, loud)->setPriority(0);
        for (int i = 0; withQuiet && i < 8; ++i)
        {
            FMOD::Channel* c = Play(s, other);
            c->setPriority(200);
            quiet->push_back(c);
        }
        std::vector<float> out(size_t(4) * kChannelBlock * 2);
        zsound::MixBlocks(s, 4, out.data());
        return out;
    };
    std::vector<FMOD::Channel*> quiet;
    std::vector<float> reference = build(false, nullptr);
    std::vector<float> mixed = build(true, &quiet);
    EXPECT_EQ(HashSamples(mixed), HashSamples(reference));
    for (FMOD::Channel* c : quiet)
    {
        bool playing = false;
        unsigned position = 0;
        EXPECT_EQ(c->isPlaying(&playing), FMOD_OK);
        EXPECT_TRUE(playing);
        c->getPosition(&position, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(position, 4u * kChannelBlock);
    }
}

namespace
{
std::vector<float> LeftChannel(const std::vector<float>& interleaved)
{
    std::vector<float> left;
    for (size_t i = 0; i < interleaved.size(); i += 2)
        left.push_back(interleaved[i]);
    return left;
}
} // namespace

// Delays on the DSP clock are sample-exact: the start clock's frame is the first one heard and the end
// clock's frame the first one not heard, also in the middle of a block.
TEST_F(SoundKitChannel, DspClockDelaysStartAndEndOnTheExactSample)
{
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sound = PcmSound(s, std::vector<int16_t>(48000, 8192), 48000);
    zsound::MixBlocks(s, 2, nullptr);
    unsigned hi = 0, lo = 0;
    ASSERT_EQ(s->getDSPClock(&hi, &lo), FMOD_OK);
    uint64_t clock = (uint64_t(hi) << 32) | lo;
    EXPECT_EQ(clock, 2u * kChannelBlock);

    FMOD::Channel* c = Play(s, sound, true);
    uint64_t start = clock + 1500, end = clock + 3000;
    ASSERT_EQ(c->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(start >> 32), unsigned(start)), FMOD_OK);
    ASSERT_EQ(c->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, unsigned(end >> 32), unsigned(end)), FMOD_OK);
    unsigned gotHi = 1, gotLo = 0;
    c->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &gotHi, &gotLo);
    EXPECT_EQ((uint64_t(gotHi) << 32) | gotLo, start);
    c->setPaused(false);
    std::vector<float> out(size_t(4) * kChannelBlock * 2);
    zsound::MixBlocks(s, 4, out.data());
    std::vector<float> left = LeftChannel(out);
    for (size_t i = 0; i < left.size(); ++i)
    {
        bool heard = i >= 1500 && i < 3000;
        ASSERT_EQ(left[i] != 0.0f, heard) << "frame " << i;
    }
    EXPECT_EQ(left[1500], left[2999]);
    EXPECT_EQ(s->update(), FMOD_OK);
    bool playing = true;
    EXPECT_EQ(c->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE) << "ended at its end clock";
}

// A looping sound repeats [loop start, loop end] exactly; switched to LOOP_OFF it plays to its end and ends
// with its callback in the next update.
TEST_F(SoundKitChannel, LoopPointsRepeatExactlyAndLoopOffEnds)
{
    FMOD::System* s = ManualSystem();
    std::vector<int16_t> ramp(50000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(int(i % 30000) + 1);
    FMOD::Sound* sound = PcmSound(s, ramp, 48000, FMOD_LOOP_NORMAL);
    ASSERT_EQ(sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, 46211, FMOD_TIMEUNIT_PCM), FMOD_OK);
    FMOD::Channel* c = Play(s, sound);
    c->setCallback(RecordEnd);
    const int blocks = 100; // past two laps of the loop
    std::vector<float> out(size_t(blocks) * kChannelBlock * 2);
    zsound::MixBlocks(s, blocks, out.data());
    std::vector<float> left = LeftChannel(out);
    const size_t lap = 46212 - 2112;
    for (size_t i = 46212; i < left.size(); ++i)
        ASSERT_EQ(left[i], left[i - lap]) << "frame " << i;
    EXPECT_NE(left[46212], left[46211]);

    gEnd = EndRecord{};
    ASSERT_EQ(c->setMode(FMOD_LOOP_OFF), FMOD_OK);
    zsound::MixBlocks(s, 60, nullptr); // at most one more pass through the sound
    EXPECT_EQ(gEnd.calls, 0);
    s->update();
    EXPECT_EQ(gEnd.calls, 1);
}

namespace
{
float QuarterRolloff(FMOD_CHANNEL*, float)
{
    return 0.25f;
}

// A 3D mono channel of constant 0.5 at the given place, mixed until its gains settle; returns one frame.
std::pair<float, float> Settled3DFrame(FMOD::System* s)
{
    s->update();
    zsound::MixBlocks(s, 1, nullptr);
    std::vector<float> out(size_t(kChannelBlock) * 2);
    zsound::MixBlocks(s, 1, out.data());
    return {out[0], out[1]};
}
} // namespace

// The roll-off answer is blended in by the pan level; a source to the listener's right is heard only on the
// right.
TEST_F(SoundKitChannel, ThreeDGainFollowsRolloffAndPanLevelAndSidesFollowTheListener)
{
    FMOD::System* s = ManualSystem();
    FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    s->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    FMOD::Sound* sound = PcmSound(s, std::vector<int16_t>(48000, 16384), 48000, FMOD_LOOP_NORMAL | FMOD_3D);
    FMOD::Channel* c = Play(s, sound);
    FMOD_VECTOR ahead{0, 0, 2};
    c->set3DAttributes(&ahead, nullptr);
    s->set3DRolloffCallback(QuarterRolloff);
    struct Case
    {
        float panLevel;
        float gain;
    } cases[] = {{1.0f, 0.25f}, {0.5f, 0.625f}, {0.0f, 1.0f}};
    for (const Case& k : cases)
    {
        ASSERT_EQ(c->set3DPanLevel(k.panLevel), FMOD_OK);
        auto [left, right] = Settled3DFrame(s);
        EXPECT_FLOAT_EQ(left, 0.5f * k.gain) << k.panLevel;
        EXPECT_FLOAT_EQ(right, 0.5f * k.gain) << k.panLevel;
    }
    s->set3DRolloffCallback(nullptr);
    c->set3DPanLevel(1.0f);
    c->set3DMinMaxDistance(10.0f, 100.0f);
    FMOD_VECTOR toTheRight{3, 0, 0};
    c->set3DAttributes(&toTheRight, nullptr);
    auto [left, right] = Settled3DFrame(s);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.5f);
}

// Out-of-range 3D values are clamped and answered OK; non-finite ones count as 0, and the mix stays finite.
TEST_F(SoundKitChannel, ThreeDValuesAreClampedAndNonFiniteOnesIgnored)
{
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sound = PcmSound(s, std::vector<int16_t>(48000, 16384), 48000, FMOD_LOOP_NORMAL | FMOD_3D);
    FMOD::Channel* c = Play(s, sound);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(c->set3DPanLevel(7.0f), FMOD_OK);
    EXPECT_EQ(c->set3DPanLevel(nan), FMOD_OK);
    EXPECT_EQ(c->set3DSpread(-10.0f), FMOD_OK);
    EXPECT_EQ(c->set3DSpread(1000.0f), FMOD_OK);
    EXPECT_EQ(c->set3DDopplerLevel(99.0f), FMOD_OK);
    EXPECT_EQ(c->set3DDopplerLevel(-1.0f), FMOD_OK);
    EXPECT_EQ(c->set3DMinMaxDistance(-5.0f, nan), FMOD_OK);
    EXPECT_EQ(c->set3DMinMaxDistance(5.0f, 1.0f), FMOD_OK);
    c->set3DPanLevel(1.0f);
    FMOD_VECTOR bad{nan, inf, -inf};
    EXPECT_EQ(c->set3DAttributes(&bad, &bad), FMOD_OK);
    auto [left, right] = Settled3DFrame(s);
    EXPECT_TRUE(std::isfinite(left) && std::isfinite(right));
    EXPECT_EQ(left, 0.5f) << "at the listener: full and centred";
    EXPECT_EQ(right, 0.5f);
}
