// The Metal device's resource operations: index and vertex buffers, vertex declarations, textures
// and their bindings, render surfaces, and debug labels.
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/MetalFormats.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// The cast is unchecked, so it relies on the surface having been created as a RenderSurfaceMetal;
// a null pointer stays null.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
} // namespace

// ==== Buffers =======================================================================================

IndexBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    // The record starts without Metal storage, so CurrentBuffer is null and a mapped write is
    // refused until UpdateIndexBuffer has run.
    BufferMetal* buffer = ZentuNew<BufferMetal>(kMemGfxDevice);
    buffer->isIndexBuffer = true;
    LinkIndexBuffer(buffer->listNode);
    return reinterpret_cast<IndexBuffer*>(buffer);
}

VertexBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    BufferMetal* buffer = ZentuNew<BufferMetal>(kMemGfxDevice);
    LinkVertexBuffer(buffer->listNode);
    return reinterpret_cast<VertexBuffer*>(buffer);
}

void GfxDeviceMetal::UpdateIndexBuffer(IndexBuffer* buffer, const IndexBufferData& data)
{
    if (buffer != nullptr)
        UpdateBufferMetal(*m_Device, *ToBufferMetal(buffer), data.usage, data.indexCount, data.indices, data.size);
}

void GfxDeviceMetal::UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data)
{
    if (buffer != nullptr)
        UpdateBufferMetal(*m_Device, *ToBufferMetal(buffer), data.usage, data.vertexCount, data.data, data.size);
}

// The frame number decides which copy of a dynamic buffer is handed out, so writes within one
// frame share a copy. Callers must expect null, both for a null buffer and for a range that does
// not fit.
void* GfxDeviceMetal::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr
               ? BeginBufferWriteMetal(*ToBufferMetal(buffer), GetMetalFrameState().frameNumber.load(), offset, size)
               : nullptr;
}

void* GfxDeviceMetal::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr
               ? BeginBufferWriteMetal(*ToBufferMetal(buffer), GetMetalFrameState().frameNumber.load(), offset, size)
               : nullptr;
}

void GfxDeviceMetal::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    BufferMetal* metal = ToBufferMetal(buffer);
    // The list node is part of the record, so it has to leave the device's list before the record
    // is freed; otherwise the list would keep a pointer into freed memory.
    UnlinkBuffer(metal->listNode);
    ZentuDelete(metal, kMemGfxDevice);
}

void GfxDeviceMetal::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    BufferMetal* metal = ToBufferMetal(buffer);
    UnlinkBuffer(metal->listNode);
    ZentuDelete(metal, kMemGfxDevice);
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    // Chunks share a few large buffers; the buffers' own per-frame copies keep the GPU's reads apart.
    return ZentuNew<GenericDynamicVBO>(kMemGfxDevice, *this, kDynamicVBOSharedBuffers);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

void GfxDeviceMetal::SetIndexBufferDebugLabel(IndexBuffer* buffer, const char* label)
{
    // Only the current copy gets the label; a dynamic buffer's other two copies and any buffer a
    // later update creates are not labelled here.
    if (buffer != nullptr && label != nullptr)
        if (mtl::Buffer* current = ToBufferMetal(buffer)->CurrentBuffer())
            current->SetLabel(label);
}

void GfxDeviceMetal::SetVertexBufferDebugLabel(VertexBuffer* buffer, const char* label)
{
    if (buffer != nullptr && label != nullptr)
        if (mtl::Buffer* current = ToBufferMetal(buffer)->CurrentBuffer())
            current->SetLabel(label);
}

// ==== Textures ======================================================================================

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    RegisterTextureMetal(texture, static_cast<mtl::Texture*>(nativeTexture));
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    UnregisterTextureMetal(texture);
}

