// The textured-quads build (zentu-data-builder --textured-quads): the game's two textures, loaded from
// the shared assets and uploaded with their mip maps, drawn unlit on quads. The player's --screenshot
// picture is checked texel for texel on the large quads, against the level-3 mip map on the small
// ones, and compared per channel within 2 with golden images taken on llvmpipe (the file names the
// Mesa version), at both OpenGL ES levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SampleTextures.h"

namespace
{
constexpr int kWidth = 160;
constexpr int kHeight = 120;

class TexturedQuadsScreenshotTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--textured-quads")); }

    void Shoot(const std::string& device, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = m_Bundle.RunPlayer(12, kWidth, kHeight, device + " --screenshot 10:" + shot, status);
        ASSERT_EQ(0, status) << output;
        EXPECT_EQ(std::string::npos, output.find("No texture data available to upload")) << output;
        EXPECT_EQ(std::string::npos, output.find("inconsistent")) << output;
        ASSERT_TRUE(ReadScreenshot(shot, kWidth, kHeight, m_Pixels)) << output;
    }

    const uint8_t* At(int x, int y) const { return &m_Pixels[size_t(y * kWidth + x) * 4]; }

    // The pixels of a quad whose colours differ from expected(texelX, texelY) by more than tolerance in a
    // channel; texel rows count from the quad's bottom.
    template <class Expected>
    int CountQuadPixelsOff(const TexturedQuadPlace& place, int tolerance, Expected expected) const
    {
        const int side = int(place.side);
        const int left = kWidth / 2 + int(place.centre.x) - side / 2;
        const int top = kHeight / 2 - int(place.centre.y) - side / 2;
        int off = 0;
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column)
            {
                uint8_t want[4];
                expected(column, side - 1 - row, want);
                const uint8_t* got = At(left + column, top + row);
                for (int channel = 0; channel < 3; ++channel)
                    if (std::abs(int(got[channel]) - int(want[channel])) > tolerance)
                    {
                        ++off;
                        break;
                    }
            }
        return off;
    }

    // A large quad shows level 0, one pixel a texel, the dark red corner at its bottom left.
    void ExpectLevelZero(const TexturedQuadPlace& place) const
    {
        EXPECT_EQ(0, CountQuadPixelsOff(place, 2, [&](int x, int y, uint8_t* rgba)
                                        { SampleTexturePixel(place.texture, x, y, rgba); }))
            << kSampleTextures[place.texture].name;
    }

    // A small quad shows the level-3 mip map: each pixel the mean of an 8 x 8 block of level 0, which
    // for the tiles and the ripples is the middle of their two colours.
    void ExpectLevelThree(const TexturedQuadPlace& place) const
    {
        constexpr int kBlock = 8;
        EXPECT_EQ(0, CountQuadPixelsOff(place, 4,
                                        [&](int x, int y, uint8_t* rgba)
                                        {
                                            int sums[3] = {};
                                            for (int by = 0; by < kBlock; ++by)
                                                for (int bx = 0; bx < kBlock; ++bx)
                                                {
                                                    uint8_t texel[4];
                                                    SampleTexturePixel(place.texture, x * kBlock + bx,
                                                                       y * kBlock + by, texel);
                                                    for (int channel = 0; channel < 3; ++channel)
                                                        sums[channel] += texel[channel];
                                                }
                                            for (int channel = 0; channel < 3; ++channel)
                                                rgba[channel] = uint8_t((sums[channel] + 32) / 64);
                                        }))
            << kSampleTextures[place.texture].name;
    }

    void ExpectQuads() const
    {
        for (const TexturedQuadPlace& place : kTexturedQuads)
            if (place.side == kSampleTextureSize)
                ExpectLevelZero(place);
            else
                ExpectLevelThree(place);
        // Between the quads, the camera's clear colour.
        for (int x : {2, 80, 157})
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(kTexturedQuadsBackground[channel], At(x, 60)[channel]) << x;
    }

    void ExpectGolden(const char* goldenName) const
    {
        EXPECT_EQ(0, CountPixelsOffGolden(m_Pixels, kWidth, std::string(ZENTU_GOLDEN_FOLDER) + "/" + goldenName));
    }

    SceneBundle m_Bundle{"textured-quads", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
    std::vector<uint8_t> m_Pixels;
};

TEST_F(TexturedQuadsScreenshotTest, OpenGLES2DrawsTheGameTexturesAsTheGoldenImage)
{
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Shoot("--device Metal=0 --device OSVersion=6.1", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectQuads();
    ExpectGolden("textured-quads-gles2-mesa-22.3.6.png");
}

TEST_F(TexturedQuadsScreenshotTest, OpenGLES3DrawsTheGameTexturesAsTheGoldenImage)
{
    std::string output;
    Shoot("--device Metal=0", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectQuads();
    ExpectGolden("textured-quads-gles3-mesa-22.3.6.png");
}
} // namespace
