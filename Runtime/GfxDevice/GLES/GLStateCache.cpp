// The cached state-setting operations of GLApi and ResetStateCache. "Skips when cached" means: when
// the cache is valid and already holds the requested value nothing is sent; otherwise the GL call is
// made and the cache updated.
#include <cstring>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"

// Sets the low three bits of a flag word reached through a pointer and leaves its other bits
// alone. The pointer may be null, in which case there is nobody to notify.
void GLApi::MarkVertexInputDirty()
{
    if (m_VertexInputDirty != nullptr)
        *m_VertexInputDirty |= 7u;
}

// The cap argument is an index and not a GL enum: it selects one bit of the 64-bit enabledCaps
// mask, and GetGLEnableCap turns it into the enum. Index 3, for example, tests and sets mask 8. It
// must lie in 0 to 63 for the shift to be defined.
void GLApi::Enable(int cap)
{
    uint64_t bit = uint64_t(1) << cap;
    if (m_Cache.cacheValid && (m_Cache.enabledCaps & bit) != 0)
        return;
    m_Cache.enabledCaps |= bit;
    GL_CALL(glEnable)(GetGLEnableCap(cap));
}

void GLApi::Disable(int cap)
{
    uint64_t bit = uint64_t(1) << cap;
    // While the cache is invalid the bit proves nothing about GL, so the call goes out even when
    // the bit is already clear. ResetStateCache relies on this.
    if (m_Cache.cacheValid && (m_Cache.enabledCaps & bit) == 0)
        return;
    m_Cache.enabledCaps &= ~bit;
    GL_CALL(glDisable)(GetGLEnableCap(cap));
}

void GLApi::UseProgram(GLuint program, bool hasTessellation)
{
    // Only the program name is compared. The tessellation flag is stored just when the program
    // changes, so a given program has to come with the same flag each time.
    if (m_Cache.cacheValid && m_Cache.currentProgram == program)
        return;
    m_Cache.currentProgram = program;
    m_Cache.programHasTessellation = hasTessellation;
    GL_CALL(glUseProgram)(program);
}

// Returns true when a bind was sent and false when the slot already held the framebuffer. Slot 0
// mirrors GL_FRAMEBUFFER_BINDING and slot 1 the read binding.
bool GLApi::BindFramebuffer(int which, GLuint framebuffer)
{
    // There is no cacheValid test here, because ResetStateCache fills both slots with bindings
    // queried from GL and not with assumed values.
    if (m_Cache.framebuffer[which] == framebuffer)
        return false;
    GLenum target = m_Tables->framebufferTarget[which];
    // GL_FRAMEBUFFER binds for drawing and reading at once, so both slots must follow. After
    // binding 5 this way, a request for 5 on either slot returns false.
    if (target == GL_FRAMEBUFFER)
        m_Cache.framebuffer[0] = m_Cache.framebuffer[1] = framebuffer;
    else
        m_Cache.framebuffer[which] = framebuffer;
    GL_CALL(glBindFramebuffer)(target, framebuffer);
    return true;
}

void GLApi::SetActiveUnit(uint32_t unit)
{
    if (m_Cache.cacheValid && m_Cache.activeUnit == unit)
        return;
    m_Cache.activeUnit = unit;
    GL_CALL(glActiveTexture)(GL_TEXTURE0 + unit);
}

void GLApi::BindTexture(GLuint texture, int dimension)
{
    // glBindTexture acts on the active unit, so the cache slot is picked by activeUnit.
    // SetActiveUnit must therefore have selected the wanted unit first, as BindTextureOnUnit does.
    uint32_t unit = m_Cache.activeUnit;
    if (m_Cache.cacheValid && m_Cache.unitTexture[unit] == texture)
        return;
    m_Cache.unitTexture[unit] = texture;
    m_Cache.unitDimension[unit] = dimension;
    GL_CALL(glBindTexture)(TextureTarget(dimension), texture);
}

void GLApi::BindTextureOnUnit(uint32_t unit, GLuint texture, int dimension)
{
    SetActiveUnit(unit);
    BindTexture(texture, dimension);
}

void GLApi::BindTextureForDraw(uint32_t unit, GLuint texture, int dimension)
{
    // A unit that already holds the texture needs no unit switch either: binding two units per draw
    // would otherwise cost two glActiveTexture calls every draw even when nothing changes.
    if (m_Cache.cacheValid && m_Cache.unitTexture[unit] == texture)
        return;
    // Only this path switches units. When the early return above is taken, the active unit stays
    // whatever it was, so callers must not assume that the given unit is active afterwards.
    BindTextureOnUnit(unit, texture, dimension);
}