void GfxDeviceMetal::DestroyTexture(TextureID texture)
{
    UnregisterTextureMetal(texture);
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                                     int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    if (width == 0 || height == 0)
        return;
    UploadTextureMetal(*m_Device, texture, dimension, format, data, dataSize, 0, width, height, 1, mipCount,
                       colorSpace);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                       int size, int format, int mipCount, uint32_t, int colorSpace)
{
    // Dimension 4 selects the cube type, as in CreateSurfaceTextureMetal; faces are square, so
    // size serves as both width and height.
    UploadTextureMetal(*m_Device, texture, 4, format, data, dataSize, faceDataSize, size, size, 1, mipCount,
                       colorSpace);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                     int depth, int format, int mipCount, uint32_t)
{
    UploadTextureMetal(*m_Device, texture, 3, format, data, dataSize, 0, width, height, depth, mipCount, 0);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                            int x, int y, int width, int height, int format, int)
{
    TextureRecordMetal* record = FindTextureMetal(texture);
    // Negative values must be turned away before the casts to uint32_t below, where -1 would
    // become 4294967295.
    if (record == nullptr || record->texture == nullptr || data == nullptr || x < 0 || y < 0 || width <= 0 ||
        height <= 0 || mipLevel < 0)
        return;
    // The source rows are taken as tightly packed: with 64 bytes per row and a height of 8, data
    // must hold at least 512 bytes. A row size of 0 is refused as well.
    const size_t rowBytes = ComputeRowBytes(width, format);
    if (rowBytes == 0 || rowBytes * size_t(height) > dataSize)
    {
        ErrorString("Metal: texture sub-data is shorter than its rectangle");
        return;
    }
    // The sub-upload writes the level it was given (the texture checks the rectangle against it).
    record->texture->ReplaceRegion(mtl::MakeRegion(uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)),
                                   uint32_t(mipLevel), data, rowBytes);
}

void GfxDeviceMetal::SetTextures(GpuProgramStage stage, int count, const GfxTextureBinding* bindings)
{
    // Stage and unit index m_StageTextures, so both are range-checked before use; units 0 to 31
    // are accepted.
    if (stage < 0 || stage >= kGpuProgramStageCount)
        return;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& b = bindings[i];
        // m_StageTextures remembers the texture recorded for each unit, so setting the same one
        // again costs no encoder call.
        if (b.unit < 0 || b.unit >= 32 || b.texture == m_StageTextures[stage][b.unit])
            continue;
        // An id without a texture record is not remembered, so the next call tries it again.
        if (BindTextureMetal(stage, b.unit, b.samplerState, b.texture))
            m_StageTextures[stage][b.unit] = b.texture;
    }
}

bool GfxDeviceMetal::BindTextureMetal(int stage, int unit, int samplerIndex, TextureID texture)
{
    TextureRecordMetal* record = FindTextureMetal(texture);
    if (record == nullptr)
        return false;
    // The sampler is looked up from the settings SetTextureParams left in the record, so they
    // reach Metal when the texture is bound.
    mtl::SamplerState* sampler = GetSamplerStateMetal(record->sampler);
    mtl::RenderCommandEncoder* encoder = GetMetalFrameState().renderEncoder.Get();
    // With no open encoder nothing can be set, yet true is returned so that SetTextures still
    // records the texture for the unit.
    if (encoder == nullptr)
        return true;
    if (stage == kGpuProgramFragment)
    {
        encoder->SetFragmentTexture(record->texture, uint32_t(unit));
        encoder->SetFragmentSamplerState(sampler, uint32_t(samplerIndex));
    }
    else if (stage == kGpuProgramVertex)
    {
        encoder->SetVertexTexture(record->texture, uint32_t(unit));
        encoder->SetVertexSamplerState(sampler, uint32_t(samplerIndex));
    }
    return true;
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, int, int filter, int wrapMode, int anisoLevel, bool hasMipMaps,
                                      int, float)
{
    TextureRecordMetal* record = FindTextureMetal(texture);
    if (record == nullptr)
        return;
    record->sampler.filter = uint8_t(filter);
    record->sampler.wrap = uint8_t(wrapMode);
    record->sampler.anisotropy = uint8_t(anisoLevel);
    // Bit 0 holds the mip-map flag and the other bits are kept: flags 6 becomes 7 with mip maps
    // and stays 6 without.
    record->sampler.flags = uint8_t((record->sampler.flags & ~1u) | (hasMipMaps ? 1u : 0u));
}

void* GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    TextureRecordMetal* record = FindTextureMetal(texture);
    return record != nullptr ? record->texture : nullptr;
}

void GfxDeviceMetal::SetTextureDebugLabel(TextureID texture, const char* label)
{
    TextureRecordMetal* record = FindTextureMetal(texture);
    if (record != nullptr && record->texture != nullptr && label != nullptr)
        record->texture->SetLabel(label);
}

void GfxDeviceMetal::SetGpuProgramDebugLabel(GpuProgram* program, const char* label)
{
    // The kind is tested before the downcast, so programs of another kind are left alone. A null
    // label is allowed and becomes an empty one.
    if (program != nullptr && program->GetKind() == GpuProgramMetal::kKindMetal)
        static_cast<GpuProgramMetal*>(program)->SetLabel(label);
}

