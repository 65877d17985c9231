// GfxDeviceGLES: render state, transforms, viewport and scissor, texture units, GPU programs, clears
// and draws. Each setter compares with GLDeviceState before it reaches the GL state cache.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/RenderTargetManagerGLES.h"
#include "Runtime/GfxDevice/GLES/TextureRecordGLES.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyValues.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

namespace
{
// One/zero factors in both colour and alpha count as blending off. ApplyBlend then disables the
// capability and sends no factors or equation for that state.
bool IsBlendOff(const GLBlendState& state)
{
    return state.srcColor == GL_ONE && state.dstColor == GL_ZERO && state.srcAlpha == GL_ONE &&
           state.dstAlpha == GL_ZERO;
}

// A null surface is not a placeholder, so callers can pass an empty colour or depth slot directly.
bool IsPlaceholder(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & RenderSurfaceBase::kSurfacePlaceholder) != 0;
}

// The order matters to callers: Multiply(view, world) gives the matrix that applies world first
// and view second.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

// Turns a vertex or index count into a primitive count for the frame statistics. Division drops an
// incomplete last primitive: 10 indices as triangles give 3. An unknown topology counts as 0.
uint32_t PrimitivesOf(uint32_t topology, uint32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        // A strip needs two vertices before the first triangle, so 10 vertices give 8. The test
        // keeps the unsigned subtraction from wrapping for 0 or 1.
        return count >= 2 ? count - 2 : 0;
    case kPrimitiveQuads:
        // A quad counts as two triangles. Dividing first drops a partial quad: 10 vertices give 10
        // / 4 * 2 = 4.
        return count / 4 * 2;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count >= 1 ? count - 1 : 0;
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}
} // namespace

// ==== Render state =================================================================================================

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    // Clamping a copy of the key makes all masks above kColorWriteAll look up as the same state.
    // The callback derives the GL values from sourceState, so ApplyBlend can compare and send them
    // without converting again.
    GfxBlendState key = state;
    if (key.renderTargetWriteMask > kColorWriteAll)
        key.renderTargetWriteMask = kColorWriteAll;
    return m_BlendStates.FindOrCreate(key, [](BlendStateGLES& record)
                                      { record.gl = BuildGLBlendState(record.sourceState); });
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    // The GL comparison enums fit in 16 bits. For kFuncDisabled the stored value goes unused,
    // because ApplyDepth turns the test off instead of sending a function.
    return m_DepthStates.FindOrCreate(
        state,
        [](DepthStateGLES& record) { record.glFunc = uint16_t(GetGLCompareFunction(record.sourceState.depthFunc)); });
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return m_StencilStates.FindOrCreate(state, [](StencilStateGLES& record)
                                        { record.gl = BuildGLStencilState(record.sourceState); });
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return m_RasterStates.FindOrCreate(state);
}

