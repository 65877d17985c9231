#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"

namespace
{
// The lit build's picture: three cubes under one directional light and the render settings' ambient,
// drawn by the forward loop with the "Standard" shader, compared with a golden image taken on llvmpipe
// (the file names the Mesa version) per channel within 2. The shadowed builds put the cubes on a floor
// under one shadow-casting light of each kind.
class LitSceneScreenshotTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--lit-cubes")); }

    // The picture of frame 2 at 80 x 60 with the device profile's extra options.
    void Shoot(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        int status = 0;
        output = m_Bundle.RunPlayer(4, 80, 60, device + " --screenshot 2:" + (m_Bundle / "shot.png").string(), status);
        ASSERT_EQ(0, status) << output;
        ASSERT_TRUE(ReadScreenshot(m_Bundle / "shot.png", 80, 60, pixels)) << output;
    }

    // Every pixel within 2 per channel of the golden image of that name, and the cubes' lit faces there.
    void ExpectGolden(const std::vector<uint8_t>& pixels, const std::string& goldenName, int minimumLit = 200)
    {
        EXPECT_EQ(0, CountPixelsOffGolden(pixels, 80, std::string(ZENTU_LIT_GOLDEN_FOLDER) + "/" + goldenName));
        int lit = 0;
        // The warm cube colour: red well above blue where the light reaches.
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] > pixels[i + 2] + 40 ? 1 : 0;
        EXPECT_GT(lit, minimumLit) << "the cubes' lit faces";
    }

    SceneBundle m_Bundle{"lit-scene", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(LitSceneScreenshotTest, OpenGLES2DrawsTheLitCubesAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    ASSERT_NO_FATAL_FAILURE(Shoot("--device Metal=0 --device OSVersion=6.1", pixels, output));
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectGolden(pixels, "lit-cubes-gles2-mesa-22.3.6.png");
}

TEST_F(LitSceneScreenshotTest, OpenGLES3DrawsTheLitCubesAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(Shoot("--device Metal=0", pixels, output));
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectGolden(pixels, "lit-cubes-gles3-mesa-22.3.6.png");
}

// The shadowed scenes at both levels: OpenGL ES 3 samples native shadow maps, OpenGL ES 2 on Mesa has no
// shadow samplers and compares the depth texture (format 1) itself.
struct ShadowedShot
{
    const char* scene;
    bool es3;
};

void PrintTo(const ShadowedShot& shot, std::ostream* os)
{
    *os << shot.scene << (shot.es3 ? " on OpenGL ES 3" : " on OpenGL ES 2");
}

class ShadowedSceneScreenshotTest : public LitSceneScreenshotTest, public testing::WithParamInterface<ShadowedShot>
{
};

TEST_P(ShadowedSceneScreenshotTest, DrawsTheReceivedShadowsAsTheGoldenImage)
{
    const ShadowedShot shot = GetParam();
    ASSERT_TRUE(m_Bundle.Build(std::string("--shadowed-") + shot.scene));
    std::vector<uint8_t> pixels;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(
        Shoot(shot.es3 ? "--device Metal=0" : "--device Metal=0 --device OSVersion=6.1", pixels, output));
    ASSERT_NE(std::string::npos, output.find(shot.es3 ? "Rendering interface: OpenGL ES 3\n"
                                                       : "Rendering interface: OpenGL ES 2\n"))
        << output;
    // The cubes on the floor are smaller in the picture than the lit build's.
    ExpectGolden(pixels, std::string("shadowed-") + shot.scene + (shot.es3 ? "-gles3" : "-gles2") + "-mesa-22.3.6.png",
                 100);
    // The grey floor both where the light reaches it and, darker, where a cube hides the light.
    int litFloor = 0, shadowedFloor = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (std::abs(r - g) > 6 || b < r)
            continue;
        litFloor += r > 0x70 ? 1 : 0;
        shadowedFloor += r < 0x30 ? 1 : 0;
    }
    EXPECT_GT(litFloor, 300);
    EXPECT_GT(shadowedFloor, 20);
}

