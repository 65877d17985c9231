// Fuzz target: a 2D texture's stored form over untrusted bytes. The first byte chooses the reader (the
// plain streamed read, the byte-swapped read, or the type-tree-driven read against the tree the code
// generates, plain and byte-swapped) and the device's non-power-of-two level. A read texture is then
// uploaded, which walks its storage for the device and for scaled and padded copies, and its first
// image is extracted into a small image.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Reads every byte the texture hands over, as a device copying it would.
class ReadingDevice : public GfxDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t* data, size_t dataSize, int width, int height, int format,
                         int mipCount, uint32_t, int, int) override
    {
        volatile uint32_t sink = 0;
        for (size_t i = 0; i < dataSize; ++i)
            sink = sink + data[i];
        // What the device would read for the levels it is told about must lie inside the bytes.
        if (ComputeMipChainSize(width, height, format, mipCount) > dataSize)
            __builtin_trap();
    }
};

TypeTree g_TextureTree;

Texture2D* NewTexture()
{
    return static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
}

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    SetGfxDevice(ZentuNew<ReadingDevice>(kMemGfxDevice));
    GetGraphicsCaps().maxTextureSize = 16384;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses});
    Texture2D* texture = NewTexture();
    GenerateObjectTypeTree(*texture, g_TextureTree, kNoTransferFlags);
    DeleteObject(texture);
}

void Walk(Texture2D& texture)
{
    texture.UploadTexture(false);
    uint8_t pixels[8 * 8 * 4];
    texture.ExtractImage(ImageView(8, 8, 8 * 4, kTexFormatRGBA32, pixels), 0);
}

template <class Reader> void ReadStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    Texture2D* texture = NewTexture();
    ReadStreamedFromFuzzInput<Reader>(*texture, data, size, flags);
    Walk(*texture);
    DeleteObject(texture);
}

void ReadThroughTree(const uint8_t* data, size_t size, TransferFlags flags)
{
    Texture2D* texture = NewTexture();
    ReadThroughTreeFromFuzzInput(*texture, data, size, g_TextureTree, flags);
    Walk(*texture);
    DeleteObject(texture);
}

std::vector<uint8_t> WriteSeedTexture()
{
    Texture2D* texture = NewTexture();
    texture->InitTexture(20, 12, kTexFormatRGB24, Texture2D::kMipMaps, 1, -1, nullptr);
    SharedTextureData* storage = texture->GetSharedTextureData();
    for (size_t i = 0; i < storage->GetDataSize(); ++i)
        storage->GetData()[i] = uint8_t(i * 13);
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { texture->TransferStreamedWrite(w); });
    DeleteObject(texture);
    return bytes;
}
} // namespace

// A small mip-mapped RGB24 texture as the streamed writer writes it, behind the selector byte 0.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Start();
        seed.push_back(0);
        std::vector<uint8_t> texture = WriteSeedTexture();
        seed.insert(seed.end(), texture.begin(), texture.end());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    data += 1;
    size -= 1;
    GetGraphicsCaps().npotTextureLevel = (selector >> 2) % 3;
    switch (selector & 3)
    {
    case 0:
        ReadStreamed<StreamedReader>(data, size, kNoTransferFlags);
        break;
    case 1:
        ReadStreamed<SwappedReader>(data, size, kTransferByteSwapped);
        break;
    case 2:
        ReadThroughTree(data, size, kNoTransferFlags);
        break;
    default:
        ReadThroughTree(data, size, kTransferByteSwapped);
        break;
    }
    return 0;
}
