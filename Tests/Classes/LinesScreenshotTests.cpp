// The lines build (zentu-data-builder --lines): the trace line, the harpoon trail circling its pivot,
// two nine-sliced panels and two sprites. The player's --screenshot picture of frame 40 is checked for what each
// renderer must show and compared per channel within 2 with golden images taken on llvmpipe (the file
// names the Mesa version), at both OpenGL ES levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SampleLinesScene.h"

namespace
{
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The camera at (0, 0, -10) with a 60-degree view: pixels per unit on the plane z = 0.
const float kPixelsPerUnit = float(kHeight / 2) / (10.0f * std::tan(float(M_PI) / 6.0f));

struct Pixel
{
    int r, g, b;
};
const Pixel kBackground{12, 40, 64};
// The panel texture's rings as drawn: the outline, the gold border and the teal middle (alpha 200
// over the background).
const Pixel kOutline{20, 24, 32};
const Pixel kGold{240, 196, 72};
const Pixel kMiddle{40, 126, 139};

bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class LinesScreenshotTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--lines")); }

    void Shoot(const std::string& device, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = m_Bundle.RunPlayer(42, kWidth, kHeight, device + " --screenshot 40:" + shot, status);
        ASSERT_EQ(0, status) << output;
        // The built-in sprite material is there for renderers that take the default.
        EXPECT_EQ(std::string::npos, output.find("Sprites-Default.mat could not be loaded")) << output;
        ASSERT_TRUE(ReadScreenshot(shot, kWidth, kHeight, m_Pixels)) << output;
    }

    Pixel At(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[size_t(y * kWidth + x) * 4];
        return Pixel{p[0], p[1], p[2]};
    }
    bool Lit(int x, int y) const { return !Near(At(x, y), kBackground, 24); }

    // The runs of the panel's rings met along a row or column from (x, y) in steps (dx, dy): 'o'utline,
    // 'g'old, 'm'iddle, each with its length; other pixels end the walk.
    std::string Rings(int x, int y, int dx, int dy) const
    {
        std::string runs;
        char current = 0;
        int length = 0;
        for (; x >= 0 && y >= 0 && x < kWidth && y < kHeight; x += dx, y += dy)
        {
            const Pixel p = At(x, y);
            const char ring = Near(p, kOutline, 8) ? 'o' : Near(p, kGold, 8) ? 'g' : Near(p, kMiddle, 8) ? 'm' : 0;
            if (ring == 0 && current != 0)
                break;
            if (ring == current)
            {
                ++length;
                continue;
            }
            if (current != 0)
                runs += current + std::to_string(length) + " ";
            current = ring;
            length = 1;
        }
        return runs + (current != 0 ? current + std::to_string(length) : std::string());
    }

    // A panel of the given size whose pixel rectangle starts at (left, top): its rows and columns keep
    // the 1-pixel outline and 3-pixel border at each end while the middle takes the rest.
    void ExpectNineSlice(int left, int top, int width, int height) const
    {
        const std::string across = "o1 g3 m" + std::to_string(width - 8) + " g3 o1";
        const std::string down = "o1 g3 m" + std::to_string(height - 8) + " g3 o1";
        EXPECT_EQ(across, Rings(left - 2, top + height / 2, 1, 0));
        EXPECT_EQ(across, Rings(left - 2, top + 5, 1, 0)) << "near the top border";
        EXPECT_EQ(down, Rings(left + width / 2, top - 2, 0, 1));
        EXPECT_EQ(down, Rings(left + 5, top - 2, 0, 1)) << "near the left border";
    }

    void ExpectPanels() const
    {
        // Wide: centred at (0.7, 0.15) of the view, 60 x 24; tall: at (0.9, 0.8), 18 x 40.
        ExpectNineSlice(82, 90, 60, 24);
        ExpectNineSlice(135, 4, 18, 40);
    }

    // The line runs through its middle point, warm, and is drawn at its width: a few pixels across.
    void ExpectTraceLine() const
    {
        const Vector3f middle = kLinesSceneTracePoints[1];
        const int x = int(80 + middle.x * kPixelsPerUnit), y = int(60 - middle.y * kPixelsPerUnit);
        const Pixel p = At(x, y);
        EXPECT_GT(p.r, 150);
        EXPECT_LT(p.b, 120);
        int across = 0;
        for (int dy = -6; dy <= 6; ++dy)
            across += Lit(x, y + dy) ? 1 : 0;
        EXPECT_GE(across, 2);
        EXPECT_LE(across, 5);
    }

    // The trail lies on the harpoon's circle and covers only part of it: the older points expired.
    void ExpectTrailArc() const
    {
        const float cx = 80 + kLinesScenePivot.x * kPixelsPerUnit, cy = 60 - kLinesScenePivot.y * kPixelsPerUnit;
        const float radius = kLinesSceneHarpoonRadius * kPixelsPerUnit;
        int litSectors = 0;
        for (int sector = 0; sector < 8; ++sector)
        {
            bool lit = false;
            for (float degrees = sector * 45.0f + 5.0f; degrees < (sector + 1) * 45.0f - 5.0f; degrees += 2.0f)
            {
                const float a = degrees * float(M_PI) / 180.0f;
                lit |= Lit(int(cx + radius * std::cos(a)), int(cy - radius * std::sin(a)));
            }
            litSectors += lit ? 1 : 0;
        }
        EXPECT_GE(litSectors, 2);
        EXPECT_LE(litSectors, 5);
        EXPECT_FALSE(Lit(int(cx), int(cy))) << "nothing at the pivot";
    }

    // Both sprites show the frame texture's middle at their centres, the second through its red tint.
    void ExpectSprites() const
    {
        const auto centre = [](float x, float y)
        { return std::pair<int, int>(int(80 + x * kPixelsPerUnit), int(60 - y * kPixelsPerUnit)); };
        const auto [x0, y0] = centre(1.5f, 3.5f);
        const auto [x1, y1] = centre(4.0f, 3.5f);
        EXPECT_TRUE(Near(At(x0, y0), kMiddle, 8));
        EXPECT_TRUE(Near(At(x1, y1), Pixel{40, 68, 77}, 8));
        EXPECT_EQ("o1 g3", Rings(x0 - 12, y0, 1, 0).substr(0, 5)) << "the sprite's left edge";
    }

    void ExpectGolden(const char* goldenName) const
    {
        EXPECT_EQ(0, CountPixelsOffGolden(m_Pixels, kWidth, std::string(ZENTU_GOLDEN_FOLDER) + "/" + goldenName));
    }

    SceneBundle m_Bundle{"lines", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
    std::vector<uint8_t> m_Pixels;
};

TEST_F(LinesScreenshotTest, OpenGLES2DrawsTheLinesAsTheGoldenImage)
{
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Shoot("--device Metal=0 --device OSVersion=6.1", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectTraceLine();
    ExpectTrailArc();
    ExpectPanels();
    ExpectSprites();
    ExpectGolden("lines-gles2-mesa-22.3.6.png");
}

TEST_F(LinesScreenshotTest, OpenGLES3DrawsTheLinesAsTheGoldenImage)
{
    std::string output;
    Shoot("--device Metal=0", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectTraceLine();
    ExpectTrailArc();
    ExpectPanels();
    ExpectSprites();
    ExpectGolden("lines-gles3-mesa-22.3.6.png");
}
} // namespace
