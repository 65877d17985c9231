// FillGLEntryPointTable: the lookup order and the fallbacks of the entry-point table. Each "if
// empty" lookup is made only while its slot is still null, so a core entry point always wins over a
// suffixed variant, and the first variant found wins over later ones.
#include <cstring>

#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GLSymbolResolver.h"

namespace
{
// The names expand from the same list as the GLEntryPoint enum, so kSlotNames[kGL_glBindBuffer] is
// "glBindBuffer" without a second list to maintain.
#define GL_NAME_STRING(name) #name,
const char* const kSlotNames[] = {GL_ALL_ENTRY_POINT_SLOTS(GL_NAME_STRING)};
#undef GL_NAME_STRING
// GetGLEntryPointName checks its index against kGLEntryPointCount, which bounds this array only
// while the two lengths agree.
static_assert(sizeof(kSlotNames) / sizeof(kSlotNames[0]) == kGLEntryPointCount, "one name per slot");
} // namespace

const char* GetGLEntryPointName(int slot)
{
    return slot >= 0 && slot < kGLEntryPointCount ? kSlotNames[slot] : "";
}

// Slot and search name are separate arguments, which is how glTexImage3DOES lands in
// kGL_glTexImage3D. A failed lookup leaves the slot null, so calls for one slot can be chained
// from most to least preferred.
void GLApi::FillIfEmpty(GLEntryPoint slot, const char* name)
{
    if (m_Entries[slot] == nullptr)
        m_Entries[slot] = LookUpGLSymbol(name);
}

