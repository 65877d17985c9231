#include "Platform/Host/DisplaySurface.h"

#include <algorithm>
#include <cmath>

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
    for (size_t i = 0; i < m_Back.size(); i += 4)
        std::copy(pixel, pixel + 4, m_Back.begin() + i);
}

void CpuDisplaySurface::Present()
{
    m_Front = m_Back;
    HostDisplaySurface::Present();
}

bool CpuDisplaySurface::ReadPixels(std::vector<uint8_t>& rgba) const
{
    rgba = m_Front;
    return true;
}
} // namespace host
