// Fuzz target: a sprite's stored form over untrusted bytes, read with each reader kind (first byte).
// A read sprite computes its texture coordinates against a real texture, its bounds and its UV
// rectangles.
#include "Runtime/Textures/Sprite.h"
#include "Tests/Fuzz/TextureObjectFuzzing.h"

namespace
{
Texture2D* g_SpriteTexture = nullptr;

// Awake runs twice: first on the sprite as the bytes left it, then with its texture reference
// replaced by the shared 64x32 one, so the UV work has real dimensions to use.
void WalkSprite(Sprite& sprite)
{
    sprite.Awake(kAwakeFromLoad);
    SpriteRenderData& data = sprite.GetRenderData();
    data.texture = g_SpriteTexture;
    sprite.Awake(kAwakeFromLoad);
    data.UpdateUVs(true, Vector2f(0.5f, 0.5f), sprite.m_Rect);
    // The volatile store keeps the compiler from dropping these getter calls, whose results are
    // otherwise unused.
    volatile float sink =
        sprite.GetBounds(0, 0).m_Extent.x + sprite.GetOuterUV().x + sprite.GetInnerUV().w + sprite.GetPadding().z;
    (void)sink;
}

// Both entry points call this, in whichever order they run; the null check means one texture
// serves every input.
void StartSprites()
{
    texture_fuzzing::Start();
    if (g_SpriteTexture == nullptr)
    {
        g_SpriteTexture = texture_fuzzing::NewObject<Texture2D>();
        g_SpriteTexture->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, -1, nullptr);
    }
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    // Static, because the caller keeps a pointer into it after the return.
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        StartSprites();
        Sprite* sprite = texture_fuzzing::NewObject<Sprite>();
        sprite->m_Rect = {0, 0, 16, 16};
        SpriteRenderData& render = sprite->GetRenderData();
        render.textureRect = {4, 4, 12, 12};
        render.vertices = {{Vector3f(-8, -8, 0), Vector2f()},
                           {Vector3f(8, -8, 0), Vector2f()},
                           {Vector3f(8, 8, 0), Vector2f()},
                           {Vector3f(-8, 8, 0), Vector2f()}};
        // Two triangles share the 0-2 diagonal of the quad; each index must stay below the four
        // vertices above.
        render.indices = {0, 1, 2, 2, 3, 0};
        render.settingsRaw = 4u << SpriteRenderData::kSettingRotationShift;
        seed = StreamedSeed(0, *sprite);
        DeleteObject(sprite);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSprites();
    texture_fuzzing::ReadAndWalk<Sprite>(data, size, &WalkSprite);
    return 0;
}
