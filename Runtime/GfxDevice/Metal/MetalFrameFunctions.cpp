/*
 * Opens a display frame on the shared MetalFrameState, gives its command buffer away at the end,
 * and draws a textured quad onto a target as a last pass. The frame start counts the frame, makes
 * sure a command buffer exists and binds the back buffers; detaching moves the buffer to the
 * caller and ties its completion to the frame's number and generation. The final blit takes two
 * calls: CreateFinalBlitPipeline prepares the MetalFinalBlit and remembers the target, then
 * DrawFinalBlit encodes into the frame's command buffer, so it has to run before the detach.
 */
#include "Runtime/GfxDevice/Metal/MetalFrameFunctions.h"

#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/MetalShell.h"

void SetRenderTargetsOnDevice(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth, int mipLevel,
                              int face, uint32_t flags)
{
    RenderTargetSetup setup;
    // Zeroed so that the unused colour slots stay null and a missing surface leaves its load and
    // store entries at 0.
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.mipLevel = mipLevel;
    setup.cubeFace = face;
    setup.flags = flags;
    if (color != nullptr)
    {
        setup.colorLoad[0] = color->loadHint;
        setup.colorStore[0] = color->storeHint;
        // A hint serves one bind only: the next bind of the same surface copies 0 unless the hint
        // was set again, as the frame start does with loadHint = 1.
        color->loadHint = color->storeHint = 0;
    }
    if (depth != nullptr)
    {
        setup.depthLoad = depth->loadHint;
        setup.depthStore = depth->storeHint;
        depth->loadHint = depth->storeHint = 0;
    }
    device.SetRenderTargets(setup);
}

void BeginMetalDisplayFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    MetalFrameState& state = GetMetalFrameState();
    // Counted before anything can detach the buffer: the first frame after a reset is number 1,
    // and its completion handler reports 1.
    state.frameNumber.fetch_add(1, std::memory_order_seq_cst);
    if (MetalShell* shell = GetMetalShell())
        if (mtl::CommandQueue* queue = shell->GetMainCommandQueue())
            state.commandQueue = mtl::Ref<mtl::CommandQueue>(queue);
    // A buffer that was not detached since the last frame is kept and this frame's work is added
    // to it; after a detach the state holds none and a new one is made.
    if (!state.commandBuffer && state.commandQueue)
        state.commandBuffer = state.commandQueue->NewCommandBuffer();
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetBackBufferColorSurface(color);
    device->SetBackBufferDepthSurface(depth);
    // The hints must be set before the bind below, which copies them into the setup and clears
    // them; set later, they would act on the following bind instead.
    state.backBufferColor.loadHint = 1;
    state.backBufferDepth.loadHint = 1;
    if (GfxDeviceMetal* metal = GetMetalDeviceForCurrentThread())
    {
        SetRenderTargetsOnDevice(*metal, &state.backBufferColor, &state.backBufferDepth, 0, -1, 0);
        metal->StartConstantFrame();
    }
}

// The pointer is borrowed from the state and null while the state holds no buffer, as after a
// detach. A read-back replaces the buffer, so fetch the pointer again instead of keeping it.
mtl::CommandBuffer* GetMetalCommandBuffer()
{
    return GetMetalFrameState().commandBuffer.Get();
}

mtl::Ref<mtl::CommandBuffer> DetachMetalCommandBuffer()
{
    MetalFrameState& state = GetMetalFrameState();
    mtl::Ref<mtl::CommandBuffer> buffer = std::move(state.commandBuffer);
    state.commandBuffer.Reset();
    if (buffer)
    {
        // Both values are copied into the handler now, because frameNumber may have moved on when
        // the GPU finishes. A buffer detached in frame 7 that completes during frame 9 still
        // records 7.
        const int32_t frame = state.frameNumber.load();
        const uint32_t generation = state.Generation();
        buffer->AddCompletedHandler([frame, generation](mtl::CommandBuffer&)
                                    { GetMetalFrameState().RecordCompletedFrame(frame, generation); });
    }
    return buffer;
}

void SetMetalRenderTargets(const RenderTargetSetup& setup)
{
    if (GfxDeviceMetal* metal = GetMetalDeviceForCurrentThread())
        metal->InstallRenderTargets(setup);
}

void SetMetalBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDevice* device = GetGfxDevice())
    {
        device->SetBackBufferColorSurface(color);
        device->SetBackBufferDepthSurface(depth);
    }
}

// ==== Final blit ====================================================================================

