// The Metal device's draws: the pipeline key, the encoder state a draw brings up to date, the
// draw ranges (base vertices through vertex-buffer offsets, quads expanded into triangles), the
// programs of each stage and their constant data, and the built-in matrices.
#include <array>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/ShaderPropertyValues.h"

namespace
{
// Unchecked downcast: the surface must be a Metal one. Null stays null, so callers test the
// result.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// A missing surface, a placeholder and a surface without a texture all give 0, the key's value for
// no attachment.
uint64_t SurfaceFormat(const RenderSurfaceMetal* surface)
{
    if (surface == nullptr || surface->IsPlaceholder() || !surface->texture)
        return 0;
    return surface->texture->GetPixelFormat();
}

mtl::PrimitiveType PrimitiveTypeFor(uint32_t topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return mtl::PrimitiveTypeTriangleStrip;
    case kPrimitiveLines:
        return mtl::PrimitiveTypeLine;
    case kPrimitiveLineStrip:
        return mtl::PrimitiveTypeLineStrip;
    case kPrimitivePoints:
        return mtl::PrimitiveTypePoint;
    default:
        return mtl::PrimitiveTypeTriangle; // triangles, and quads once expanded
    }
}

// Each quad (a, b, c, d) becomes the triangles (a, b, c) and (a, c, d), as dynamic batching writes them.
void ExpandQuads(const uint16_t* quads, uint32_t quadIndexCount, uint16_t* triangles)
{
    // Reads four indices and writes six per step, so triangles must hold quadIndexCount / 4 * 6
    // entries. Leftover indices are dropped: with a count of 10 the loop runs for q = 0 and q = 4
    // and stops at q = 8.
    for (uint32_t q = 0; q + 3 < quadIndexCount; q += 4, triangles += 6)
    {
        const uint16_t* quad = quads + q;
        const uint16_t six[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
        std::memcpy(triangles, six, sizeof(six));
    }
}

// The values index kNames in BuiltinMatrixKind, so both lists must keep the same order.
enum BuiltinMatrix
{
    kMatrixMVP,
    kMatrixModelView,
    kMatrixTransposeModelView,
    kMatrixInverseTransposeModelView,
    kMatrixObjectToWorld,
    kMatrixWorldToObject,
};

// What each per-object matrix slot holds, looked up by name once.
BuiltinMatrix BuiltinMatrixKind(int slot)
{
    // Built on the first call and then reused, so draws do no string comparison.
    static const auto kinds = []
    {
        static const char* const kNames[] = {"glstate_matrix_mvp",
                                             "glstate_matrix_modelview0",
                                             "glstate_matrix_transpose_modelview0",
                                             "glstate_matrix_invtrans_modelview0",
                                             "_Object2World",
                                             "_World2Object"};
        // Zero-initialised, so a slot whose name matches nothing in kNames reads as kMatrixMVP.
        std::array<BuiltinMatrix, kBuiltinPerObjectMatrixCount> result{};
        for (int i = 0; i < kBuiltinPerObjectMatrixCount; ++i)
            for (int kind = 0; kind < 6; ++kind)
                if (std::strcmp(kBuiltinPerObjectMatrixNames[i], kNames[kind]) == 0)
                    result[size_t(i)] = BuiltinMatrix(kind);
        return result;
    }();
    // No range check: slot must lie in 0 to kBuiltinPerObjectMatrixCount - 1.
    return kinds[size_t(slot)];
}
} // namespace

// ==== Pipeline key ==================================================================================

