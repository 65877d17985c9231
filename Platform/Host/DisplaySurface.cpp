#include "Platform/Host/DisplaySurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host
{
namespace
{
constexpr int kMaximumSide = 16384;

uint8_t ToByte(float component)
{
    if (!(component > 0.0f)) // also NaN
        return 0;
    if (component >= 1.0f)
        return 255;
    return uint8_t(std::lround(component * 255.0f));
}
} // namespace

HostDisplaySurface::HostDisplaySurface(int width, int height)
    : m_Width(std::clamp(width, 1, kMaximumSide)), m_Height(std::clamp(height, 1, kMaximumSide))
{
}

void HostDisplaySurface::Resize(int width, int height)
{
    m_Width = std::clamp(width, 1, kMaximumSide);
    m_Height = std::clamp(height, 1, kMaximumSide);
}

CpuDisplaySurface::CpuDisplaySurface(int width, int height) : HostDisplaySurface(width, height)
{
    m_Back.assign(size_t(m_Width) * size_t(m_Height) * 4, 0);
    m_Front = m_Back;
}

void CpuDisplaySurface::Resize(int width, int height)
{
    HostDisplaySurface::Resize(width, height);
    m_Back.assign(size_t(m_Width) * size_t(m_Height) * 4, 0);
    m_Front = m_Back;
}

void CpuDisplaySurface::Clear(float red, float green, float blue, float alpha)
{
    const uint8_t pixel[4] = {ToByte(red), ToByte(green), ToByte(blue), ToByte(alpha)};
    // One pixel, then copies of what is filled so far: a handful of large copies instead of a loop
    // over four million bytes.
    std::memcpy(m_Back.data(), pixel, 4);
    for (size_t filled = 4; filled < m_Back.size();)
    {
        const size_t run = std::min(filled, m_Back.size() - filled);
        std::memcpy(m_Back.data() + filled, m_Back.data(), run);
        filled += run;
    }
}

void CpuDisplaySurface::Present()
{
    // The back buffer's old contents do not matter: every frame begins by clearing it.
    m_Front.swap(m_Back);
    HostDisplaySurface::Present();
}

bool CpuDisplaySurface::ReadPixels(std::vector<uint8_t>& rgba) const
{
    rgba = m_Front;
    return true;
}
} // namespace host
