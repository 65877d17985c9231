// The Metal device's caches of Metal objects: pipeline states, depth-stencil states and samplers,
// each made on the first miss and kept for the device's life (a failed pipeline is kept as null so
// that a failing combination is not retried).
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/MetalFormats.h"
#include "Runtime/GfxDevice/Metal/MetalShell.h"

namespace
{
// True when blending would give back the source unchanged, source * 1 + destination * 0 for colour
// and alpha, and all channels are written.
bool IsIdentityBlend(const GfxBlendState& b)
{
    return b.srcBlend == kBlendOne && b.dstBlend == kBlendZero && b.srcBlendAlpha == kBlendOne &&
           b.dstBlendAlpha == kBlendZero && b.blendOp == kBlendOpAdd && b.blendOpAlpha == kBlendOpAdd &&
           b.renderTargetWriteMask == kColorWriteAll;
}

// The function and the three operations are given per face, while both faces share the read and
// write masks of the one state.
void FillStencil(mtl::StencilDescriptor& s, uint8_t func, uint8_t fail, uint8_t depthFail, uint8_t pass,
                 const GfxStencilState& state)
{
    s.stencilCompareFunction = TranslateCompareFunction(func);
    s.stencilFailureOperation = TranslateStencilOperation(fail);
    s.depthFailureOperation = TranslateStencilOperation(depthFail);
    s.depthStencilPassOperation = TranslateStencilOperation(pass);
    s.readMask = state.readMask;
    s.writeMask = state.writeMask;
}
} // namespace

// The returned pointer is borrowed from the cache and null for a combination that failed. On a
// miss the number of colour attachments comes from the installed targets and not from the key, so
// the key has to be built for the targets that are active at the call.
mtl::RenderPipelineState* GfxDeviceMetal::GetPipelineStateMetal(const PipelineKeyMetal& k)
{
    auto found = m_PipelineCache.find(k);
    if (found != m_PipelineCache.end())
        return found->second.Get();

    const RenderTargetSetup& targets = GetMetalFrameState().activeTargets;
    mtl::RenderPipelineDescriptor d;
    d.depthAttachmentPixelFormat = mtl::PixelFormat(k.depthFormat);
    d.stencilAttachmentPixelFormat = mtl::PixelFormat(k.stencilFormat);
    d.sampleCount = k.sampleCount;
    for (int i = 0; i < targets.colorCount && i < 8; ++i)
    {
        mtl::RenderPipelineColorAttachmentDescriptor& a = d.colorAttachments[i];
        a.pixelFormat = mtl::PixelFormat(k.colorFormats[i]);
        if (k.blend == nullptr || a.pixelFormat == mtl::PixelFormatInvalid)
            continue;
        const GfxBlendState& b = k.blend->sourceState;
        // The identity with a partial write mask still needs blending on for the mask to apply.
        a.blendingEnabled = !IsIdentityBlend(b);
        // An identity state writes all channels by definition, so only the other states need the
        // operations, factors and mask below.
        if (!a.blendingEnabled)
            continue;
        a.rgbBlendOperation = TranslateBlendOperation(b.blendOp);
        a.alphaBlendOperation = TranslateBlendOperation(b.blendOpAlpha);
        a.sourceRGBBlendFactor = TranslateBlendFactor(b.srcBlend);
        a.destinationRGBBlendFactor = TranslateBlendFactor(b.dstBlend);
        a.sourceAlphaBlendFactor = TranslateBlendFactor(b.srcBlendAlpha);
        a.destinationAlphaBlendFactor = TranslateBlendFactor(b.dstBlendAlpha);
        a.writeMask = b.renderTargetWriteMask;
    }
    if (k.vertexProgram != nullptr)
        d.vertexFunction = mtl::Ref<mtl::Function>(k.vertexProgram->GetFunction());
    if (k.fragmentProgram != nullptr)
    {
        d.fragmentFunction = mtl::Ref<mtl::Function>(k.fragmentProgram->GetFunction());
        d.label = k.fragmentProgram->GetLabel();
    }

    d.hasVertexDescriptor = true;
    // Entries 0 to 3 are the mesh's vertex streams and entry 4 is the default attribute's stream.
    bool streamUsed[5] = {};
    for (int t = kMetalFirstAttributeTarget; t < kMetalFirstAttributeTarget + kMetalAttributeTargetCount; ++t)
    {
        // The mask has one bit per target: for t = 14 bit 14 is tested, and attribute 2 is the one
        // filled below.
        if ((k.bindings.targetMask & (1u << t)) == 0)
            continue;
        int channel = -1;
        // Searches backwards from the target to the channel that feeds it; if several channels
        // name the same target, the last one wins.
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (k.bindings.targets[c] == t)
                channel = c;
        // A target that the vertex declaration does not supply (no channel, no declaration or
        // dimension 0) keeps the default channel, so each attribute in the mask gets a
        // description.
        ChannelInfo info = m_DefaultChannel;
        if (channel >= 0 && k.declaration != nullptr && k.declaration->layout.channels[channel].dimension != 0)
            info = k.declaration->layout.channels[channel];
        mtl::VertexAttributeDescriptor& attribute = d.vertexDescriptor.attributes[t - kMetalFirstAttributeTarget];
        attribute.format = GetMetalVertexFormat(info.format, info.dimension);
        attribute.offset = info.offset;
        // Buffer indices are the stream plus one: stream 0 is read from index 1 and the default
        // stream 4 from index 5. The layouts below use the same shift, so the two must change
        // together.
        attribute.bufferIndex = uint32_t(info.stream) + 1;
        if (info.stream < 5)
            streamUsed[info.stream] = true;
    }
    for (int s = 0; s < 4; ++s)
        if (streamUsed[s] && k.strides[s] != 0)
            d.vertexDescriptor.layouts[s + 1] = {k.strides[s], mtl::VertexStepFunctionPerVertex, 1};
    // The constant step function, which goes with a step rate of 0, makes every vertex read the
    // same 16 bytes, so the default attribute's buffer needs just one element.
    if (streamUsed[kMetalDefaultAttributeStream])
        d.vertexDescriptor.layouts[kMetalDefaultAttributeStream + 1] = {16, mtl::VertexStepFunctionConstant, 0};

    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::RenderPipelineState> pipeline = m_Device->NewRenderPipelineState(d, error);
    if (error)
        PrintErrorToConsole("Metal: Error creating pipeline state: %s\n%s\n", error->LocalizedDescription().c_str(),
                            error->LocalizedFailureReason().c_str());
    // Taken before the move, which empties the local reference. The pointer stays good afterwards
    // because the cache entry owns the object.
    mtl::RenderPipelineState* result = pipeline.Get();
    m_PipelineCache.emplace(k, std::move(pipeline));
    return result;
}