void GfxDeviceMetal::BuildPipelineKey(PipelineKeyMetal& key, const VertexStreamSource* streams, int streamCount,
                                      const VertexDeclarationMetal* declaration,
                                      const VertexChannelBindings& bindings) const
{
    // The key gathers the state that selects a pipeline from the device members and the active
    // targets, so programs, blend state and targets must be current before this runs. Streams past
    // the fourth and colour targets past the eighth do not enter it.
    const MetalFrameState& state = GetMetalFrameState();
    key.vertexProgram = static_cast<const GpuProgramMetal*>(m_StagePrograms[kGpuProgramVertex]);
    key.fragmentProgram = static_cast<const GpuProgramMetal*>(m_StagePrograms[kGpuProgramFragment]);
    key.declaration = declaration;
    key.blend = m_BlendState;
    key.bindings = bindings;
    for (int s = 0; s < streamCount && s < 4; ++s)
        key.strides[s] = uint8_t(streams[s].stride);
    const RenderTargetSetup& targets = state.activeTargets;
    for (int i = 0; i < targets.colorCount && i < 8; ++i)
        key.colorFormats[i] = SurfaceFormat(AsMetal(targets.color[i]));
    const RenderSurfaceMetal* depth = AsMetal(targets.depth);
    key.depthFormat = SurfaceFormat(depth);
    // Stencil lives in the depth surface's second texture, so its format is taken separately and
    // can be 0 while the depth format is not.
    key.stencilFormat = depth != nullptr && !depth->IsPlaceholder() && depth->secondTexture
                            ? uint64_t(depth->secondTexture->GetPixelFormat())
                            : 0;
    const RenderSurfaceMetal* color0 = AsMetal(targets.color[0]);
    // The first colour target decides the sample count; without one the key uses 1.
    key.sampleCount = color0 != nullptr ? uint32_t(color0->samples) : 1;
    key.depthWrite = m_DepthState != nullptr ? m_DepthState->sourceState.depthWrite : 0;
    key.hasStencil = depth != nullptr && !depth->IsPlaceholder() && key.stencilFormat != 0;
    // An attribute target whose channel has no data, through a null declaration or a dimension of
    // 0, is fed from the default attribute buffer. Targets outside the attribute range are skipped
    // because they do not read a vertex attribute.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const int32_t target = bindings.targets[channel];
        if (target < kMetalFirstAttributeTarget || target >= kMetalFirstAttributeTarget + kMetalAttributeTargetCount)
            continue;
        if (declaration == nullptr || declaration->layout.channels[channel].dimension == 0)
            key.needsDefaultAttribute = 1;
    }
    // A target in the mask with no channel bound to it reads the default attribute too.
    uint32_t boundTargets = 0;
    // Unbound channels hold a negative target and must be skipped, since a shift by a negative
    // count is undefined.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (bindings.targets[channel] >= 0)
            boundTargets |= 1u << bindings.targets[channel];
    // The shift binds tighter than the second mask, so this drops the bits below the first
    // attribute and keeps the next sixteen. If the mask asks for attributes 0 and 2 and only 0 is
    // bound, the remainder is binary 100 and the flag is set.
    if ((bindings.targetMask & ~boundTargets) >> kMetalFirstAttributeTarget & 0xFFFFu)
        key.needsDefaultAttribute = 1;
}

// ==== Programs and constant data ====================================================================

