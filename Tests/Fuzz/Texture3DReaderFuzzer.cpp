// Fuzz target: a volume texture's stored form over untrusted bytes, read with each reader kind (first
// byte). A read volume rebuilds its mip maps, is uploaded, and its first slice extracted.
#include "Runtime/Textures/Texture3D.h"
#include "Tests/Fuzz/TextureObjectFuzzing.h"

namespace
{
void WalkVolume(Texture3D& volume)
{
    volume.Apply(true);
    uint8_t pixels[8 * 8 * 4];
    volume.ExtractImage(ImageView(8, 8, 8 * 4, kTexFormatRGBA32, pixels), 0);
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        texture_fuzzing::Start();
        Texture3D* volume = texture_fuzzing::NewObject<Texture3D>();
        volume->InitTexture(8, 4, 2, kTexFormatAlpha16, true);
        for (uint32_t i = 0; i < volume->GetDataSize(); ++i)
            volume->GetData()[i] = uint8_t(i * 13);
        seed = StreamedSeed(0, *volume);
        DeleteObject(volume);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    texture_fuzzing::Start();
    texture_fuzzing::ReadAndWalk<Texture3D>(data, size, &WalkVolume);
    return 0;
}