// ==== Render surfaces ===============================================================================

RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool isColor)
{
    RenderSurfaceMetal* surface = ZentuNew<RenderSurfaceMetal>(kMemGfxDevice);
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // This frees just the record: unlike DestroyRenderSurface it neither ends a render pass nor
    // unregisters the texture id.
    FreeRenderSurfaceMetal(AsMetal(surface));
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    RenderSurfaceMetal* to = AsMetal(destination);
    const RenderSurfaceMetal* from = static_cast<const RenderSurfaceMetal*>(source);
    // Assigning through the base type copies the base fields only; the two texture references
    // follow by hand, so both surfaces then share the same Metal textures and no pixels are
    // copied.
    static_cast<RenderSurfaceBase&>(*to) = static_cast<const RenderSurfaceBase&>(*from);
    to->texture = from->texture;
    to->secondTexture = from->secondTexture;
}

RenderSurfaceBase* GfxDeviceMetal::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int,
                                                            int dimension, int colorFormat, uint32_t flags)
{
    const mtl::PixelFormat format =
        GetMetalRenderTextureFormat(colorFormat, (flags & RenderSurfaceBase::kSurfaceSRGB) != 0);
    RenderSurfaceMetal* surface = InitRenderSurfaceMetal(nullptr, true, dimension, texture,
                                                         MetalSurfaceSize{width, height, samples, false}, flags);
    if (!surface->IsPlaceholder())
        CreateSurfaceTextureMetal(*surface, dimension, format, false);
    return surface;
}

RenderSurfaceBase* GfxDeviceMetal::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                            int dimension, int depthFormat, uint32_t flags)
{
    RenderSurfaceMetal* surface = InitRenderSurfaceMetal(nullptr, false, dimension, texture,
                                                         MetalSurfaceSize{width, height, samples, false}, flags);
    // A depthFormat of 0 leaves the surface without a texture; any other value gives a 32-bit
    // float depth texture, and 2 adds a separate stencil texture.
    if (!surface->IsPlaceholder() && depthFormat != 0)
        CreateSurfaceTextureMetal(*surface, dimension, mtl::PixelFormatDepth32Float, depthFormat == 2);
    return surface;
}

void GfxDeviceMetal::DestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->isBackBuffer)
        return;
    RenderSurfaceMetal* metal = AsMetal(surface);
    // A destroyed surface must not stay among the targets the encoder would open on.
    RenderTargetSetup& targets = GetMetalFrameState().activeTargets;
    // Every colour slot is checked, as the surface may be set in more than one. The pass is ended
    // before the slot is cleared, because an open encoder may still be drawing into the surface.
    for (RenderSurfaceBase*& color : targets.color)
        if (color == surface)
        {
            EndMetalRenderPass();
            color = nullptr;
        }
    if (targets.depth == surface)
    {
        EndMetalRenderPass();
        targets.depth = nullptr;
    }
    if (metal->textureID != 0)
        DestroyTexture(metal->textureID);
    GfxDevice::DestroyRenderSurface(surface);
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    RenderSurfaceMetal* from = AsMetal(source);
    RenderSurfaceMetal* to = AsMetal(destination);
    // No pixels are copied: the destination takes a reference to the source's secondTexture, which
    // for a multisampled colour surface is the single-sample texture made in
    // CreateSurfaceTextureMetal.
    to->texture = from->secondTexture;
    // The id may still lead to the destination's previous texture, so it is registered again with
    // the new one.
    if (to->textureID != 0)
        RegisterTextureMetal(to->textureID, to->texture.Get());
}

void GfxDeviceMetal::SetRenderSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label)
{
    if (surface == nullptr || label == nullptr)
        return;
    RenderSurfaceMetal* metal = AsMetal(surface);
    if (metal->IsPlaceholder())
        return;
    if (metal->texture)
        metal->texture->SetLabel(label);
    if (metal->secondTexture)
        metal->secondTexture->SetLabel(label);
}

// ==== Display surfaces (the shell's) ================================================================

