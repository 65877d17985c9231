/*
 * Hands out drawables over a ring of three textures and remembers the one presented last.
 * NextDrawable fills a ring slot when it finds it empty and wraps the texture in a Drawable;
 * Drawable::Present passes that texture back through DrawablePresented, which stores and counts
 * it. One mutex guards the ring and the present record.
 */
#include "Platform/Metal/MetalLayer.h"

namespace mtl
{
void Drawable::Present()
{
    if (m_Presented)
    {
        m_Layer->GetDevice().ReportValidationError("drawable presented twice");
        return;
    }
    m_Presented = true;
    m_Layer->DrawablePresented(m_Texture.Get());
}

Layer::Layer(Device& device, PixelFormat format, uint32_t width, uint32_t height)
    : m_Device(&device), m_Format(format), m_Width(width), m_Height(height)
{
}

void Layer::SetDrawableSize(uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (width == m_Width && height == m_Height)
        return;
    m_Width = width;
    m_Height = height;
    // Each slot is refilled at the new size when its turn comes. Drawables already handed out and
    // the last presented texture hold their own references and keep the old size.
    for (Ref<Texture>& texture : m_Textures)
        texture.Reset();
}

Ref<Drawable> Layer::NextDrawable()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    Ref<Texture>& texture = m_Textures[m_Next];
    m_Next = (m_Next + 1) % 3;
    if (!texture)
    {
        TextureDescriptor descriptor;
        descriptor.pixelFormat = m_Format;
        descriptor.width = m_Width;
        descriptor.height = m_Height;
        texture = m_Device->NewTexture(descriptor);
        if (!texture)
            return {};
        texture->SetLabel("Drawable");
    }
    return MakeRef<Drawable>(*this, texture);
}

void Layer::DrawablePresented(Texture* texture)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LastPresented = Ref<Texture>(texture);
    ++m_PresentCount;
}

Ref<Texture> Layer::LastPresented() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LastPresented;
}

uint64_t Layer::PresentCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PresentCount;
}
} // namespace mtl
