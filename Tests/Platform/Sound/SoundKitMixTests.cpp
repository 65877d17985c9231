// The software mixer: deterministic output, the WAV sink, channel life, ramps, clocks and allocation.
#include <sndfile.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "Tests/Platform/Sound/SoundKitTestSupport.h"

using namespace soundkit_test;

namespace
{
// Mixer block length in frames. Output is interleaved stereo, so one block fills kBlock * 2
// floats, and frame n has its left sample at n * 2 and its right one at n * 2 + 1.
constexpr int kBlock = 1024;

// Most of these tests rely on a manual system, where sound time moves by the blocks asked of
// MixBlocks. A setting made between two calls therefore lands exactly on a block boundary. A null
// buffer runs the blocks but drops their samples.
class SoundKitMix : public SoundKitTest
{
};

// The expected stereo mix of one mono 16-bit sound played from its start with fixed gains: linear
// interpolation at 32.32 positions, the last frame held, nothing after the end.
std::vector<float> ReferenceMix(const std::vector<int16_t>& pcm, double ratio, float gainLeft, float gainRight,
                                int frames)
{
    // Zeros up front, so the frames left after the early break below read as silence.
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    // Source frames per output frame as 32.32 fixed point, rounded to nearest. A ratio of 1.0
    // gives exactly 2^32, so the fraction stays 0 and samples pass through uninterpolated; 44100 /
    // 48000 = 0.91875 gives 3946001203.
    const uint64_t step = uint64_t(ratio * 4294967296.0 + 0.5);
    uint64_t pos = 0;
    for (int i = 0; i < frames; ++i)
    {
        // The high 32 bits are the source frame, the low 32 bits the fraction towards the next
        // one.
        uint32_t idx = uint32_t(pos >> 32);
        if (idx >= pcm.size())
            break;
        // 32768 is a power of two, so the scaling is exact: 16384 becomes 0.5. The callers compare
        // floats with ==, so the order of these operations is part of the reference and must not
        // be rearranged.
        float a = float(pcm[idx]) * (1.0f / 32768.0f);
        // The last frame has no successor and interpolates with itself, which holds its value
        // instead of reading past the end.
        float b = idx + 1 < pcm.size() ? float(pcm[idx + 1]) * (1.0f / 32768.0f) : a;
        // The cast drops the whole-frame part and keeps only the fraction.
        float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
        float s = a + (b - a) * frac;
        out[size_t(i) * 2] += s * gainLeft;
        out[size_t(i) * 2 + 1] += s * gainRight;
        // Adding integers gathers no floating-point drift, so the position stays exact however
        // many frames are rendered.
        pos += step;
    }
    return out;
}

// Renders the start of a one-second 1 kHz tone at half volume. RenderWav sets up the same sound
// and volume, so both the hash test and the WAV test depend on these values.
std::vector<float> RenderTone(FMOD::System* s, int blocks)
{
    std::vector<int16_t> pcm = Tone(1000, 48000, 48000);
    FMOD::Sound* sound = PcmSound(s, pcm, 48000);
    FMOD::Channel* channel = nullptr;
    // Started paused so that the volume is in place before the first block. The callers expect a
    // gain of 0.5 from sample 0, and a change made after mixing had begun would ramp instead.
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    EXPECT_EQ(channel->setVolume(0.5f), FMOD_OK);
    EXPECT_EQ(channel->setPaused(false), FMOD_OK);
    std::vector<float> out(size_t(blocks) * kBlock * 2);
    EXPECT_EQ(zsound::MixBlocks(s, blocks, out.data()), FMOD_OK);
    return out;
}
} // namespace

TEST_F(SoundKitMix, OneKilohertzToneAtHalfVolumeIsExactlyTheComputedBuffer)
{
    std::vector<float> out = RenderTone(ManualSystem(), 10);
    std::vector<float> expected = ReferenceMix(Tone(1000, 48000, 48000), 1.0, 0.5f, 0.5f, 10 * kBlock);
    // The loop below indexes both buffers by out's size, so unequal sizes must stop the test here.
    ASSERT_EQ(out.size(), expected.size());
    // Compared bit for bit, with no tolerance; going sample by sample names the first one that
    // differs, which a hash cannot do.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "sample " << i;
    // The same bits on every target: x86-64 and arm64 builds must both print this hash.
    EXPECT_EQ(HashSamples(out), HashSamples(expected));
    // The fixed value also catches a change that moves the mixer and ReferenceMix together, which
    // the comparisons above would let through. On failure the new hash is printed in hex.
    EXPECT_EQ(HashSamples(out), 0x8aefefe00795161full) << std::hex << HashSamples(out);
}

