#pragma once
// GLBlitHelper: copies a texture onto the current render target with one full-screen triangle and a
// tiny program of its own, as the last step of presenting (the frame's texture onto the display) and
// wherever a texture must be drawn without a material. Its render state (no depth test or writes, no
// stencil, no blending, no culling) goes through the device like any other.
//
// Used on the thread that owns the GL context. One blit: a program switch, two uniform updates, the
// state objects, one draw of three indices.
#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GLApi;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

class GLBlitHelper
{
public:
    enum Mode
    {
        kOpaque = 0, // output alpha 1
        kKeepAlpha = 1,
    };

    // Builds the program, the buffers and the states once (later calls only answer); true when a
    // program exists. Link status is not checked: a driver that rejects the program yields name 0.
    bool Init(GLApi& api, GfxDevice& device, Mode mode);
    // Draws texture (a device texture id) over the whole target; uvOffsetAndScale maps the triangle's
    // 0..1 coordinates into the texture (offset x, y, scale x, y). False when not initialised.
    bool Blit(GLApi& api, GfxDevice& device, TextureID texture, const float uvOffsetAndScale[4]);
    bool BlitFull(GLApi& api, GfxDevice& device, TextureID texture);
    // Draws the rectangle (x, y, width, height) of a sourceWidth x sourceHeight texture into the
    // destination viewport, putting back the viewport and the scissor it found.
    bool BlitRect(GLApi& api, GfxDevice& device, int sourceWidth, int sourceHeight, TextureID texture, float x,
                  float y, float width, float height, const RectInt& destinationViewport);
    // Deletes the GL objects and forgets the states.
    void Release(GLApi& api);
    // Forgets everything without touching GL (its context is gone or not current).
    void Forget() { *this = GLBlitHelper(); }

    uint32_t GetProgram() const { return m_Program; }
    // The last uvOffsetAndScale sent (for tests).
    const float* GetLastUVOffsetAndScale() const { return m_LastUV; }

private:
    uint32_t m_Program = 0;
    uint32_t m_VertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    int32_t m_TexLocation = -1;
    int32_t m_UVLocation = -1;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    float m_LastUV[4] = {};
};

// The process-wide helper used when presenting: initialised in opaque mode on first use with the
// current GL API and device. Forgotten (not released) whenever a main GL context is created.
GLBlitHelper& GetPresentBlitHelper();
void ReleasePresentBlitHelper();
// Before the shell presents: makes color and depth the render targets, clears colour to transparent
// black and draws frameSurface's texture over the whole target.
void PreparePresentSurface(RenderSurfaceBase* frameSurface, RenderSurfaceBase* color, RenderSurfaceBase* depth);
