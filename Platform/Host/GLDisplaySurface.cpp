/*
 * Ties a display surface to the main GL context: each operation acquires the context first, then
 * works on the framebuffer in m_Display. A successful create or resize also records that
 * framebuffer as the main display, where the device looks for it, and the destructor withdraws it.
 * The headless factory tries this surface first and falls back to one in memory.
 */
#include "Platform/Host/GLDisplaySurface.h"

#include <cstdio>

namespace host
{
std::unique_ptr<GLDisplaySurface> GLDisplaySurface::Create(int width, int height)
{
    if (!AcquireMainGLContext())
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<GLDisplaySurface> surface(new GLDisplaySurface(width, height));
    if (!CreateGLDisplayFramebuffer(surface->m_Width, surface->m_Height, surface->m_Display))
        return nullptr;
    SetMainDisplayFramebuffer(surface->m_Display.framebuffer, surface->m_Width, surface->m_Height);
    return surface;
}

GLDisplaySurface::~GLDisplaySurface()
{
    // Withdrawn only while it is still this framebuffer, so a surface that has since taken over
    // stays registered.
    if (GetMainDisplayFramebuffer(nullptr, nullptr) == m_Display.framebuffer)
        SetMainDisplayFramebuffer(0, 0, 0);
    if (AcquireMainGLContext())
        DestroyGLDisplayFramebuffer(m_Display);
}

void GLDisplaySurface::Resize(int width, int height)
{
    HostDisplaySurface::Resize(width, height);
    if (AcquireMainGLContext() && CreateGLDisplayFramebuffer(m_Width, m_Height, m_Display))
        SetMainDisplayFramebuffer(m_Display.framebuffer, m_Width, m_Height);
}

void GLDisplaySurface::MakeCurrent()
{
    if (AcquireMainGLContext())
        BindGLDisplayFramebuffer(m_Display);
}

void GLDisplaySurface::Clear(float red, float green, float blue, float alpha)
{
    if (AcquireMainGLContext())
        ClearGLDisplayFramebuffer(m_Display, red, green, blue, alpha);
}

bool GLDisplaySurface::ReadPixels(std::vector<uint8_t>& rgba) const
{
    // Sized before the read, so rgba has changed even when the answer is false.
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
