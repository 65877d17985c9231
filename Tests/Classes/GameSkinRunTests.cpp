// The built-in game skin on built data: the data builder stores "GameSkin/GameSkin.guiskin" among the
// built-in resources, and the player, started in this process on that bundle, hands it out as the
// default skin with its stored font and settings; its styles resolve by name, letter case ignored, and
// a name it lacks warns and answers the red error style. The program's start-up is part of what runs,
// so this executable has a main of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Classes/Zentu/EngineEntryPoints.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/Text.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIResources.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tests/Support/ConsoleCapture.h"
#include "Tools/DataBuilder/BuiltinGUISkin.h"

namespace
{
// Takes the expected channels in r, g, b, a order. The reference to an array of exactly four
// floats makes an array of another length a compile error, and the non-fatal checks report every
// channel that differs rather than the first alone.
void ExpectColor(const float (&expected)[4], const ZentuEngine::Color& color)
{
    EXPECT_FLOAT_EQ(expected[0], color.r);
    EXPECT_FLOAT_EQ(expected[1], color.g);
    EXPECT_FLOAT_EQ(expected[2], color.b);
    EXPECT_FLOAT_EQ(expected[3], color.a);
}

// The player runs inside this process and is started once for the whole suite, so its state is
// static and the tests share one skin. A test that changed a style or setting would change it for
// the tests after it, so they only read.
class GameSkinRun : public testing::Test
{
protected:
    // Builds the bundle, then starts the runtime, the managed runtime, the engine without graphics
    // and the graphics part, in that order. A failed ASSERT returns from here at once and leaves
    // s_Started false.
    static void SetUpTestSuite()
    {
        // The process ID keeps runs at the same time apart. Since IDs are reused, a folder left
        // under the same name is removed first.
        s_Bundle = std::filesystem::temp_directory_path() / ("zentu-game-skin-run-" + std::to_string(getpid()));
        std::filesystem::remove_all(s_Bundle);
        // The absolute path keeps the shell from searching PATH for a program given by its bare
        // name. The builder's output is discarded, so its exit status is the one sign of failure.
        const std::string build = std::filesystem::absolute(ZENTU_DATA_BUILDER_PROGRAM).string() + " " +
                                  (s_Bundle / "Data").string() + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(build.c_str()));
        // Must be set before the player starts: code that follows the XDG folders then writes
        // inside the bundle, which the tear-down deletes, and not in the user's home. The last
        // argument replaces an inherited value.
        setenv("XDG_DATA_HOME", (s_Bundle / "home").c_str(), 1);
        RuntimeInitialize();
        ConsoleCapture console;
        ASSERT_TRUE(StartManagedRuntime((s_Bundle / "Data" / "Managed").c_str()));
        ASSERT_TRUE(PlayerInitEngineNoGraphics((s_Bundle / "Data").c_str(), s_Bundle.c_str())) << console.Text();
        // The graphics start-up below needs a device in place. The null device serves here because
        // these tests read styles and draw nothing.
        SetGfxDevice(CreateNullGfxDevice());
        ASSERT_TRUE(PlayerInitEngineGraphics()) << console.Text();
        PlayerFinishStartup();
        // Set last, so true means that every step above passed.
        s_Started = true;
    }
    static void TearDownTestSuite()
    {
        // The player is cleaned up only after a complete start, and while the graphics device is
        // still set; the device and the runtime go after it.
        if (s_Started)
        {
            EXPECT_TRUE(PlayerCleanup(true));
        }
        SetGfxDevice(nullptr);
        RuntimeCleanup();
        std::filesystem::remove_all(s_Bundle);
    }
    // A fatal failure here makes GoogleTest skip the test's body, so no test touches an engine
    // that did not start.
    void SetUp() override { ASSERT_TRUE(s_Started); }

    static inline std::filesystem::path s_Bundle;
    static inline bool s_Started = false;
};

