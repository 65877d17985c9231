// The managed Sprite's and Sprites.DataUtility's natives on a real sprite: its fields, its texture's
// wrapper, the texture rectangle refused for tightly packed sprites, and the nine-slice values.
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/SpriteInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Holds a sprite whose rectangle is larger than its texture rectangle, so padding and borders have
// values to show. The render data is given no texture here; the tests that need one assign it
// themselves.
class SpriteInternalCalls : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Sprite = static_cast<Sprite*>(ProduceObject(kClassSprite, 0, kMemBaseObject, kCreateObjectDefault));
        m_Texture = NewTexture2D();
        ASSERT_TRUE(m_Texture->InitTexture(128, 64, kTexFormatRGBA32, 0, 1, -1, nullptr));
        m_Sprite->m_Rect = {0, 0, 20, 20};
        m_Sprite->m_Border = Vector4f(1, 2, 3, 4);
        m_Sprite->m_PixelsToUnits = 50;
        SpriteRenderData& data = m_Sprite->GetRenderData();
        data.textureRect = {32, 16, 16, 16};
        data.textureRectOffset = Vector2f(2, 3);
        m_Self = GetOrCreateScriptingWrapper(m_Sprite);
    }
    // Runs before the fixture's members are destroyed, so m_Device still exists while the sprite
    // and the texture are deleted.
    void TearDown() override
    {
        DeleteObject(m_Sprite);
        DeleteObject(m_Texture);
    }

    ScopedTextureDevice m_Device;
    Sprite* m_Sprite = nullptr;
    Texture2D* m_Texture = nullptr;
    System::Object* m_Self = nullptr;
};

TEST_F(SpriteInternalCalls, AnswerTheSpritesFields)
{
    EXPECT_EQ(50.0f, Sprite_get_pixelsPerUnit(m_Self));
    Rectf rect;
    Sprite_INTERNAL_get_rect(m_Self, &rect);
    EXPECT_EQ(m_Sprite->m_Rect, rect);
    Vector4f border;
    Sprite_INTERNAL_get_border(m_Self, &border);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), border);
    Vector2f minimum;
    DataUtility_Internal_GetMinSize(m_Self, &minimum);
    // Opposite borders added up: 1 + 3 across and 2 + 4 down.
    EXPECT_EQ(Vector2f(4, 6), minimum);
    // Left and bottom are the offset (2, 3); right is 20 - 16 - 2 = 2 and top is 20 - 16 - 3 = 1.
    EXPECT_EQ(Vector4f(2, 3, 2, 1), DataUtility_GetPadding(m_Self));
}

TEST_F(SpriteInternalCalls, TextureAndItsRectangles)
{
    // Without a texture the wrapper is null and the outer UV falls back to the whole 0 to 1 range
    // instead of dividing by a size.
    EXPECT_EQ(nullptr, Sprite_get_texture(m_Self));
    EXPECT_EQ(Vector4f(0, 0, 1, 1), DataUtility_GetOuterUV(m_Self));
    m_Sprite->GetRenderData().texture = m_Texture;
    EXPECT_EQ(GetOrCreateScriptingWrapper(m_Texture), Sprite_get_texture(m_Self));
    // Minimum and maximum corners over 128 x 64: 32/128, 16/64, 48/128 and 32/64.
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.375f, 0.5f), DataUtility_GetOuterUV(m_Self));
    EXPECT_EQ(m_Sprite->GetInnerUV(), DataUtility_GetInnerUV(m_Self));

    Rectf rect;
    // Bit 0 clear passes whatever bit 1 holds, and 3 passes because bit 1 is set along with bit 0.
    for (uint32_t settings : {0u, 2u, 3u})
    {
        m_Sprite->GetRenderData().settingsRaw = settings;
        Sprite_INTERNAL_get_textureRect(m_Self, &rect);
        EXPECT_EQ(m_Sprite->GetRenderData().textureRect, rect) << settings;
    }
    // Bit 0 set with bit 1 clear is the refused pair. The 4 << 2 sets a higher bit as well, so the
    // check has to mask the low bits, not compare the whole value.
    m_Sprite->GetRenderData().settingsRaw = 1 | (4 << 2);
    EXPECT_EQ("ZentuEngine.ZentuException: Sprite is not rectangle-packed. TextureRect is invalid.",
              RaisedBy([&] { Sprite_INTERNAL_get_textureRect(m_Self, &rect); }));
}

// The null check comes ahead of the native's own work, so even the rectangle call raises this and
// not its packing error.
TEST_F(SpriteInternalCalls, NullSpritesRaiseNullReference)
{
    Rectf rect;
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Sprite_get_pixelsPerUnit(nullptr); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Sprite_INTERNAL_get_textureRect(nullptr, &rect); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { DataUtility_GetInnerUV(nullptr); }));
}
} // namespace
