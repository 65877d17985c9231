/*
 * Sets up a windowless OpenGL ES 3 context with one mipmapped texture and lets the driver rebuild
 * the smaller levels on request. The constructor leaves the context current and the texture bound,
 * and later calls rely on that state, so they belong on the constructing thread. A failed step
 * records a message and returns early; the display and context fields then tell the destructor
 * what to undo.
 */
#include "Benchmarks/Textures/GLMipMapPeer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

GLMipMapPeer::GLMipMapPeer(int width, int height, const uint8_t* pixels)
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                            : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        m_Error = "no surfaceless EGL display";
        return;
    }
    m_Display = display;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &configCount);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, configCount ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        m_Error = "no OpenGL ES 3 context";
        return;
    }
    m_Context = context;
    glGenTextures(1, &m_Texture);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    // Immutable storage needs its level count up front. Halving the longer side until it reaches 1
    // gives it: 1024 x 512 takes ten halvings, so 11 levels.
    int levels = 1;
    for (int size = width > height ? width : height; size > 1; size >>= 1)
        ++levels;
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, width, height);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenFramebuffers(1, &m_Framebuffer);
    // The first call builds llvmpipe's shaders for the job: keep that out of the timing.
    glGenerateMipmap(GL_TEXTURE_2D);
    // GL calls may return before the work is done; without this wait the warm-up could run into
    // the first timed call.
    glFinish();
    if (glGetError() != GL_NO_ERROR)
        m_Error = "texture set-up failed";
}

GLMipMapPeer::~GLMipMapPeer()
{
    // The texture and framebuffer can be deleted only while their context is current, so they go
    // before it, and the display goes last.
    if (m_Context)
    {
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteTextures(1, &m_Texture);
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_Display, m_Context);
    }
    if (m_Display)
        eglTerminate(m_Display);
}

const char* GLMipMapPeer::Renderer() const
{
    return m_Context ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : "";
}

void GLMipMapPeer::GenerateMipMaps()
{
    glGenerateMipmap(GL_TEXTURE_2D);
    glFinish();
}

uint32_t GLMipMapPeer::ReadPixel(int level)
{
    // OpenGL ES reads pixels from a framebuffer, not from a texture, so the wanted level is
    // attached first. One RGBA pixel fills the four bytes of the result, red at the lowest
    // address.
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Texture, level);
    uint32_t pixel = 0;
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixel;
}