TEST_F(SoundKitMix, ResampledToneFollowsThirtyTwoThirtyTwoPositions)
{
    FMOD::System* s = ManualSystem();
    std::vector<int16_t> pcm = Tone(440, 44100, 5000);
    FMOD::Sound* sound = PcmSound(s, pcm, 44100);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // The channel is already unpaused, but no block has been mixed yet, so the pan holds from the
    // first sample and the reference can use fixed gains.
    ASSERT_EQ(channel->setPan(-0.5f), FMOD_OK);
    std::vector<float> out(6 * kBlock * 2);
    ASSERT_EQ(zsound::MixBlocks(s, 6, out.data()), FMOD_OK);
    // Pan -0.5 as a balance: the left side stays whole, the right one halves.
    std::vector<float> expected = ReferenceMix(pcm, 44100.0 / 48000.0, 1.0f, 0.5f, 6 * kBlock);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "sample " << i;
    // 5000 frames at 44.1 kHz last 5442 output frames: the channel ended inside block 6.
    EXPECT_EQ(out[5443 * 2], 0.0f);
    bool playing = true;
    // The channel has ended but no update has run, so the handle still answers FMOD_OK and only
    // the flag turns false.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
}

TEST_F(SoundKitMix, VolumeChangesRampPerSampleAcrossOneBlock)
{
    FMOD::System* s = ManualSystem();
    std::vector<int16_t> ones(48000, 16384); // 0.5 as a float sample
    FMOD::Sound* sound = PcmSound(s, ones, 48000);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    std::vector<float> out(2 * kBlock * 2);
    ASSERT_EQ(zsound::MixBlocks(s, 1, out.data()), FMOD_OK);
    // Changed between two blocks: the first one is rendered wholly at gain 1, the second carries
    // the whole ramp down to 0.
    ASSERT_EQ(channel->setVolume(0.0f), FMOD_OK);
    ASSERT_EQ(zsound::MixBlocks(s, 1, out.data() + kBlock * 2), FMOD_OK);
    // The last right sample of block 1 is still at full level, so the ramp did not begin early.
    EXPECT_EQ(out[kBlock * 2 - 1], 0.5f);
    // The gain moves by -1/1024 per frame, a power of two, so the expected values are exact
    // floats.
    const float step = (0.0f - 1.0f) / float(kBlock);
    // The step is applied before the frame is scaled: frame 0 has gain 1023/1024 and frame 1023
    // reaches 0. Using k instead of k + 1 would leave the ramp one step short at the block's end.
    for (int k = 0; k < kBlock; ++k)
        ASSERT_EQ(out[size_t(kBlock + k) * 2], 0.5f * (1.0f + step * float(k + 1))) << k;
    // The loop checks the left side only; this is the last right sample.
    EXPECT_EQ(out.back(), 0.0f);
}

