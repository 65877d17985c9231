// The global reverb: channels send into it at their Room level and reach their group at their DryLevel; the
// room answers one block later with a tail; off (the default) it changes nothing.
#include <cmath>

#include "Tests/Platform/Sound/SoundKitTestSupport.h"

using namespace soundkit_test;

namespace
{
constexpr int kReverbBlock = 1024;

class SoundKitReverb : public SoundKitTest
{
};

zsound::ReverbEnvironment Room(int level = 0, float decay = 1.0f)
{
    zsound::ReverbEnvironment e;
    e.level = level;
    e.decaySeconds = decay;
    return e;
}

struct SendCase
{
    int dryLevel;
    int room;
    float pan;
};

// One block of a 1 kHz tone at the given send, then silence: blocks × block length stereo frames.
std::vector<float> RenderBurst(FMOD::System* s, const SendCase& send, int blocks)
{
    std::vector<int16_t> pcm = Tone(1000, 48000, kReverbBlock);
    FMOD::Sound* sound = PcmSound(s, pcm, 48000);
    FMOD::Channel* c = nullptr;
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, true, &c), FMOD_OK);
    FMOD_REVERB_CHANNELPROPERTIES props{};
    EXPECT_EQ(c->getReverbProperties(&props), FMOD_OK);
    props.DryLevel = send.dryLevel;
    props.Room = send.room;
    EXPECT_EQ(c->setReverbProperties(&props), FMOD_OK);
    EXPECT_EQ(c->setPan(send.pan), FMOD_OK);
    EXPECT_EQ(c->setPaused(false), FMOD_OK);
    std::vector<float> out(size_t(blocks) * kReverbBlock * 2);
    EXPECT_EQ(zsound::MixBlocks(s, blocks, out.data()), FMOD_OK);
    EXPECT_EQ(sound->release(), FMOD_OK);
    return out;
}

// Root mean square of one output side over frames [from, to).
double Rms(const std::vector<float>& v, int side, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t f = from; f < to; ++f)
        sum += double(v[f * 2 + size_t(side)]) * double(v[f * 2 + size_t(side)]);
    return std::sqrt(sum / double(to - from));
}
} // namespace

TEST_F(SoundKitReverb, OffByDefaultTheSendsChangeNothing)
{
    FMOD::System* s = ManualSystem();
    zsound::ReverbEnvironment e;
    ASSERT_EQ(zsound::GetReverbEnvironment(s, &e), FMOD_OK);
    EXPECT_EQ(e.level, -10000);
    std::vector<float> full = RenderBurst(s, {0, 0, 0.0f}, 4);
    std::vector<float> none = RenderBurst(s, {0, -10000, 0.0f}, 4);
    EXPECT_EQ(HashSamples(full), HashSamples(none));
    EXPECT_GT(Rms(full, 0, 0, kReverbBlock), 0.1);
    EXPECT_EQ(Rms(full, 0, kReverbBlock, 4 * kReverbBlock), 0.0) << "nothing after the burst";
}

// With a room, the dry burst is unchanged and a tail follows from the next block, scaled by the send level;
// DryLevel takes the burst away and leaves the tail.
TEST_F(SoundKitReverb, TheRoomAnswersOneBlockLaterAtTheSendLevel)
{
    FMOD::System* s = ManualSystem();
    std::vector<float> dryOnly = RenderBurst(s, {0, 0, 0.0f}, 1);
    ASSERT_EQ(zsound::SetReverbEnvironment(s, Room()), FMOD_OK);

    std::vector<float> full = RenderBurst(s, {0, 0, 0.0f}, 12);
    EXPECT_EQ(HashSamples(std::vector<float>(full.begin(), full.begin() + 2 * kReverbBlock)), HashSamples(dryOnly))
        << "the send reaches the room one block later";
    const double tail = Rms(full, 0, 2 * kReverbBlock, 12 * kReverbBlock);
    EXPECT_GT(tail, 1e-3);
    EXPECT_GT(Rms(full, 1, 2 * kReverbBlock, 12 * kReverbBlock), 1e-3);
    EXPECT_LT(Rms(full, 0, 8 * kReverbBlock, 12 * kReverbBlock), Rms(full, 0, 2 * kReverbBlock, 6 * kReverbBlock))
        << "the tail decays";

    ASSERT_EQ(zsound::SetReverbEnvironment(s, Room()), FMOD_OK);   // the tail starts afresh
    std::vector<float> half = RenderBurst(s, {0, -602, 0.0f}, 12); // 10^(-602 / 2000) = 0.5
    EXPECT_NEAR(Rms(half, 0, 2 * kReverbBlock, 12 * kReverbBlock) / tail, 0.5, 0.005);

    ASSERT_EQ(zsound::SetReverbEnvironment(s, Room()), FMOD_OK);
    std::vector<float> noSend = RenderBurst(s, {0, -10000, 0.0f}, 12);
    EXPECT_EQ(Rms(noSend, 0, kReverbBlock, 12 * kReverbBlock), 0.0);

    ASSERT_EQ(zsound::SetReverbEnvironment(s, Room()), FMOD_OK);
    std::vector<float> wetOnly = RenderBurst(s, {-10000, 0, 0.0f}, 12);
    EXPECT_EQ(Rms(wetOnly, 0, 0, kReverbBlock), 0.0) << "no dry part";
    EXPECT_EQ(HashSamples(std::vector<float>(wetOnly.begin() + 2 * kReverbBlock, wetOnly.end())),
              HashSamples(std::vector<float>(full.begin() + 2 * kReverbBlock, full.end())))
        << "the same tail";
}

