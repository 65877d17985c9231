// Sprite: texture rectangles in UV space, padding, bounds, texture coordinates under each packing
// rotation, staleness, cleanup and the stored form.
#include <gtest/gtest.h>

#include "Runtime/Textures/Sprite.h"
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"

namespace
{
// m_Device is declared before m_Objects and so is destroyed after it, which keeps the device alive
// while the kept objects go away.
class SpriteTest : public testing::Test
{
protected:
    Sprite* NewSprite() { return m_Objects.Keep(NewTextureObject<Sprite>()); }
    Texture2D* NewImage(int width, int height)
    {
        Texture2D* texture = m_Objects.Keep(NewTexture2D());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, nullptr));
        return texture;
    }
    TextureKindsDevice& Device() { return m_Device.Get(); }

    ScopedTextureKindsDevice m_Device;
    ScopedTextureObjects m_Objects;
};

void ExpectVector(const Vector4f& actual, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
    EXPECT_FLOAT_EQ(actual.w, w);
}

// With no texture there is no size to divide by, so Awake leaves the vertex coordinates alone and
// keeps them marked stale for a later try.
TEST_F(SpriteTest, WithoutATextureTheWholeRangeAndStaleCoordinates)
{
    Sprite* sprite = NewSprite();
    sprite->GetRenderData().vertices.push_back({Vector3f(1, 2, 0), Vector2f(0.5f, 0.5f)});
    sprite->GetRenderData().textureRect = {0, 0, 4, 4};
    sprite->Awake(kAwakeDefault);
    EXPECT_TRUE(sprite->GetRenderData().uvsStale);
    EXPECT_EQ(sprite->GetRenderData().vertices[0].uv, Vector2f(0.5f, 0.5f));
    ExpectVector(sprite->GetOuterUV(), 0, 0, 1, 1);
    ExpectVector(sprite->GetInnerUV(), 0, 0, 1, 1);
    EXPECT_EQ(sprite->m_PixelsToUnits, 100.0f);
    // The default transform is scale 1 and offset 0 on both axes, stored as x scale, x offset, y
    // scale, y offset.
    ExpectVector(sprite->GetRenderData().uvTransform, 1, 0, 1, 0);
}

TEST_F(SpriteTest, RectanglesInTextureSpace)
{
    Sprite* sprite = NewSprite();
    SpriteRenderData& data = sprite->GetRenderData();
    data.texture = NewImage(128, 128);
    data.textureRect = {32, 64, 16, 16};
    // Corners, not a size: 32/128, 64/128, then (32 + 16)/128 and (64 + 16)/128.
    ExpectVector(sprite->GetOuterUV(), 0.25f, 0.5f, 0.375f, 0.625f);

    sprite->m_Rect = {0, 0, 20, 20};
    data.textureRectOffset = Vector2f(2, 3);
    // Order is left, bottom, right, top. The right side is 20 - 16 - 2 = 2 and the top is 20 - 16
    // - 3 = 1.
    ExpectVector(sprite->GetPadding(), 2, 3, 2, 1);

    // Borders (4, 5, 6, 7) measured from the untrimmed rectangle's edges.
    sprite->m_Border = Vector4f(4, 5, 6, 7);
    // Trimmed space already covers part of a border, so the padding on that side is taken off
    // first: left 4 - 2 = 2 pixels in, right 6 - 2 = 4 pixels in.
    ExpectVector(sprite->GetInnerUV(), (32 + 4 - 2) / 128.0f, (64 + 5 - 3) / 128.0f, (32 + 16 - (6 - 2)) / 128.0f,
                 (64 + 16 - (7 - 1)) / 128.0f);
    // Uses the full borders, with no padding taken off: 4 + 6 and 5 + 7.
    EXPECT_EQ(sprite->GetMinSize(), Vector2f(10, 12));
}

TEST_F(SpriteTest, BoundsInWorldUnits)
{
    Sprite* sprite = NewSprite();
    sprite->m_Rect = {0, 0, 200, 100};
    AABB bounds = sprite->GetBounds(0, 0);
    EXPECT_EQ(bounds.m_Center, Vector3f(0, 0, 0));
    // Half the width over the default 100 pixels per unit: 100 / 100.
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 1.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.y, 0.5f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.z, 0.1f);
    sprite->m_Offset = Vector2f(50, 0);
    bounds = sprite->GetBounds(1, 2);
    // The offset is turned into units and subtracted from the position passed in: 1 - 50 / 100 =
    // 0.5, and y stays 2 - 0.
    EXPECT_FLOAT_EQ(bounds.m_Center.x, 0.5f);
    EXPECT_FLOAT_EQ(bounds.m_Center.y, 2.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 1.0f);
}