TEST_F(SoundKitMix, GroupVolumeMuteAndPauseMultiplyDownTheTree)
{
    FMOD::System* s = ManualSystem();
    FMOD::ChannelGroup *outer = nullptr, *inner = nullptr;
    s->createChannelGroup("outer", &outer);
    s->createChannelGroup("inner", &inner);
    // Nests inner under outer, so a channel in inner is subject to the settings of both.
    outer->addGroup(inner);
    outer->setVolume(0.5f);
    inner->setVolume(0.5f);
    std::vector<int16_t> ones(48000, 16384);
    FMOD::Channel* channel = nullptr;
    s->playSound(FMOD_CHANNEL_FREE, PcmSound(s, ones, 48000), false, &channel);
    channel->setChannelGroup(inner);
    std::vector<float> out(kBlock * 2);
    zsound::MixBlocks(s, 1, out.data());
    // Sample 0.5 times inner 0.5 times outer 0.5. The channel joined its group before the first
    // block, so there is no ramp in front of this value.
    EXPECT_EQ(out[0], 0.125f);
    outer->setPaused(true);
    zsound::MixBlocks(s, 1, out.data());
    // Already the first sample is silent: a pause cuts in at the block boundary without a ramp,
    // unlike a volume change.
    EXPECT_EQ(out[0], 0.0f);
    unsigned position = 0;
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(position, unsigned(kBlock)) << "a paused tree does not advance";
    outer->setPaused(false);
    outer->setMute(true);
    // Two blocks are run and dropped so that any gain ramp is over before the muted level is
    // measured.
    zsound::MixBlocks(s, 2, nullptr);
    zsound::MixBlocks(s, 1, out.data());
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(SoundKitMix, StartAndEndClocksAreSampleAccurate)
{
    FMOD::System* s = ManualSystem();
    std::vector<int16_t> ones(48000, 16384);
    FMOD::Channel* channel = nullptr;
    s->playSound(FMOD_CHANNEL_FREE, PcmSound(s, ones, 48000), true, &channel);
    // The clock is passed as a high and a low 32-bit half. Both times are set while the channel is
    // paused and fall inside the second block, which covers frames 1024 to 2047.
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1500), FMOD_OK);
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 1700), FMOD_OK);
    // The high half starts at 9 and the low one at 0, both different from the expected answer, so
    // the checks prove that getDelay wrote each of them.
    unsigned hi = 9, lo = 0;
    EXPECT_EQ(channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo), FMOD_OK);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 1500u);
    channel->setPaused(false);
    std::vector<float> out(2 * kBlock * 2);
    zsound::MixBlocks(s, 2, out.data());
    // The start is inclusive and the end exclusive: frames 1500 to 1699 sound, 200 in all. Both
    // edges jump straight between 0 and 0.5, in the middle of a block and with no ramp.
    EXPECT_EQ(out[1499 * 2], 0.0f);
    EXPECT_EQ(out[1500 * 2], 0.5f);
    EXPECT_EQ(out[1699 * 2], 0.5f);
    EXPECT_EQ(out[1700 * 2], 0.0f);
}

namespace
{
// End callbacks counted so far. A plain callback function can only report through globals, so the
// test that uses it resets the count first.
int gEnds = 0;
FMOD::Channel* gEnded = nullptr;
// Counts ends and remembers the last channel that ended. Other callback types are accepted and
// ignored, so they cannot disturb the count.
FMOD_RESULT CountEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
    {
        ++gEnds;
        gEnded = reinterpret_cast<FMOD::Channel*>(channel);
        // The engine clears its user data from inside the callback: the handle is still valid here.
        EXPECT_EQ(gEnded->setUserData(nullptr), FMOD_OK);
    }
    return FMOD_OK;
}
} // namespace

