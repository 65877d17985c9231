// The laid-out GUI build (zentu-data-builder --gui-layout) run by the player program with an input
// timeline that taps the text field, types into it through the on-screen keyboard and drags the
// slider to its far end: the script's log shows the typed text and the slider's final value, and the
// screenshot after the input matches the golden image, at both OpenGL ES levels. A press of Play
// reloads the level 10 times, and the script's report of the GUI's caches shows what they kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SampleScripts/GUILayoutShowcasePlaces.h"

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::string Point(float x, float y)
{
    return std::to_string(int(x)) + " " + std::to_string(int(y));
}

// A tap in the middle of the field, the text typed, the keyboard closed; then a touch that takes the
// slider's thumb at its start and drags it past the slider's right end.
std::string Timeline()
{
    const float* field = Samples::kLayoutFieldArea;
    const float* slider = Samples::kLayoutSliderArea;
    const std::string fieldMiddle = Point(field[0] + field[2] / 2, field[1] + field[3] / 2);
    const float sliderY = slider[1] + slider[3] / 2;
    std::string lines = "@3 touch began 1 " + fieldMiddle + "\n@4 touch ended 1 " + fieldMiddle +
                        "\n@6 key Reef 7\n@8 keypress return\n";
    lines += "@9 touch began 2 " + Point(slider[0] + 10, sliderY) + "\n";
    lines += "@10 touch moved 2 " + Point(slider[0] + 50, sliderY) + "\n";
    lines += "@11 touch moved 2 " + Point(slider[0] + slider[2] + 20, sliderY) + "\n";
    lines += "@12 touch ended 2 " + Point(slider[0] + slider[2] + 20, sliderY) + "\n";
    return lines;
}

class GUILayoutRunTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--gui-layout")); }

    // Eighteen frames with the input; the picture of frame 16 in pixels, the console in output.
    void RunWithInput(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        std::ofstream(m_Bundle / "timeline.txt") << Timeline();
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = m_Bundle.RunPlayer(18, kWidth, kHeight,
                                    device + " --timeline " + (m_Bundle / "timeline.txt").string() +
                                        " --screenshot 16:" + shot,
                                    status);
        ASSERT_EQ(0, status) << output;
        ASSERT_TRUE(ReadScreenshot(shot, kWidth, kHeight, pixels)) << output;
    }

    // The typed text once, then the slider's value once, at its maximum; nothing raised on the way.
    static void ExpectInputTookEffect(const std::string& output)
    {
        const size_t typed = output.find("GUILayoutShowcase text Reef 7\n");
        const size_t slid = output.find("GUILayoutShowcase slider 10.0\n");
        ASSERT_NE(std::string::npos, typed) << output;
        ASSERT_NE(std::string::npos, slid) << output;
        EXPECT_LT(typed, slid);
        EXPECT_EQ(output.find("GUILayoutShowcase slider"), slid) << "the drag logs where it ends only";
        EXPECT_EQ(std::string::npos, output.find("GUILayoutShowcase pressed")) << output;
        EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
    }

    SceneBundle m_Bundle{"gui-layout", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

// The counts of one report line: layouts, windows, control states; all -1 when the line is missing.
struct CacheCounts
{
    int layouts = -1, windows = -1, states = -1;
};

CacheCounts ReportedCounts(const std::string& output, const std::string& when)
{
    CacheCounts counts;
    const std::string prefix = "GUILayoutShowcase caches " + when + ": ";
    const size_t at = output.find(prefix);
    if (at != std::string::npos)
        std::sscanf(output.c_str() + at + prefix.size(), "layouts %d, windows %d, control states %d", &counts.layouts,
                    &counts.windows, &counts.states);
    return counts;
}

TEST_F(GUILayoutRunTest, OpenGLES2TypesDragsAndMatchesTheGolden)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    RunWithInput("--device Metal=0 --device OSVersion=6.1", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectInputTookEffect(output);
    EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWidth,
                                      std::string(ZENTU_GOLDEN_FOLDER) + "/gui-layout-gles2-mesa-22.3.6.png"));
}

TEST_F(GUILayoutRunTest, OpenGLES3TypesDragsAndMatchesTheGolden)
{
    std::vector<uint8_t> pixels;
    std::string output;
    RunWithInput("--device Metal=0", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectInputTookEffect(output);
    EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWidth,
                                      std::string(ZENTU_GOLDEN_FOLDER) + "/gui-layout-gles3-mesa-22.3.6.png"));
}
// The layout caches and the control-state cache are kept for every owner, never removed: each reload's
// new script owner adds its own entries, and nothing else grows. The report comes from the tenth load's
// Start, before that owner's first GUI pass.
TEST_F(GUILayoutRunTest, TenLevelLoadsAddOneOwnersCachesEach)
{
    const std::string play = Point(Samples::kLayoutPlayButton[0], Samples::kLayoutPlayButton[1]);
    std::ofstream(m_Bundle / "timeline.txt") << "@3 touch began 1 " + play + "\n@4 touch ended 1 " + play + "\n";
    int status = 0;
    const std::string output = m_Bundle.RunPlayer(
        60, kWidth, kHeight, "--device Metal=0 --timeline " + (m_Bundle / "timeline.txt").string(), status);
    ASSERT_EQ(0, status) << output;
    const CacheCounts before = ReportedCounts(output, "before");
    const CacheCounts after = ReportedCounts(output, "after");
    ASSERT_EQ(1, before.layouts) << output;
    ASSERT_NE(-1, after.layouts) << output;
    EXPECT_EQ(before.layouts + 9, after.layouts) << "one cache per script owner";
    EXPECT_EQ(0, after.windows);
    EXPECT_GT(before.states, 0);
    EXPECT_LE(after.states, before.states * 10) << "no more control states than one owner's set per load";
    EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
}
} // namespace
