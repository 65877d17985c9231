// Fuzz target: PNG and JPEG files through LoadImage into a texture, which decodes into the texture's
// storage and uploads it (seeds: Tests/Fixtures/Fuzz/ImageFile and the built-in PNG). Every input is
// loaded plainly and, when small, once more on a device that samples DXT with compression requested
// (the scratch chain and the DXT5 encoder). Whatever the bytes, the texture ends as a decoded picture
// or the 8 x 8 error image.
//
// A 33-byte PNG header may ask for 16384 x 16384 pixels (1 GiB of ARGB32, the texture limit): long
// libFuzzer runs need a memory cap above that (-rss_limit_mb=4096 -malloc_limit_mb=2048).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// Compression re-encodes every level with libsquish: kept to inputs that cannot ask for much.
constexpr size_t kCompressedInputLimit = 4096;

// Reads every byte an upload hands over, as a device copying it would.
class ImageFileReadingDevice : public GfxDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t* data, size_t dataSize, int, int, int, int, uint32_t, int,
                         int) override
    {
        volatile uint32_t sink = 0;
        for (size_t i = 0; i < dataSize; ++i)
            sink = sink + data[i];
    }
};

void StartImageFileFuzzer()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    SetGfxDevice(ZentuNew<ImageFileReadingDevice>(kMemGfxDevice));
    GetGraphicsCaps().maxTextureSize = 16384;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses});
}

void LoadInto(const uint8_t* data, size_t size, int compressRequest)
{
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (!LoadImage(*texture, data, size, compressRequest, false))
        std::abort();
    const SharedTextureData* storage = texture->GetSharedTextureData();
    if (storage == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        std::abort();
    DeleteObject(texture);
}
} // namespace

// An 8-bit RGB PNG of 3 x 2 pixels.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static const uint8_t kSeed[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                                    0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00,
                                    0x00, 0x12, 0x16, 0xF1, 0x4D, 0x00, 0x00, 0x00, 0x17, 0x49, 0x44, 0x41, 0x54, 0x08,
                                    0x99, 0x63, 0x64, 0xE0, 0x95, 0x52, 0x57, 0x57, 0x57, 0x57, 0x57, 0x67, 0x29, 0x2D,
                                    0x2D, 0x85, 0xB0, 0x00, 0x1D, 0x76, 0x03, 0x60, 0x3F, 0xE6, 0x25, 0x0D, 0x00, 0x00,
                                    0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    *data = kSeed;
    return sizeof(kSeed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartImageFileFuzzer();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasS3TC = false;
    LoadInto(data, size, 0);
    if (size <= kCompressedInputLimit)
    {
        caps.hasS3TC = true;
        LoadInto(data, size, 2);
        caps.hasS3TC = false;
    }
    return 0;
}