TEST_F(SoundKitMix, PlayedOutChannelsEndInsideUpdateAndStoppedOnesInsideStop)
{
    FMOD::System* s = ManualSystem();
    gEnds = 0;
    // 100 frames end well inside the first block of 1024.
    std::vector<int16_t> shortSound(100, 1000);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, PcmSound(s, shortSound, 48000), false, &channel), FMOD_OK);
    channel->setCallback(CountEnd);
    zsound::MixBlocks(s, 1, nullptr);
    EXPECT_EQ(gEnds, 0) << "the mixer never calls the engine";
    bool playing = true;
    // Between the end in the mixer and the next update the handle stays valid and just reports
    // that nothing is playing.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    // Update is what delivers the pending end callback; after it the handle is dead and calls
    // through it are refused.
    ASSERT_EQ(s->update(), FMOD_OK);
    EXPECT_EQ(gEnds, 1);
    EXPECT_EQ(gEnded, channel);
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(channel->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);

    FMOD::Channel* looping = nullptr;
    s->playSound(FMOD_CHANNEL_FREE, PcmSound(s, shortSound, 48000, FMOD_LOOP_NORMAL), false, &looping);
    looping->setCallback(CountEnd);
    // 3072 frames carry the 100-frame loop past its end about 30 times, and none of those passes
    // may count as an end.
    zsound::MixBlocks(s, 3, nullptr);
    s->update();
    EXPECT_EQ(gEnds, 1) << "a looping sound plays on";
    ASSERT_EQ(looping->stop(), FMOD_OK);
    EXPECT_EQ(gEnds, 2) << "stop delivers the end at once";
    // The first stop has already invalidated the handle, so a second one is refused.
    EXPECT_EQ(looping->stop(), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(SoundKitMix, BeyondTheSoftwareChannelsTheLeastImportantOnlyAdvance)
{
    FMOD::System* s = NewSystem();
    s->setOutput(zsound::kOutputManual);
    // Two mixed channels out of the eight that init provides; the limit is set before init.
    ASSERT_EQ(s->setSoftwareChannels(2), FMOD_OK);
    ASSERT_EQ(s->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // Three channels of one constant sound (0.5) whose sums tell which ones were mixed: at volumes 1/4, 1/2
    // and 1 they add 1/8, 1/4 and 1/2.
    FMOD::Sound* sound = PcmSound(s, std::vector<int16_t>(48000, 16384), 48000);
    FMOD::Channel* c[3] = {};
    // Rising volumes make the last channel the loudest. The sums are made of powers of two, so
    // exact comparison works and each combination gives a different total.
    const float volumes[3] = {0.25f, 0.5f, 1.0f};
    for (int k = 0; k < 3; ++k)
    {
        ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, true, &c[k]), FMOD_OK);
        c[k]->setVolume(volumes[k]);
        c[k]->setPaused(false);
    }
    std::vector<float> out(kBlock * 2);
    zsound::MixBlocks(s, 1, out.data());
    // Channel 0 is the one left out. With all three mixed the sum would be 0.875.
    EXPECT_EQ(out[0], 0.25f + 0.5f) << "the two loudest";
    // The other two keep the priority they were played with. Channel 0 now takes one of the two
    // places, and the remaining one goes to the louder of the rest, channel 2, which pushes out
    // channel 1.
    ASSERT_EQ(c[0]->setPriority(0), FMOD_OK);
    zsound::MixBlocks(s, 1, nullptr); // the new choice ramps in and out
    zsound::MixBlocks(s, 1, out.data());
    EXPECT_EQ(out[0], 0.125f + 0.5f) << "a lower priority value wins over loudness";
    // The silent one kept its place in time.
    unsigned position = 0;
    c[1]->getPosition(&position, FMOD_TIMEUNIT_PCM);
    // All three blocks count, including those in which channel 1 was not chosen, so it would come
    // back at the right place in the sound.
    EXPECT_EQ(position, 3u * kBlock);
    EXPECT_EQ(c[1]->setVolume(-1.0f), FMOD_ERR_INVALID_PARAM);
}

TEST_F(SoundKitMix, RunningOutOfChannelsAnswersChannelAlloc)
{
    // Room for two channels only, so the third play below has to steal one or fail.
    FMOD::System* s = ManualSystem(2);
    FMOD::Sound* sound = PcmSound(s, std::vector<int16_t>(4800, 1), 48000);
    FMOD::Channel *a = nullptr, *b = nullptr, *c = nullptr;
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &a), FMOD_OK);
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &b), FMOD_OK);
    a->setPriority(0); // more important than any new play: nothing may be stolen
    b->setPriority(0);
    // Fails because both channels in use outrank the new play. Nothing has been mixed, so neither
    // can have ended by itself.
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_ERR_CHANNEL_ALLOC);
    FMOD::ChannelGroup* master = nullptr;
    s->getMasterChannelGroup(&master);
    int playing = 0;
    // Channels that were given no group are counted by the master group. The answer of 2 shows
    // that the refused play neither took a slot nor cost another channel its own.
    master->getNumChannels(&playing);
    EXPECT_EQ(playing, 2);
    // Releasing the sound ends its channels; their slots come back after the end callbacks.
    ASSERT_EQ(sound->release(), FMOD_OK);
    // Needed before counting: the slots are returned once update has delivered the end callbacks.
    s->update();
    master->getNumChannels(&playing);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(s->playSound(FMOD_CHANNEL_FREE, PcmSound(s, std::vector<int16_t>(10, 1), 48000), false, &c), FMOD_OK);
}

