#pragma once
// The drawing layer of a display and its drawables, in the CPU Metal stand-in. The layer hands out
// drawables whose textures have its pixel format and drawable size; a command buffer presents one
// when it executes, and the layer keeps the last presented texture: what a screenshot of the display
// reads (LastPresented), with the number of presents.
//
// Main thread (the application shell's); presents arrive from the committing thread.
#include <mutex>

#include "Platform/Metal/MetalDevice.h"

namespace mtl
{
class Layer;

class Drawable : public Object
{
public:
    Drawable(Layer& layer, Ref<Texture> texture) : m_Layer(&layer), m_Texture(std::move(texture)) {}
    Texture* GetTexture() const { return m_Texture.Get(); }
    Layer& GetLayer() const { return *m_Layer; }
    bool IsPresented() const { return m_Presented; }
    // Called by the command buffer when it executes the present.
    void Present();

private:
    Ref<Layer> m_Layer;
    Ref<Texture> m_Texture;
    bool m_Presented = false;
};

class Layer : public Object
{
public:
    Layer(Device& device, PixelFormat format, uint32_t width, uint32_t height);

    Device& GetDevice() const { return *m_Device; }
    PixelFormat GetPixelFormat() const { return m_Format; }
    uint32_t DrawableWidth() const { return m_Width; }
    uint32_t DrawableHeight() const { return m_Height; }
    void SetDrawableSize(uint32_t width, uint32_t height);

    // A drawable whose texture is one of the layer's three (in turn): its contents are whatever the
    // frame three presents ago left there.
    Ref<Drawable> NextDrawable();

    Ref<Texture> LastPresented() const;
    uint64_t PresentCount() const;
    void DrawablePresented(Texture* texture);

private:
    Ref<Device> m_Device;
    PixelFormat m_Format;
    uint32_t m_Width;
    uint32_t m_Height;
    Ref<Texture> m_Textures[3];
    uint32_t m_Next = 0;
    mutable std::mutex m_Mutex;
    Ref<Texture> m_LastPresented;
    uint64_t m_PresentCount = 0;
};
} // namespace mtl
