#pragma once
// HostDisplaySurface: the pixels of one display, as the shell's frame sees them. The shell makes the
// surface current before a frame, the engine renders into it, and the device's present ends in
// Present, which hands the finished image to the screen (a window) or keeps it (headless). Screenshots
// read the presented image back.
//
// This is the seam where the display's rendering context plugs in: a GL back end derives from it,
// makes its context and framebuffer current in MakeCurrent, clears through GL, presents by blitting
// its framebuffer, and reads pixels with glReadPixels. CpuDisplaySurface is the surface without a
// context: an RGBA8 image in memory that Clear fills and Present keeps.
//
// Main thread only. Clear and ReadPixels cost one pass over the pixels.
#include <cstdint>
#include <vector>

namespace host
{
class HostDisplaySurface
{
public:
    virtual ~HostDisplaySurface() = default;

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    uint64_t PresentedFrameCount() const { return m_PresentedFrames; }

    // Sizes in pixels, each from 1 to 16384; anything else is clamped into that range.
    virtual void Resize(int width, int height);
    virtual void MakeCurrent() {}
    // Colour components 0..1.
    virtual void Clear(float red, float green, float blue, float alpha) = 0;
    virtual void Present() { ++m_PresentedFrames; }
    // The presented image, RGBA8, top row first, Width() * Height() * 4 bytes.
    virtual bool ReadPixels(std::vector<uint8_t>& rgba) const = 0;

protected:
    HostDisplaySurface(int width, int height);

    int m_Width = 1;
    int m_Height = 1;
    uint64_t m_PresentedFrames = 0;
};

class CpuDisplaySurface : public HostDisplaySurface
{
public:
    CpuDisplaySurface(int width, int height);

    void Resize(int width, int height) override;
    void Clear(float red, float green, float blue, float alpha) override;
    void Present() override;
    bool ReadPixels(std::vector<uint8_t>& rgba) const override;

    // The image being drawn (the back buffer), for a software renderer and for tests. After a present
    // it holds an older frame: a frame clears it before drawing.
    std::vector<uint8_t>& BackBuffer() { return m_Back; }

protected:
    std::vector<uint8_t> m_Back;
    std::vector<uint8_t> m_Front; // the presented image
};
} // namespace host
