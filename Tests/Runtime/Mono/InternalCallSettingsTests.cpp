// The QualitySettings and Screen natives: values of the current quality level (negative shadow
// distances stored as 0, negative light counts kept), the colour space the device can render in, and
// the screen manager's size and density.
#include <gtest/gtest.h>

#include "Runtime/Mono/InternalCalls/SettingsInternalCalls.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/HeadlessScreenManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
// Checks the settings natives against the managers behind them: a test puts a manager in its slot
// through Provide, or creates the screen manager, calls the native and compares the answer with
// the manager's own value. Managers made by Provide are removed by the inherited TearDown, while
// graphics hooks and a screen manager are global state that the test body has to undo itself.
class SettingsInternalCalls : public InternalCallTest
{
};

TEST_F(SettingsInternalCalls, QualityValuesOfTheCurrentLevel)
{
    QualitySettings& quality = Provide<QualitySettings>(kQualitySettingsSlot, kClassQualitySettings);
    // The values below belong to a quality level, so an empty list stops the test here.
    ASSERT_FALSE(quality.GetQualitySettings().empty());
    QualitySettings_Set_ShadowDistance(-5);
    EXPECT_EQ(0.0f, QualitySettings_Get_ShadowDistance());
    QualitySettings_Set_ShadowDistance(40);
    EXPECT_EQ(40.0f, QualitySettings_Get_ShadowDistance());
    EXPECT_EQ(40.0f, quality.GetCurrentShadowDistance());
    QualitySettings_Set_PixelLightCount(-1);
    EXPECT_EQ(-1, QualitySettings_Get_PixelLightCount());
}

bool SupportsSRGB()
{
    return true;
}

TEST_F(SettingsInternalCalls, TheActiveColorSpaceIsLinearOnlyWhereTheDeviceCanRenderIt)
{
    PlayerSettings& settings = Provide<PlayerSettings>(kPlayerSettingsSlot, kClassPlayerSettings);
    settings.m_ActiveColorSpace = 1;
    SetPlayerSettingsGraphicsHooks(nullptr);
    // With no hooks to vouch for the device, the stored 1 is reported as 0.
    EXPECT_EQ(0, QualitySettings_get_activeColorSpace());
    const PlayerSettingsGraphicsHooks hooks{nullptr, &SupportsSRGB, nullptr};
    SetPlayerSettingsGraphicsHooks(&hooks);
    EXPECT_EQ(1, QualitySettings_get_activeColorSpace());
    // The hooks are a local of this test, so they are unregistered before it returns.
    SetPlayerSettingsGraphicsHooks(nullptr);
    settings.m_ActiveColorSpace = 0;
}

TEST_F(SettingsInternalCalls, ScreenSizeAndDensityComeFromTheScreenManager)
{
    // Remembers who made the manager, so that one which existed before the test is left alive.
    const bool own = GetScreenManagerPtr() == nullptr;
    if (own)
        CreateScreenManager();
    EXPECT_EQ(GetScreenManager().GetWidth(), Screen_get_width());
    EXPECT_EQ(GetScreenManager().GetHeight(), Screen_get_height());
    EXPECT_EQ(GetScreenManager().GetDPI(), Screen_get_dpi());
    EXPECT_EQ(GetHeadlessScreenConfig().width, Screen_get_width());
    EXPECT_EQ(GetHeadlessScreenConfig().dpi, Screen_get_dpi());
    if (own)
        DestroyScreenManager();
}
} // namespace
