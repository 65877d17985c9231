// Fuzz target: a render texture's stored form over untrusted bytes. The first byte chooses the reader
// (plain streamed, byte-swapped, or type-tree-driven plain and byte-swapped) and the device's
// anti-aliasing and non-power-of-two support. A read texture is awakened, created, bound, released and
// its memory estimated: whatever the file said must meet the creation checks before the device.
#include <cstdint>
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
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Traps on any surface the creation checks should have refused.
class CheckingSurfaceDevice : public GfxDevice
{
public:
    // The arguments are checked before the base class sees them, so a bad value stops the run at
    // the request itself. The format must be an index below kRenderTextureFormatCount.
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                int dimension, int format, uint32_t flags) override
    {
        Check(width, height, samples, dimension);
        if (format < 0 || format >= kRenderTextureFormatCount)
            __builtin_trap();
        return GfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, flags);
    }
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                int depthFormat, uint32_t flags) override
    {
        Check(width, height, samples, dimension);
        if (depthFormat < 0 || depthFormat > 2)
            __builtin_trap();
        return GfxDevice::CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
    }

private:
    // The size limit is read from the caps at each call: with the 2048 set at start, a width of
    // 2048 passes and 2049 traps. The sample limit of 8 is the highest cap a selector can set, not
    // the current input's cap, so 4 samples under a cap of 2 would not trap here.
    static void Check(int width, int height, int samples, int dimension)
    {
        const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
        if (width < 1 || height < 1 || width > maxSize || height > maxSize || samples < 1 || samples > 8 ||
            (dimension != 2 && dimension != 3 && dimension != 4))
            __builtin_trap();
    }
};

TypeTree g_RenderTextureTree;

RenderTexture* NewRenderTextureForFuzzing()
{
    return static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
}

void StartRenderTextureFuzzing()
{
    // Both the seed function and the fuzz entry call this, in either order, so the flag makes the
    // setup run once.
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    // The device goes in before any texture exists, so that surface requests reach the checking
    // overrides.
    SetGfxDevice(ZentuNew<CheckingSurfaceDevice>(kMemGfxDevice));
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderTextures = true;
    caps.maxRenderTextureSize = 2048;
    // With each format marked as supported, an input is not turned away for lack of device
    // support, and odd format values get as far as the range checks.
    for (bool& supported : caps.renderTextureFormatSupported)
        supported = true;
    caps.hasDepthTextures = caps.hasRenderTextureMipMaps = caps.hasRenderToCubemap = true;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses});
    RenderTexture::SetTemporarilyEnabled(true);
    RenderTexture* texture = NewRenderTextureForFuzzing();
    // The texture serves only as the source of the layout. Both tree reads share this tree, and
    // the byte order is chosen per read by the flags.
    GenerateObjectTypeTree(*texture, g_RenderTextureTree, kNoTransferFlags);
    DeleteObject(texture);
}

void UseReadTexture(RenderTexture& texture)
{
    texture.Awake(kAwakeFromLoad);
    // The volatile store keeps the compiler from discarding the estimate's result.
    volatile int memory = texture.GetRuntimeMemorySize();
    (void)memory;
    // Create may refuse what was read. The texture is then not bound, but Release still runs, so
    // releasing an uncreated texture is exercised too.
    if (texture.Create())
    {
        RenderTexture::SetActive(&texture);
        // Unbinding comes before Release and the caller's DeleteObject, so the active texture is
        // not left pointing at a destroyed object.
        RenderTexture::SetActive(nullptr);
    }
    texture.Release();
}

// The flags must agree with Reader: kTransferByteSwapped goes with SwappedReader and no flags with
// StreamedReader.
template <class Reader> void ReadRenderTextureStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    RenderTexture* texture = NewRenderTextureForFuzzing();
    ReadStreamedFromFuzzInput<Reader>(*texture, data, size, flags);
    UseReadTexture(*texture);
    DeleteObject(texture);
}

void ReadRenderTextureThroughTree(const uint8_t* data, size_t size, TransferFlags flags)
{
    RenderTexture* texture = NewRenderTextureForFuzzing();
    ReadThroughTreeFromFuzzInput(*texture, data, size, g_RenderTextureTree, flags);
    UseReadTexture(*texture);
    DeleteObject(texture);
}
} // namespace

// A 64 x 32 anti-aliased, mip-mapped render texture as the streamed writer writes it, behind selector 0.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    // The caller gets a pointer into this vector, so it is static and is filled only once.
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        StartRenderTextureFuzzing();
        RenderTexture* texture = NewRenderTextureForFuzzing();
        texture->SetWidth(64);
        texture->SetHeight(32);
        texture->SetAntiAliasing(4);
        texture->SetMipMap(true);
        // Selector 0 also sets the caps for this seed: a sample cap of 1 << 0 = 1, and no volume
        // textures. The 4 samples stored here therefore exceed the device's cap when the seed is
        // run.
        seed = StreamedSeed(0, *texture);
        DeleteObject(texture);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRenderTextureFuzzing();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    data += 1;
    size -= 1;
    GraphicsCaps& caps = GetGraphicsCaps();
    // Bits 0-1 pick the reader, bits 2-3 the sample cap (1, 2, 4 or 8), bit 4 the non-power-of-two
    // level and bit 5 volume textures; bits 6-7 are ignored. For example, 0x36 gives the plain
    // tree read, 2 samples, level 2 and volume textures on. The caps are shared state, so these
    // fields are set again for each input and do not carry over from the last one.
    caps.maxRenderTextureSamples = 1 << ((selector >> 2) & 3);
    caps.npotRenderTextureLevel = (selector >> 4) & 1 ? 2 : 0;
    caps.has3DTextures = caps.hasVolumeRenderTextures = (selector >> 5) & 1;
    switch (selector & 3)
    {
    case 0:
        ReadRenderTextureStreamed<StreamedReader>(data, size, kNoTransferFlags);
        break;
    case 1:
        ReadRenderTextureStreamed<SwappedReader>(data, size, kTransferByteSwapped);
        break;
    case 2:
        ReadRenderTextureThroughTree(data, size, kNoTransferFlags);
        break;
    // Only the value 3 gets here, because the mask leaves 0 to 3.
    default:
        ReadRenderTextureThroughTree(data, size, kTransferByteSwapped);
        break;
    }
    return 0;
}