TEST_F(SpriteTest, VertexChannelsAlwaysIncludePositionColourAndUV)
{
    // Bits 0, 2 and 3 are set even when nothing is asked for.
    EXPECT_EQ(Sprite::GetVertexChannelMask(0), 0x0Du);
    // Bits 4 to 6 are dropped from a full request; bits 1 and 7 are the ones a caller can add.
    EXPECT_EQ(Sprite::GetVertexChannelMask(0xFF), 0x8Fu);
    EXPECT_EQ(Sprite::GetVertexChannelMask(0x02), 0x0Fu);
}

// The transform first takes vertex (2, 1) to pixel (10, 5). Rotation 1 then mirrors x, 2 mirrors y
// and 3 both, while 4 swaps the vertex's axes before the offsets are added, giving (9, 6). A value
// outside these, such as 5, writes no coordinates.
TEST_F(SpriteTest, PackingRotationsMapVerticesIntoTheTexture)
{
    // A 64 x 32 texture, the sprite at pixel offset (8, 4) with a centred pivot over a 16 x 8 rectangle.
    struct Case
    {
        uint32_t rotation;
        float u, v;
    } cases[] = {
        {0, (2 + 8) / 64.0f, (1 + 4) / 32.0f}, {1, (16 - 10) / 64.0f, (1 + 4) / 32.0f}, // mirrored inside [0, 16) / 64
        {2, (2 + 8) / 64.0f, (8 - 5) / 32.0f}, {3, (16 - 10) / 64.0f, (8 - 5) / 32.0f},
        {4, (1 + 8) / 64.0f, (2 + 4) / 32.0f}, {5, 0.25f, 0.75f}, // left as it was
    };
    Texture2D* image = NewImage(64, 32);
    for (const Case& c : cases)
    {
        SpriteRenderData data;
        data.texture = image;
        data.textureRect = {8, 4, 16, 8};
        data.uvTransform = Vector4f(1, 8, 1, 4);
        data.settingsRaw = c.rotation << SpriteRenderData::kSettingRotationShift;
        // The starting coordinate differs from the results of rotations 0 to 4, so an unwritten
        // vertex shows up.
        data.vertices.push_back({Vector3f(2, 1, 0), Vector2f(0.25f, 0.75f)});
        data.UpdateUVs(false, Vector2f(0.5f, 0.5f), Rectf{0, 0, 16, 8});
        // The flag is cleared for rotation 5 too, although its coordinates were not touched.
        EXPECT_FALSE(data.uvsStale);
        EXPECT_FLOAT_EQ(data.vertices[0].uv.x, c.u) << c.rotation;
        EXPECT_FLOAT_EQ(data.vertices[0].uv.y, c.v) << c.rotation;
    }
}

TEST_F(SpriteTest, StaleCoordinatesWaitForTheNextAwake)
{
    Sprite* sprite = NewSprite();
    Texture2D* image = NewImage(64, 64);
    SpriteRenderData& data = sprite->GetRenderData();
    data.texture = image;
    data.textureRect = {0, 0, 32, 32};
    data.vertices.push_back({Vector3f(32, 16, 0), Vector2f()});
    sprite->Awake(kAwakeDefault);
    // 32 / 64 with the default transform.
    EXPECT_FLOAT_EQ(data.vertices[0].uv.x, 0.5f);

    ASSERT_TRUE(image->InitTexture(128, 128, kTexFormatRGBA32, 0, 1, -1, nullptr));
    sprite->Awake(kAwakeDefault);
    // Awake recomputes when the flag is set, not when the size differs, so resizing the texture
    // alone leaves the old 32 / 64 in place.
    EXPECT_FLOAT_EQ(data.vertices[0].uv.x, 0.5f);
    // A mip-limit change that re-uploads the textures marks every sprite.
    Texture::SetGlobalMipLimit(1, true);
    // Puts the limit back to 0 so that this global setting does not reach other tests; the stale
    // mark set by the call before survives it.
    Texture::SetGlobalMipLimit(0, false);
    EXPECT_TRUE(data.uvsStale);
    EXPECT_FLOAT_EQ(data.vertices[0].uv.x, 0.5f);
    sprite->Awake(kAwakeDefault);
    // Now divided by the new size: 32 / 128 and 16 / 128.
    EXPECT_FLOAT_EQ(data.vertices[0].uv.x, 0.25f);
    EXPECT_FLOAT_EQ(data.vertices[0].uv.y, 0.125f);
}

