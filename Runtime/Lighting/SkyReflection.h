#pragma once
// The default reflection generated from the sky while the scene stores none. When the render settings
// ask for the generated reflection (default reflection mode 0), their stored cubemap does not resolve
// and they have a skybox material, the sky alone is rendered with the hidden probe camera into a cube
// of the settings' resolution, its glossy mips are filtered, and the cube becomes the probe manager's
// default reflection with the settings' intensity.
//
// The cube is rendered again only when the look of the sky changes: another skybox material or other
// values in it, another sun direction (the procedural sky draws its sun), another resolution or colour
// space. An intensity change only republishes the cube. When the settings stop asking for it, the
// cube goes and their own default reflection is published again.
//
// Main thread, between the off-screen cameras and the on-screen ones (the device's frame is open).
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/PPtr.h"

class ReflectionProbes;
class RenderSettings;
class RenderTexture;

class SkyReflection
{
public:
    SkyReflection() = default;
    ~SkyReflection();
    SkyReflection(const SkyReflection&) = delete;
    SkyReflection& operator=(const SkyReflection&) = delete;

    // True when the cube was rendered this time.
    bool Update(ReflectionProbes& probes, const RenderSettings* settings);
    RenderTexture* GetCube() const;

private:
    void Release();
    bool Render(ReflectionProbes& probes, int resolution);

    // Owned, hide flags 61; held by reference since the engine's shutdown may destroy it first.
    PPtr<RenderTexture> m_Cube;
    Hash128 m_Key;       // of the sky last rendered (or tried)
    bool m_HasKey = false;
};

// What the generated cube depends on; equal keys render the same sky.
Hash128 SkyReflectionKey(const RenderSettings& settings);
// Whether the settings' default reflection is the generated sky (mode 0 without a stored cube, with a
// skybox material).
bool WantsGeneratedSkyReflection(const RenderSettings& settings);
