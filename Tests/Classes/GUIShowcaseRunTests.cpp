#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Host/PngWriter.h"
#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SampleScripts/GUIShowcase.h"

namespace
{
// The GUI build (zentu-data-builder --gui) run by the player program with an input timeline that taps
// the showcase's button, then its toggle: the script's log shows that each tap reached its control, at
// both OpenGL ES levels, and the run writes its screenshot after the taps.
constexpr int kShowcaseWidth = 320;
constexpr int kShowcaseHeight = 240;

// A touch that begins before one tick and ends before the next, at the middle of the rectangle.
std::string TapLines(int frame, int finger, const float (&rect)[4])
{
    const std::string at = std::to_string(int(rect[0] + rect[2] / 2)) + " " + std::to_string(int(rect[1] + rect[3] / 2));
    return "@" + std::to_string(frame) + " touch began " + std::to_string(finger) + " " + at + "\n@" +
           std::to_string(frame + 1) + " touch ended " + std::to_string(finger) + " " + at + "\n";
}

class GUIShowcaseRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bundle = std::filesystem::temp_directory_path() / ("zentu-gui-showcase-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Bundle);
        std::filesystem::create_directories(m_Bundle / "Data");
        int status = 0;
        const std::string output =
            RunSceneCommand(SceneProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " --gui " +
                                      (m_Bundle / "Data").string(),
                                  status);
        ASSERT_EQ(0, status) << output;
        std::ofstream(m_Bundle / "timeline.txt") << TapLines(3, 1, Samples::kShowcaseButtonRect)
                                                  << TapLines(6, 2, Samples::kShowcaseToggleRect);
    }
    void TearDown() override { std::filesystem::remove_all(m_Bundle); }

    // Twelve frames with the taps; the picture of frame 10 in pixels, the console in output.
    void RunWithTaps(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = RunSceneCommand(
            "XDG_DATA_HOME='" + (m_Bundle / "home").string() + "' " +
                SceneProgramPath(ZENTU_PLAYER_PROGRAM) + " --bundle " + m_Bundle.string() +
                " --frame-time 0.02 --frames 12 --device ScreenWidth=" + std::to_string(kShowcaseWidth) +
                " --device ScreenHeight=" + std::to_string(kShowcaseHeight) + " --device Scale=1 " + device +
                " --timeline " + (m_Bundle / "timeline.txt").string() + " --screenshot 10:" + shot,
            status);
        ASSERT_EQ(0, status) << output;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(host::ReadPngRGBA(shot, width, height, pixels, error)) << error << "\n" << output;
        ASSERT_EQ(kShowcaseWidth, width);
        ASSERT_EQ(kShowcaseHeight, height);
    }

    // Each tap logged once, in order: the button's press, then the toggle turned on.
    static void ExpectTapsTookEffect(const std::string& output)
    {
        const size_t pressed = output.find("GUIShowcase button pressed 1\n");
        const size_t toggled = output.find("GUIShowcase toggle on\n");
        ASSERT_NE(std::string::npos, pressed) << output;
        ASSERT_NE(std::string::npos, toggled) << output;
        EXPECT_LT(pressed, toggled);
        EXPECT_EQ(std::string::npos, output.find("GUIShowcase button pressed 2")) << output;
        EXPECT_EQ(std::string::npos, output.find("GUIShowcase toggle off")) << output;
    }

    std::filesystem::path m_Bundle;
};

const uint8_t* PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
{
    return &pixels[(size_t(y) * kShowcaseWidth + size_t(x)) * 4];
}

// Pixels of the rectangle that stand out from the background (the bottom-left corner, which nothing
// draws over).
int InkIn(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1)
{
    const uint8_t* background = PixelAt(pixels, 0, kShowcaseHeight - 1);
    int ink = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint8_t* p = PixelAt(pixels, x, y);
            ink += std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 48;
        }
    return ink;
}

TEST_F(GUIShowcaseRunTest, OpenGLES2TapsReachTheButtonAndTheToggle)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    RunWithTaps("--device Metal=0 --device OSVersion=6.1", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectTapsTookEffect(output);
}

TEST_F(GUIShowcaseRunTest, OpenGLES3TapsReachTheButtonAndTheToggle)
{
    std::vector<uint8_t> pixels;
    std::string output;
    RunWithTaps("--device Metal=0", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectTapsTookEffect(output);
}
} // namespace

namespace
{
// At both levels: the title label drawn, the showcase's image drawn through GUI.DrawTexture (its red
// top-left quarter), and the labels of the scroll view (right edge 270) and of the group (right edge
// 240) cut at their edges.
TEST_F(GUIShowcaseRunTest, DrawsLabelsAndTheImageAndCutsLabelsAtTheirGroups)
{
    for (const char* device : {"--device Metal=0 --device OSVersion=6.1", "--device Metal=0"})
    {
        SCOPED_TRACE(device);
        std::vector<uint8_t> pixels;
        std::string output;
        RunWithTaps(device, pixels, output);
        EXPECT_EQ(std::string::npos, output.find("No native function is registered")) << output;
        EXPECT_GT(InkIn(pixels, 10, 8, 90, 28), 0) << "the title label";
        const uint8_t* red = PixelAt(pixels, 168, 124);
        EXPECT_GT(red[0], 180);
        EXPECT_LT(red[1], 100);
        EXPECT_LT(red[2], 100);
        EXPECT_GT(InkIn(pixels, 160, 90, 240, 110), 0) << "the group's label";
        EXPECT_EQ(0, InkIn(pixels, 242, 90, 272, 110)) << "the group's label past the group";
        EXPECT_GT(InkIn(pixels, 160, 10, 270, 30), 0) << "the scroll view's label";
        EXPECT_EQ(0, InkIn(pixels, 271, 10, 279, 30)) << "the scroll view's label past the view";
    }
}
} // namespace
