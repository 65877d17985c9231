#pragma once
// The blit and image-filter tests' world: a device that builds every program, counts the quads drawn
// and records discards and screen grabs; render textures enabled with the temporary pool; a script
// mapper for the hidden shaders; and a current camera whose size the chain textures take.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

class ImageEffectDevice : public RecordingDevice
{
public:
    GpuProgram* CreateGpuProgram(const GpuProgramSource&, GpuProgramCreateOutput&) override
    {
        return ZentuNew<GpuProgram>(kMemGfxDevice);
    }
    void ImmediateBegin(GfxPrimitiveType type, const VertexChannelBindings* bindings) override
    {
        ++quads;
        RecordingDevice::ImmediateBegin(type, bindings);
    }
    void DiscardContents(RenderSurfaceBase* surface) override { discarded.push_back(surface); }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int x, int y, int width, int height) override
    {
        grabs.push_back({x, y, width, height});
    }

    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        targets.push_back({setup.color[0], setup.mipLevel, setup.cubeFace});
        RecordingDevice::SetRenderTargets(setup);
    }
    struct Target
    {
        RenderSurfaceBase* color;
        int mip, face;
    };

    std::vector<Target> targets;
    int quads = 0;
    std::vector<RenderSurfaceBase*> discarded;
    std::vector<RectInt> grabs;
};

class ImageEffectTest : public CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    ImageEffectDevice& Effects() { return *static_cast<ImageEffectDevice*>(m_Device); }
    // A shader of passCount plain passes with a "_MainTex" property, listed under its name.
    Shader* NewShader(const char* name, int passCount);
    Material* NewMaterial(Shader* shader);
    RenderTexture* NewTexture(int width, int height);
    int PoolInUse() const;

    Camera* m_Camera = nullptr;
    Shader* m_Error = nullptr;
    std::vector<Object*> m_Made;

private:
    GraphicsCaps m_SavedCaps;
};
