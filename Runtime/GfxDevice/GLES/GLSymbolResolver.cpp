/*
 * Turns the name of a GL function into its address. A resolver installed by the host takes every
 * lookup; without one, names go through a filter that hands out an address only if the current
 * OpenGL ES context offers the function, by core version or by extension. The filter has to read a
 * context's version and extension list before it can resolve names, and the default path does so
 * whenever the current context handle differs from the remembered one. Resolver, filter and
 * remembered handle are shared by the whole file.
 */
#include "Runtime/GfxDevice/GLES/GLSymbolResolver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GLEntryPoints.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"

namespace
{
GLSymbolResolver s_Resolver;
GLContextSymbolFilter s_DefaultFilter;
// The context that s_DefaultFilter was last read for. Null means the filter must be read again
// before its next use.
GLContextHandle s_DefaultFilterContext = nullptr;

bool Listed(const char* name, const char* const* names, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return true;
    return false;
}

// The entry point lists are macros that apply a given macro to each name. This one turns glClear
// into the string "glClear" with a trailing comma, which makes an array initializer.
#define GL_NAME_STRING(name) #name,
const char* const kES20[] = {GL_ES20_ENTRY_POINTS(GL_NAME_STRING)};
const char* const kES30[] = {GL_ES30_ENTRY_POINTS(GL_NAME_STRING)};
const char* const kES31[] = {GL_ES31_ENTRY_POINTS(GL_NAME_STRING)};
#undef GL_NAME_STRING
// Written by hand, unlike the lists above. A core 3.2 function missing here counts as not core and
// could only be found through the extension table.
const char* const kES32[] = {"glPatchParameteri", "glDrawElementsBaseVertex", "glDrawElementsInstancedBaseVertex"};

// Every suffixed name the table looks up that OpenGL ES extensions provide; the desktop-only names
// ("ARB", the direct-state-access "EXT" set, "NV" timer queries) are absent and answer null.
struct ExtensionEntry
{
    const char* name;
    // One or more extension names separated by '|'; any one of them is enough to offer the
    // function.
    const char* extensions;
};
// The search stops at the first matching name, so alternatives for one function belong in a single
// entry's string and not in a second entry.
const ExtensionEntry kExtensionEntries[] = {
    {"glPatchParameteriOES", "GL_OES_tessellation_shader"},
    {"glPatchParameteriEXT", "GL_EXT_tessellation_shader"},
    {"glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture"},
    {"glFramebufferTexture2DMultisampleEXT", "GL_EXT_multisampled_render_to_texture"},
    {"glRenderbufferStorageMultisampleIMG", "GL_IMG_multisampled_render_to_texture"},
    {"glFramebufferTexture2DMultisampleIMG", "GL_IMG_multisampled_render_to_texture"},
    {"glRenderbufferStorageMultisampleAPPLE", "GL_APPLE_framebuffer_multisample"},
    {"glResolveMultisampleFramebufferAPPLE", "GL_APPLE_framebuffer_multisample"},
    {"glRenderbufferStorageMultisampleNV", "GL_NV_framebuffer_multisample"},
    {"glAlphaFuncQCOM", "GL_QCOM_alpha_test"},
    {"glDebugMessageControlKHR", "GL_KHR_debug"},
    {"glDebugMessageCallbackKHR", "GL_KHR_debug"},
    {"glDebugMessageInsertKHR", "GL_KHR_debug"},
    {"glObjectLabelKHR", "GL_KHR_debug"},
    {"glGetObjectLabelKHR", "GL_KHR_debug"},
    {"glPushDebugGroupKHR", "GL_KHR_debug"},
    {"glPopDebugGroupKHR", "GL_KHR_debug"},
    {"glPushGroupMarkerEXT", "GL_EXT_debug_marker"},
    {"glPopGroupMarkerEXT", "GL_EXT_debug_marker"},
    {"glLabelObjectEXT", "GL_EXT_debug_label"},
    {"glGetObjectLabelEXT", "GL_EXT_debug_label"},
    {"glGenQueriesEXT", "GL_EXT_disjoint_timer_query|GL_EXT_occlusion_query_boolean"},
    {"glDeleteQueriesEXT", "GL_EXT_disjoint_timer_query|GL_EXT_occlusion_query_boolean"},
    {"glBeginQueryEXT", "GL_EXT_disjoint_timer_query|GL_EXT_occlusion_query_boolean"},
    {"glEndQueryEXT", "GL_EXT_disjoint_timer_query|GL_EXT_occlusion_query_boolean"},
    {"glGetQueryObjectuivEXT", "GL_EXT_disjoint_timer_query|GL_EXT_occlusion_query_boolean"},
    {"glQueryCounterEXT", "GL_EXT_disjoint_timer_query"},
    {"glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query"},
    {"glTexImage3DOES", "GL_OES_texture_3D"},
    {"glTexSubImage3DOES", "GL_OES_texture_3D"},
    {"glBindVertexArrayOES", "GL_OES_vertex_array_object"},
    {"glDeleteVertexArraysOES", "GL_OES_vertex_array_object"},
    {"glGenVertexArraysOES", "GL_OES_vertex_array_object"},
    {"glDrawBuffersEXT", "GL_EXT_draw_buffers"},
    {"glDrawBuffersNV", "GL_NV_draw_buffers"},
    {"glReadBufferNV", "GL_NV_read_buffer"},
    {"glBlitFramebufferNV", "GL_NV_framebuffer_blit"},
    {"glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer"},
    {"glMapBufferRangeEXT", "GL_EXT_map_buffer_range"},
    {"glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range"},
    {"glMapBufferOES", "GL_OES_mapbuffer"},
    {"glUnmapBufferOES", "GL_OES_mapbuffer"},
    {"glGetProgramBinaryOES", "GL_OES_get_program_binary"},
    {"glProgramBinaryOES", "GL_OES_get_program_binary"},
    {"glDrawElementsBaseVertexOES", "GL_OES_draw_elements_base_vertex"},
    {"glDrawElementsInstancedBaseVertexOES", "GL_OES_draw_elements_base_vertex"},
    {"glDrawElementsBaseVertexEXT", "GL_EXT_draw_elements_base_vertex"},
    {"glDrawElementsInstancedBaseVertexEXT", "GL_EXT_draw_elements_base_vertex"},
    {"glTexStorage2DEXT", "GL_EXT_texture_storage"},
    {"glTexStorage3DEXT", "GL_EXT_texture_storage"},
    {"glTextureStorage2DEXT", "GL_EXT_texture_storage"},
    {"glTextureStorage3DEXT", "GL_EXT_texture_storage"},
    {"glBlendBarrierKHR", "GL_KHR_blend_equation_advanced"},
    {"glBlendBarrierNV", "GL_NV_blend_equation_advanced"},
};

void* DefaultLookup(const char* name, void*)
{
    GLContextHandle context = GetCurrentGLContext();
    if (context == nullptr)
        return nullptr;
    // Handles are all that is compared. If a context changes behind the same handle,
    // RefreshGLSymbolFilter is what forces a new read.
    if (context != s_DefaultFilterContext)
    {
        s_DefaultFilter.Read(&GetGLProcAddress);
        // Remembered even if the read failed. The filter then answers null for every name until
        // the context changes or a refresh is requested.
        s_DefaultFilterContext = context;
    }
    return s_DefaultFilter.Resolve(name);
}
} // namespace

