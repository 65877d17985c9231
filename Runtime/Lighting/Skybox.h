#pragma once
// The sky behind a camera that clears to a skybox. Skybox (class ID 45) is a small behaviour that only
// names a camera's own sky material; without an enabled one the scene's render settings' material is
// used. A material of exactly six passes draws the six faces of a cube, one pass per face; any other
// material draws every always, vertex or forward-base pass over a unit sphere. The sky is drawn around
// the camera with no far plane, lit by the sun's direction and colour only.
//
// The two sky vertex buffers are made on the first draw and deleted by ReleaseSkyboxBuffers at the
// graphics clean-up. Main thread only (drawing happens inside a camera's render).
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"

class Camera;
class GfxDevice;
struct VertexBuffer;

class Skybox : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Skybox, Behaviour)

public:
    Skybox(MemoryLabel label, ObjectCreationMode mode);
    ~Skybox() override;
    int GetClassIDVirtual() const override { return kClassSkybox; }

    // The custom material, or null.
    Material* GetMaterial() const { return m_CustomSkybox; }
    void SetMaterial(Material* material) { m_CustomSkybox = material; }

    // Draws the sky with material around camera (nothing without a material): matrices saved and
    // restored, lighting set up, faces or sphere.
    static void Draw(Material* material, const Camera& camera);

protected:
    // A skybox never joins an update manager.
    void RegisterWithUpdateManager() override {}
    void UnregisterFromUpdateManager() override {}

private:
    PPtr<Material> m_CustomSkybox;
};

ZENTU_OBJECT_CLASS_TRAITS(Skybox)

// The camera's sky material: its enabled Skybox's when that has one, else the render settings'; null
// when neither has one.
Material* FindSkyboxMaterial(const Camera& camera);
// The render loop's sky step: for a camera that clears to the skybox, the camera events 14 and 15
// around Skybox::Draw. Installed as RenderLoopHooks::renderSkybox by the class initialisation.
void RenderSkyboxIfCleared(Camera& camera);

// While a reflection probe renders, the sky's light colour is black (set by the probe renderer).
void SetSkyboxRendersReflectionProbe(bool rendering);
// _WorldSpaceLightPos0 and _LightColor0 from the sun, no vertex lights, no ambient terms.
void SetupSkyboxLighting(GfxDevice& device);
void DrawSkyboxFace(Material& material, int face);
void DrawSkyboxSphere(Material& material);

// One sky-sphere vertex: position on the unit sphere, white, texture coordinate = position.
struct SkyboxSphereVertex
{
    Vector3f position;
    uint32_t color;
    Vector3f uv;
};
static_assert(sizeof(SkyboxSphereVertex) == 28, "sky sphere vertices are 28 bytes");

// The sphere's triangle list: the octahedron subdivided three times (512 triangles), then split twice
// near the horizon. horizonPasses 0 stops before the horizon splits (for tests).
void BuildSkyboxSphereVertices(dynamic_array<SkyboxSphereVertex>& out, int horizonPasses = 2);
// The 36 face vertices of 24 bytes (position, white, uv), face f at 6f.
void BuildSkyboxFaceVertices(uint8_t out[36 * 24]);

// The device buffers, made on first use (null without a device). The sphere's vertex count is kept.
VertexBuffer* GetSkyboxFaceBuffer();
VertexBuffer* GetSkyboxSphereBuffer(uint32_t& vertexCount);
// Deletes both buffers through the device, when one exists, and forgets them.
void ReleaseSkyboxBuffers();

void AttachSkyboxClass();