void GLApi::BindSampler(uint32_t unit, GLuint sampler)
{
    if (m_Cache.cacheValid && m_Cache.unitSampler[unit] == sampler)
        return;
    m_Cache.unitSampler[unit] = sampler;
    // glBindSampler takes the plain unit number, not GL_TEXTURE0 plus the unit, and does not
    // depend on the active unit, so no SetActiveUnit is needed.
    GL_CALL(glBindSampler)(unit, sampler);
}

// Returns the GL target that was really used. It can differ from the one asked for, so follow-up
// calls on the buffer should use the returned value.
GLenum GLApi::BindBuffer(GLuint buffer, int target)
{
    // Without real targets all requests collapse onto dataBufferTarget. The replacement comes
    // before both the table lookup and the cache access, so the cached slot matches the binding
    // point that GL changes.
    if (!m_Caps->useRealBufferTargets)
        target = m_Caps->dataBufferTarget;
    GLenum glTarget = m_Tables->bufferTarget[target];
    if (m_Cache.cacheValid && m_Cache.bufferBinding[target] == buffer)
        return glTarget;
    m_Cache.bufferBinding[target] = buffer;
    GL_CALL(glBindBuffer)(glTarget, buffer);
    return glTarget;
}

// Binds to the element array target directly, without the target substitution that BindBuffer may
// apply, since indexed draws read from this binding point. The vertex input flags are raised only
// when the binding is really sent.
void GLApi::BindElementArrayBuffer(GLuint buffer)
{
    if (m_Cache.cacheValid && m_Cache.bufferBinding[kGLBufferElementArray] == buffer)
        return;
    m_Cache.bufferBinding[kGLBufferElementArray] = buffer;
    GL_CALL(glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, buffer);
    MarkVertexInputDirty();
}

void GLApi::BindDrawIndirectBuffer(GLuint buffer)
{
    if (m_Cache.cacheValid && m_Cache.bufferBinding[kGLBufferDrawIndirect] == buffer)
        return;
    m_Cache.bufferBinding[kGLBufferDrawIndirect] = buffer;
    GL_CALL(glBindBuffer)(GL_DRAW_INDIRECT_BUFFER, buffer);
}

namespace
{
// The indexed bindings share one rule: skip when cached, else glBindBufferBase.
template <size_t N>
bool NeedsIndexedBind(bool cacheValid, GLuint (&cache)[N], int index, GLuint buffer)
{
    // The cache is updated before the caller has sent anything, so a caller that gets true must
    // issue the bind at once or cache and GL drift apart. The index must be below N, the array's
    // length.
    if (cacheValid && cache[index] == buffer)
        return false;
    cache[index] = buffer;
    return true;
}
} // namespace

void GLApi::BindUniformBuffer(int index, GLuint buffer)
{
    if (NeedsIndexedBind(m_Cache.cacheValid, m_Cache.uniformBufferBinding, index, buffer))
        GL_CALL(glBindBufferBase)(GL_UNIFORM_BUFFER, static_cast<GLuint>(index), buffer);
}

void GLApi::BindFeedbackBuffer(int index, GLuint buffer)
{
    if (NeedsIndexedBind(m_Cache.cacheValid, m_Cache.feedbackBufferBinding, index, buffer))
        GL_CALL(glBindBufferBase)(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLuint>(index), buffer);
}

void GLApi::BindStorageBuffer(int index, GLuint buffer)
{
    if (NeedsIndexedBind(m_Cache.cacheValid, m_Cache.storageBufferBinding, index, buffer))
        GL_CALL(glBindBufferBase)(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(index), buffer);
}

void GLApi::BindAtomicCounterBuffer(int index, GLuint buffer)
{
    if (NeedsIndexedBind(m_Cache.cacheValid, m_Cache.atomicBufferBinding, index, buffer))
        GL_CALL(glBindBufferBase)(GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(index), buffer);
}

void GLApi::BindVertexArray(GLuint vertexArray)
{
    if (m_Cache.cacheValid && m_Cache.vertexArray == vertexArray)
        return;
    m_Cache.vertexArray = vertexArray;
    // Attribute setup belongs to the bound vertex array object, so a switch advances
    // attributeVersion just as enabling, disabling or re-pointing an attribute does.
    ++m_Cache.attributeVersion;
    GL_CALL(glBindVertexArray)(vertexArray);
}