void SetGLSymbolResolver(const GLSymbolResolver& resolver)
{
    s_Resolver = resolver;
    s_DefaultFilterContext = nullptr;
}

void RefreshGLSymbolFilter()
{
    s_DefaultFilterContext = nullptr;
}

void* LookUpGLSymbol(const char* name)
{
    // An installed resolver bypasses the filter entirely: its answer is returned as it is, with no
    // version or extension check.
    if (s_Resolver.lookup != nullptr)
        return s_Resolver.lookup(name, s_Resolver.userData);
    return DefaultLookup(name, nullptr);
}

// Gives the version that introduced the function as major * 10 + minor, so 31 stands for ES 3.1.
// The result is 0 for names in none of the lists, such as suffixed ones.
int GLContextSymbolFilter::CoreVersionOf(const char* name)
{
    if (Listed(name, kES20, sizeof(kES20) / sizeof(kES20[0])))
        return 20;
    if (Listed(name, kES30, sizeof(kES30) / sizeof(kES30[0])))
        return 30;
    if (Listed(name, kES31, sizeof(kES31) / sizeof(kES31[0])))
        return 31;
    if (Listed(name, kES32, sizeof(kES32) / sizeof(kES32[0])))
        return 32;
    return 0;
}

const char* GLContextSymbolFilter::ExtensionsOf(const char* name)
{
    for (const ExtensionEntry& entry : kExtensionEntries)
        if (std::strcmp(entry.name, name) == 0)
            return entry.extensions;
    return nullptr;
}

