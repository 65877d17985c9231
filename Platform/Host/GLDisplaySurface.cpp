#include "Platform/Host/GLDisplaySurface.h"

#include <cstdio>

namespace host
{
namespace
{
// The few GL entry points the surface needs, looked up through the main context's loader so that the
// host links EGL only.
constexpr unsigned kFramebuffer = 0x8D40;
constexpr unsigned kFramebufferBinding = 0x8CA6;
constexpr unsigned kClearBits = 0x00004000 | 0x00000100 | 0x00000400; // colour, depth, stencil

struct SurfaceGL
{
    void (*bindFramebuffer)(unsigned target, unsigned framebuffer) = nullptr;
    void (*getIntegerv)(unsigned name, int* value) = nullptr;
    void (*clearColor)(float red, float green, float blue, float alpha) = nullptr;
    void (*clear)(unsigned mask) = nullptr;

    bool Load()
    {
        bindFramebuffer = reinterpret_cast<decltype(bindFramebuffer)>(GetGLProcAddress("glBindFramebuffer"));
        getIntegerv = reinterpret_cast<decltype(getIntegerv)>(GetGLProcAddress("glGetIntegerv"));
        clearColor = reinterpret_cast<decltype(clearColor)>(GetGLProcAddress("glClearColor"));
        clear = reinterpret_cast<decltype(clear)>(GetGLProcAddress("glClear"));
        return bindFramebuffer && getIntegerv && clearColor && clear;
    }
};

SurfaceGL& GL()
{
    static SurfaceGL gl;
    return gl;
}
} // namespace

std::unique_ptr<GLDisplaySurface> GLDisplaySurface::Create(int width, int height)
{
    if (!AcquireMainGLContext() || !GL().Load())
        return nullptr;
    std::unique_ptr<GLDisplaySurface> surface(new GLDisplaySurface(width, height));
    if (!CreateGLDisplayFramebuffer(surface->m_Width, surface->m_Height, surface->m_Display))
        return nullptr;
    return surface;
}

GLDisplaySurface::~GLDisplaySurface()
{
    if (AcquireMainGLContext())
        DestroyGLDisplayFramebuffer(m_Display);
}

void GLDisplaySurface::Resize(int width, int height)
{
    HostDisplaySurface::Resize(width, height);
    if (AcquireMainGLContext())
        CreateGLDisplayFramebuffer(m_Width, m_Height, m_Display);
}

void GLDisplaySurface::MakeCurrent()
{
    if (AcquireMainGLContext())
        GL().bindFramebuffer(kFramebuffer, m_Display.framebuffer);
}

void GLDisplaySurface::Clear(float red, float green, float blue, float alpha)
{
    if (!AcquireMainGLContext())
        return;
    // The device's state cache knows nothing of this clear: the binding it found is put back.
    int bound = 0;
    GL().getIntegerv(kFramebufferBinding, &bound);
    GL().bindFramebuffer(kFramebuffer, m_Display.framebuffer);
    GL().clearColor(red, green, blue, alpha);
    GL().clear(kClearBits);
    GL().bindFramebuffer(kFramebuffer, unsigned(bound));
}

bool GLDisplaySurface::ReadPixels(std::vector<uint8_t>& rgba) const
{
    rgba.resize(size_t(m_Width) * size_t(m_Height) * 4);
    return AcquireMainGLContext() && ReadGLDisplayPixels(m_Display, rgba.data(), rgba.size());
}

std::unique_ptr<HostDisplaySurface> CreateHeadlessDisplaySurface(int width, int height)
{
    // Every Mesa context is OpenGL ES 3.2; the engine's GL level follows the interface the shell picks.
    if (CreateSurfacelessGLContext(3))
    {
        if (std::unique_ptr<GLDisplaySurface> surface = GLDisplaySurface::Create(width, height))
            return surface;
        DestroyMainGLContext();
    }
    std::fprintf(stderr, "No OpenGL ES display (%s): the display is kept in memory\n", GetGLContextError());
    return std::make_unique<CpuDisplaySurface>(width, height);
}
} // namespace host