// Each output side has its own room: a source panned hard left leaves the right side silent.
TEST_F(SoundKitReverb, EachSideReverberatesOnItsOwn)
{
    FMOD::System* s = ManualSystem();
    ASSERT_EQ(zsound::SetReverbEnvironment(s, Room(0, 2.0f)), FMOD_OK);
    std::vector<float> left = RenderBurst(s, {0, 0, -1.0f}, 8);
    EXPECT_GT(Rms(left, 0, 2 * kReverbBlock, 8 * kReverbBlock), 1e-3);
    EXPECT_EQ(Rms(left, 1, 0, 8 * kReverbBlock), 0.0);
}

TEST_F(SoundKitReverb, LevelsOutsideTheirRangesAreCut)
{
    FMOD::System* s = ManualSystem();
    zsound::ReverbEnvironment e = Room(5000, 100.0f);
    e.damping = 2.0f;
    ASSERT_EQ(zsound::SetReverbEnvironment(s, e), FMOD_OK);
    ASSERT_EQ(zsound::GetReverbEnvironment(s, &e), FMOD_OK);
    EXPECT_EQ(e.level, 1000);
    EXPECT_EQ(e.decaySeconds, 20.0f);
    EXPECT_EQ(e.damping, 0.95f);
    e.decaySeconds = std::nanf("");
    EXPECT_EQ(zsound::SetReverbEnvironment(s, e), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(zsound::SetReverbEnvironment(nullptr, e), FMOD_ERR_INVALID_PARAM);

    std::vector<int16_t> pcm = Tone(1000, 48000, kReverbBlock);
    FMOD::Sound* sound = PcmSound(s, pcm, 48000);
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, true, &c), FMOD_OK);
    FMOD_REVERB_CHANNELPROPERTIES props{};
    props.DryLevel = -20000;
    props.Room = 20000;
    ASSERT_EQ(c->setReverbProperties(&props), FMOD_OK);
    ASSERT_EQ(c->getReverbProperties(&props), FMOD_OK);
    EXPECT_EQ(props.DryLevel, -10000);
    EXPECT_EQ(props.Room, 1000);
    EXPECT_EQ(c->setReverbProperties(nullptr), FMOD_ERR_INVALID_PARAM);
}

// Sends, the room and level changes mid-play allocate nothing per block.
TEST_F(SoundKitReverb, MixingWithTheRoomAllocatesNothing)
{
    FMOD::System* s = ManualSystem();
    ASSERT_EQ(zsound::SetReverbEnvironment(s, Room()), FMOD_OK);
    std::vector<int16_t> pcm = Tone(440, 48000, 48000);
    FMOD::Sound* sound = PcmSound(s, pcm, 48000, FMOD_LOOP_NORMAL);
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_OK);
    ASSERT_EQ(zsound::MixBlocks(s, 2, nullptr), FMOD_OK);
    const uint64_t before = Counts().allocations.load();
    std::vector<float> out(kReverbBlock * 2);
    for (int b = 0; b < 50; ++b)
    {
        FMOD_REVERB_CHANNELPROPERTIES props{0, -(b * 100), 0, nullptr};
        ASSERT_EQ(c->setReverbProperties(&props), FMOD_OK);
        ASSERT_EQ(zsound::MixBlocks(s, 1, out.data()), FMOD_OK);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(Counts().allocations.load(), before);
}