// Works in two independent steps: enable the array if its bit is clear, then send the pointer if
// the layout record differs. A first use normally advances attributeVersion twice, a pure layout
// change once, and a repeat not at all.
void GLApi::SetVertexAttribute(int index, GLuint buffer, int kind, int components, int typeIndex, int stride,
                               uint64_t offset)
{
    // 64-bit components need an entry point the table never loads: refused before touching GL.
    if (index < 0 || index >= kGLMaxVertexAttributes || kind < kGLAttributeFloat || kind > kGLAttributeInteger)
        return;
    uint32_t bit = 1u << index;
    if (!m_Cache.cacheValid || (m_Cache.enabledAttributes & bit) == 0)
    {
        m_Cache.enabledAttributes |= bit;
        ++m_Cache.attributeVersion;
        GL_CALL(glEnableVertexAttribArray)(static_cast<GLuint>(index));
    }
    // The record is compared as raw bytes below. A field added to GLVertexAttribute must also be
    // filled in here, otherwise it stays zero on both sides and a change in it goes unnoticed.
    GLVertexAttribute record = {};
    record.offset = offset;
    record.stride = static_cast<uint32_t>(stride);
    record.buffer = buffer;
    record.key = GetGLVertexAttributeKey(kind, components, typeIndex);
    GLVertexAttribute& cached = m_Cache.attribute[index];
    if (m_Cache.cacheValid && std::memcmp(&cached, &record, sizeof(record)) == 0)
        return;
    cached = record;
    ++m_Cache.attributeVersion;
    // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at the time of the call,
    // so the right buffer has to be bound before the pointer is set.
    if (!m_Cache.cacheValid || m_Cache.bufferBinding[kGLBufferArray] != buffer)
    {
        m_Cache.bufferBinding[kGLBufferArray] = buffer;
        GL_CALL(glBindBuffer)(GL_ARRAY_BUFFER, buffer);
    }
    GLenum type = typeIndex >= 0 && typeIndex < 5 ? m_Tables->vertexType[typeIndex] : kGLInvalidEnum;
    // With a buffer bound, GL reads this argument as a byte offset into the buffer, hence the
    // integer cast to a pointer.
    const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
    if (kind == kGLAttributeInteger)
        GL_CALL(glVertexAttribIPointer)(static_cast<GLuint>(index), components, type, stride, pointer);
    else
        GL_CALL(glVertexAttribPointer)(static_cast<GLuint>(index), components, type,
                                       kind == kGLAttributeNormalized ? GL_TRUE : GL_FALSE, stride, pointer);
}

void GLApi::DisableVertexAttribute(int index)
{
    uint32_t bit = 1u << index;
    if (m_Cache.cacheValid && (m_Cache.enabledAttributes & bit) == 0)
        return;
    // The cached layout record is kept, as GL also keeps the pointer of a disabled array. Enabling
    // the attribute again with the same layout then costs only the enable call.
    m_Cache.enabledAttributes &= ~bit;
    ++m_Cache.attributeVersion;
    GL_CALL(glDisableVertexAttribArray)(static_cast<GLuint>(index));
}

void GLApi::SetPatchVertices(uint32_t count)
{
    if (m_Cache.cacheValid && m_Cache.patchVertices == count)
        return;
    m_Cache.patchVertices = count;
    GL_CALL(glPatchParameteri)(GL_PATCH_VERTICES, static_cast<GLint>(count));
}

void GLApi::SetStencilState(const GLStencilState* state, int reference)
{
    // States are compared by address, not by content, so editing a state object in place would not
    // be noticed. The reference value is an argument of the stencil function call, so a new
    // reference alone resends the whole state.
    if (m_Cache.stencilState == state && m_Cache.stencilRef == reference)
        return;
    m_Cache.stencilState = state;
    m_Cache.stencilRef = reference;
    if (state->source.stencilEnable)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    GLuint readMask = state->source.readMask;
    // The same flag as hasPackedDepthStencilRenderbuffer of the capability summary.
    if (m_Caps->hasPackedDepthStencil)
    {
        GL_CALL(glStencilFuncSeparate)(GL_FRONT, state->frontFunc, reference, readMask);
        GL_CALL(glStencilOpSeparate)(GL_FRONT, state->frontFail, state->frontDepthFail, state->frontPass);
        GL_CALL(glStencilFuncSeparate)(GL_BACK, state->backFunc, reference, readMask);
        GL_CALL(glStencilOpSeparate)(GL_BACK, state->backFail, state->backDepthFail, state->backPass);
    }
    else
    {
        // The calls without a face argument apply to front and back together, so on this path the
        // front settings drive both faces and the back settings are not used.
        GL_CALL(glStencilFunc)(state->frontFunc, reference, readMask);
        GL_CALL(glStencilOp)(state->frontFail, state->frontDepthFail, state->frontPass);
    }
    GL_CALL(glStencilMask)(state->source.writeMask);
}