TEST_F(GameSkinRun, TheDefaultSkinIsTheStoredGameSkinWithItsFontAndSettings)
{
    Object* object = GetDefaultGUISkin();
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(kClassMonoBehaviour, object->GetClassID());
    // The exact class ID checked above is what makes this downcast valid.
    auto* behaviour = static_cast<MonoBehaviour*>(object);
    EXPECT_STREQ("GameSkin", behaviour->GetName());
    MonoScript* script = DereferenceScriptPPtr(behaviour->GetScript());
    ASSERT_NE(nullptr, script);
    EXPECT_EQ("ZentuEngine.GUISkin", script->GetScriptFullClassName());
    EXPECT_EQ(ZentuEngine::GUISkin::StaticClass(), behaviour->GetClass());

    // The managed side asks for the same object.
    ZentuEngine::GUISkin* skin = ZentuEngine::GUIUtility::GetDefaultSkin();
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(behaviour->GetInstance(), skin);

    Object* font = GetBuiltinResourceManager().GetResource(kClassFont, "Arial.ttf");
    ASSERT_NE(nullptr, font);
    // Compares identity, not content: the skin must hold the same wrapper that the runtime gives
    // for the built-in font.
    EXPECT_EQ(GetOrCreateScriptingWrapper(font), static_cast<System::Object*>(skin->get_font()));

    ZentuEngine::GUISettings* settings = skin->get_settings();
    ASSERT_NE(nullptr, settings);
    // The expected values come from the builder's own table, so a change of the settings there
    // needs no edit here.
    EXPECT_EQ(kGameSkinSettings.doubleClickSelectsWord, settings->get_doubleClickSelectsWord());
    EXPECT_EQ(kGameSkinSettings.tripleClickSelectsLine, settings->get_tripleClickSelectsLine());
    EXPECT_FLOAT_EQ(kGameSkinSettings.cursorFlashSpeed, settings->get_cursorFlashSpeed());
    ExpectColor(kGameSkinSettings.cursorColor, settings->get_cursorColor());
    ExpectColor(kGameSkinSettings.selectionColor, settings->get_selectionColor());
}

TEST_F(GameSkinRun, EveryBuiltInStyleResolvesByNameIgnoringCase)
{
    ZentuEngine::GUISkin* skin = ZentuEngine::GUIUtility::GetDefaultSkin();
    ASSERT_NE(nullptr, skin);
    ConsoleCapture console;
    for (const char* name : {"box", "Button", "TOGGLE", "label", "window", "textField", "textarea",
                             "horizontalslider", "horizontalsliderthumb", "verticalSlider", "verticalsliderthumb",
                             "horizontalscrollbar", "horizontalscrollbar-thumb", "horizontalscrollbar-left",
                             "horizontalscrollbar-right", "verticalscrollbar", "verticalscrollbar-thumb",
                             "verticalscrollbar-up", "verticalscrollbar-down", "ScrollView"})
    {
        ZentuEngine::GUIStyle* style = skin->GetStyle(zm::NewString(name));
        ASSERT_NE(nullptr, style) << name;
        // A non-null answer proves little, because GetStyle answers a missing name with the error
        // style; the style must differ from that one too.
        EXPECT_NE(ZentuEngine::GUISkin::GetErrorStyle(), style) << name;
    }
    EXPECT_EQ(skin->GetButtonStyle(), skin->GetStyle(zm::NewString("BUTTON")));
    EXPECT_EQ(std::string::npos, console.Text().find("is not in the skin")) << console.Text();
}