RenderSurfaceMetal* InitRenderSurfaceMetal(RenderSurfaceMetal* record, bool isColor, int, TextureID texture,
                                           const MetalSurfaceSize& size, uint32_t flags)
{
    // A null record asks for a new one, which goes back to the caller and is freed with
    // FreeRenderSurfaceMetal. A record passed in is reset to defaults first, which also drops its
    // references to earlier textures.
    if (record == nullptr)
        record = ZentuNew<RenderSurfaceMetal>(kMemGfxDevice);
    *record = RenderSurfaceMetal();
    record->isColor = isColor ? 1 : 0;
    record->width = size.width;
    record->height = size.height;
    record->isBackBuffer = size.isBackBuffer ? 1 : 0;
    // A placeholder keeps its size, colour kind and back buffer mark, but ignores the texture id,
    // the sample count and the other flags.
    if (flags & RenderSurfaceBase::kSurfacePlaceholder)
    {
        record->samples = 1;
        record->flags = RenderSurfaceBase::kSurfacePlaceholder;
        return record;
    }
    // Sample counts are held between 1 and 4: 0 becomes 1, 8 becomes 4, and 2 stays 2.
    record->samples = size.samples < 1 ? 1 : size.samples > 4 ? 4 : size.samples;
    record->flags = flags;
    record->textureID = texture;
    return record;
}

RenderSurfaceMetal* CreatePlaceholderSurfaceMetal(bool isColor, const MetalSurfaceSize& size)
{
    return InitRenderSurfaceMetal(nullptr, isColor, 2, 0, size, RenderSurfaceBase::kSurfacePlaceholder);
}

void FreeRenderSurfaceMetal(RenderSurfaceMetal* record)
{
    ZentuDelete(record, kMemGfxDevice);
}

TextureID AssignTextureIdMetal(RenderSurfaceMetal* record, mtl::Texture* texture)
{
    if (record == nullptr)
        return 0;
    // An id is given once: a record that already has one returns it, and the texture passed in is
    // not registered under it. Without a texture or a device a new record keeps 0, so a later call
    // can still assign an id.
    if (record->textureID == 0 && texture != nullptr && GetGfxDevice() != nullptr)
    {
        record->textureID = GetGfxDevice()->CreateTextureID();
        RegisterTextureMetal(record->textureID, texture);
    }
    return record->textureID;
}

void CreateSurfaceTextureMetal(RenderSurfaceMetal& surface, int dimension, mtl::PixelFormat format,
                               bool separateStencil)
{
    mtl::Device* device = GetMetalFrameState().device.Get();
    if (device == nullptr || surface.width <= 0 || surface.height <= 0)
        return;
    mtl::TextureDescriptor d;
    // Outside the cube case the type has to match the sample count set below: 1 sample gives 2D, 2
    // to 4 give 2DMultisample.
    d.textureType = dimension == 4        ? mtl::TextureTypeCube
                    : surface.samples < 2 ? mtl::TextureType2D
                                          : mtl::TextureType2DMultisample;
    d.width = uint32_t(surface.width);
    d.height = uint32_t(surface.height);
    d.pixelFormat = format;
    d.mipmapLevelCount = (surface.flags & RenderSurfaceBase::kSurfaceMipMaps)
                             ? uint32_t(CalculateMipMapCount(surface.width, surface.height, 1))
                             : 1;
    d.sampleCount = uint32_t(surface.samples < 4 ? surface.samples : 4);
    // Metal allows a multisampled texture one mip level only, so this overrides kSurfaceMipMaps.
    if (d.sampleCount > 1)
        d.mipmapLevelCount = 1;
    surface.texture = device->NewTexture(d);
    if (surface.texture && surface.textureID != 0)
        RegisterTextureMetal(surface.textureID, surface.texture.Get());
    if (surface.samples > 1 && surface.isColor)
    {
        // The copy keeps size and format, and its single mip level comes from the reset above. A
        // surface with 4 samples thus has a 4-sample texture plus this 1-sample one, which
        // ResolveColorSurface hands to its destination.
        mtl::TextureDescriptor resolve = d;
        resolve.sampleCount = 1;
        resolve.textureType = mtl::TextureType2D;
        surface.secondTexture = device->NewTexture(resolve);
    }
    if (separateStencil)
    {
        // The stencil texture takes its size, type and sample count from the depth texture and
        // changes the format alone. It uses the same secondTexture field as the resolve texture,
        // but CreateRenderDepthSurface asks for it on depth surfaces, which get no resolve
        // texture.
        mtl::TextureDescriptor stencil = d;
        stencil.pixelFormat = mtl::PixelFormatStencil8;
        surface.secondTexture = device->NewTexture(stencil);
    }
}