void GLApi::SetWireframe(bool on)
{
    if (!m_Caps->hasPolygonMode)
        return;
    if (m_Cache.cacheValid && m_Cache.wireframe == on)
        return;
    m_Cache.wireframe = on;
    if (on)
    {
        // Polygon offset has separate enables for filled and line rasterization, so the line one
        // is switched together with the polygon mode.
        Enable(kGLCapPolygonOffsetLine);
        GL_CALL(glPolygonMode)(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        Disable(kGLCapPolygonOffsetLine);
        GL_CALL(glPolygonMode)(GL_FRONT_AND_BACK, GL_FILL);
    }
}

void GLApi::SetCullMode(int mode)
{
    if (m_Cache.cacheValid && m_Cache.cullMode == mode)
        return;
    m_Cache.cullMode = mode;
    // Turning culling off leaves the selected face alone. Going back to front or back differs from
    // the cached mode, so the face is sent again along with the enable.
    if (mode == kCullOff)
        Disable(kGLCapCullFace);
    else if (mode == kCullFront || mode == kCullBack)
    {
        GL_CALL(glCullFace)(mode == kCullFront ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
}

// Brings GL and the cache to one agreed state for the current context. The cache is marked valid
// only at the very end, so the helpers called on the way send their GL calls whatever their fields
// hold. A step that relied on a cache hit would not work in here.
void GLApi::ResetStateCache(GLuint contextVertexArray)
{
    const GraphicsCapsGLES& caps = *m_Caps;
    // 1
    m_Cache.context = GetCurrentGLContext();
    m_Cache.cacheValid = false;
    m_Cache.enabledCaps = 0;
    // 2
    Disable(kGLCapDepthTest);
    Disable(kGLCapBlend);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    if (caps.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    // 3
    Enable(kGLCapDither);
    // The optional capabilities are guarded because glEnable with an enum the context does not
    // know raises GL_INVALID_ENUM.
    if (IsGLLevelDesktop(caps.level) && caps.hasMultisampleRenderbuffers)
        Enable(kGLCapMultisample);
    if (caps.desktopContext)
        Enable(kGLCapTextureCubeMapSeamless);
    // 4
    GL_CALL(glDepthFunc)(GL_NEVER);
    GL_CALL(glDepthMask)(GL_FALSE);
    GL_CALL(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GL_CALL(glBlendFuncSeparate)(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    GL_CALL(glBlendEquationSeparate)(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        GL_CALL(glStencilFuncSeparate)(face, GL_ALWAYS, 0, 255);
        GL_CALL(glStencilOpSeparate)(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    GL_CALL(glStencilMask)(255);
    // Null matches no real state object, so the first SetStencilState with one is sent in full,
    // even if its settings equal the defaults above.
    m_Cache.stencilState = nullptr;
    m_Cache.stencilRef = 0;
    // 5
    SetCullMode(kCullBack);
    // GL starts with counter-clockwise front faces. The back-face culling chosen just above
    // depends on this winding.
    GL_CALL(glFrontFace)(GL_CW);
    if (caps.hasPolygonMode)
        SetWireframe(false);
    // 6
    int units = caps.maxTextureUnits < kGLMaxTextureUnits ? caps.maxTextureUnits : kGLMaxTextureUnits;
    // All slots start as unknown, then those that are really unbound below become 0. If the
    // context reports 16 units and the array is longer, slots 0 to 15 end as 0 and the others keep
    // kGLInvalidName, which forces their first bind through.
    for (GLuint& sampler : m_Cache.unitSampler)
        sampler = kGLInvalidName;
    if (caps.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
        {
            m_Cache.unitSampler[unit] = 0;
            GL_CALL(glBindSampler)(static_cast<GLuint>(unit), 0);
        }
    // 7
    for (int target = 0; target <= kGLBufferQuery; ++target)
        m_Cache.bufferBinding[target] = kGLInvalidName;
    // Only the element and array slots are recorded as 0. The optional targets unbound further
    // down keep kGLInvalidName, so their first cached bind is sent in any case.
    m_Cache.bufferBinding[kGLBufferElementArray] = 0;
    GL_CALL(glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, 0);
    MarkVertexInputDirty();
    m_Cache.bufferBinding[kGLBufferArray] = 0;
    GL_CALL(glBindBuffer)(GL_ARRAY_BUFFER, 0);
    if (caps.hasQueryBuffer)
        GL_CALL(glBindBuffer)(GL_QUERY_BUFFER, 0);
    if (caps.hasIndirectParameters)
        GL_CALL(glBindBuffer)(GL_PARAMETER_BUFFER_ARB, 0);
    if (caps.hasDrawIndirect)
        GL_CALL(glBindBuffer)(GL_DRAW_INDIRECT_BUFFER, 0);
    if (caps.hasCopyBuffer)
    {
        GL_CALL(glBindBuffer)(GL_COPY_READ_BUFFER, 0);
        GL_CALL(glBindBuffer)(GL_COPY_WRITE_BUFFER, 0);
    }
    // 8
    auto resetIndexed = [this](GLuint* cache, int count, int limit, GLenum target)
    {
        // Clamped to the array length so that the loop cannot write past the cache. With a count
        // of 84 and a limit of 24, slots 0 to 23 are cleared.
        count = count < limit ? count : limit;
        for (int i = 0; i < count; ++i)
        {
            cache[i] = 0;
            GL_CALL(glBindBufferBase)(target, static_cast<GLuint>(i), 0);
        }
    };
    if (caps.hasUniformBuffers)
        resetIndexed(m_Cache.uniformBufferBinding, caps.maxUniformBufferBindings, kGLMaxUniformBufferBindings,
                     GL_UNIFORM_BUFFER);
    // No GL call is made here. The invalid value merely ensures that the first SetPatchVertices is
    // sent.
    m_Cache.patchVertices = kGLInvalidName;
    if (caps.hasGPUSkinning)
        resetIndexed(m_Cache.feedbackBufferBinding, caps.maxTransformFeedbackBuffers, kGLMaxFeedbackBufferBindings,
                     GL_TRANSFORM_FEEDBACK_BUFFER);
    if (caps.hasComputeShaders)
    {
        resetIndexed(m_Cache.storageBufferBinding, caps.maxStorageBufferBindings, kGLMaxStorageBufferBindings,
                     GL_SHADER_STORAGE_BUFFER);
        resetIndexed(m_Cache.atomicBufferBinding, caps.maxAtomicCounterBufferBindings, kGLMaxAtomicBufferBindings,
                     GL_ATOMIC_COUNTER_BUFFER);
        GL_CALL(glBindBuffer)(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }
    // 9
    m_Cache.currentProgram = 0;
    m_Cache.programHasTessellation = false;
    GL_CALL(glUseProgram)(0);
    // 10
    m_Cache.activeUnit = kGLInvalidName;
    // Runs downwards so that unit 0 is the one left active. With 16 units it goes from 15 to 0,
    // and activeUnit ends as 0 to match GL.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        m_Cache.unitTexture[unit] = 0;
        m_Cache.unitDimension[unit] = 2;
        m_Cache.activeUnit = static_cast<uint32_t>(unit);
        GL_CALL(glActiveTexture)(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GL_CALL(glBindTexture)(GL_TEXTURE_2D, 0);
    }
    // 11
    GL_CALL(glPixelStorei)(GL_PACK_ALIGNMENT, 1);
    // An alignment of 1 means rows without padding, where GL's default is 4. A row of three RGB8
    // pixels is then read as 9 bytes instead of 12.
    GL_CALL(glPixelStorei)(GL_UNPACK_ALIGNMENT, 1);
    // 12
    GLint binding = 0;
    // The current framebuffer is adopted, not replaced. BindFramebuffer trusts these slots without
    // looking at cacheValid, so they have to hold the true bindings.
    GL_CALL(glGetIntegerv)(GL_FRAMEBUFFER_BINDING, &binding);
    m_Cache.framebuffer[0] = static_cast<GLuint>(binding);
    if (caps.hasMultisampleResolve)
    {
        GL_CALL(glGetIntegerv)(GL_READ_FRAMEBUFFER_BINDING, &binding);
        m_Cache.framebuffer[1] = static_cast<GLuint>(binding);
    }
    else
        m_Cache.framebuffer[1] = m_Cache.framebuffer[0];
    // 13
    m_Cache.contextVertexArray = contextVertexArray;
    if (caps.hasVertexArrayObject)
    {
        m_Cache.vertexArray = kGLInvalidName;
        BindVertexArray(contextVertexArray);
    }
    // 14
    int attributes = caps.maxVertexAttribs < kGLMaxVertexAttributes ? caps.maxVertexAttribs : kGLMaxVertexAttributes;
    // Must follow the vertex array bind above, since the enable bits belong to whichever vertex
    // array object is bound.
    for (int i = 0; i < attributes; ++i)
        GL_CALL(glDisableVertexAttribArray)(static_cast<GLuint>(i));
    m_Cache.enabledAttributes = 0;
    std::memset(m_Cache.attribute, 0, sizeof(m_Cache.attribute));
    ++m_Cache.attributeVersion;
    // 15
    m_Cache.cacheValid = true;
}