TEST_F(SoundKitMix, RawAndUserSoundsCheckTheirDescription)
{
    FMOD::System* s = ManualSystem();
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(s->createSound("missing.wav", FMOD_SOFTWARE, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
    FMOD_CREATESOUNDEXINFO info = RawInfo(100, 1, 48000, zsound::kSoundFormatPCM16);
    // The size field no longer matches the structure, and the description is refused for that
    // alone. The info is rebuilt afterwards so that the next case has only its own fault.
    info.cbsize = 100;
    EXPECT_EQ(s->createSound("x", zsound::kModeOpenMemory | FMOD_OPENRAW, &info, &sound), FMOD_ERR_INVALID_PARAM);
    info = RawInfo(100, 1, 48000, zsound::kSoundFormatPCM16);
    const std::string digits(100, '1'); // as many bytes as info claims: not a format the decoder knows
    // Without FMOD_OPENRAW the format has to be recognised from the data itself, hence a format
    // error and not a parameter error.
    EXPECT_EQ(s->createSound(digits.c_str(), zsound::kModeOpenMemory, &info, &sound), FMOD_ERR_FORMAT);
    info.numchannels = 0;
    EXPECT_EQ(s->createSound("12345", zsound::kModeOpenMemory | FMOD_OPENRAW, &info, &sound), FMOD_ERR_INVALID_PARAM);
    info = RawInfo(48000, 2, 48000, zsound::kSoundFormatPCMFloat);
    // A user sound is made from its description alone, with neither a name nor data.
    ASSERT_EQ(s->createSound(nullptr, zsound::kModeOpenUser, &info, &sound), FMOD_OK);
    unsigned length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_MS);
    // 48000 frames at 48000 Hz. The two channels do not double the length, which is counted in
    // frames.
    EXPECT_EQ(length, 1000u);
    // The loop end is inclusive, so the last valid value for 48000 frames is 47999.
    EXPECT_EQ(sound->setLoopPoints(10, FMOD_TIMEUNIT_PCM, 48000, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->setLoopPoints(10, FMOD_TIMEUNIT_PCM, 47999, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // Starts as the error state, so the check below passes only if getOpenState really wrote its
    // answer.
    zsound::OpenState state = FMOD_OPENSTATE_ERROR;
    sound->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_READY);
}

namespace
{
// A distance cannot be negative, so -1 means that the callback has not run.
float gDistance = -1.0f;
std::thread::id gRolloffThread;
// Returns one half whatever the distance, which keeps the expected levels simple; the distance and
// the calling thread are recorded for the test.
float HalfRolloff(FMOD_CHANNEL*, float distance)
{
    gDistance = distance;
    gRolloffThread = std::this_thread::get_id();
    return 0.5f;
}
} // namespace

TEST_F(SoundKitMix, RolloffCallbackRunsInsideUpdateAndScalesThreeDChannels)
{
    FMOD::System* s = ManualSystem();
    gDistance = -1.0f;
    s->set3DRolloffCallback(HalfRolloff);
    // The listener looks along +z with +y up, and the checks below place +x on its right.
    FMOD_VECTOR listener{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    s->set3DListenerAttributes(0, &listener, nullptr, &forward, &up);
    std::vector<int16_t> ones(48000, 16384);
    FMOD::Channel* channel = nullptr;
    s->playSound(FMOD_CHANNEL_FREE, PcmSound(s, ones, 48000, FMOD_LOOP_OFF | FMOD_3D), false, &channel);
    // A 3-4-5 triangle: the distance is 5 and the sideways share 3 / 5 = 0.6, which is the pan
    // used below.
    FMOD_VECTOR right{3, 0, 4};
    channel->set3DAttributes(&right, nullptr);
    std::vector<float> out(kBlock * 2);
    zsound::MixBlocks(s, 1, out.data());
    EXPECT_EQ(gDistance, -1.0f) << "mixing never calls the roll-off callback";
    ASSERT_EQ(s->update(), FMOD_OK);
    EXPECT_EQ(gDistance, 5.0f);
    EXPECT_EQ(gRolloffThread, std::this_thread::get_id());
    zsound::MixBlocks(s, 1, nullptr); // ramps to the new gains
    zsound::MixBlocks(s, 1, out.data());
    // Half by distance; the source sits to the right (pan 0.6): left 0.4, right whole.
    EXPECT_FLOAT_EQ(out[0], 0.5f * 0.5f * 0.4f);
    // The nearer side keeps the full sample 0.5 times roll-off 0.5. The left side is compared with
    // a tolerance because 0.4 has no exact float form.
    EXPECT_EQ(out[1], 0.5f * 0.5f);
    // A spread of 90 degrees halves the pan: 0.3 to the right.
    channel->set3DSpread(90.0f);
    // The order is the same for every 3D change here: update takes in the new settings, one
    // dropped block ramps to them, and the next block is measured.
    s->update();
    zsound::MixBlocks(s, 1, nullptr);
    zsound::MixBlocks(s, 1, out.data());
    EXPECT_FLOAT_EQ(out[0], 0.5f * 0.5f * 0.7f);
    EXPECT_EQ(out[1], 0.5f * 0.5f);
    // Pan level 0 makes the channel 2D: centred and not attenuated by distance.
    channel->set3DPanLevel(0.0f);
    s->update();
    zsound::MixBlocks(s, 1, nullptr);
    zsound::MixBlocks(s, 1, out.data());
    EXPECT_EQ(out[0], out[1]);
    // Back to the plain sample value, although the callback would still answer one half.
    EXPECT_EQ(out[0], 0.5f);
}

TEST_F(SoundKitMix, MotionAlongTheLineToTheListenerShiftsThePitch)
{
    FMOD::System* s = ManualSystem();
    // Doppler scale, distance factor and roll-off scale are all 1, so one unit is a metre and
    // speeds are in metres per second.
    ASSERT_EQ(s->set3DSettings(1.0f, 1.0f, 1.0f), FMOD_OK);
    FMOD_VECTOR listener{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    s->set3DListenerAttributes(0, &listener, nullptr, &forward, &up);
    struct Case
    {
        float velocityZ;
        float level;
        unsigned expectedFrames; // played in one block of 1024 at 48 kHz from a 48 kHz sound
    } cases[] = {
        {0.0f, 1.0f, 1024},    // still
        {34.0f, 1.0f, 931},    // moving away at a tenth of the speed of sound: 340 / 374
        {-34.0f, 1.0f, 1138},  // approaching: 340 / 306
        {34.0f, 0.0f, 1024},   // a Doppler level of 0 turns it off
    };
    // Each case plays a fresh channel, so its position starts at 0 and equals the frames consumed
    // by one block.
    for (const Case& c : cases)
    {
        FMOD::Channel* channel = nullptr;
        s->playSound(FMOD_CHANNEL_FREE, PcmSound(s, std::vector<int16_t>(48000, 100), 48000, FMOD_LOOP_OFF | FMOD_3D),
                     false, &channel);
        // The source is straight ahead at z = 10, so a positive z velocity moves it away from the
        // listener.
        FMOD_VECTOR position{0, 0, 10}, velocity{0, 0, c.velocityZ};
        channel->set3DAttributes(&position, &velocity);
        channel->set3DDopplerLevel(c.level);
        // Must come before the block: the pitch for the new velocity has to be known when the
        // first frame is mixed.
        s->update();
        zsound::MixBlocks(s, 1, nullptr);
        unsigned played = 0;
        channel->getPosition(&played, FMOD_TIMEUNIT_PCM);
        // 1024 * 340 / 374 = 930.9 and 1024 * 340 / 306 = 1137.8, while positions are whole
        // frames, hence the tolerance of one.
        EXPECT_NEAR(double(played), double(c.expectedFrames), 1.0) << c.velocityZ << " " << c.level;
        channel->stop();
    }
}

namespace
{
// The process id keeps test processes that run at the same time from writing to the same file.
std::string TempPath(const char* name)
{
    return std::string(testing::TempDir()) + "soundkit-" + std::to_string(getpid()) + "-" + name;
}

// Reads a whole file as interleaved floats. If it cannot be opened, the test is marked as failed,
// the result is empty and the two outputs keep the caller's values.
std::vector<float> ReadWav(const std::string& path, int* channels, int* rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr)
        return {};
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    // Counts in frames, not single samples, so the buffer must hold frames times channels floats.
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    *channels = info.channels;
    *rate = info.samplerate;
    return samples;
}

// Raw bytes, header included, so a comparison also covers what ReadWav does not return.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plays the tone through the WAV sink with a fixed frame time, as the player would.
void RenderWav(FMOD::System* s, const std::string& path, int frames, double frameTime)
{
    // The sink is chosen before init, because init is the step that opens the file.
    ASSERT_EQ(zsound::UseWavSink(s, path.c_str()), FMOD_OK);
    ASSERT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::Sound* sound = PcmSound(s, Tone(1000, 48000, 48000), 48000);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    channel->setVolume(0.5f);
    channel->setPaused(false);
    for (int f = 0; f < frames; ++f)
    {
        // The clock moves first and update then renders the whole blocks that have become due; a
        // remainder shorter than a block waits for later frames.
        ASSERT_EQ(zsound::AdvanceVirtualClock(s, frameTime), FMOD_OK);
        ASSERT_EQ(s->update(), FMOD_OK);
    }
    // Closing completes the file, so it must happen before anyone reads it back.
    ASSERT_EQ(s->close(), FMOD_OK);
}
} // namespace

TEST_F(SoundKitMix, WavSinkWritesExactlyTheInMemoryRenderAndTheSameFileEveryRun)
{
    const std::string first = TempPath("first.wav"), second = TempPath("second.wav");
    // 13 frames of 1/60 s reach 10400 frames: 10 whole blocks.
    RenderWav(NewSystem(), first, 13, 1.0 / 60.0);
    // A new system with the same input and frame times must give the same file.
    RenderWav(NewSystem(), second, 13, 1.0 / 60.0);
    int channels = 0, rate = 0;
    std::vector<float> written = ReadWav(first, &channels, &rate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000);
    std::vector<float> rendered = RenderTone(ManualSystem(), 10);
    // 10 blocks of 1024 stereo frames are 20480 floats; the 160 frames beyond the tenth block are
    // not in the file.
    ASSERT_EQ(written.size(), rendered.size());
    // Exact equality means that the file keeps full precision: halving an odd 16-bit sample needs
    // a 17th bit, so storing 16-bit samples would fail here.
    EXPECT_TRUE(written == rendered);
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST_F(SoundKitMix, WavSinkThatCannotOpenItsFileFailsInit)
{
    FMOD::System* s = NewSystem();
    // Choosing the sink succeeds even for a path that cannot be opened; the error appears in init.
    ASSERT_EQ(zsound::UseWavSink(s, "/nonexistent-folder/out.wav"), FMOD_OK);
    EXPECT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), zsound::kErrOutputInit);
    // The engine's fallback: the no-sound output and a second init.
    EXPECT_EQ(s->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    // The failed init must leave the system in a state in which the same object can be set up
    // again.
    EXPECT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
}

TEST_F(SoundKitMix, BlocksAllocateNothingAfterWarmUp)
{
    FMOD::System* s = ManualSystem(64);
    FMOD::ChannelGroup* group = nullptr;
    s->createChannelGroup("sfx", &group);
    std::vector<int16_t> pcm = Tone(523, 44100, 44100);
    // Looping, so that no voice ends during the measurement, and at 44.1 kHz, so that each one
    // needs resampling.
    FMOD::Sound* sound = PcmSound(s, pcm, 44100, FMOD_LOOP_NORMAL);
    for (int v = 0; v < 32; ++v)
    {
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        channel->setChannelGroup(group);
        channel->setVolume(0.03f * float(v));
    }
    // Allocated before the count is taken, so that the buffer itself is not measured.
    std::vector<float> out(kBlock * 2);
    // The warm-up blocks let the mixer make its one-time allocations before counting starts.
    zsound::MixBlocks(s, 4, nullptr);
    uint64_t before = Counts().allocations.load();
    for (int b = 0; b < 100; ++b)
    {
        // Alternates between full and half level, so the gains keep changing and the ramp path is
        // measured as well.
        group->setVolume(b % 2 ? 0.5f : 1.0f);
        ASSERT_EQ(zsound::MixBlocks(s, 1, out.data()), FMOD_OK);
        ASSERT_EQ(s->update(), FMOD_OK);
    }
    // The count covers both mixing and update; a single allocation in any of the 100 rounds fails
    // the test.
    EXPECT_EQ(Counts().allocations.load(), before);
}