void GfxDeviceMetal::SetShadersThreadable(const GpuProgramStageBinding* stages)
{
    MetalFrameState& state = GetMetalFrameState();
    // Programs need an open encoder. In the ended state the call returns before touching any
    // stage, so the previous programs stay set; in any other state that is not open a render pass
    // is begun here.
    if (state.encoderState != kMetalEncoderOpen)
    {
        if (state.encoderState == kMetalEncoderEnded)
        {
            WarningString("Metal: programs set while no render targets are installed; ignored");
            return;
        }
        BeginMetalRenderPass(0, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    }
    const int32_t frame = state.frameNumber.load();
    const int32_t completed = state.completedFrameNumber.load();
    // Works in two passes: the first records every stage and its block size between BeginLayout
    // and EndLayout, the second applies the programs. Applying inside the first loop would run a
    // program before the layout is complete.
    m_Constants.BeginLayout();
    for (int i = 0; i < kGpuProgramStageCount; ++i)
    {
        m_StagePrograms[i] = stages[i].program;
        m_StageParams[i] = stages[i].parameters;
        // Only the first constant buffer of a stage is laid out, which is why the later writers
        // accept buffer 0 alone.
        if (m_StagePrograms[i] != nullptr && m_StageParams[i] != nullptr &&
            !m_StageParams[i]->GetConstantBuffers().empty())
            m_Constants.AddStage(i, uint32_t(m_StageParams[i]->GetConstantBuffers()[0].size));
    }
    m_Constants.EndLayout(*m_Device, frame, completed);
    for (int i = 0; i < kGpuProgramStageCount; ++i)
    {
        GpuProgram* program = m_StagePrograms[i];
        // The kind is tested before the cast below, so a program of another kind stays recorded
        // for its stage but is not applied.
        if (program == nullptr || m_StageParams[i] == nullptr || program->GetKind() != GpuProgramMetal::kKindMetal)
            continue;
        // The program gets this stage's parameter table before ApplyGpuProgram runs with the
        // stage's values.
        static_cast<GpuProgramMetal*>(program)->SetApplyTable(m_StageParams[i]);
        program->ApplyGpuProgram(*this, stages[i].values);
    }
}

// Overlays per-object values on the programs already set: each entry is looked up by name in every
// stage before compute, and a stage that does not declare it skips it. SetShadersThreadable must
// come first, because the stage tables and the constant layout used here are set up there.
void GfxDeviceMetal::SetShaderPropertyBlock(const ShaderPropertyValues* block)
{
    if (block == nullptr)
        return;
    const float* words = block->GetValues().data();
    for (int stage = 0; stage < kGpuProgramCompute; ++stage)
    {
        if (m_StagePrograms[stage] == nullptr || m_StageParams[stage] == nullptr)
            continue;
        GpuProgramParameterTable& table = *m_StageParams[stage];
        // A stage's values live in its one constant block; a stage without one takes only textures.
        uint8_t* constants = table.GetConstantBuffers().empty() ? nullptr : m_Constants.StageData(stage);
        for (const ShaderPropertyEntry& entry : block->GetEntries())
        {
            // Entry offsets count floats, not bytes, into the block's shared value array.
            const float* value = words + entry.offset;
            if (entry.textureDimension != 0)
            {
                const GpuProgramTextureParam* param = table.FindTextureParam(entry.name, entry.textureDimension);
                if (param == nullptr)
                    continue;
                GfxTextureBinding binding = {0, param->unit, param->samplerIndex};
                // The texture identifier is stored as raw bits in the float array, so it is copied
                // bytewise; a numeric conversion would change it.
                std::memcpy(&binding.texture, value, sizeof(binding.texture));
                SetTextures(GpuProgramStage(stage), 1, &binding);
                continue;
            }
            int constantBuffer = -1;
            const GpuProgramValueParam* param = table.FindParam(entry.name, &constantBuffer);
            // StageData addresses constant buffer 0 only, so a parameter found in another buffer
            // has no place to be written.
            if (param == nullptr || constantBuffer != 0 || constants == nullptr)
                continue;
            // Four rows mean a matrix and one row a vector or scalar; entries with other row
            // counts are ignored. The parameter's index is a byte offset into the stage's block.
            if (entry.rows == 4)
                WriteMetalMatrixValue(constants + param->index, param->valueType, value);
            else if (entry.rows == 1)
            {
                // Entries without four columns pass on their first component and zeros, so a
                // scalar 0.5 becomes (0.5, 0, 0, 0). Copying four floats for a scalar would pick
                // up the values of its neighbours.
                float vector[4] = {value[0], 0, 0, 0};
                if (entry.columns == 4)
                    std::memcpy(vector, value, sizeof(vector));
                WriteMetalVectorValue(constants + param->index, param->valueType, vector, param->columns);
            }
        }
    }
}

bool GfxDeviceMetal::IsShaderActive(GpuProgramStage stage)
{
    // The range test comes first so that a bad stage value never indexes the array.
    return stage >= 0 && stage < kGpuProgramStageCount && m_StagePrograms[stage] != nullptr;
}

void GfxDeviceMetal::WriteBuiltinMatrices(int stage, const GpuProgramParameterTable& table)
{
    const BuiltinMatrixParam* params = table.GetBuiltinMatrixParams();
    // Stored before the early return, so the stage's entry follows the current table even when
    // there is nothing to write.
    m_BuiltinMatrixParams[stage] = params;
    // Without a constant buffer the stage has no part of the block to write into.
    if (table.GetConstantBuffers().empty())
        return;
    const int32_t blockSize = table.GetConstantBuffers()[0].size;
    uint8_t* destination = m_Constants.StageData(stage);
    for (int slot = 0; slot < kBuiltinPerObjectMatrixCount; ++slot)
    {
        // A negative register means the program does not use that matrix. The 64 bytes are one 4x4
        // float matrix, which must fit whole: in a 128-byte block, offset 64 is written and offset
        // 80 is skipped because it would end at 144.
        if (params[slot].registerIndex < 0 || params[slot].registerIndex + 64 > blockSize)
            continue;
        Matrix4x4f matrix;
        switch (BuiltinMatrixKind(slot))
        {
        case kMatrixMVP:
            // Starts from the device projection and not from the object, so the world-view matrix
            // is the right-hand operand.
            matrix = m_DeviceProjectionMatrix;
            matrix.MultiplyInPlace(m_WorldViewMatrix);
            break;
        case kMatrixModelView:
            matrix = m_WorldViewMatrix;
            break;
        case kMatrixTransposeModelView:
            matrix = m_WorldViewMatrix;
            matrix.Transpose();
            break;
        case kMatrixInverseTransposeModelView:
            // The inverse transpose keeps normals perpendicular to their surface under non-uniform
            // scaling, which the plain model-view matrix does not.
            Matrix4x4f::InvertAffine(m_WorldViewMatrix, matrix);
            matrix.Transpose();
            break;
        case kMatrixObjectToWorld:
            matrix = m_WorldMatrix;
            break;
        default: // world to object: a singular world writes what the inversion leaves
            Matrix4x4f::InvertAffine(m_WorldMatrix, matrix);
            break;
        }
        std::memcpy(destination + params[slot].registerIndex, matrix.GetPtr(), 64);
    }
}

// Brings the per-draw constants up to date: matrices are written into each active stage's block,
// the block is bound, and the constants then advance. DrawBuffers calls this before it fetches the
// encoder.
void GfxDeviceMetal::BeforeDrawCall()
{
    // The return value is not needed; the call comes first because WriteBuiltinMatrices reads
    // m_WorldViewMatrix directly.
    GetWorldViewMatrix();
    MetalFrameState& state = GetMetalFrameState();
    // A pass may have been closed since the programs were set, so it is reopened before anything
    // is bound.
    if (state.encoderState != kMetalEncoderOpen)
        BeginMetalRenderPass(0, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    for (int i = 0; i < kGpuProgramStageCount; ++i)
    {
        if (m_StagePrograms[i] == nullptr)
            continue;
        // Written before the bind and the advance below, while StageData still refers to this
        // draw's data.
        if (m_StageParams[i] != nullptr)
            WriteBuiltinMatrices(i, *m_StageParams[i]);
        if (state.renderEncoder)
            m_Constants.BindStage(i, *state.renderEncoder);
    }
    // Runs once for all stages and after the last bind, since the stages share one constants
    // object. The frame numbers passed are the current one and the last completed one.
    m_Constants.AdvanceAfterDraw(*m_Device, state.frameNumber.load(), state.completedFrameNumber.load());
}

// ==== Draw ==========================================================================================

void GfxDeviceMetal::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 const VertexChannelBindings& bindings)
{
    // Without a declaration the vertex layout is unknown, so the draw is dropped before any state
    // changes.
    if (declaration == nullptr)
        return;
    MetalFrameState& state = GetMetalFrameState();
    // After a present the targets are gone until the next frame installs the back buffer: a draw
    // here would read the forgotten targets.
    if (state.encoderState == kMetalEncoderEnded)
    {
        WarningString("Metal: draw ignored: no render targets are installed since the last present");
        return;
    }
    // The pipeline is looked up from the current targets and programs; it is set on the encoder
    // further down, once BeforeDrawCall has made sure that a pass is open.
    PipelineKeyMetal key;
    BuildPipelineKey(key, streams, streamCount, ToDeclarationMetal(declaration), bindings);
    mtl::RenderPipelineState* pipeline = GetPipelineStateMetal(key);

    BeforeDrawCall();
    // Fetched after BeforeDrawCall, which may have begun a new pass; a pointer taken earlier could
    // belong to the previous encoder.
    mtl::RenderCommandEncoder* encoder = state.renderEncoder.Get();
    if (encoder == nullptr)
        return;
    // Encoder state persists between draws, so the pipeline is set only when it differs from the
    // last one.
    if (pipeline != m_LastPipeline)
    {
        encoder->SetRenderPipelineState(pipeline);
        m_LastPipeline = pipeline;
    }
    // Depth state, stencil state and the projection flip together select one Metal object. The
    // reference value is not part of that object and is set separately, so a change of reference
    // alone must also raise the dirty flag.
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        DepthStencilKeyMetal dsKey;
        dsKey.depth = m_DepthState;
        dsKey.stencil = m_StencilState;
        dsKey.invertProjection = m_InvertProjectionMatrix ? 1 : 0;
        encoder->SetDepthStencilState(GetDepthStencilStateMetal(dsKey));
        encoder->SetStencilReferenceValue(uint32_t(m_StencilRef));
    }
    // With no raster state the flag stays set, so the first draw that has one still applies it.
    if (m_RasterDirty && m_RasterState != nullptr)
    {
        m_RasterDirty = false;
        const GfxRasterState& raster = m_RasterState->sourceState;
        // A forced cull mode overrides the material's own; kCullUnknown means nothing is forced.
        const int cull = m_ForceCullMode != kCullUnknown ? m_ForceCullMode : raster.cullMode;
        // Metal numbers the modes none 0, front 1 and back 2.
        encoder->SetCullMode(mtl::CullMode(cull == kCullFront ? 1 : cull == kCullBack ? 2 : 0));
        // True when an odd number of the three flags is set, as each one flips the winding. With
        // none set, (false == false) == false gives false, so clockwise; with only m_InvertWinding
        // set, (true == false) == false gives true, so counter-clockwise; two set flags cancel
        // out.
        const bool counterClockwise = (m_InvertWinding == m_RevertBackfacing) == m_InvertProjectionMatrix;
        encoder->SetFrontFacingWinding(cull == kCullOff || !counterClockwise ? mtl::WindingClockwise
                                                                             : mtl::WindingCounterClockwise);
        // The global biases add to those of the raster state, and the final zero leaves the bias
        // unclamped.
        encoder->SetDepthBias(float(raster.depthBias) + m_GlobalDepthBias,
                              raster.slopeScaledDepthBias + m_GlobalSlopeDepthBias, 0.0f);
        encoder->SetTriangleFillMode(m_Wireframe ? mtl::TriangleFillModeLines : mtl::TriangleFillModeFill);
    }
    if (m_TexturesDirty)
    {
        // Binds again every unit that holds a texture, not only the changed ones. The values -1
        // and 0 mean there is nothing to bind, and such units are left as they are on the encoder.
        for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
            for (int unit = 0; unit < 32; ++unit)
                if (m_StageTextures[stage][unit] != -1 && m_StageTextures[stage][unit] != 0)
                    BindTextureMetal(stage, unit, unit, m_StageTextures[stage][unit]);
        m_TexturesDirty = false;
    }

    // A null index buffer selects the non-indexed path for every range below.
    BufferMetal* indices = indexBuffer != nullptr ? ToBufferMetal(indexBuffer) : nullptr;
    for (int j = 0; j < rangeCount; ++j)
    {
        const DrawBuffersRange& range = ranges[j];
        // The base vertex is applied by moving the start of each vertex buffer, so the indices are
        // used unchanged. With a stride of 32 and a base vertex of 100, the buffer is bound at
        // byte 3200. Neighbouring ranges with the same base vertex skip the work.
        if (j == 0 || range.baseVertex != ranges[j - 1].baseVertex)
        {
            for (int k = 0; k < streamCount && k < 4; ++k)
            {
                mtl::Buffer* buffer =
                    streams[k].buffer != nullptr ? ToBufferMetal(streams[k].buffer)->CurrentBuffer() : nullptr;
                const int64_t offset = int64_t(streams[k].stride) * range.baseVertex;
                // The bound buffers and offsets are remembered across draws, so they must be
                // cleared whenever a new encoder starts; otherwise a needed bind would be skipped.
                if (buffer != m_BoundVertexBuffers[k] || offset != m_BoundVertexOffsets[k])
                {
                    // Stream k sits at buffer index k + 1, and the default attribute stream below
                    // follows the same rule.
                    encoder->SetVertexBuffer(buffer, size_t(offset), uint32_t(k + 1));
                    m_BoundVertexBuffers[k] = buffer;
                    m_BoundVertexOffsets[k] = offset;
                }
            }
        }
        if (key.needsDefaultAttribute)
            encoder->SetVertexBuffer(m_DefaultAttributeBuffer.Get(), 0, kMetalDefaultAttributeStream + 1);

        const bool quads = range.topology == kPrimitiveQuads;
        const mtl::PrimitiveType type = PrimitiveTypeFor(range.topology);
        const uint32_t count = indices != nullptr ? range.indexCount : range.vertexCount;
        if (quads)
        {
            // Quads are not a Metal primitive: draw their triangles from a transient index buffer.
            const uint32_t quadIndices = count / 4 * 4;
            // Incomplete quads are cut off first: a count of 10 becomes 8 quad indices and 12
            // triangle indices.
            std::vector<uint16_t> expanded(size_t(quadIndices) / 4 * 6);
            if (indices != nullptr)
            {
                mtl::Buffer* source = indices->CurrentBuffer();
                // The CPU reads these indices itself, so the range is checked against the buffer
                // length. The sum is done in size_t to avoid 32-bit overflow, and a failing range
                // is skipped along with its statistics.
                if (source == nullptr || size_t(range.firstIndexByte) + size_t(quadIndices) * 2 > source->Length())
                {
                    ErrorString("Metal: quad indices outside the index buffer");
                    continue;
                }
                ExpandQuads(reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source->Contents()) +
                                                              range.firstIndexByte),
                            quadIndices, expanded.data());
            }
            else
            {
                std::vector<uint16_t> sequence(quadIndices);
                // Without an index buffer the quads use consecutive vertices: firstVertex 8 with
                // four vertices gives 8, 9, 10, 11, which expand to 8, 9, 10, 8, 10, 11.
                for (uint32_t i = 0; i < quadIndices; ++i)
                    sequence[i] = uint16_t(range.firstVertex + i);
                ExpandQuads(sequence.data(), quadIndices, expanded.data());
            }
            // Fewer than four indices leave nothing to draw, and no empty buffer is created.
            if (!expanded.empty())
            {
                // The data is copied into a new buffer for each range; the length is in bytes, two
                // per index.
                mtl::Ref<mtl::Buffer> transient = m_Device->NewBuffer(expanded.data(), expanded.size() * 2);
                encoder->DrawIndexedPrimitives(type, uint32_t(expanded.size()), mtl::IndexTypeUInt16, transient.Get(),
                                               0);
            }
        }
        else if (indices != nullptr)
            encoder->DrawIndexedPrimitives(type, range.indexCount, mtl::IndexTypeUInt16, indices->CurrentBuffer(),
                                           range.firstIndexByte);
        else
            encoder->DrawPrimitives(type, range.firstVertex, range.vertexCount);
        // Quads are counted with their original topology and count, not as expanded triangles. The
        // last argument is true for the first range only, so one call with several ranges can be
        // told from several calls.
        m_Stats.AddDrawRange(GetPrimitiveCount(count, range.topology, true), range.vertexCount, j == 0);
    }
}