struct RecordingListener : SpriteListener
{
    void OnSpriteEvent(int event) override { events.push_back(event); }
    std::vector<int> events;
};

// The sprite is not handed to m_Objects because the test deletes it itself. Both listeners outlive
// the DeleteObject call and receive event 0 exactly once.
TEST_F(SpriteTest, CleanupWaitsForTheDeviceThenTellsTheRenderers)
{
    Sprite* sprite = NewTextureObject<Sprite>();
    RecordingListener first, second;
    sprite->AddListener(first);
    sprite->AddListener(second);
    sprite->SetRenderFence(77);
    DeleteObject(sprite);
    EXPECT_EQ(Device().waitedFences, std::vector<uint32_t>{77});
    EXPECT_EQ(first.events, std::vector<int>{0});
    EXPECT_EQ(second.events, std::vector<int>{0});
}

TEST_F(SpriteTest, ListenersThatGoFirstLeaveTheSprite)
{
    Sprite* sprite = NewTextureObject<Sprite>();
    {
        // The inner scope ends this listener while the sprite lives. Its destruction has to
        // unregister it, or DeleteObject would later call into a dead stack object.
        RecordingListener gone;
        sprite->AddListener(gone);
    }
    RecordingListener kept;
    sprite->AddListener(kept);
    DeleteObject(sprite);
    EXPECT_EQ(kept.events, std::vector<int>{0});
    // No render fence was set on this sprite, so its cleanup has nothing to wait for.
    EXPECT_TRUE(Device().waitedFences.empty());
}

// The fields are given values unlike those of a new sprite, such as 32 pixels per unit against the
// default 100, so one left out of the stored form would differ in the copy.
TEST_F(SpriteTest, StoredFormRoundTripsWithoutVertexCoordinates)
{
    Sprite* sprite = NewSprite();
    sprite->m_Rect = {1, 2, 30, 40};
    sprite->m_Offset = Vector2f(3, -4);
    sprite->m_Border = Vector4f(1, 2, 3, 4);
    sprite->m_PixelsToUnits = 32;
    sprite->m_Extrude = 2;
    SpriteRenderData& data = sprite->GetRenderData();
    data.texture = NewImage(8, 8);
    // The (9, 9) coordinates are markers: they would appear in the copy if they were written.
    data.vertices = {{Vector3f(1, 2, 3), Vector2f(9, 9)}, {Vector3f(4, 5, 6), Vector2f(9, 9)}};
    data.indices = {0, 1, 1};
    data.textureRect = {5, 6, 7, 8};
    data.textureRectOffset = Vector2f(1, 1);
    data.settingsRaw = 0x13;
    data.uvTransform = Vector4f(2, 3, 4, 5);

    Sprite* copy = NewSprite();
    // The copy is compared without an Awake, so what follows is the stored data alone.
    ASSERT_TRUE(ReadObjectStreamed(*copy, WriteObjectStreamed(*sprite)));
    EXPECT_EQ(copy->m_Rect, sprite->m_Rect);
    EXPECT_EQ(copy->m_Offset, sprite->m_Offset);
    EXPECT_EQ(copy->m_Border, sprite->m_Border);
    EXPECT_EQ(copy->m_PixelsToUnits, 32.0f);
    EXPECT_EQ(copy->m_Extrude, 2u);
    const SpriteRenderData& copied = copy->GetRenderData();
    // Compared by instance ID: the copy refers to the same texture object and not to a duplicate.
    EXPECT_EQ(copied.texture.GetInstanceID(), data.texture.GetInstanceID());
    ASSERT_EQ(copied.vertices.size(), 2u);
    EXPECT_EQ(copied.vertices[1].pos, Vector3f(4, 5, 6));
    // Coordinates are not stored: they come from the texture at Awake.
    EXPECT_EQ(copied.vertices[1].uv, Vector2f());
    EXPECT_EQ(copied.indices, data.indices);
    EXPECT_EQ(copied.textureRect, data.textureRect);
    EXPECT_EQ(copied.textureRectOffset, data.textureRectOffset);
    EXPECT_EQ(copied.settingsRaw, 0x13u);
    EXPECT_EQ(copied.uvTransform, data.uvTransform);
}
} // namespace
