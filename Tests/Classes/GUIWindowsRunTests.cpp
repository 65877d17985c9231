#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"

namespace
{
// The GUI windows build (zentu-data-builder --gui-windows) run by the player program at both OpenGL ES
// levels with a timeline that taps the lower window (Harbour) to bring it to the front, drags it by
// its title over the laid-out window (Charts), taps its button, then taps where Charts' button lies
// under it. The log shows the move and the one button press that reached its window; the picture
// after the input is compared with a golden image per level.
constexpr int kWindowsWidth = 320;
constexpr int kWindowsHeight = 240;

constexpr const char* kWindowsTimeline = "@3 touch began 1 50 125\n"  // Harbour, below Charts: to the front
                                         "@4 touch ended 1 50 125\n"
                                         "@6 touch began 2 60 40\n"   // Harbour's title band
                                         "@7 touch moved 2 100 90\n"
                                         "@8 touch moved 2 130 120\n" // dragged by (70, 80)
                                         "@9 touch ended 2 130 120\n"
                                         "@11 touch began 3 170 174\n" // Harbour's "Raise flag" at its new place
                                         "@12 touch ended 3 170 174\n"
                                         "@14 touch began 4 178 150\n" // Charts' "Plot course", now under Harbour
                                         "@15 touch ended 4 178 150\n";

class GUIWindowsRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Bundle.Build("--gui-windows"));
        std::ofstream(m_Bundle / "timeline.txt") << kWindowsTimeline;
    }

    // Nineteen frames with the input; the picture of frame 17 in pixels, the console in output.
    void RunWithInput(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = m_Bundle.RunPlayer(19, kWindowsWidth, kWindowsHeight,
                                    device + " --timeline " + (m_Bundle / "timeline.txt").string() +
                                        " --screenshot 17:" + shot,
                                    status);
        ASSERT_EQ(0, status) << output;
        ASSERT_TRUE(ReadScreenshot(shot, kWindowsWidth, kWindowsHeight, pixels)) << output;
    }

    // The drag's two steps, then the one press of Harbour's button; Charts' covered button never.
    static void ExpectInputReachedTheFrontWindow(const std::string& output)
    {
        const size_t dragged = output.find("GUIWindowShowcase Harbour at 90 110\n");
        const size_t raised = output.find("GUIWindowShowcase flag raised 1\n");
        ASSERT_NE(std::string::npos, output.find("GUIWindowShowcase Harbour at 60 80\n")) << output;
        ASSERT_NE(std::string::npos, dragged) << output;
        ASSERT_NE(std::string::npos, raised) << output;
        EXPECT_LT(dragged, raised);
        EXPECT_EQ(std::string::npos, output.find("GUIWindowShowcase flag raised 2")) << output;
        EXPECT_EQ(std::string::npos, output.find("GUIWindowShowcase course plotted")) << output;
        EXPECT_EQ(std::string::npos, output.find("Charts at")) << output;
    }

    SceneBundle m_Bundle{"gui-windows", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(GUIWindowsRunTest, OpenGLES2DragsTheRaisedWindowOverTheOtherAndMatchesItsGolden)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    RunWithInput("--device Metal=0 --device OSVersion=6.1", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectInputReachedTheFrontWindow(output);
    EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWindowsWidth,
                                      std::string(ZENTU_LIT_GOLDEN_FOLDER) + "/gui-windows-gles2-mesa-22.3.6.png"));
}

TEST_F(GUIWindowsRunTest, OpenGLES3DragsTheRaisedWindowOverTheOtherAndMatchesItsGolden)
{
    std::vector<uint8_t> pixels;
    std::string output;
    RunWithInput("--device Metal=0", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectInputReachedTheFrontWindow(output);
    EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWindowsWidth,
                                      std::string(ZENTU_LIT_GOLDEN_FOLDER) + "/gui-windows-gles3-mesa-22.3.6.png"));
}
} // namespace
