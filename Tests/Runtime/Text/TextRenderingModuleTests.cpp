/*
 * Checks that the text module connects the text mesh cache and the font textures to engine events.
 * The fixture initializes the module for each test, and the tests then fire the player loop hook,
 * the graphics device callbacks or the scene-loaded callback instead of calling the cache
 * directly. Each test reads the result from the shared cache size, the font's character rects or
 * the callback counts, so a missing registration shows up as a failure.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Tests/Runtime/Text/FontTextureDevice.h"

namespace
{
class TextRenderingModuleTest : public DynamicFontFixture
{
protected:
    void SetUp() override
    {
        DynamicFontFixture::SetUp();
        InitializeTextRenderingModule();
    }
    // Takes things down in the reverse order of SetUp. After the cleanup test this is the second
    // cleanup in a row, so the module's cleanup has to accept being called when nothing is left to
    // remove.
    void TearDown() override
    {
        CleanupTextRenderingModule();
        DynamicFontFixture::TearDown();
    }
    TextMeshGenerator* Get(Font& font, const std::u16string& text)
    {
        return TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), &font, 0, 0,
                                      true, true, PackedColorRGBA(255, 255, 255, 255), 0, 0, 0.0f, 4.0f, 1.0f, 1.0f);
    }
};

TEST_F(TextRenderingModuleTest, PerFrameHookEvictsMeshesUnusedForMoreThanFiveFrames)
{
    ASSERT_NE(nullptr, GetTextRenderingModule());
    const PlayerLoopCallback hook = GetPlayerLoopCallbacks().textCacheCleanup;
    ASSERT_NE(nullptr, hook);
    Font& font = NewFont(16);
    Get(font, u"Lives 3");
    // The mesh is five frames old after the loop and must survive; the sixth frame makes it older
    // than the limit.
    for (int frame = 0; frame < 5; ++frame)
    {
        NextFrame();
        hook();
    }
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    NextFrame();
    hook();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

TEST_F(TextRenderingModuleTest, NewDeviceFlushesMeshesAndRebuildsFontTexturesEmpty)
{
    Font& font = NewFont(16);
    Get(font, u"Score");
    // The request above must have put glyphs into the font, or the check for empty rects after the
    // callbacks would prove nothing.
    ASSERT_FALSE(font.m_CharacterRects.empty());
    RunGfxDeviceResourceCallbacks();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    EXPECT_TRUE(font.m_CharacterRects.empty());
    const DeviceImage& image = ImageOf(font);
    EXPECT_EQ(std::vector<uint8_t>(image.bytes.size(), 0), image.bytes);
}

TEST_F(TextRenderingModuleTest, LoadedSceneFlushesMeshes)
{
    Font& font = NewFont(16);
    Get(font, u"Level 2");
    GetGlobalCallbacks().afterSceneLoaded.Invoke();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

TEST_F(TextRenderingModuleTest, CleanupRemovesEveryHook)
{
    // Other code may have registered callbacks too, so the counts are taken before the cleanup and
    // compared as differences of one.
    const int sceneHooks = GetGlobalCallbacks().afterSceneLoaded.GetCount();
    const int releaseHooks = GetGfxDeviceResourceCallbacks().releaseResources.GetCount();
    const int recreateHooks = GetGfxDeviceResourceCallbacks().recreateResources.GetCount();
    CleanupTextRenderingModule();
    EXPECT_EQ(nullptr, GetTextRenderingModule());
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().textCacheCleanup);
    EXPECT_EQ(sceneHooks - 1, GetGlobalCallbacks().afterSceneLoaded.GetCount());
    EXPECT_EQ(releaseHooks - 1, GetGfxDeviceResourceCallbacks().releaseResources.GetCount());
    EXPECT_EQ(recreateHooks - 1, GetGfxDeviceResourceCallbacks().recreateResources.GetCount());
}
} // namespace