const char* GetFinalBlitSource()
{
    // The names vprog and fshader are looked up by CreateFinalBlitPipeline, and attribute 0 must
    // fit its vertex descriptor: one float4 with the clip-space position in xy and the texture
    // coordinate in zw.
    return "#include <metal_stdlib>\n"
           "using namespace metal;\n"
           "struct AppData { float4 in_pos [[attribute(0)]]; };\n"
           "struct VProgOutput { float4 out_pos [[position]]; float2 texcoord; };\n"
           "struct FShaderOutput { half4 frag_data [[color(0)]]; };\n"
           "vertex VProgOutput vprog(AppData input [[stage_in]])\n"
           "{\n"
           "    VProgOutput out = { float4(input.in_pos.xy, 0.0, 1.0), input.in_pos.zw };\n"
           "    return out;\n"
           "}\n"
           "constexpr sampler blit_tex_sampler(address::clamp_to_edge, filter::linear);\n"
           "fragment FShaderOutput fshader(VProgOutput input [[stage_in]], texture2d<half> tex [[texture(0)]])\n"
           "{\n"
           "    FShaderOutput out = { tex.sample(blit_tex_sampler, input.texcoord) };\n"
           "    return out;\n"
           "}\n";
}

bool CreateFinalBlitPipeline(MetalFinalBlit& blit, mtl::Device& device, RenderSurfaceMetal* target)
{
    // The vertex buffer stands for everything that does not depend on the target (functions,
    // buffers, vertex layout), which is made on the first call and then reused.
    if (!blit.vertexBuffer)
    {
        mtl::Ref<mtl::Library> library = CompileMetalLibrary(device, GetFinalBlitSource());
        blit.vertexFunction = LoadMetalEntryPoint(library.Get(), "vprog");
        blit.fragmentFunction = LoadMetalEntryPoint(library.Get(), "fshader");
        // Each vertex is x, y, u, v. The first is the top left corner (-1, 1) with texture
        // coordinate (0, 0), the third the bottom right (1, -1) with (1, 1), so the texture's row
        // 0 lands at the top. The indices form the triangles 0-1-2 and 2-3-0.
        const float vertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        blit.vertexBuffer = device.NewBuffer(vertices, sizeof(vertices));
        blit.indexBuffer = device.NewBuffer(indices, sizeof(indices));
        blit.vertexDescriptor = mtl::VertexDescriptor();
        blit.vertexDescriptor.attributes[0] = {mtl::VertexFormatFloat4, 0, 0};
        // The stride of 16 bytes is the four floats of one vertex; buffer index 0 is where
        // DrawFinalBlit binds them.
        blit.vertexDescriptor.layouts[0] = {16, mtl::VertexStepFunctionPerVertex, 1};
        blit.hasVertexDescriptor = true;
    }
    const mtl::PixelFormat format =
        target != nullptr && target->texture ? target->texture->GetPixelFormat() : mtl::PixelFormatInvalid;
    // The pipeline depends on the target only through its pixel format, so another target of the
    // same format is just remembered. A null pipeline does not pass this test, so its creation is
    // tried again.
    if (blit.pipeline && blit.pipelineFormat == format)
    {
        blit.target = target;
        return bool(blit.vertexFunction);
    }
    mtl::RenderPipelineDescriptor d;
    d.sampleCount = 1;
    d.colorAttachments[0].pixelFormat = format;
    d.vertexFunction = blit.vertexFunction;
    d.fragmentFunction = blit.fragmentFunction;
    d.hasVertexDescriptor = true;
    d.vertexDescriptor = blit.vertexDescriptor;
    d.label = "Final Blit";
    mtl::Ref<mtl::Error> error;
    blit.pipeline = device.NewRenderPipelineState(d, error);
    if (error)
        PrintErrorToConsole("Metal: Error creating pipeline state: %s\n%s\n", error->LocalizedDescription().c_str(),
                            error->LocalizedFailureReason().c_str());
    blit.pipelineFormat = format;
    blit.target = target;
    return bool(blit.vertexFunction);
}

void DrawFinalBlit(MetalFinalBlit& blit, mtl::Device&, TextureID source)
{
    MetalFrameState& state = GetMetalFrameState();
    // A Metal command buffer allows one open encoder at a time, so the device's encoder has to end
    // before the blit's own pass can start.
    if (state.renderEncoder)
    {
        state.renderEncoder->EndEncoding();
        state.renderEncoder.Reset();
    }
    if (!state.commandBuffer || blit.target == nullptr || !blit.target->texture)
        return;
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = blit.target->texture;
    // The quad covers the whole target, so loading the old content would be wasted work; the
    // result must be stored to outlive the pass.
    pass.colorAttachments[0].loadAction = mtl::LoadActionDontCare;
    pass.colorAttachments[0].storeAction = mtl::StoreActionStore;
    mtl::Ref<mtl::RenderCommandEncoder> encoder = state.commandBuffer->RenderCommandEncoderWithDescriptor(pass);
    if (!encoder)
        return;
    encoder->SetRenderPipelineState(blit.pipeline.Get());
    encoder->SetCullMode(mtl::CullModeNone);
    encoder->SetVertexBuffer(blit.vertexBuffer.Get(), 0, 0);
    TextureRecordMetal* record = FindTextureMetal(source);
    encoder->SetFragmentTexture(record != nullptr ? record->texture : nullptr, 0);
    encoder->DrawIndexedPrimitives(mtl::PrimitiveTypeTriangle, 6, mtl::IndexTypeUInt16, blit.indexBuffer.Get(), 0);
    encoder->EndEncoding();
}
