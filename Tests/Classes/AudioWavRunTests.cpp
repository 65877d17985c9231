// The audio check build (zentu-data-builder --audio-check) run headless by the player program at a fixed
// frame time with --audio-wav: the written WAV's first second matches the reference under Tests/Fixtures
// within 1e-4. The reference holds what the scene must sound like: the tone (0.5) at 0.4 while the 2D
// one-shot (volume 0.8, scale 0.5) plays from the first sample for the tone's 24,000 samples, silence,
// then the tone at 0.5 (logarithmic roll-off from 1 at distance 2) from the start of the mix block in
// which the distant source began, on both channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SampleAudioScene.h"

namespace
{
struct WavSamples
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved
};

// 16-bit PCM or 32-bit float WAV files, as the reference and the player write them.
bool ReadWav(const std::string& path, WavSamples& wav, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return error = path + " is not a WAV file", false;
    auto read = [&bytes](size_t at, int size) {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
        return value;
    };
    int format = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = read(at + 4, 4);
        if (at + 8 + size > bytes.size())
            return error = path + " has a cut chunk", false;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
        {
            format = int(read(at + 8, 2));
            wav.channels = int(read(at + 10, 2));
            wav.rate = int(read(at + 12, 4));
            bits = int(read(at + 22, 2));
        }
        else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            const bool floats = format == 3 && bits == 32;
            if (!floats && !(format == 1 && bits == 16))
                return error = path + " holds neither 16-bit nor float samples", false;
            for (size_t i = 0; i + size_t(bits / 8) <= size; i += size_t(bits / 8))
            {
                const uint32_t raw = read(at + 8 + i, bits / 8);
                float value;
                if (floats)
                    std::memcpy(&value, &raw, sizeof(value));
                else
                    value = float(int16_t(uint16_t(raw))) / 32768.0f;
                wav.samples.push_back(value);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return error = path + " has no data chunk", false;
}

class AudioWavRunTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--audio-check")); }

    SceneBundle m_Bundle{"audio-check", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};
} // namespace

TEST_F(AudioWavRunTest, TheHeadlessRunWritesTheOneShotThenTheDistantSource)
{
    const std::string wavPath = (m_Bundle / "sound.wav").string();
    int status = 0;
    const std::string output = m_Bundle.RunPlayer(60, 80, 60, "--audio-wav " + wavPath, status);
    ASSERT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("SoundCheck plays a one-shot")) << output;
    EXPECT_NE(std::string::npos, output.find("SoundCheck starts the distant source at frame 31")) << output;
    EXPECT_EQ(std::string::npos, output.find("Exception")) << output;

    WavSamples written, reference;
    std::string error;
    ASSERT_TRUE(ReadWav(wavPath, written, error)) << error;
    ASSERT_TRUE(ReadWav(std::string(ZENTU_FIXTURE_FOLDER) + "/Audio/audio-check-reference.wav", reference, error))
        << error;
    ASSERT_EQ(kAudioCheckToneRate, written.rate);
    ASSERT_EQ(reference.channels, written.channels);
    ASSERT_EQ(size_t(reference.rate * reference.channels), reference.samples.size()) << "one second";
    ASSERT_GE(written.samples.size(), reference.samples.size());

    int off = 0;
    for (size_t i = 0; i < reference.samples.size(); ++i)
        if (std::fabs(written.samples[i] - reference.samples[i]) > 1e-4f && ++off <= 5)
            ADD_FAILURE() << "sample " << i / 2 << " channel " << i % 2 << ": " << written.samples[i] << ", reference "
                          << reference.samples[i];
    EXPECT_EQ(0, off);
    // The levels themselves, whatever the reference says: the one-shot first, the distant source after.
    EXPECT_NEAR(kAudioCheckToneLevel * 0.4f, written.samples[0], 1e-4f);
    EXPECT_NEAR(kAudioCheckToneLevel * 0.5f, written.samples[size_t(0.9f * kAudioCheckToneRate) * 2], 1e-4f);
}
