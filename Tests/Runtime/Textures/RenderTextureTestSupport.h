#pragma once
// What the render-texture and pool tests share: a device that records surface creation, resolves,
// discards, grabs and bindings, installed with render-texture capabilities of a device that renders
// every format, allows four samples and samples depth; render textures are enabled for the scope.
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

struct RecordedSurface
{
    bool isColor;
    TextureID texture;
    int width, height, samples, dimension, format;
    uint32_t flags;
};

class RenderTargetRecordingDevice : public TextureRecordingDevice
{
public:
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                int dimension, int colorFormat, uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                int depthFormat, uint32_t flags) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;

    std::vector<RecordedSurface> surfaces;
    std::vector<RenderSurfaceBase*> resolved;
    std::vector<RenderSurfaceBase*> discarded;
    std::vector<RectInt> grabs;
    std::vector<RenderTargetSetup> bindings;
    bool failDepthSurfaces = false;
};

class ScopedRenderTargetDevice
{
public:
    ScopedRenderTargetDevice();
    ~ScopedRenderTargetDevice();
    RenderTargetRecordingDevice& Get() { return *m_Device; }

private:
    RenderTargetRecordingDevice* m_Device;
    GraphicsCaps m_SavedCaps;
};

// Made through the class table with a run-time instance ID, reset and awakened unless asked otherwise.
RenderTexture* NewRenderTexture(int width = 256, int height = 256, bool awake = true);