// Sends GL the difference between the current blend record and the new one. Both records are
// dereferenced, so m_State.blend must already hold a record before the first change, and callers
// filter out null.
void GfxDeviceGLES::ApplyBlend(const BlendStateGLES* state)
{
    const BlendStateGLES* previous = m_State.blend;
    if (state == previous)
        return;
    m_State.blend = state;
    const GLBlendState& next = state->gl;
    const GLBlendState& last = previous->gl;
    // The write mask is handled ahead of the early return below, since it applies to colour writes
    // whether or not blending is enabled.
    const uint32_t mask = next.source.renderTargetWriteMask;
    if (mask != last.source.renderTargetWriteMask)
        GL_CALL_ON(m_Api, glColorMask)
        ((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0,
         (mask & kColorWriteA) != 0);
    const bool lastOff = IsBlendOff(last);
    if (IsBlendOff(next))
    {
        // The factors and equation of a state with blending off are not sent. From here on
        // m_State.blend may therefore describe values that GL does not hold, which is why the code
        // below tests lastOff before trusting a comparison.
        if (!lastOff)
            m_Api.Disable(kGLCapBlend);
        return;
    }
    if (lastOff)
        m_Api.Enable(kGLCapBlend);
    // Coming from a state with blending off, the factors are sent even if both records agree,
    // because the earlier record's factors may not have reached GL.
    if (lastOff || next.srcColor != last.srcColor || next.dstColor != last.dstColor || next.srcAlpha != last.srcAlpha ||
        next.dstAlpha != last.dstAlpha)
        GL_CALL_ON(m_Api, glBlendFuncSeparate)(next.srcColor, next.dstColor, next.srcAlpha, next.dstAlpha);
    // Equal equations can be skipped only when the previous state had blending on and so went
    // through this same path.
    if (!lastOff && next.colorOp == last.colorOp && next.alphaOp == last.alphaOp)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Bit 2 of equationKind selects an advanced equation, which takes one operation for colour and
    // alpha together and needs hasBlendAdvanced. Bit 1 marks an equation that needs
    // hasBlendMinMax. Others go out as separate colour and alpha operations.
    if (next.equationKind & 2)
    {
        if (caps.hasBlendAdvanced)
            GL_CALL_ON(m_Api, glBlendEquation)(next.colorOp);
    }
    else if ((next.equationKind & 1) && !caps.hasBlendMinMax)
        return;
    else
        GL_CALL_ON(m_Api, glBlendEquationSeparate)(next.colorOp, next.alphaOp);
}

// Works on differences like ApplyBlend, so m_State.depth must hold a record before the first
// change. The enable bit, the function and the write flag are compared separately.
void GfxDeviceGLES::ApplyDepth(const DepthStateGLES* state)
{
    const DepthStateGLES* previous = m_State.depth;
    if (state == previous)
        return;
    m_State.depth = state;
    const GfxDepthState& next = state->sourceState;
    const GfxDepthState& last = previous->sourceState;
    // kFuncDisabled is a value of depthFunc rather than a separate flag, so the capability is
    // switched only when exactly one of the two states has it.
    if ((next.depthFunc == kFuncDisabled) != (last.depthFunc == kFuncDisabled))
    {
        if (next.depthFunc == kFuncDisabled)
            m_Api.Disable(kGLCapDepthTest);
        else
            m_Api.Enable(kGLCapDepthTest);
    }
    // Leaving the disabled state also gets here, since kFuncDisabled differs from any real
    // function. The function is thus sent again whenever the test is turned back on.
    if (next.depthFunc != last.depthFunc && next.depthFunc != kFuncDisabled)
        GL_CALL_ON(m_Api, glDepthFunc)(state->glFunc);
    if (next.depthWrite != last.depthWrite)
        GL_CALL_ON(m_Api, glDepthMask)(next.depthWrite ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::ApplyRaster(const RasterStateGLES* requested)
{
    // The state is remembered as requested, before ResolveRasterState may replace it, so that
    // SetForceCullMode can resolve the same request again later. m_State.raster holds the resolved
    // record, which is what the comparison needs.
    m_RequestedRaster = requested;
    const RasterStateGLES* state = static_cast<const RasterStateGLES*>(ResolveRasterState(requested));
    const RasterStateGLES* previous = m_State.raster;
    if (state == previous)
        return;
    m_State.raster = state;
    const GfxRasterState& next = state->sourceState;
    const GfxRasterState& last = previous->sourceState;
    if (next.cullMode != last.cullMode)
        m_Api.SetCullMode(next.cullMode);
    // The biases are compared as floats because that is what glPolygonOffset receives. Integer
    // values that round to the same float, such as 16777216 and 16777217, cause no call.
    if (next.slopeScaledDepthBias != last.slopeScaledDepthBias || float(next.depthBias) != float(last.depthBias))
    {
        GL_CALL_ON(m_Api, glPolygonOffset)(next.slopeScaledDepthBias, float(next.depthBias));
        // Offsetting is enabled if either term is non-zero. While both terms stay the same, the
        // capability is already right and this block is not entered.
        if (next.slopeScaledDepthBias != 0.0f || next.depthBias != 0)
            m_Api.Enable(kGLCapPolygonOffsetFill);
        else
            m_Api.Disable(kGLCapPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const BlendStateGLES* blend = static_cast<const BlendStateGLES*>(state);
    if (blend == nullptr)
        return;
    // The check uses the render target setup pending at this moment. The choice is not revisited
    // when the targets change later, so the blend state has to be set again after a new setup.
    const RenderTargetSetup& pending = m_CurrentManager->GetPendingSetup();
    if (pending.colorCount > 0 && IsPlaceholder(pending.color[0]))
    {
        // A target without storage takes no colour writes whatever the pass asks.
        GfxBlendState masked = blend->sourceState;
        // Records may be shared by several users, so the mask is changed on a copy of the source
        // state and a record is looked up for that copy.
        masked.renderTargetWriteMask = 0;
        blend = static_cast<const BlendStateGLES*>(CreateBlendState(masked));
    }
    else if (blend->sourceState.renderTargetWriteMask == 0)
        blend = m_State.defaultBlend;
    ApplyBlend(blend);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DepthStateGLES* depth = static_cast<const DepthStateGLES*>(state);
    if (depth == nullptr)
        return;
    // A placeholder depth surface gets the default depth state in place of the requested one. As
    // with blending, this is decided from the setup pending at the time of the call.
    if (IsPlaceholder(m_CurrentManager->GetPendingSetup().depth))
        depth = m_State.defaultDepth;
    ApplyDepth(depth);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const StencilStateGLES* stencil = static_cast<const StencilStateGLES*>(state);
    // The reference value is not part of the stencil record, so the same record with a new
    // reference must still be sent.
    if (stencil == nullptr || (stencil == m_State.stencil && stencilRef == m_State.stencilRef))
        return;
    m_State.stencil = stencil;
    m_State.stencilRef = stencilRef;
    m_Api.SetStencilState(&stencil->gl, stencilRef);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state != nullptr)
        ApplyRaster(static_cast<const RasterStateGLES*>(state));
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // No sRGB write control is reported on this platform: the request is only remembered.
    m_State.sRGBWrite = enable;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return false;
}

// The two flags cancel out: with both clear or both set the front face is GL_CW, and with just one
// set it is GL_CCW. Both setters call this after storing their flag.
void GfxDeviceGLES::ApplyFrontFace()
{
    GL_CALL_ON(m_Api, glFrontFace)((m_State.invertWinding != 0) == m_RevertBackfacing ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetRevertBackfacing(bool enable)
{
    if (enable == m_RevertBackfacing)
        return;
    m_RevertBackfacing = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetInvertWinding(bool invert)
{
    if (int(invert) == m_State.invertWinding)
        return;
    m_State.invertWinding = invert ? 1 : 0;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    // Nothing has been requested before the first SetRasterState, and then the new mode simply
    // waits. Otherwise the last request is resolved again, so the change takes effect without the
    // caller setting its raster state anew.
    if (m_RequestedRaster != nullptr)
        ApplyRaster(m_RequestedRaster);
}

void GfxDeviceGLES::SetWireframe(bool) {}

bool GfxDeviceGLES::GetWireframe()
{
    return false;
}

void GfxDeviceGLES::SetInvertProjectionMatrix(bool) {}

void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Advanced blend equations without coherent support need a barrier between draws that overlap,
    // so that a later draw reads the finished result of an earlier one. Coherent hardware orders
    // this itself.
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent)
        reinterpret_cast<void (*)()>(m_Api.Slot(kGL_glBlendBarrier))();
}

void GfxDeviceGLES::SetLineSmoothing(bool enable)
{
    // Line smoothing, like polygon mode, belongs to desktop GL and is absent from core GLES, where
    // enabling it would raise an error.
    if (!m_Caps.hasPolygonMode)
        return;
    if (enable)
        m_Api.Enable(kGLCapLineSmooth);
    else
        m_Api.Disable(kGLCapLineSmooth);
}

// ==== Transforms, viewport and scissor ===============================================================================

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // Only the dirty bit is set here. The products are formed when GetWorldViewMatrix or
    // BeforeDrawCall needs them, so several changes between draws cost one multiplication.
    m_State.world = matrix;
    m_State.dirty |= kWorldDirtyGLES;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    // Both bits are set because this call also resets the world matrix to identity. A caller must
    // therefore set the view first and the world matrix after it, or the world matrix is lost.
    m_State.dirty |= kWorldDirtyGLES | kViewDirtyGLES;
    m_BuiltinParamValues.matrices[kShaderMatView] = matrix;
    m_BuiltinParamValues.matrices[kShaderMatViewProj] = Multiply(m_BuiltinParamValues.matrices[kShaderMatProj], matrix);
    m_State.world.SetIdentity();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.projection = matrix;
    m_BuiltinParamValues.matrices[kShaderMatProj] = matrix;
    // The view-projection product is kept current by both this setter and SetViewMatrix, so the
    // two can be called in either order.
    m_BuiltinParamValues.matrices[kShaderMatViewProj] = Multiply(matrix, m_BuiltinParamValues.matrices[kShaderMatView]);
    m_State.dirty |= kProjectionDirtyGLES;
}

// The dirty bits say which built-in matrices the bound program has not received yet, so asking for the
// product must leave them set for the next draw.
const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix()
{
    // With neither bit set, worldView still holds the product from an earlier call or draw. While
    // a bit stays set the product is formed again on each request, which gives the same result.
    if (m_State.dirty & (kWorldDirtyGLES | kViewDirtyGLES))
        m_State.worldView = Multiply(m_BuiltinParamValues.matrices[kShaderMatView], m_State.world);
    return m_State.worldView;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldMatrix()
{
    return m_State.world;
}

const Matrix4x4f& GfxDeviceGLES::GetViewMatrix()
{
    return m_BuiltinParamValues.matrices[kShaderMatView];
}

const Matrix4x4f& GfxDeviceGLES::GetProjectionMatrix()
{
    return m_State.projection;
}

const Matrix4x4f& GfxDeviceGLES::GetDeviceProjectionMatrix()
{
    return m_State.projection;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // GetViewport answers from this copy, so it returns the rectangle as requested, whatever the
    // manager does with its own copy.
    m_State.viewport = rect;
    const int values[4] = {rect.x, rect.y, rect.width, rect.height};
    m_CurrentManager->SetViewport(values);
}

RectInt GfxDeviceGLES::GetViewport()
{
    return m_State.viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The test is switched on by the first rectangle and stays on until DisableScissor. Disabling
    // keeps the stored rectangle, so GetScissorRect still reports the last one set.
    if (!m_State.scissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_State.scissorEnabled = true;
    }
    m_State.scissor = rect;
    const int values[4] = {rect.x, rect.y, rect.width, rect.height};
    m_CurrentManager->SetScissor(values);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_State.scissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    m_State.scissorEnabled = false;
}

bool GfxDeviceGLES::IsScissorEnabled()
{
    return m_State.scissorEnabled;
}

RectInt GfxDeviceGLES::GetScissorRect()
{
    return m_State.scissor;
}

// ==== Texture units ==================================================================================================

void GfxDeviceGLES::SetTextureUnit(GLuint name, int dimension, int unit, int samplerMode)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    GLDeviceState::TextureUnit& record = m_State.units[unit];
    // Sampler objects are handled only with hasComputeShaders. Without it samplerMode has no
    // effect and is not recorded.
    if (samplerMode != record.samplerMode && m_Caps.hasComputeShaders)
    {
        GLuint sampler = 0;
        // Modes 0 to 3 use four shared samplers, each created on first use and kept for later
        // units. Any other mode, such as the 4 passed by SetTextures, leaves sampler 0, and the
        // unit then follows the texture's own parameters.
        if (samplerMode >= 0 && samplerMode < 4)
        {
            GLuint& shared = m_State.samplers[samplerMode];
            if (shared == 0)
                shared = m_Api.CreateSampler(samplerMode == 1 || samplerMode == 3 ? 1 : 0, samplerMode < 2 ? 1 : 0, 0);
            sampler = shared;
        }
        m_Api.BindSampler(uint32_t(unit), sampler);
        record.samplerMode = samplerMode;
    }
    // usedUnits is a high-water mark: binding unit 5 after unit 2 raises it to 6, and binding unit
    // 2 again leaves it there.
    m_State.usedUnits = std::max(m_State.usedUnits, unit + 1);
    m_State.activeUnit = unit;
    // The GL cache knows what every unit holds even after uploads and blits bound textures behind
    // the device, so it decides whether a bind is needed.
    m_Api.BindTextureForDraw(uint32_t(unit), name, dimension);
    record.name = name;
    record.dimension = dimension;
}

void GfxDeviceGLES::SetTextures(GpuProgramStage, int count, const GfxTextureBinding* bindings)
{
    TextureIdMap* map = GetTextureIdMap();
    for (int i = 0; i < count; ++i)
    {
        const TextureRecordGLES* record =
            map != nullptr ? static_cast<const TextureRecordGLES*>(map->Find(bindings[i].texture)) : nullptr;
        // An id without a record binds name 0 with dimension 2, so the unit does not keep the
        // texture of an earlier draw.
        SetTextureUnit(record != nullptr ? record->name : 0, record != nullptr ? record->dimension : 2,
                       bindings[i].unit, 4);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filter, int wrapMode, int anisoLevel,
                                     bool hasMipMaps, int, float mipBias)
{
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture);
    if (record == nullptr)
        return;
    // The record may exist before its GL texture does. Generating the name here lets parameters be
    // set ahead of any upload, and the dimension is stored with it for later binds.
    if (record->name == 0 || record->name == kGLInvalidName)
    {
        record->name = m_Api.GenTexture(dimension);
        record->dimension = dimension;
    }
    // GL sets parameters on a bound texture, so unit 0 is borrowed for it. Its earlier texture is
    // not put back, and textures for a draw must be bound after this call.
    SetTextureUnit(record->name, dimension, 0, 4);
    // The parameters go to the active unit's texture, and the bind above leaves another unit active
    // when unit 0 already held this texture.
    m_Api.SetActiveUnit(0);
    // Trilinear filtering needs mip levels; without them it is bilinear.
    const int effective = filter == 2 && !hasMipMaps ? 1 : filter;
    m_Api.SetSamplerParams(dimension, effective, wrapMode, anisoLevel, hasMipMaps, mipBias);
}

// ==== GPU programs
// ======================================================================================================

void GfxDeviceGLES::UseProgram(GLuint program, bool tessellated, uint32_t patchVertices)
{
    m_Api.UseProgram(program, tessellated);
    if (tessellated)
        m_Api.SetPatchVertices(patchVertices);
    // Uniform values belong to a program, so a newly used program may hold old matrices or none.
    // Setting the bits that BeforeDrawCall tests makes it send the matrices again.
    m_State.dirty |= 7;
}

void GfxDeviceGLES::SetShadersThreadable(const GpuProgramStageBinding* stages)
{
    // The vertex binding supplies the linked program for all stages, and the other entries are not
    // read. Without a usable one, program and params become null, which makes
    // SetShaderPropertyBlock return early and BeforeDrawCall skip the matrices.
    const GpuProgramStageBinding& vertex = stages[kGpuProgramVertex];
    if (vertex.program == nullptr || vertex.program->GetKind() != GlslGpuProgramGLES::kKind)
    {
        m_State.program = nullptr;
        m_State.params = nullptr;
        return;
    }
    GlslGpuProgramGLES* program = static_cast<GlslGpuProgramGLES*>(vertex.program);
    m_State.program = program;
    m_State.params = vertex.parameters;
    program->Apply(*this, vertex.parameters, vertex.values);
    m_State.constantBufferTable = vertex.parameters;
    m_State.uniformCache = &program->UniformCache();
    // BeforeDrawCall reads the matrix slots from here. A binding without a parameter table falls
    // back to the device's own slots.
    m_BuiltinMatrixParams[kGpuProgramVertex] =
        vertex.parameters != nullptr ? vertex.parameters->GetBuiltinMatrixParams() : m_OwnBuiltinMatrixParams;
}

bool GfxDeviceGLES::IsShaderActive(GpuProgramStage stage)
{
    return m_State.program != nullptr && m_State.program->HasStage(stage);
}

// Overrides single values of the current program. It must follow SetShadersThreadable, which
// supplies the table used for the lookup, and the glUniform calls act on the program in use. Names
// the program does not know are skipped.
void GfxDeviceGLES::SetShaderPropertyBlock(const ShaderPropertyValues* block)
{
    if (block == nullptr || m_State.program == nullptr || m_State.params == nullptr)
        return;
    GpuProgramParameterTable& table = *m_State.params;
    const float* words = block->GetValues().data();
    for (const ShaderPropertyEntry& entry : block->GetEntries())
    {
        const float* value = words + entry.offset;
        if (entry.textureDimension != 0)
        {
            const GpuProgramTextureParam* param = table.FindTextureParam(entry.name, entry.textureDimension);
            if (param == nullptr)
                continue;
            GfxTextureBinding binding = {0, param->unit, param->samplerIndex};
            // A texture entry keeps its id as raw bits among the float values, so it is copied
            // bytewise instead of being converted from a float.
            std::memcpy(&binding.texture, value, sizeof(binding.texture));
            SetTextures(kGpuProgramFragment, 1, &binding);
            continue;
        }
        int constantBuffer = -1;
        const GpuProgramValueParam* param = table.FindParam(entry.name, &constantBuffer);
        // The entry must have the same number of rows as the parameter, which keeps a vector from
        // being read as a matrix of 16 floats. Shapes other than one or four rows are skipped.
        if (param == nullptr || param->rows != entry.rows || (entry.rows != 1 && entry.rows != 4))
            continue;
        // Four floats are always made available to the code below. A four-column entry fills them
        // all; any other single-row entry supplies its first float and leaves zeros in the rest.
        float vector[4] = {value[0], 0, 0, 0};
        if (entry.rows == 1 && entry.columns == 4)
            std::memcpy(vector, value, sizeof(vector));
        const float* source = entry.rows == 4 ? value : vector;
        if (constantBuffer >= 0)
        {
            // Uniform-block values go where the program's own values went; the draw uploads them.
            const GpuProgramConstantBuffer& block = table.GetConstantBuffers()[size_t(constantBuffer)];
            // Matrices write 64 bytes. Vectors write as many floats as the parameter has columns,
            // so three columns write 12 bytes and the value packed after them is left alone.
            const int buffer = m_ConstantBuffers.Find(block.nameID, constantBuffer, uint32_t(block.size));
            if (buffer >= 0)
                m_ConstantBuffers.Write(buffer, size_t(param->index), source,
                                        entry.rows == 4 ? sizeof(float) * 16 : size_t(param->columns) * 4);
        }
        else if (entry.rows == 4)
            GL_CALL_ON(m_Api, glUniformMatrix4fv)(param->index, 1, GL_FALSE, source);
        else if (m_State.uniformCache != nullptr)
            SetCachedUniformGLES(m_Api, *m_State.uniformCache, param->columns, param->valueType, param->index, source);
    }
}

void GfxDeviceGLES::RegisterConstantBuffer(int nameID, int size)
{
    if (size > 0)
        m_ConstantBuffers.Add(nameID, uint32_t(size));
}

// ==== Clears
// ==========================================================================================================

void GfxDeviceGLES::OpenWriteMasks(bool color, bool depth, bool stencil)
{
    // GL clears only what the write masks let through.
    if (color)
    {
        // The masks are opened through the ordinary state records, so m_State keeps matching GL
        // and the next state set is compared correctly. Nothing here restores the old masks; a
        // caller that needs them must set its states again after the clear.
        GfxBlendState blend = m_State.blend->sourceState;
        blend.renderTargetWriteMask = kColorWriteAll;
        ApplyBlend(static_cast<const BlendStateGLES*>(CreateBlendState(blend)));
    }
    if (depth)
    {
        GfxDepthState writes = m_State.depth->sourceState;
        writes.depthWrite = 1;
        ApplyDepth(static_cast<const DepthStateGLES*>(CreateDepthState(writes)));
    }
    if (stencil)
    {
        GfxStencilState writes = m_State.stencil->sourceState;
        writes.writeMask = 0xFF;
        // The stencil reference is passed through unchanged, because only the write mask matters
        // to the clear.
        SetStencilState(CreateStencilState(writes), m_State.stencilRef);
    }
}

void GfxDeviceGLES::ClearWithState(bool clearColor, bool clearDepth, bool clearStencil, const ColorRGBA& color,
                                   float depth, int stencil)
{
    OpenWriteMasks(clearColor, clearDepth, clearStencil);
    const uint32_t bits = (clearColor ? GL_COLOR_BUFFER_BIT | (m_Caps.hasCoverageSample ? 0x8000u : 0u) : 0u) |
                          (clearDepth ? GL_DEPTH_BUFFER_BIT : 0u) | (clearStencil ? GL_STENCIL_BUFFER_BIT : 0u);
    // Clears whatever is bound, directly through the API object, whereas Clear hands the request
    // to the render target manager. With no buffer chosen no GL call is made.
    if (bits == 0)
        return;
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    m_Api.Clear(bits, rgba, depth, stencil);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil)
{
    // The manager decides which of the buffers exist and clears them.
    OpenWriteMasks((clearFlags & kGfxClearColor) != 0, (clearFlags & kGfxClearDepth) != 0,
                   (clearFlags & kGfxClearStencil) != 0);
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    m_CurrentManager->Clear(clearFlags, rgba, depth, stencil);
}

// ==== Draws
// ===========================================================================================================

void GfxDeviceGLES::SendBuiltinMatrix(const BuiltinMatrixParam& slot, const Matrix4x4f& value)
{
    // A key of 0 means a plain uniform, with registerIndex as its location. Otherwise the matrix
    // lives in a constant buffer and registerIndex is the position to write at.
    if (slot.constantBufferKey == 0)
    {
        GL_CALL_ON(m_Api, glUniformMatrix4fv)(slot.registerIndex, 1, GL_FALSE, value.GetPtr());
        return;
    }
    // The key packs the name id in the low 16 bits and the size in the high 16. For 0x01000005
    // this gives name 5 and size 256. The cast to unsigned keeps the shift from spreading a sign
    // bit.
    const int nameID = slot.constantBufferKey & 0xFFFF;
    const uint32_t size = uint32_t(slot.constantBufferKey) >> 16;
    const int entry = m_ConstantBuffers.Find(nameID, -1, size);
    if (entry >= 0)
        m_ConstantBuffers.Write(entry, size_t(slot.registerIndex), value.GetPtr(), sizeof(Matrix4x4f));
}

void GfxDeviceGLES::BeforeDrawCall()
{
    m_CurrentManager->PrepareForRendering();
    // The bits are copied because m_State.dirty is cleared below, before the tests that decide
    // which matrices to send.
    const uint32_t dirty = m_State.dirty;
    if (dirty & (kWorldDirtyGLES | kViewDirtyGLES))
        m_State.worldView = Multiply(m_BuiltinParamValues.matrices[kShaderMatView], m_State.world);
    const BuiltinMatrixParam* slots = m_BuiltinMatrixParams[kGpuProgramVertex];
    // Without a program or slots the dirty bits stay set, so the matrices remain pending until a
    // draw that can take them.
    if (m_State.program != nullptr && slots != nullptr && (dirty & 7) != 0)
    {
        // Sent once: a uniform set again with the same value still makes the driver re-validate and
        // copy the program's constants on the next draw.
        m_State.dirty &= ~uint32_t(kWorldDirtyGLES | kViewDirtyGLES | kProjectionDirtyGLES);
        enum
        {
            kMVP,
            kModelView,
            kObject2World,
            kWorld2Object,
            kTransposeModelView,
            kInverseTransposeModelView
        };
        // A negative registerIndex marks a matrix the program does not use. This product depends
        // on all three transforms, so any dirty bit sends it, while the groups below go out only
        // when their own inputs changed.
        if (slots[kMVP].registerIndex >= 0)
            SendBuiltinMatrix(slots[kMVP], Multiply(m_BuiltinParamValues.matrices[kShaderMatProj], m_State.worldView));
        if (dirty & (kWorldDirtyGLES | kViewDirtyGLES))
        {
            if (slots[kModelView].registerIndex >= 0)
                SendBuiltinMatrix(slots[kModelView], m_State.worldView);
            if (slots[kTransposeModelView].registerIndex >= 0)
            {
                // Transposing a copy leaves m_State.worldView intact for the inverse below and for
                // later draws that find no dirty bit.
                Matrix4x4f transposed = m_State.worldView;
                SendBuiltinMatrix(slots[kTransposeModelView], transposed.Transpose());
            }
            if (slots[kInverseTransposeModelView].registerIndex >= 0)
            {
                Matrix4x4f inverse;
                Matrix4x4f::InvertAffine(m_State.worldView, inverse);
                SendBuiltinMatrix(slots[kInverseTransposeModelView], inverse.Transpose());
            }
        }
        if (dirty & kWorldDirtyGLES)
        {
            if (slots[kObject2World].registerIndex >= 0)
                SendBuiltinMatrix(slots[kObject2World], m_State.world);
            if (slots[kWorld2Object].registerIndex >= 0)
            {
                Matrix4x4f inverse;
                Matrix4x4f::InvertAffine(m_State.world, inverse);
                SendBuiltinMatrix(slots[kWorld2Object], inverse);
            }
        }
    }
    // The upload has to come after the matrices, since SendBuiltinMatrix may only have written
    // them into the constant buffer copies.
    m_ConstantBuffers.Upload();
    if (m_Caps.hasComputeShaders)
        m_Compute.BindRandomWriteTargets(m_State.params);
    m_Compute.IssuePendingBarriers();
}

void GfxDeviceGLES::BindVertexAttributes(const VertexAttributeSourcesGLES& sources, const VertexDeclarationGLES& layout,
                                         const VertexStreamGLES* streams, uint32_t firstVertex, uint32_t streamCount,
                                         uint32_t vertexCount, const VertexStreamGLES constants[2])
{
    // Walking every channel and attribute through the state cache costs more than the draw's own work
    // when objects in a row share a mesh layout, so an unchanged binding is recognised up front.
    VertexAttributeBindingKey key{};
    key.declaration = &layout;
    key.sources = sources;
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        const DataBufferGLES* data = streams[i].buffer != nullptr ? streams[i].buffer->GetDataBuffer() : nullptr;
        // GL names are stored rather than wrapper pointers, so a buffer whose data moved to a new
        // GL object no longer matches the bound key.
        key.streamNames[i] = data != nullptr ? data->GetName() : 0;
        key.strides[i] = streams[i].buffer != nullptr ? streams[i].stride : 0;
    }
    for (int i = 0; i < 2; ++i)
    {
        const DataBufferGLES* data = constants[i].buffer != nullptr ? constants[i].buffer->GetDataBuffer() : nullptr;
        key.constantNames[i] = data != nullptr ? data->GetName() : 0;
    }
    key.firstVertex = firstVertex;
    key.streamCount = streamCount;
    // Only whether there are vertices is part of the key. Draws of 100 and 200 vertices from the
    // same buffers can therefore share one binding.
    key.hasVertices = vertexCount != 0;
    key.attributeVersion = m_Api.Cache().attributeVersion;
    if (std::memcmp(&key, &m_BoundAttributes, sizeof(key)) == 0)
        return;
    BindVertexChannelsToAttributes(m_Api, sources, layout, streams, firstVertex, streamCount, vertexCount, constants);
    // Binding goes through the state cache and may advance its version. The version is read again
    // so that the stored key describes the state after the bind; with the old value the next
    // identical draw could fail to match.
    key.attributeVersion = m_Api.Cache().attributeVersion;
    m_BoundAttributes = key;
}

void GfxDeviceGLES::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const VertexChannelBindings& bindings)
{
    if (declaration == nullptr || rangeCount <= 0)
        return;
    const VertexDeclarationGLES& layout = *reinterpret_cast<const VertexDeclarationGLES*>(declaration);
    streamCount = std::clamp(streamCount, 0, int(kMaxVertexStreams));

    VertexAttributeSourcesGLES sources;
    bool needsConstantStreams = false;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const int target = bindings.targets[channel];
        if (target < 0 || target >= kVertexAttributeTargetCount)
            continue;
        sources.targetMask |= 1u << target;
        sources.sourceChannel[target] = int8_t(channel);
        const ChannelInfo& info = layout.layout.channels[channel];
        // A channel whose stream index is one past the supplied streams has no data from the
        // caller. With two streams, indices 0 and 1, a channel on stream 2 asks for the default
        // buffers.
        needsConstantStreams |= info.dimension != 0 && info.stream == uint32_t(streamCount);
    }
    uint32_t maxVertex = 0;
    for (int i = 0; i < rangeCount; ++i)
        maxVertex = std::max(maxVertex, ranges[i].firstVertex + ranges[i].vertexCount);

    VertexStreamGLES glStreams[kMaxVertexStreams] = {};
    for (int i = 0; i < streamCount; ++i)
        glStreams[i] = VertexStreamGLES{GetVertexBufferGLES(streams[i].buffer), streams[i].stride};
    VertexStreamGLES constants[2] = {};
    if (needsConstantStreams)
    {
        const VertexStreamSource normals = GetDefaultVertexBuffer(1, maxVertex);
        const VertexStreamSource others = GetDefaultVertexBuffer(0, maxVertex);
        constants[0] = VertexStreamGLES{GetVertexBufferGLES(normals.buffer), 8};
        constants[1] = VertexStreamGLES{GetVertexBufferGLES(others.buffer), 8};
    }

    const IndexBufferGLES* indices = GetIndexBufferGLES(indexBuffer);
    DataBufferGLES* indexData = indices != nullptr ? indices->GetDataBuffer() : nullptr;
    const bool baseVertexDraws = m_Caps.hasBaseVertex;
    GfxDeviceStats& stats = GetFrameStats();
    // Each indexed range is drawn with its own base vertex: by the draw call where GL can, else by
    // pointing the attributes at that range's first vertex.
    int64_t boundOffset = -1;
    // No offset equals -1, as offsets are unsigned, so the first range drawn binds its attributes.
    // The flag is cleared only after a draw, so skipped ranges do not use up the BeforeDrawCall.
    bool first = true;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        const bool indexed = indices != nullptr && range.indexCount > 0;
        // An index buffer that never received indices has nothing to draw with.
        if (indexed && indexData == nullptr)
            continue;
        // For a base vertex of 400, base vertex support gives offset 0 and passes 400 to the draw.
        // Without it the attributes start at vertex 400 and the draw gets 0. Unindexed ranges need
        // no offset, as DrawArrays takes firstVertex.
        const uint32_t offset = baseVertexDraws || !indexed ? 0u : range.baseVertex;
        if (int64_t(offset) != boundOffset)
        {
            BindVertexAttributes(sources, layout, glStreams, offset, uint32_t(streamCount), maxVertex, constants);
            boundOffset = offset;
        }
        // Program, matrices and targets do not change between the ranges of one call, so the
        // preparation runs once, before the first range that is drawn.
        if (first)
            BeforeDrawCall();
        if (indexed)
        {
            m_Api.BindElementArrayBuffer(indexData->GetName());
            m_Api.DrawElements(int(range.topology), range.firstIndexByte, int(range.indexCount),
                               baseVertexDraws ? int(range.baseVertex) : 0, int(range.instanceCount));
        }
        else
            m_Api.DrawArrays(int(range.topology), int(range.firstVertex), int(range.vertexCount),
                             int(range.instanceCount));
        const uint32_t count = indexed ? range.indexCount : range.vertexCount;
        stats.AddDrawRange(PrimitivesOf(range.topology, count), range.vertexCount, first);
        first = false;
    }

    if (indexData != nullptr)
        indexData->MarkUsed();
    // A stream may have no buffer, or a buffer without GL data, so both are checked before
    // marking.
    for (int i = 0; i < streamCount; ++i)
        if (glStreams[i].buffer != nullptr && glStreams[i].buffer->GetDataBuffer() != nullptr)
            glStreams[i].buffer->GetDataBuffer()->MarkUsed();
}
