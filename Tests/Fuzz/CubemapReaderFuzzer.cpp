// Fuzz target: a cube map's stored form over untrusted bytes, read with each reader kind (first byte).
// A read cube map is uploaded, its faces' mip maps rebuilt, and every face read back and extracted.
#include "Runtime/Textures/Cubemap.h"
#include "Tests/Fuzz/TextureObjectFuzzing.h"

namespace
{
void WalkCubemap(Cubemap& cube)
{
    cube.UploadTexture(false);
    cube.RebuildMipMap();
    static PackedColorRGBA colours[64 * 64];
    cube.GetPixels32(0, colours, 64 * 64);
    cube.GetPixels32(1, colours, 64 * 64);
    uint8_t pixels[8 * 8 * 4];
    for (int face = 0; face < 7; ++face)
    {
        cube.ExtractImage(ImageView(8, 8, 8 * 4, kTexFormatRGBA32, pixels), face);
        cube.GetPixelBilinear(face, 0.3f, 0.7f);
    }
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        texture_fuzzing::Start();
        Cubemap* cube = texture_fuzzing::NewObject<Cubemap>();
        cube->InitTexture(8, 8, kTexFormatRGB24, Texture2D::kMipMaps, 6, -1, nullptr);
        SharedTextureData* storage = cube->GetSharedTextureData();
        for (size_t i = 0; i < storage->GetDataSize(); ++i)
            storage->GetData()[i] = uint8_t(i * 13);
        seed = StreamedSeed(0, *cube);
        DeleteObject(cube);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    texture_fuzzing::Start();
    texture_fuzzing::ReadAndWalk<Cubemap>(data, size, &WalkCubemap);
    return 0;
}