// Mixes plain assignments, which overwrite a slot even with null, and FillIfEmpty calls, which
// touch only null slots. The order of the steps is therefore the order of preference. The level
// argument affects nothing but the choice of debug names in step 8.
void GLApi::FillGLEntryPointTable(int level)
{
    RefreshGLSymbolFilter();
// One argument gives both the slot and the search string: glClear becomes m_Entries[kGL_glClear] =
// LookUpGLSymbol("glClear").
#define GL_LOOK_UP(name) m_Entries[kGL_##name] = LookUpGLSymbol(#name);
    // 1, 2: OpenGL ES 2.0, then 3.0 and 3.1 by core name.
    GL_ES20_ENTRY_POINTS(GL_LOOK_UP)
    GL_ES30_ENTRY_POINTS(GL_LOOK_UP)
    GL_ES31_ENTRY_POINTS(GL_LOOK_UP)
    // 3: tessellation patch parameters.
    GL_LOOK_UP(glPatchParameteri)
    FillIfEmpty(kGL_glPatchParameteri, "glPatchParameteriOES");
    FillIfEmpty(kGL_glPatchParameteri, "glPatchParameteriEXT");
    GL_LOOK_UP(glPatchParameterfv)
    FillIfEmpty(kGL_glPatchParameterfv, "glPatchParameterfvOES");
    FillIfEmpty(kGL_glPatchParameterfv, "glPatchParameterfvEXT");
    // 4: direct state access (desktop 4.5).
    GL_DSA_ENTRY_POINTS(GL_LOOK_UP)
#undef GL_LOOK_UP

    // 5: the "EXT" names of direct state access, each into the slot of its name without "EXT".
#define GL_DSA_EXT(name) FillDSAFallback(#name);
    auto FillDSAFallback = [this](const char* name)
    {
        // The longest name in GL_DSA_EXT_FALLBACKS has 45 characters, so at most 43 bytes are used
        // here, terminator included. A name added to that list must fit as well.
        char core[96];
        // Drops the last three characters, so names in the list must end in "EXT":
        // "glTextureBufferEXT" has 18, and the first 15 give "glTextureBuffer".
        size_t length = std::strlen(name) - 3;
        std::memcpy(core, name, length);
        core[length] = '\0';
        // Cutting the suffix from these two leaves "glTextureParameterii" and
        // "glTextureParameteriui", which name no slot; the core names also end in "v".
        if (std::strcmp(name, "glTextureParameteriiEXT") == 0)
            std::strcpy(core, "glTextureParameteriiv");
        else if (std::strcmp(name, "glTextureParameteriuiEXT") == 0)
            std::strcpy(core, "glTextureParameteriuiv");
        // The list holds names, not slots, so the slot is found by comparing strings. Slot names
        // are unique, so at most one matches; with no match the table stays as it is.
        for (int slot = 0; slot < kGLEntryPointCount; ++slot)
            if (std::strcmp(GetGLEntryPointName(slot), core) == 0)
                FillIfEmpty(static_cast<GLEntryPoint>(slot), name);
    };
    GL_DSA_EXT_FALLBACKS(GL_DSA_EXT)
#undef GL_DSA_EXT

    // 6: desktop entry points (the base-vertex draws are also core in OpenGL ES 3.2).
    m_Entries[kGL_glQueryCounter] = LookUpGLSymbol("glQueryCounter");
    // These plain assignments must stay ahead of steps 9 and 10, which offer suffixed variants for
    // the query and base-vertex slots. Placed later, they would replace a variant already found,
    // possibly with null.
    m_Entries[kGL_glGetQueryObjectui64v] = LookUpGLSymbol("glGetQueryObjectui64v");
    m_Entries[kGL_glDrawBuffer] = LookUpGLSymbol("glDrawBuffer");
    m_Entries[kGL_glPolygonMode] = LookUpGLSymbol("glPolygonMode");
    m_Entries[kGL_glClearDepth] = LookUpGLSymbol("glClearDepth");
    m_Entries[kGL_glDrawElementsBaseVertex] = LookUpGLSymbol("glDrawElementsBaseVertex");
    m_Entries[kGL_glDrawElementsInstancedBaseVertex] = LookUpGLSymbol("glDrawElementsInstancedBaseVertex");

    // 7: multisampling, in exactly this order.
    FillIfEmpty(kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
    // EXT is tried for both the renderbuffer and the texture slot before IMG, so a driver offering
    // both families is not given a mixed pair by these fallbacks.
    FillIfEmpty(kGL_glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    FillIfEmpty(kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    FillIfEmpty(kGL_glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    FillIfEmpty(kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    FillIfEmpty(kGL_glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    FillIfEmpty(kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    FillIfEmpty(kGL_glAlphaFuncQCOM, "glAlphaFuncQCOM");

    // 8: debug output, "KHR" names on OpenGL ES and core names on the desktop, then the rest.
    const char* suffix = IsGLLevelES(level) ? "KHR" : (IsGLLevelDesktop(level) ? "" : nullptr);
    // A level that is neither ES nor desktop has a null suffix and skips these lookups; the ARB
    // names below are still tried.
    if (suffix != nullptr)
    {
        const GLEntryPoint debugSlots[] = {kGL_glDebugMessageControl, kGL_glDebugMessageCallback,
                                           kGL_glDebugMessageInsert,  kGL_glObjectLabel,
                                           kGL_glGetObjectLabel,      kGL_glPushDebugGroup,
                                           kGL_glPopDebugGroup};
        for (GLEntryPoint slot : debugSlots)
        {
            // The slot name is a shared literal, so it is copied before the suffix is appended:
            // "glObjectLabel" becomes "glObjectLabelKHR" on ES and stays unchanged on the desktop.
            // The longest result, "glDebugMessageCallbackKHR", needs 26 bytes with its terminator.
            char name[64];
            std::strcpy(name, GetGLEntryPointName(slot));
            std::strcat(name, suffix);
            FillIfEmpty(slot, name);
        }
    }
    FillIfEmpty(kGL_glDebugMessageControl, "glDebugMessageControlARB");
    FillIfEmpty(kGL_glDebugMessageCallback, "glDebugMessageCallbackARB");
    FillIfEmpty(kGL_glDebugMessageInsert, "glDebugMessageInsertARB");
    // These four slots carry the suffix in their own names, so slot and search name are the same
    // and no core name competes.
    FillIfEmpty(kGL_glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    FillIfEmpty(kGL_glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    FillIfEmpty(kGL_glLabelObjectEXT, "glLabelObjectEXT");
    FillIfEmpty(kGL_glGetObjectLabelEXT, "glGetObjectLabelEXT");

    // 9: queries.
    FillIfEmpty(kGL_glGenQueries, "glGenQueriesEXT");
    FillIfEmpty(kGL_glDeleteQueries, "glDeleteQueriesEXT");
    FillIfEmpty(kGL_glBeginQuery, "glBeginQueryEXT");
    FillIfEmpty(kGL_glEndQuery, "glEndQueryEXT");
    // EXT comes before the NV names below, so NV serves a timer slot only when both the core and
    // EXT lookups found nothing.
    FillIfEmpty(kGL_glQueryCounter, "glQueryCounterEXT");
    FillIfEmpty(kGL_glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    FillIfEmpty(kGL_glGetQueryObjectuiv, "glGetQueryObjectuivEXT");
    FillIfEmpty(kGL_glQueryCounter, "glQueryCounterNV");
    FillIfEmpty(kGL_glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    // 10: extension-gated fallbacks; "-no-extensions" makes every one of them skip.
    if (IsGLExtensionAvailable("GL_OES_texture_3D"))
    {
        FillIfEmpty(kGL_glTexImage3D, "glTexImage3DOES");
        FillIfEmpty(kGL_glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (IsGLExtensionAvailable("GL_OES_vertex_array_object"))
    {
        FillIfEmpty(kGL_glBindVertexArray, "glBindVertexArrayOES");
        FillIfEmpty(kGL_glDeleteVertexArrays, "glDeleteVertexArraysOES");
        FillIfEmpty(kGL_glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (IsGLExtensionAvailable("GL_EXT_disjoint_timer_query"))
        FillIfEmpty(kGL_glGenQueries, "glGenQueriesEXT");
    // The choice follows the advertised extension, not the lookup result: when EXT is advertised
    // but its symbol is not found, the NV name is not tried.
    if (IsGLExtensionAvailable("GL_EXT_draw_buffers"))
        FillIfEmpty(kGL_glDrawBuffers, "glDrawBuffersEXT");
    else if (IsGLExtensionAvailable("GL_NV_draw_buffers"))
        FillIfEmpty(kGL_glDrawBuffers, "glDrawBuffersNV");
    if (IsGLExtensionAvailable("GL_NV_read_buffer"))
        FillIfEmpty(kGL_glReadBuffer, "glReadBufferNV");
    if (IsGLExtensionAvailable("GL_NV_framebuffer_blit"))
        FillIfEmpty(kGL_glBlitFramebuffer, "glBlitFramebufferNV");
    // The discard call takes the same arguments as the core one (target, count, attachment list),
    // so it can share the slot.
    if (IsGLExtensionAvailable("GL_EXT_discard_framebuffer"))
        FillIfEmpty(kGL_glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (IsGLExtensionAvailable("GL_EXT_map_buffer_range"))
    {
        FillIfEmpty(kGL_glMapBufferRange, "glMapBufferRangeEXT");
        FillIfEmpty(kGL_glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // The OES name goes first because the EXT range-mapping extension relies on the unmap
        // function of GL_OES_mapbuffer.
        FillIfEmpty(kGL_glUnmapBuffer, "glUnmapBufferOES");
        FillIfEmpty(kGL_glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (IsGLExtensionAvailable("GL_OES_map_buffer"))
    {
        // Whole-buffer mapping has a slot of its own because its signature differs from
        // glMapBufferRange, while unmapping is shared by both ways of mapping.
        FillIfEmpty(kGL_glMapBufferOES, "glMapBufferOES");
        FillIfEmpty(kGL_glUnmapBuffer, "glUnmapBufferOES");
    }
    if (IsGLExtensionAvailable("GL_OES_get_program_binary"))
    {
        FillIfEmpty(kGL_glGetProgramBinary, "glGetProgramBinaryOES");
        FillIfEmpty(kGL_glProgramBinary, "glProgramBinaryOES");
    }
    if (IsGLExtensionAvailable("GL_OES_draw_elements_base_vertex"))
    {
        // Has an effect only where the unsuffixed lookups of step 6 found nothing.
        FillIfEmpty(kGL_glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        FillIfEmpty(kGL_glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (IsGLExtensionAvailable("GL_EXT_draw_elements_base_vertex"))
    {
        FillIfEmpty(kGL_glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        FillIfEmpty(kGL_glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (IsGLExtensionAvailable("GL_EXT_texture_storage"))
    {
        FillIfEmpty(kGL_glTexStorage2D, "glTexStorage2DEXT");
        FillIfEmpty(kGL_glTexStorage3D, "glTexStorage3DEXT");
        FillIfEmpty(kGL_glTextureStorage2D, "glTextureStorage2DEXT");
        FillIfEmpty(kGL_glTextureStorage3D, "glTextureStorage3DEXT");
    }
    if (IsGLExtensionAvailable("GL_KHR_blend_equation_advanced"))
        FillIfEmpty(kGL_glBlendBarrier, "glBlendBarrierKHR");
    else if (IsGLExtensionAvailable("GL_NV_blend_equation_advanced"))
        FillIfEmpty(kGL_glBlendBarrier, "glBlendBarrierNV");
}
