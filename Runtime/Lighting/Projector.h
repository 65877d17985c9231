#pragma once
// Projector (class ID 119): projects a material onto the scene from its game object, like a slide
// projector (the game's underwater caustics). While enabled on an active game object it is a camera
// renderable of the render manager; each camera's render loop calls it once with its culling results,
// and it draws every visible renderer inside its volume a second time with its material, which reads
// the matrices "_Projector", "_ProjectorDistance" and "_ProjectorClip".
//
// Main thread only. Cost per draw: the four base matrices once, then a bounds test per visible
// renderer and one matrix product per renderer drawn.
#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"

// The projector's render queue when its material has none of its own, and what the geometry queue
// becomes: after the opaque objects, so the projection lands on them.
constexpr int kProjectorDefaultQueue = 2501;

// The projector's base matrices (each still to be multiplied by a renderer's world matrix) and its
// volume's planes (left, right, bottom, top, near, far).
struct ProjectorMatrices
{
    Matrix4x4f projector;
    Matrix4x4f distance;
    Matrix4x4f clip;
    Matrix4x4f culling;
    Plane planes[kFrustumPlaneCount];
};

class Projector : public Behaviour, public Renderable
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Projector, Behaviour)

public:
    Projector(MemoryLabel label, ObjectCreationMode mode);
    ~Projector() override;
    int GetClassIDVirtual() const override { return kClassProjector; }

    // Near 0.1, far 100, 60 degrees, aspect 1, perspective, size 10, no ignored layers.
    void Reset() override;
    // Repairs clip distances and near-zero sizes that would give singular matrices.
    void CheckConsistency() override;

    // Draws the projection onto the visible renderers of results (see the file comment).
    void Render(const CullResults& results);
    void RenderRenderable(const CullResults& results) override { Render(results); }

    // The matrices for the projector's world-to-local matrix without scale.
    ProjectorMatrices ComputeMatrices(const Matrix4x4f& worldToLocal) const;
    // The queue it registers under for a material (null: none).
    static int QueueForMaterial(const Material* material);

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value) { m_NearClipPlane = value; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value) { m_FarClipPlane = value; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value) { m_FieldOfView = value; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value) { m_AspectRatio = value; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value) { m_OrthographicSize = value; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers.m_Bits = layers; }
    Material* GetMaterial() const { return m_Material; }
    // Takes effect on the queue at the next registration.
    void SetMaterial(Material* material) { m_Material = material; }

protected:
    // Re-registers with the render manager under the material's queue.
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_FieldOfView;
    float m_AspectRatio;
    bool m_Orthographic;
    float m_OrthographicSize;
    BitField m_IgnoreLayers;
    PPtr<Material> m_Material;
};

ZENTU_OBJECT_CLASS_TRAITS(Projector)

void AttachProjectorClass();
