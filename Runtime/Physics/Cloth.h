#pragma once
// Cloth: simulates the mesh of the SkinnedMeshRenderer on its game object as a kit cloth actor in the
// physics manager's cloth scene.
//
// Every rendered frame the renderer's cloth pass skins the mesh on the CPU and hands the skinned
// vertices to UpdateFromSkinning (through the physics module); they become the particles' motion
// constraints (how far each may leave its skinned place, from the skinning coefficients) and
// separation constraints, and the collision spheres follow the sphere and capsule colliders. After
// the cloth scene's step, WriteBack writes the particles into the renderer's CPU vertex stream.
//
// No class is registered for it and it is never loaded: code makes one with AddClothComponent, fills
// its settings, coefficients and collider lists, and calls InitializeCloth. Its class ID is the
// component base's.
//
// Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Component.h"

class PxCloth;
class GameObject;
class SkinnedMeshRenderer;
class Transform;

// The largest float: a particle whose coefficient holds it is not constrained.
constexpr float kClothUnconstrained = 3.4028235e38f;

struct ClothSkinningCoefficient
{
    float maxDistance = kClothUnconstrained;
    float collisionSphereDistance = kClothUnconstrained;
};

// Two sphere colliders by instance ID; when they differ, the cloth also collides with the capsule
// between them.
struct ClothSphereColliderPair
{
    int32_t first = 0;
    int32_t second = 0;
};

class Cloth : public Component
{
public:
    Cloth(MemoryLabel label, ObjectCreationMode mode);
    ~Cloth() override;
    void CleanupBeforeDelete() override;

    // Builds the kit cloth from the renderer's mesh (releasing any earlier one). Failures are logged
    // with this cloth's instance ID and leave it without a kit cloth.
    void InitializeCloth();
    void ReleaseCloth();
    bool HasKitCloth() const { return m_Cloth != nullptr; }
    PxCloth* GetKitCloth() const { return m_Cloth; }

    // The settings' kit calls, in table order.
    void ApplySettings();
    // Each clamps (logging why), stores, and applies to a live kit cloth.
    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetUseTethers(bool value);
    void SetUseGravity(bool value);
    void SetDamping(float value);
    void SetInertiaScale(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetUseContinuousCollision(bool value);
    void SetUseVirtualParticles(bool value);
    void SetSolverFrequency(uint32_t value);
    void SetSleepThreshold(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetDamping() const { return m_Damping; }
    float GetFriction() const { return m_Friction; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    float GetSleepThreshold() const { return m_SleepThreshold; }

    dynamic_array<ClothSkinningCoefficient>& GetCoefficients() { return m_Coefficients; }
    dynamic_array<int32_t>& GetCapsuleColliders() { return m_CapsuleColliders; }
    dynamic_array<ClothSphereColliderPair>& GetSphereColliders() { return m_SphereColliders; }
    void SetSimulationWeight(float weight) { m_SimulationWeight = weight; }
    void RequestTeleport() { m_Teleport = true; }

    // The skinned stream of this frame (normals may be null); the tangents are not used.
    void UpdateFromSkinning(const void* positions, const void* normals, const void* tangents, size_t stride);
    // The particles into the stream UpdateFromSkinning remembered, blended toward the motion constraints
    // when the simulation weight is below 1; the stream is forgotten after (it is used once).
    void WriteBack();
    // The kit cloth's world bounds when it was last read (initialisation and write-back).
    bool GetCachedWorldBounds(Vector3f& centre, Vector3f& extents) const;

    // What the component keeps of the mesh, for tests and the renderer's bounds.
    int GetParticleCount() const { return m_ParticleCount; }
    int GetSourceVertexCount() const { return int(m_VertexMap.size()); }
    const dynamic_array<uint16_t>& GetVertexMap() const { return m_VertexMap; }
    const dynamic_array<uint16_t>& GetTriangles() const { return m_Triangles; }
    const dynamic_array<Vector3f>& GetParticlePositions() const { return m_Positions; }
    const dynamic_array<Vector3f>& GetParticleNormals() const { return m_Normals; }
    const dynamic_array<int32_t>& GetUniqueSpheres() const { return m_UniqueSpheres; }

    // Area-weighted vertex normals of the particle positions; a normal of length ≤ 1e-5 becomes zero.
    void ComputeNormals();

private:
    SkinnedMeshRenderer* FindRenderer() const;
    void RemoveDegenerateTriangles();
    void SetupCollision();
    void UpdateCollisionSpheres();
    void UpdateMotionConstraints(const uint8_t* positions, size_t stride, float scale);
    void UpdateSeparationConstraints(const uint8_t* positions, const uint8_t* normals, size_t stride, float scale);
    void ReadWorldBounds();
    void ApplyStretchStiffness();

    float m_BendingStiffness = 1.0f;
    float m_StretchingStiffness = 1.0f;
    bool m_UseTethers = true;
    bool m_UseGravity = true;
    float m_Damping = 0.0f;
    float m_InertiaScale = 1.0f;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    bool m_UseContinuousCollision = false;
    bool m_UseVirtualParticles = false;
    uint32_t m_SolverFrequency = 120;
    float m_SleepThreshold = 0.1f;

    dynamic_array<ClothSkinningCoefficient> m_Coefficients;
    dynamic_array<int32_t> m_CapsuleColliders;
    dynamic_array<ClothSphereColliderPair> m_SphereColliders;
    dynamic_array<int32_t> m_UniqueSpheres;
    // Capsules by sphere index, defined at set-up.
    dynamic_array<uint32_t> m_CapsulePairs;
    dynamic_array<float> m_CollisionSpheres; // x, y, z, radius per sphere

    PxCloth* m_Cloth = nullptr;
    int32_t m_MeshID = 0;
    int m_ParticleCount = 0;
    dynamic_array<uint16_t> m_VertexMap;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<Vector3f> m_Normals;

    uint8_t* m_SkinnedPositions = nullptr;
    uint8_t* m_SkinnedNormals = nullptr;
    size_t m_SkinnedStride = 0;

    float m_SimulationWeight = 1.0f;
    bool m_Teleport = false;
    bool m_HasFixedParticles = false;
    Vector3f m_BoundsCentre;
    Vector3f m_BoundsExtents;
    Vector3f m_LastRootPosition;
};

// Makes a cloth component on the game object (awake, not initialised).
Cloth& AddClothComponent(GameObject& gameObject);

// The physics module's cloth entry and the skinned mesh renderer's cloth hooks.
void UpdateClothFromSkinning(Object& cloth, const void* positions, const void* normals, const void* tangents,
                             size_t stride, bool writeBack);
void InstallClothSkinningHooks();
void RemoveClothSkinningHooks();
