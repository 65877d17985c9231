/*
 * Keeps one table of GL function pointers for the main context and fills it on demand. Each call
 * of GL() compares the current main context with the one the table was filled for and looks
 * everything up again when they differ. Callers share the same table object, so a reference they
 * hold sees the new pointers too.
 */
#include "Classes/Zentu/GlesEntryPoints.h"

#include "Classes/Zentu/GlesHelper.h"
#include "Platform/Host/GLContext.h"

namespace
{
DisplayGL s_DisplayGL;
void* s_DisplayGLContext;

// The slot's own type supplies the cast, so the name has to match the field it fills.
template <class F> void LookUpDisplayGL(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(GetGLProcAddress(name));
}

} // namespace

// The lookup never answers null for a GL name (the loader hands out stubs), so the extension entry
// points are taken only where the context lists their extension.
DisplayGL& GL()
{
    void* context = GetMainGLContext();
    if (context == s_DisplayGLContext)
        return s_DisplayGL;
    // Recorded before the lookups because IsGLESExtensionSupported below calls GL() again; that
    // inner call must take the early return instead of starting over.
    s_DisplayGLContext = context;
    DisplayGL& gl = s_DisplayGL;
    // Clears extension pointers of the previous context, so null again means not available.
    gl = DisplayGL{};
    LookUpDisplayGL(gl.GetError, "glGetError");
    LookUpDisplayGL(gl.GetIntegerv, "glGetIntegerv");
    LookUpDisplayGL(gl.GetString, "glGetString");
    LookUpDisplayGL(gl.GetStringi, "glGetStringi");
    LookUpDisplayGL(gl.GenRenderbuffers, "glGenRenderbuffers");
    LookUpDisplayGL(gl.BindRenderbuffer, "glBindRenderbuffer");
    LookUpDisplayGL(gl.RenderbufferStorage, "glRenderbufferStorage");
    LookUpDisplayGL(gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    LookUpDisplayGL(gl.DeleteRenderbuffers, "glDeleteRenderbuffers");
    LookUpDisplayGL(gl.GenFramebuffers, "glGenFramebuffers");
    LookUpDisplayGL(gl.BindFramebuffer, "glBindFramebuffer");
    LookUpDisplayGL(gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    LookUpDisplayGL(gl.FramebufferTexture2D, "glFramebufferTexture2D");
    LookUpDisplayGL(gl.CheckFramebufferStatus, "glCheckFramebufferStatus");
    LookUpDisplayGL(gl.DeleteFramebuffers, "glDeleteFramebuffers");
    LookUpDisplayGL(gl.GenTextures, "glGenTextures");
    LookUpDisplayGL(gl.BindTexture, "glBindTexture");
    LookUpDisplayGL(gl.TexParameteri, "glTexParameteri");
    LookUpDisplayGL(gl.TexImage2D, "glTexImage2D");
    LookUpDisplayGL(gl.TexSubImage2D, "glTexSubImage2D");
    LookUpDisplayGL(gl.PixelStorei, "glPixelStorei");
    LookUpDisplayGL(gl.DeleteTextures, "glDeleteTextures");
    LookUpDisplayGL(gl.BlitFramebuffer, "glBlitFramebuffer");
    LookUpDisplayGL(gl.InvalidateFramebuffer, "glInvalidateFramebuffer");
    // The extension query uses GetIntegerv and GetStringi, so those have to be filled by now.
    if (context != nullptr && IsGLESExtensionSupported("GL_EXT_discard_framebuffer"))
        LookUpDisplayGL(gl.DiscardFramebufferEXT, "glDiscardFramebufferEXT");
    if (context != nullptr && IsGLESExtensionSupported("GL_APPLE_framebuffer_multisample"))
    {
        LookUpDisplayGL(gl.RenderbufferStorageMultisampleAPPLE, "glRenderbufferStorageMultisampleAPPLE");
        LookUpDisplayGL(gl.ResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    }
    return gl;
}