// The styles come back from the stored skin with their textures, colours and offsets, not as plain
// styles filled in by the skin's cache.
TEST_F(GameSkinRun, TheStoredStylesKeepTheirBackgroundsTextColoursAndOffsets)
{
    ZentuEngine::GUISkin* skin = ZentuEngine::GUIUtility::GetDefaultSkin();
    ASSERT_NE(nullptr, skin);
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    struct Case
    {
        // Each case pairs a style with its textures for states 0 and 4, the text colour of state
        // 0, and the padding as left, right, top, bottom. The toggle's {18, 0, 3, 0} thus means 18
        // at the left and 3 at the top.
        ZentuEngine::GUIStyle* style;
        const char* normal;
        const char* onNormal;
        ColorRGBA textColor;
        int32_t padding[4];
    } const cases[] = {
        {skin->GetButtonStyle(), "GameSkin/button.png", "GameSkin/button on.png", ColorRGBA(0.9f, 0.9f, 0.9f, 1), {6, 6, 3, 3}},
        {skin->GetToggleStyle(), "GameSkin/toggle.png", "GameSkin/toggle on.png", ColorRGBA(0.9f, 0.9f, 0.9f, 1), {18, 0, 3, 0}},
        {skin->GetWindowStyle(), "GameSkin/window.png", "GameSkin/window on.png", ColorRGBA(1, 1, 1, 1), {8, 8, 20, 8}},
        {skin->GetBoxStyle(), "GameSkin/box.png", nullptr, ColorRGBA(0.8f, 0.8f, 0.8f, 1), {4, 4, 4, 4}},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.style) << c.normal;
        const ::GUIStyle& native = *c.style->GetNativeStyle();
        Object* normal = resources.GetResource(kClassTexture2D, c.normal);
        ASSERT_NE(nullptr, normal) << c.normal;
        // The native state keeps its texture as an instance ID, so IDs are compared and not
        // pointers.
        EXPECT_EQ(normal->GetInstanceID(), native.m_States[0].background) << c.normal;
        // The box has no second texture, so its expected ID is 0, meaning no background.
        const int32_t onNormal =
            c.onNormal ? resources.GetResource(kClassTexture2D, c.onNormal)->GetInstanceID() : 0;
        EXPECT_EQ(onNormal, native.m_States[4].background) << c.normal;
        EXPECT_EQ(c.textColor, native.m_States[0].textColor) << c.normal;

        // Through the managed faces too, as scripts see them.
        EXPECT_EQ(GetOrCreateScriptingWrapper(normal),
                  static_cast<System::Object*>(c.style->GetNormal()->get_background()))
            << c.normal;
        ZentuEngine::RectOffset* padding = c.style->GetPadding();
        EXPECT_EQ(c.padding[0], padding->get_left()) << c.normal;
        EXPECT_EQ(c.padding[1], padding->get_right()) << c.normal;
        EXPECT_EQ(c.padding[2], padding->get_top()) << c.normal;
        EXPECT_EQ(c.padding[3], padding->get_bottom()) << c.normal;
    }
    // A style without backgrounds keeps its own settings.
    const ::GUIStyle& label = *skin->GetLabelStyle()->GetNativeStyle();
    EXPECT_EQ(0, label.m_States[0].background);
    EXPECT_TRUE(label.m_WordWrap);
    EXPECT_FLOAT_EQ(12.0f, skin->GetHorizontalSliderStyle()->get_fixedHeight());
}

TEST_F(GameSkinRun, AMissingStyleWarnsAndAnswersTheRedErrorStyle)
{
    ZentuEngine::GUISkin* skin = ZentuEngine::GUIUtility::GetDefaultSkin();
    ASSERT_NE(nullptr, skin);
    // The capture has to exist before the lookup, or the warning would be missed.
    ConsoleCapture console;
    ZentuEngine::GUIStyle* style = skin->GetStyle(zm::NewString("no such style"));
    EXPECT_EQ(ZentuEngine::GUISkin::GetErrorStyle(), style);
    // FindStyle tells a missing name by null, where GetStyle puts the error style in its place.
    EXPECT_EQ(nullptr, skin->FindStyle(zm::NewString("no such style")));
    EXPECT_NE(std::string::npos, console.Text().find("The style 'no such style' is not in the skin 'GameSkin'"))
        << console.Text();
    const ColorRGBA red = style->GetNativeStyle()->m_States[0].textColor;
    EXPECT_EQ(ColorRGBA(1, 0, 0, 1), red);
}
} // namespace

// InitGoogleTest removes its own flags from the arguments. The engine starts in the suite's set-up
// and not here, so listing the tests does not start it.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
