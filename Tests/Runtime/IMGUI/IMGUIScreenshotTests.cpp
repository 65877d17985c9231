// The immediate-mode GUI on screen: the player program runs in this process on the data builder's text
// scene, a test-only native GUI receiver draws two labels, a button, a toggle that is on and a label
// cut by a clip with styles over the built-in game skin's textures, and the screenshot of frame 2 is
// compared with golden images taken on llvmpipe, per channel within 2, at both GLES levels. The
// program's start-up is part of what runs, so this executable has a main of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Classes/Zentu/ShellProgram.h"
#include "Platform/Host/PngWriter.h"
#include "Tests/Classes/SceneRunSupport.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Player/GUIReceiver.h"
#include "Runtime/Player/IIMGUI.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
constexpr int kShotWidth = 320;
constexpr int kShotHeight = 120;
constexpr int32_t kButtonHint = 2001146706;

// A texture of the built-in game skin; 0 when the built-in resources lack it.
int32_t SkinTexture(const char* name)
{
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    Object* texture = resources != nullptr ? resources->GetResource(kClassTexture2D, name) : nullptr;
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

GUIContent Content(const char16_t* text)
{
    GUIContent content;
    content.text = text;
    return content;
}

// Draws the controls on every event, so their control ids stay matched from event to event.
class ControlsReceiver : public GUIReceiver
{
public:
    System::Exception* CallGUIMethod() override
    {
        // The skin's textures load once the built-in resources are there, on the first GUI call.
        if (!m_SkinMade)
            MakeSkin();
        GUIState& state = GetGUIState();
        const bool repaint = state.m_CurrentEvent->type == kRepaintEvent;
        const Rectf first{180, 6, 136, 18}, second{180, 24, 136, 18}, button{180, 46, 90, 24},
            toggle{180, 76, 120, 16}, clip{180, 98, 64, 18};
        if (repaint)
        {
            m_Label.Draw(state, first, Content(u"First label"), false, false, false, false);
            m_Label.Draw(state, second, Content(u"Second label"), false, false, false, false);
        }
        const int32_t buttonID = state.GetControlIDForRect(kButtonHint, kFocusPassive, button);
        const int32_t toggleID = state.GetControlIDForRect(kButtonHint, kFocusPassive, toggle);
        if (repaint)
        {
            m_Button.DrawWithControlID(state, button, Content(u"Button"), buttonID, false);
            m_Toggle.DrawWithControlID(state, toggle, Content(u"Toggle on"), toggleID, true);
        }
        state.m_Clip.Push(clip, Vector2f(0, 0), Vector2f(0, 0), false);
        if (repaint)
            m_Label.Draw(state, Rectf{0, 0, 200, 18}, Content(u"A clipped label"), false, false, false, false);
        state.m_Clip.Pop();
        return nullptr;
    }
    int32_t GetGUIOwnerInstanceID() const override { return 0; }

private:
    void MakeSkin()
    {
        m_SkinMade = true;
        m_Label.m_States[0].textColor = ColorRGBA(1, 1, 1, 1);
        m_Button.m_States[0].background = SkinTexture("GameSkin/button.png");
        m_Button.m_States[0].textColor = ColorRGBA(1, 1, 1, 1);
        m_Button.m_Offsets[GUIStyle::kBorder] = RectOffset{3, 3, 3, 3};
        m_Button.m_Offsets[GUIStyle::kPadding] = RectOffset{4, 4, 3, 3};
        m_Button.m_Alignment = 4; // middle centre
        m_Toggle.m_States[0].background = SkinTexture("GameSkin/toggle.png");
        m_Toggle.m_States[4].background = SkinTexture("GameSkin/toggle on.png");
        m_Toggle.m_States[0].textColor = m_Toggle.m_States[4].textColor = ColorRGBA(1, 1, 1, 1);
        m_Toggle.m_Offsets[GUIStyle::kBorder] = RectOffset{15, 1, 0, 0};
        m_Toggle.m_Offsets[GUIStyle::kPadding] = RectOffset{18, 0, 0, 0};
    }

    bool m_SkinMade = false;
    GUIStyle m_Label, m_Button, m_Toggle;
};

ControlsReceiver* s_Receiver;

// The engine's graphics start puts the receiver into the GUI's list.
void AddReceiverAfterGraphics()
{
    if (IIMGUI* gui = GetIMGUIInterface(); gui != nullptr && !s_Receiver->m_GUIReceiverNode.IsInList())
        gui->AddGUIReceiver(*s_Receiver);
}

class IMGUIScreenshotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bundle = std::filesystem::temp_directory_path() / ("zentu-imgui-scene-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Bundle);
        const std::string build = std::filesystem::absolute(ZENTU_DATA_BUILDER_PROGRAM).string() + " --text " +
                                  (m_Bundle / "Data").string() + " >/dev/null";
        ASSERT_EQ(0, std::system(build.c_str()));
        setenv("XDG_DATA_HOME", (m_Bundle / "home").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_Bundle); }

    // The picture of frame 2; the program's console output in output.
    void Shoot(const std::vector<std::string>& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        const std::string console = (m_Bundle / "console.txt").string();
        std::vector<std::string> arguments = {"zentu-player", "--bundle", m_Bundle.string(), "--frame-time", "0.02",
                                              "--frames", "4", "--device", "ScreenWidth=" + std::to_string(kShotWidth),
                                              "--device", "ScreenHeight=" + std::to_string(kShotHeight), "--device",
                                              "Scale=1", "--screenshot", "2:" + shot};
        arguments.insert(arguments.end(), device.begin(), device.end());
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        // The program starts the engine once per process: each run gets a process of its own.
        const pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0)
        {
            if (std::freopen(console.c_str(), "w", stdout) == nullptr)
                _exit(3);
            ControlsReceiver receiver;
            s_Receiver = &receiver;
            GetGlobalCallbacks().afterEngineGraphicsInitialized.Register(&AddReceiverAfterGraphics);
            _exit(RunShellProgram(int(argv.size()), argv.data()));
        }
        int status = -1;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        std::ifstream printed(console);
        output.assign(std::istreambuf_iterator<char>(printed), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(host::ReadPngRGBA(shot, width, height, pixels, error)) << error;
        ASSERT_EQ(kShotWidth, width);
        ASSERT_EQ(kShotHeight, height);
        // ZENTU_KEEP_SHOTS=folder keeps each picture under its test's name, to make new goldens from.
        if (const char* keep = std::getenv("ZENTU_KEEP_SHOTS"))
            std::filesystem::copy_file(
                shot, std::string(keep) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                std::filesystem::copy_options::overwrite_existing);
    }

    // Every pixel within 2 per channel of the golden image; the skin's button grey and the toggle's
    // blue mark are there, and the clipped label shows no ink right of its clip.
    void ExpectGolden(const std::vector<uint8_t>& pixels, const char* goldenName)
    {
        EXPECT_EQ(0,
                  CountPixelsOffGolden(pixels, kShotWidth, std::string(ZENTU_IMGUI_GOLDEN_FOLDER) + "/" + goldenName));
        int buttonGrey = 0, toggleMark = 0, inkPastClip = 0, clippedInk = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            const int x = int(i / 4) % kShotWidth, y = int(i / 4) / kShotWidth;
            const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
            buttonGrey += r == 110 && g == 110 && b == 110;
            toggleMark += r == 70 && g == 110 && b == 230;
            const bool ink = r > 150 && g > 150 && b > 150;
            if (y >= 98 && y < 116)
            {
                inkPastClip += ink && x >= 244;
                clippedInk += ink && x >= 180 && x < 244;
            }
        }
        EXPECT_GT(buttonGrey, 500) << "the button's background";
        EXPECT_GT(toggleMark, 30) << "the toggle's on state";
        EXPECT_GT(clippedInk, 20) << "the clipped label's visible part";
        EXPECT_EQ(0, inkPastClip) << "the clipped label past its clip";
    }

    std::filesystem::path m_Bundle;
};

TEST_F(IMGUIScreenshotTest, OpenGLES2DrawsLabelsButtonToggleAndAClippedLabelAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Shoot({"--device", "Metal=0", "--device", "OSVersion=6.1"}, pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectGolden(pixels, "controls-gles2-mesa-22.3.6.png");
}

TEST_F(IMGUIScreenshotTest, OpenGLES3DrawsLabelsButtonToggleAndAClippedLabelAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    Shoot({"--device", "Metal=0"}, pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectGolden(pixels, "controls-gles3-mesa-22.3.6.png");
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
