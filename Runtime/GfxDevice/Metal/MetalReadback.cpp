// Read-backs of the Metal device: the only operations that wait for the GPU. Each ends the encoder,
// commits the frame's command buffer and waits for it, copies the pixels out and starts a new
// command buffer; the next draw opens a new encoder that loads what was rendered.
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalFormats.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/ImageView.h"

namespace
{
// The cast is unchecked, so the surface must be a RenderSurfaceMetal; null stays null.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
} // namespace

// Zeroes the load hints in both places they live, the bound surfaces and the installed setup, so
// that the encoder opened after a read-back loads the rendered pixels instead of following a hint
// left from the frame start.
void GfxDeviceMetal::ClearLoadHintsForReadback()
{
    RenderTargetSetup& targets = GetMetalFrameState().activeTargets;
    if (targets.color[0] != nullptr)
        targets.color[0]->loadHint = 0;
    if (targets.depth != nullptr)
        targets.depth->loadHint = 0;
    targets.colorLoad[0] = 0;
    targets.depthLoad = 0;
}

// The flush comes before the checks, so the command buffer is committed even when the rectangle is
// then rejected. Callers therefore have to call RenewCommandBuffer on every path. Empty bytes are
// the sign of failure.
GfxDeviceMetal::ReadbackBytes GfxDeviceMetal::FinishForReadback(RenderSurfaceMetal* surface, int x, int y, int width,
                                                                int height)
{
    MetalFrameState& state = GetMetalFrameState();
    ClearLoadHintsForReadback();
    // Metal requires the encoder to be ended before its command buffer is committed.
    if (state.renderEncoder)
        state.renderEncoder->EndEncoding();
    state.renderEncoder.Reset();
    if (state.commandBuffer)
    {
        state.commandBuffer->Commit();
        state.commandBuffer->WaitUntilCompleted();
    }
    ReadbackBytes out;
    if (surface == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return out;
    mtl::Texture* source = surface->secondTexture ? surface->secondTexture.Get() : surface->texture.Get();
    // The sums are made in 64 bits so that a large x plus width cannot wrap around and pass. A
    // rectangle that just touches the edge is accepted: x 60 with width 4 on a texture 64 wide.
    if (source == nullptr || uint64_t(x) + width > source->Width() || uint64_t(y) + height > source->Height())
        return out;
    out.format = GetReadbackTextureFormat(source->GetPixelFormat());
    out.rowBytes = int32_t(ComputeRowBytes(width, out.format));
    out.bytes.resize(size_t(out.rowBytes) * height);
    // The texture's rows run top-down; y counts from the bottom.
    const uint32_t top = uint32_t(int(source->Height()) - y - height);
    // With a texture 100 rows high, y = 10 and height = 20 give top = 70, so rows 70 to 89 are
    // read and the topmost comes first in the bytes.
    source->GetBytes(out.bytes.data(), size_t(out.rowBytes),
                     mtl::MakeRegion(uint32_t(x), top, uint32_t(width), uint32_t(height)), 0);
    return out;
}

void GfxDeviceMetal::RenewCommandBuffer()
{
    MetalFrameState& state = GetMetalFrameState();
    state.commandBuffer.Reset();
    if (state.commandQueue)
        state.commandBuffer = state.commandQueue->NewCommandBuffer();
    // A committed command buffer takes no more work, and an encoder on the new one starts without
    // the old one's bindings; the state is set back so that the next draw opens an encoder and
    // sets everything again.
    state.encoderState = kMetalEncoderNone;
    InvalidateState();
}

bool GfxDeviceMetal::ReadPixelsRGBA32(int x, int y, int width, int height, uint8_t* destination)
{
    if (destination == nullptr)
        return false;
    MetalFrameState& state = GetMetalFrameState();
    ReadbackBytes read = FinishForReadback(&state.backBufferColor, x, y, width, height);
    // Renewed before the result is looked at, because the old buffer was committed for a rejected
    // rectangle too.
    RenewCommandBuffer();
    if (read.bytes.empty())
        return false;
    ImageView image(width, height, read.rowBytes, read.format, read.bytes.data());
    // The bytes start with the top row; after the flip the bottom row is first, in keeping with y
    // counted from the bottom.
    image.FlipVertically();
    // The destination must hold width * 4 * height bytes, with no padding between rows: a width of
    // 256 takes 1024 bytes a row.
    ImageView out(width, height, width * 4, kTexFormatRGBA32, destination);
    BlitImage(out, image, kBlitCopy);
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY)
{
    ClearLoadHintsForReadback();
    ReadbackBytes read = FinishForReadback(ColorTarget(0), left, bottom, width, height);
    RenewCommandBuffer();
    // On failure the caller's image is left untouched, but the GPU wait has happened and the new
    // command buffer is in place.
    if (read.bytes.empty())
        return false;
    ImageView captured(width, height, read.rowBytes, read.format, read.bytes.data());
    captured.FlipVertically();
    BlitImageToPosition(image, destX, destY, captured);
    return true;
}

// Copies in one of two ways. Equal pixel formats are copied by the GPU inside the current command
// buffer, without a wait; different formats go through FinishForReadback, a conversion on the CPU
// and ReplaceRegion. Without an open encoder or a destination nothing happens.
void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x, int y, int width,
                                           int height)
{
    MetalFrameState& state = GetMetalFrameState();
    if (!state.renderEncoder || color == nullptr)
        return;
    ClearLoadHintsForReadback();
    RenderSurfaceMetal* destination = AsMetal(color);
    RenderSurfaceMetal* current = ColorTarget(0);
    mtl::Texture* source = current == nullptr       ? nullptr
                           : current->secondTexture ? current->secondTexture.Get()
                                                    : current->texture.Get();
    if (source == nullptr || !destination->texture)
        return;
    if (source->GetPixelFormat() == destination->texture->GetPixelFormat())
    {
        // The blit encoder can only be opened once the render encoder has ended, as both use the
        // same command buffer.
        state.renderEncoder->EndEncoding();
        state.renderEncoder.Reset();
        if (mtl::Ref<mtl::BlitCommandEncoder> blit = state.commandBuffer->BlitCommandEncoderNew())
        {
            blit->CopyFromTexture(source, 0, 0, {uint32_t(x), uint32_t(y), 0}, {uint32_t(width), uint32_t(height), 1},
                                  destination->texture.Get(), 0, 0, {0, 0, 0});
            blit->EndEncoding();
        }
        // The targets stay installed, so the state goes back to "no encoder yet" and not to
        // "ended": the next draw can open an encoder without a render-target change, and the hints
        // cleared above make it load the earlier pixels.
        state.encoderState = kMetalEncoderNone;
        InvalidateState();
        return;
    }
    ReadbackBytes read = FinishForReadback(current, x, y, width, height);
    if (!read.bytes.empty())
    {
        // Converted into the destination's own layout: bytes of another format would be garbage there.
        const mtl::PixelFormat target = destination->texture->GetPixelFormat();
        const bool knownLayout = target == mtl::PixelFormatRGBA8Unorm || target == mtl::PixelFormatRGBA8Unorm_sRGB ||
                                 target == mtl::PixelFormatBGRA8Unorm || target == mtl::PixelFormatBGRA8Unorm_sRGB ||
                                 target == mtl::PixelFormatRGBA16Float || target == mtl::PixelFormatRGBA32Float;
        OwnedImage converted(width, height, knownLayout ? GetReadbackTextureFormat(target) : kTexFormatRGBAHalf);
        BlitImage(converted, ImageView(width, height, read.rowBytes, read.format, read.bytes.data()), kBlitCopy);
        // The CPU writes the texture directly, outside any command buffer. The work committed by
        // FinishForReadback has completed by now, so it cannot overwrite these pixels later.
        destination->texture->ReplaceRegion(mtl::MakeRegion(0, 0, uint32_t(width), uint32_t(height)), 0, 0,
                                            converted.GetData(), size_t(converted.GetRowBytes()),
                                            size_t(converted.GetRowBytes()) * height);
    }
    RenewCommandBuffer();
}