mtl::DepthStencilState* GfxDeviceMetal::GetDepthStencilStateMetal(const DepthStencilKeyMetal& k)
{
    auto found = m_DepthStencilCache.find(k);
    if (found != m_DepthStencilCache.end())
        return found->second.Get();
    mtl::DepthStencilDescriptor d;
    bool hasFront = false, hasBack = false;
    mtl::StencilDescriptor front, back;
    if (k.stencil != nullptr)
    {
        const GfxStencilState& s = k.stencil->sourceState;
        // A disabled function leaves the face's flag false, so the descriptor says that this face
        // has no stencil and its default contents do not count.
        if (s.stencilFuncFront != kFuncDisabled)
        {
            hasFront = true;
            FillStencil(front, s.stencilFuncFront, s.stencilFailOpFront, s.stencilZFailOpFront, s.stencilPassOpFront,
                        s);
        }
        if (s.stencilFuncBack != kFuncDisabled)
        {
            hasBack = true;
            FillStencil(back, s.stencilFuncBack, s.stencilFailOpBack, s.stencilZFailOpBack, s.stencilPassOpBack, s);
        }
    }
    if (k.depth != nullptr)
    {
        d.depthCompareFunction = TranslateCompareFunction(k.depth->sourceState.depthFunc);
        d.depthWriteEnabled = k.depth->sourceState.depthWrite != 0;
    }
    // Systems before 8.1 took the faces the other way round while the projection was inverted.
    MetalShell* shell = GetMetalShell();
    const bool exchange = k.invertProjection != 0 && shell != nullptr && !shell->IsOS81OrLater();
    // Flags and descriptors are exchanged together: with the exchange on, a state that has only a
    // front stencil ends up with only a back one. Without a shell nothing is exchanged.
    d.hasFrontFaceStencil = exchange ? hasBack : hasFront;
    d.frontFaceStencil = exchange ? back : front;
    d.hasBackFaceStencil = exchange ? hasFront : hasBack;
    d.backFaceStencil = exchange ? front : back;
    char label[32];
    // The number is the cache's size before the insertion below, so the first state is
    // DepthState_#0.
    std::snprintf(label, sizeof(label), "DepthState_#%i", int(m_DepthStencilCache.size()));
    d.label = label;
    mtl::Ref<mtl::DepthStencilState> state = m_Device->NewDepthStencilState(d);
    mtl::DepthStencilState* result = state.Get();
    m_DepthStencilCache.emplace(k, std::move(state));
    return result;
}

mtl::SamplerState* GfxDeviceMetal::GetSamplerStateMetal(const SamplerDescriptionMetal& description)
{
    uint64_t key;
    // The key is the first eight bytes of the description as they lie in memory, so padding counts
    // too: it has to be zero-filled, or equal descriptions would get separate samplers.
    std::memcpy(&key, &description, sizeof(key));
    auto found = m_SamplerCache.find(key);
    if (found != m_SamplerCache.end())
        return found->second.Get();
    mtl::SamplerDescriptor d;
    // Filter 0 is nearest throughout, 1 is linear within a mip level but takes the nearest level,
    // and 2 is linear in both.
    d.minFilter = d.magFilter =
        description.filter == 0 ? mtl::SamplerMinMagFilterNearest : mtl::SamplerMinMagFilterLinear;
    d.mipFilter = description.filter == 2 ? mtl::SamplerMipFilterLinear : mtl::SamplerMipFilterNearest;
    // Zero keeps the descriptor's default. Higher values are cut at 16, the largest Metal accepts:
    // 4 stays 4 and 32 becomes 16.
    if (description.anisotropy != 0)
        d.maxAnisotropy = description.anisotropy < 16 ? description.anisotropy : 16;
    // Every wrap value other than 0 clamps to the edge, and the one mode serves all three axes.
    const mtl::SamplerAddressMode mode =
        description.wrap == 0 ? mtl::SamplerAddressModeRepeat : mtl::SamplerAddressModeClampToEdge;
    d.rAddressMode = d.tAddressMode = d.sAddressMode = mode;
    char label[48];
    // The label leaves out the anisotropy, so different samplers can share a label; only the key
    // tells them apart.
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i", int(description.filter), int(description.wrap));
    d.label = label;
    mtl::Ref<mtl::SamplerState> sampler = m_Device->NewSamplerState(d);
    mtl::SamplerState* result = sampler.Get();
    m_SamplerCache.emplace(key, std::move(sampler));
    return result;
}
