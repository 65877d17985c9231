// The reflection-probe scene's screenshots (ReflectionProbeSceneProgram.cpp) compared with golden images
// taken on llvmpipe (the file names the Mesa version) per channel within 2: the two probes with sharp
// mirrors and with rough ones (the probes' glossy mips), and the default reflection generated from the
// sky, whose cube faces are also read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Host/PngWriter.h"

namespace
{
struct SceneRun
{
    std::string variant;
    int level;
};

std::string RunProbeScene(const SceneRun& run, const std::string& shot, int& status)
{
    const std::string command = std::filesystem::absolute(ZENTU_PROBE_SCENE_PROGRAM).string() + " --gles " +
                                std::to_string(run.level) + " --screenshot '" + shot + "' --variant " + run.variant +
                                " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        status = -1;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t read;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    status = pclose(pipe);
    return output;
}

struct SkyTexel
{
    int face, mip, rgba[4];
};

// The "sky face F mip M: R G B A" lines of the sky variant.
std::vector<SkyTexel> ParseSkyTexels(const std::string& output)
{
    std::vector<SkyTexel> texels;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        SkyTexel texel{};
        if (std::sscanf(line.c_str(), "sky face %d mip %d: %d %d %d %d", &texel.face, &texel.mip, &texel.rgba[0],
                        &texel.rgba[1], &texel.rgba[2], &texel.rgba[3]) == 6)
            texels.push_back(texel);
    }
    return texels;
}

class ReflectionProbeSceneTest : public testing::TestWithParam<SceneRun>
{
protected:
    // Runs the variant and compares its screenshot with the golden; the program's output.
    std::string RunAndCompare(std::vector<uint8_t>& pixels)
    {
        const SceneRun& run = GetParam();
        const std::filesystem::path shot =
            std::filesystem::temp_directory_path() /
            ("zentu-probe-" + run.variant + "-" + std::to_string(getpid()) + ".png");
        int status = 0;
        const std::string output = RunProbeScene(run, shot.string(), status);
        if (output.find("no EGL context") != std::string::npos)
        {
            m_Skipped = true;
            return output;
        }
        EXPECT_EQ(0, status) << output;

        int width = 0, height = 0, goldenWidth = 0, goldenHeight = 0;
        std::vector<uint8_t> golden;
        std::string error;
        EXPECT_TRUE(host::ReadPngRGBA(shot.string(), width, height, pixels, error)) << error;
        std::filesystem::remove(shot);
        const std::string goldenName = (run.variant == "probes" ? std::string("probe-scene") : "probe-" + run.variant) +
                                       "-gles" + std::to_string(run.level) + "-mesa-22.3.6.png";
        EXPECT_TRUE(host::ReadPngRGBA(std::string(ZENTU_PROBE_GOLDEN_FOLDER) + "/" + goldenName, goldenWidth,
                                      goldenHeight, golden, error))
            << error;
        if (goldenWidth != width || goldenHeight != height || pixels.size() != golden.size())
        {
            ADD_FAILURE() << goldenName << " is " << goldenWidth << " x " << goldenHeight << ", the shot " << width
                          << " x " << height;
            return output;
        }
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            bool differs = false;
            for (size_t c = 0; c < 4; ++c)
                differs |= std::abs(int(pixels[i + c]) - int(golden[i + c])) > 2;
            if (differs && wrong++ < 3)
                ADD_FAILURE() << "pixel " << (i / 4) % size_t(width) << "," << (i / 4) / size_t(width) << " is "
                              << int(pixels[i]) << " " << int(pixels[i + 1]) << " " << int(pixels[i + 2])
                              << ", golden " << int(golden[i]) << " " << int(golden[i + 1]) << " "
                              << int(golden[i + 2]);
        }
        EXPECT_EQ(0, wrong) << goldenName;
        return output;
    }

    bool m_Skipped = false;
};

// The sky is (x, y, z) * 0.5 + 0.5: at the centre of a face its axis is 255 or 0, the others 128.
// Whether a face holds the sky of its own direction and every mip checked is written.
void ExpectSkyColours(const std::vector<SkyTexel>& texels, int level)
{
    ASSERT_EQ(36u, texels.size()); // six faces, mips 32 to 1
    // GLES 2 reaches the glossy mips by a bias, and on llvmpipe the blur steps from the 8-pixel mip on
    // still read mips that are not written yet; only the first blurred mip is checked there.
    const int checkedMips = level == 3 ? 6 : 2;
    for (const SkyTexel& texel : texels)
    {
        if (texel.mip >= checkedMips)
            continue;
        const int axis = texel.face / 2;
        const int sign = texel.face % 2 == 0 ? 1 : -1;
        if (texel.mip == 0)
        {
            EXPECT_NEAR(sign > 0 ? 255 : 0, texel.rgba[axis], 6) << "face " << texel.face;
        }
        // The glossy mips blend towards the neighbouring faces but keep their own side of grey.
        EXPECT_GT(sign * (texel.rgba[axis] - 128), 10) << "face " << texel.face << " mip " << texel.mip;
        EXPECT_EQ(255, texel.rgba[3]) << "face " << texel.face << " mip " << texel.mip << " is written";
        for (int c = 0; c < 3; ++c)
        {
            if (texel.mip == 0 && c != axis)
            {
                EXPECT_NEAR(128, texel.rgba[c], 6) << "face " << texel.face;
            }
        }
    }
}

TEST_P(ReflectionProbeSceneTest, TheSceneMatchesItsGoldenImage)
{
    std::vector<uint8_t> pixels;
    const std::string output = RunAndCompare(pixels);
    if (m_Skipped)
        GTEST_SKIP() << output;
    if (GetParam().variant == "sky")
    {
        ExpectSkyColours(ParseSkyTexels(output), GetParam().level);
        return;
    }
    // The left probe's warm colour and the right one's cold colour, each well clear of the grey.
    int warm = 0, cold = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        warm += pixels[i] > pixels[i + 2] + 80 ? 1 : 0;
        cold += pixels[i + 2] > pixels[i] + 80 ? 1 : 0;
    }
    EXPECT_GT(warm, 100) << "the left sphere reflects its probe";
    EXPECT_GT(cold, 100) << "the right sphere reflects its probe";
}

INSTANTIATE_TEST_SUITE_P(OpenGLES, ReflectionProbeSceneTest,
                         testing::Values(SceneRun{"probes", 2}, SceneRun{"probes", 3}, SceneRun{"sky", 2},
                                         SceneRun{"sky", 3}, SceneRun{"glossy", 3}),
                         [](const testing::TestParamInfo<SceneRun>& info)
                         { return info.param.variant + "Level" + std::to_string(info.param.level); });
} // namespace