// The old version and extensions are dropped first, so a failed read leaves a filter that resolves
// nothing rather than one describing an earlier context.
bool GLContextSymbolFilter::Read(void* (*rawLookup)(const char* name))
{
    m_Raw = rawLookup;
    m_Version = 0;
    m_Extensions.clear();
    // Fetched through the raw lookup because the filter cannot answer yet. The decltype only
    // supplies the function's signature.
    auto getString = reinterpret_cast<decltype(&glGetString)>(rawLookup("glGetString"));
    if (getString == nullptr)
        return false;
    const char* version = reinterpret_cast<const char*>(getString(GL_VERSION));
    int major = 0, minor = 0;
    // Only strings of the form "OpenGL ES 3.2" pass. A desktop context's version string begins
    // with the number itself, so it is rejected here.
    if (version == nullptr || std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) != 2)
        return false;
    m_Version = major * 10 + minor;
    // From ES 3.0 on, extensions can be asked for one by one. Older contexts return a single
    // string separated by spaces, which is split below.
    if (major >= 3)
    {
        auto getIntegerv = reinterpret_cast<decltype(&glGetIntegerv)>(rawLookup("glGetIntegerv"));
        auto getStringi = reinterpret_cast<decltype(&glGetStringi)>(rawLookup("glGetStringi"));
        GLint count = 0;
        getIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (const GLubyte* extension = getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
                m_Extensions.emplace_back(reinterpret_cast<const char*>(extension));
    }
    else if (const GLubyte* list = getString(GL_EXTENSIONS))
    {
        const char* at = reinterpret_cast<const char*>(list);
        while (*at != '\0')
        {
            const char* end = std::strchr(at, ' ');
            size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
            // The length is 0 when the list starts with a space; the check keeps an empty name out
            // of the list.
            if (length > 0)
                m_Extensions.emplace_back(at, length);
            at += length;
            while (*at == ' ')
                ++at;
        }
    }
    // HasExtension does a binary search, which is only correct on sorted data.
    std::sort(m_Extensions.begin(), m_Extensions.end());
    return true;
}

bool GLContextSymbolFilter::HasExtension(const char* name) const
{
    // Compares whole names, so GL_EXT_texture is not mistaken for GL_EXT_texture_storage as a
    // substring search would do.
    return std::binary_search(m_Extensions.begin(), m_Extensions.end(), std::string(name));
}

// GL loaders may return a non-null address for functions the context does not support, so the raw
// lookup is asked only once the function is known to be offered.
void* GLContextSymbolFilter::Resolve(const char* name) const
{
    if (m_Raw == nullptr || m_Version == 0)
        return nullptr;
    int core = CoreVersionOf(name);
    // On ES 3.1, glDrawElementsBaseVertex has core version 32 and no extension entry, so it
    // answers null. The variant ending in EXT can still resolve through its extension.
    bool offered = core != 0 && core <= m_Version;
    if (!offered)
        if (const char* extensions = ExtensionsOf(name))
            for (const char* at = extensions; *at != '\0' && !offered;)
            {
                const char* end = std::strchr(at, '|');
                size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
                offered = HasExtension(std::string(at, length).c_str());
                // Steps over the name and its separator. For "A|B" the first step moves 2
                // characters to B, the second moves 1 to the terminator, which ends the loop.
                at += length + (end ? 1 : 0);
            }
    return offered ? m_Raw(name) : nullptr;
}
