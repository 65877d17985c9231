#pragma once
// GLDisplaySurface: the main display as the GL context's display framebuffer. Headless runs render
// into it through OpenGL ES on Mesa; screenshots read it back. Create it with the main GL context
// current (Create answers null when there is none or the framebuffer cannot be made, and the host
// keeps a CPU surface then).
//
// Main thread only. Clear is one GL clear; ReadPixels one read-back of width x height pixels.
#include <memory>

#include "Platform/Host/DisplaySurface.h"
#include "Platform/Host/GLContext.h"

namespace host
{
class GLDisplaySurface : public HostDisplaySurface
{
public:
    static std::unique_ptr<GLDisplaySurface> Create(int width, int height);
    ~GLDisplaySurface() override;

    void Resize(int width, int height) override;
    void MakeCurrent() override;
    void Clear(float red, float green, float blue, float alpha) override;
    bool ReadPixels(std::vector<uint8_t>& rgba) const override;

    const GLDisplayFramebuffer& Framebuffer() const { return m_Display; }

private:
    GLDisplaySurface(int width, int height) : HostDisplaySurface(width, height) {}

    GLDisplayFramebuffer m_Display;
};

// The headless host's display: a GL surface on a surfaceless OpenGL ES context when Mesa gives one,
// else (with one line saying why) a CPU surface.
std::unique_ptr<HostDisplaySurface> CreateHeadlessDisplaySurface(int width, int height);
} // namespace host