INSTANTIATE_TEST_SUITE_P(Lights, ShadowedSceneScreenshotTest,
                         testing::Values(ShadowedShot{"sun", false}, ShadowedShot{"sun", true},
                                         ShadowedShot{"spot", false}, ShadowedShot{"spot", true},
                                         ShadowedShot{"point", false}, ShadowedShot{"point", true}),
                         [](const testing::TestParamInfo<ShadowedShot>& info) {
                             return std::string(info.param.scene) + (info.param.es3 ? "ES3" : "ES2");
                         });

// The lit cubes and a blue point light, drawn as a light volume, through deferred shading and through
// the light pre-pass, on OpenGL ES 3, the level that runs both paths.
class DeferredSceneScreenshotTest : public LitSceneScreenshotTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(DeferredSceneScreenshotTest, DrawsTheLitCubesAndThePointLightAsTheGoldenImage)
{
    ASSERT_TRUE(m_Bundle.Build(std::string("--") + GetParam()));
    std::vector<uint8_t> pixels;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(Shoot("--device Metal=0", pixels, output));
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectGolden(pixels, std::string(GetParam()) + "-gles3-mesa-22.3.6.png");
    // The point light's blue on the cubes it reaches, not on the background.
    int blue = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        blue += pixels[i + 2] >= 0xA0 && pixels[i] >= 0x50 ? 1 : 0;
    EXPECT_GT(blue, 40);
}

INSTANTIATE_TEST_SUITE_P(Paths, DeferredSceneScreenshotTest, testing::Values("deferred-cubes", "prepass-cubes"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "deferred-cubes" ? "DeferredShading" : "LightPrePass";
                         });
// The lit sky build at both levels: the six-sided sky behind everything, the flat ambient, the exp2 fog
// the scene's script sets on Start, and the caustics projector on the sand. The run must also end
// cleanly: the sky's generated reflection and its camera are gone before the probe manager is.
class LitSkySceneScreenshotTest : public LitSceneScreenshotTest, public testing::WithParamInterface<bool>
{
};

TEST_P(LitSkySceneScreenshotTest, DrawsSkyFogAndCausticsAsTheGoldenImage)
{
    const bool es3 = GetParam();
    ASSERT_TRUE(m_Bundle.Build("--lit-sky"));
    std::vector<uint8_t> pixels;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(
        Shoot(es3 ? "--device Metal=0" : "--device Metal=0 --device OSVersion=6.1", pixels, output));
    ASSERT_NE(std::string::npos, output.find(es3 ? "Rendering interface: OpenGL ES 3\n"
                                                 : "Rendering interface: OpenGL ES 2\n"))
        << output;
    ExpectGolden(pixels, std::string("lit-sky") + (es3 ? "-gles3" : "-gles2") + "-mesa-22.3.6.png", 40);
    auto pixel = [&](int x, int y) { return &pixels[size_t(y * 80 + x) * 4]; };
    // The sky's front face fills the top rows: deep blue, no fog.
    int sky = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 80; ++x)
            sky += pixel(x, y)[2] > pixel(x, y)[0] + 60 ? 1 : 0;
    EXPECT_EQ(80 * 15, sky);
    // The far sand under the horizon is lost in the blue-green haze (the stored density alone would leave
    // it sand-coloured); the near sand keeps its colour.
    EXPECT_GT(pixel(5, 34)[1], pixel(5, 34)[0] + 40);
    EXPECT_GT(pixel(5, 58)[0], 150);
    // The caustics' bright lines lie on the near sand inside the projector's square, not on the far sand
    // beside the cubes (a projector shader that ignored its square would cover the whole floor).
    auto bright = [&](int x, int y) { return std::min({pixel(x, y)[0], pixel(x, y)[1], pixel(x, y)[2]}) > 205; };
    int nearLines = 0, farLines = 0;
    for (int x = 0; x < 80; ++x)
    {
        for (int y = 40; y < 60; ++y)
            nearLines += bright(x, y) ? 1 : 0;
        for (int y = 30; y < 39; ++y)
            farLines += (x < 12 || x >= 60) && bright(x, y) ? 1 : 0;
    }
    EXPECT_GT(nearLines, 60);
    EXPECT_EQ(0, farLines);
}

INSTANTIATE_TEST_SUITE_P(Levels, LitSkySceneScreenshotTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "ES3" : "ES2"; });
} // namespace
