/*
 * Runs a cloth simulation on a skinned mesh and copies the simulated particles back into the
 * renderer's vertex stream. InitializeCloth builds particles in the root bone's frame with the
 * world scale baked in, and m_VertexMap ties each render vertex to its particle. A skinning pass
 * enters through the hooks at the end: UpdateFromSkinning rebuilds the cloth if the mesh changed,
 * then feeds it pose, constraints and collision spheres, and WriteBack copies the result out.
 * WriteBack needs an UpdateFromSkinning before it each time, because it clears the stream
 * pointers. Setters store their value and pass it on once a cloth exists, so ApplySettings can
 * replay them.
 */
#include "Runtime/Physics/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshClothHooks.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SphereCollider.h"

namespace
{
// One third, as a float, for the single weight triple of the virtual particles.
constexpr float kOneThird = 0.33333334f;
// Summed normals no longer than this are set to zero in ComputeNormals, which avoids dividing by a
// length near 0.
constexpr float kZeroNormalLength = 0.00001f;

// Colliders are held by instance ID and looked up again at each use, so callers must expect null
// for one that no longer resolves.
SphereCollider* ResolveSphere(int32_t instanceID)
{
    return PPtr<SphereCollider>(instanceID).Dereference();
}

CapsuleCollider* ResolveCapsule(int32_t instanceID)
{
    return PPtr<CapsuleCollider>(instanceID).Dereference();
}

// The stride is in bytes and may be larger than a Vector3f: with stride 24, element 2 starts at
// byte 48. The reference points into the caller's stream and lives no longer than it.
const Vector3f& ReadVector(const uint8_t* stream, size_t stride, size_t index)
{
    return *reinterpret_cast<const Vector3f*>(stream + index * stride);
}

// The root bone's world scale alone: its rotation-and-scale matrix with the rotation taken out.
Matrix3x3f WorldScaleMatrix(const Transform& root)
{
    // With the world matrix as R * S, multiplying by the inverse rotation from the left leaves S.
    // For a unit quaternion the conjugate is that inverse.
    Matrix3x3f unrotate;
    QuaternionToMatrix3x3(Conjugate(root.GetRotation()), unrotate);
    unrotate *= root.GetWorldRotationAndScale();
    return unrotate;
}

// Limits a setting and logs an error when it had to. The high limit counts only with hasHigh, so
// callers without one pass a dummy 0. The messages name 0 and 1 literally, so they fit only those
// limits. For example, 1.5 with limits 0 and 1 logs the second message and gives 1.
float ClampSetting(float value, float low, float high, bool hasHigh)
{
    if (value < low)
    {
        ErrorString("value must be greater than or equal to 0");
        return low;
    }
    if (hasHigh && value > high)
    {
        ErrorString("value must be smaller than or equal to 1");
        return high;
    }
    return value;
}
} // namespace

Cloth::Cloth(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Coefficients(label), m_CapsuleColliders(label), m_SphereColliders(label),
      m_UniqueSpheres(label), m_CapsulePairs(label), m_CollisionSpheres(label), m_VertexMap(label),
      m_Triangles(label), m_Positions(label), m_Normals(label)
{
}

Cloth::~Cloth() = default;

// The kit and the renderer are main-thread state; the destructor may run on the deletion thread.
void Cloth::CleanupBeforeDelete()
{
    // ReleaseCloth finds the renderer through the game object, so it runs before the base class's
    // cleanup.
    ReleaseCloth();
    Component::CleanupBeforeDelete();
}

Cloth& AddClothComponent(GameObject& gameObject)
{
    Cloth* cloth = static_cast<Cloth*>(ProduceClassInstance<Cloth>(kMemPhysics, kCreateObjectDefault));
    TakeNextRuntimeInstanceID(*cloth);
    gameObject.AddComponentInternal(cloth);
    return *cloth;
}

// Looked up on each call rather than cached, so a renderer that was added or removed is noticed.
// Null without a game object or a skinned renderer on it.
SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<SkinnedMeshRenderer*>(gameObject->FindComponentDerivedFrom(kClassSkinnedMeshRenderer));
}

// ---- initialisation ------------------------------------------------------------------------------------

void Cloth::InitializeCloth()
{
    // Starting from a release makes this callable at any time: the old kit cloth is gone before a
    // new one is made, and each early return below leaves m_Cloth null.
    ReleaseCloth();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return ErrorString("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
    // Registered before the steps that can fail, so the renderer keeps its link to this component
    // even when no kit cloth comes out of this call.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform& root = renderer->GetActualRootBone();
    m_LastRootPosition = root.GetPosition();

    Mesh* stored = PPtr<Mesh>(m_MeshID).Dereference();
    if ((stored != nullptr && stored != mesh) ||
        (!m_VertexMap.empty() && m_VertexMap.size() != mesh->GetVertexCount()))
        m_Coefficients.clear();
    m_MeshID = mesh->GetInstanceID();

    CollisionMeshData data;
    if (!ExtractCollisionMeshData(*mesh, data))
        return ErrorString("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
    // Positions and triangles are per particle, while the vertex map has an entry per render
    // vertex holding its particle's index. Several vertices may share one particle.
    m_Positions.AssignRange(data.vertices.begin(), data.vertices.end());
    m_Triangles.AssignRange(data.indices.begin(), data.indices.end());
    m_VertexMap.AssignRange(data.remap.begin(), data.remap.end());
    m_ParticleCount = int(m_Positions.size());
    RemoveDegenerateTriangles();
    ComputeNormals();

    PxScene* scene = GetOrCreateClothScene();
    if (scene == nullptr)
        return;
    PxVec3 gravity = scene->getGravity();

    // One coefficient per particle: entries already set are kept, missing ones get the default,
    // surplus ones are dropped.
    m_Coefficients.ResizeWithValue(size_t(m_ParticleCount), ClothSkinningCoefficient());
    m_HasFixedParticles = false;
    Matrix3x3f scale = WorldScaleMatrix(root);
    // A kit pose carries only position and rotation, so the root's scale has to go into the
    // particle positions themselves.
    for (Vector3f& position : m_Positions)
        position = scale.MultiplyVector3(position);
    // The fabric is built from root-space positions, so world gravity is turned into that frame
    // too. The kit uses the direction to tell vertical threads from horizontal ones.
    PxVec3 gravityDirection = ToPx(root.GetRotation()).rotateInv(gravity);

    dynamic_array<PxClothParticle> particles(size_t(m_ParticleCount), kMemTempAlloc);
    bool anyFree = false;
    for (int i = 0; i < m_ParticleCount; ++i)
    {
        // A particle that may not leave its skinned position (maxDistance 0) gets inverse weight
        // 0, which the kit treats as infinite mass. Others get 1.
        bool free = m_Coefficients[i].maxDistance > 0;
        particles[i] = {ToPx(m_Positions[i]), free ? 1.0f : 0.0f};
        m_HasFixedParticles = m_HasFixedParticles || !free;
        anyFree = anyFree || free;
    }
    // The vertex map stays filled on this return, so UpdateFromSkinning sees a matching vertex
    // count and does not try again, and log again, on every pass.
    if (!anyFree)
        return LogString("All cloth particles are fixed so the Cloth component is not initialized", GetInstanceID());

    // Positions and inverse weights are interleaved in one particle array, so both streams use the
    // particle size as stride. Each triangle is three 16-bit indices, 6 bytes.
    PxClothMeshDesc desc;
    desc.points.data = &particles[0].pos;
    desc.points.stride = sizeof(PxClothParticle);
    desc.points.count = PxU32(m_ParticleCount);
    desc.invMasses.data = &particles[0].invWeight;
    desc.invMasses.stride = sizeof(PxClothParticle);
    desc.triangles.data = m_Triangles.data();
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.count = PxU32(m_Triangles.size() / 3);
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    PxClothFabric* fabric = PxClothFabricCreate(*GetPhysicsSDK(), desc, gravityDirection, true);
    if (fabric == nullptr)
        return ErrorString("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
    m_Cloth = GetPhysicsSDK()->createCloth(PxTransform(), *fabric, particles.data(), 0);
    if (m_Cloth == nullptr)
    {
        // No cloth took the fabric over, so the reference from its creation is given back here. On
        // success ReleaseCloth does that.
        fabric->release();
        return;
    }
    // Needs m_Cloth, and runs before the cloth joins the scene so that it enters with its spheres
    // and capsules in place.
    SetupCollision();
    m_Cloth->userData = this;
    scene->addActor(*m_Cloth);
    // No stream has been handed over yet, so WriteBack does nothing until the next
    // UpdateFromSkinning.
    m_SkinnedPositions = m_SkinnedNormals = nullptr;
    m_SkinnedStride = 0;
    ReadWorldBounds();
    ApplySettings();
}

// A triangle with two equal corners is overwritten by the last triangle, which is examined in turn.
void Cloth::RemoveDegenerateTriangles()
{
    // The index t advances only past a good triangle. With triangles 0, 1, 2 and a bad 1, count
    // drops to 2, triangle 2 is copied into slot 1 and slot 1 is tested again. Triangle order is
    // therefore not kept.
    size_t count = m_Triangles.size() / 3;
    for (size_t t = 0; t < count;)
    {
        uint16_t* tri = &m_Triangles[t * 3];
        if (tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2])
        {
            ++t;
            continue;
        }
        --count;
        std::memcpy(tri, &m_Triangles[count * 3], 3 * sizeof(uint16_t));
    }
    m_Triangles.resize_uninitialized(count * 3);
}

// Rebuilds one normal per particle from m_Positions and m_Triangles. It serves both the initial
// mesh and the simulated positions WriteBack stores. A particle used by no triangle ends with a
// zero normal.
void Cloth::ComputeNormals()
{
    m_Normals.clear();
    m_Normals.ResizeWithValue(m_Positions.size(), Vector3f(0, 0, 0));
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        // Not normalised: a larger triangle weighs more.
        Vector3f n = Cross(m_Positions[b] - m_Positions[a], m_Positions[c] - m_Positions[a]);
        // The cross product's length is twice the triangle's area: a right triangle with legs of 1
        // adds a vector of length 1, one with legs of 2 adds length 4.
        m_Normals[a] += n;
        m_Normals[b] += n;
        m_Normals[c] += n;
    }
    for (Vector3f& normal : m_Normals)
    {
        float length = Magnitude(normal);
        normal = length > kZeroNormalLength ? normal / length : Vector3f(0, 0, 0);
    }
}

void Cloth::ReleaseCloth()
{
    if (m_Cloth != nullptr)
    {
        // The fabric is reachable only through the cloth, so its pointer is fetched before the
        // cloth is released.
        PxClothFabric* fabric = m_Cloth->getFabric();
        m_Cloth->release();
        fabric->release();
        m_Cloth = nullptr;
    }
    // The renderer may by now point at another Cloth, whose registration must survive, so only a
    // link to this one is cut.
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
    m_ParticleCount = 0;
    // An empty map no longer matches the vertex count of a mesh with vertices, which makes the
    // next UpdateFromSkinning initialise again.
    m_VertexMap.clear();
    m_SkinnedPositions = m_SkinnedNormals = nullptr;
}

// Caches the bounds as centre and half size for GetCachedWorldBounds. The factor 1.0 asks the kit
// for bounds without inflation. Requires m_Cloth.
void Cloth::ReadWorldBounds()
{
    PxBounds3 bounds = m_Cloth->getWorldBounds(1.0f);
    m_BoundsCentre = FromPx(bounds.getCenter());
    m_BoundsExtents = FromPx(bounds.getExtents());
}

// False before a cloth exists, with both outputs left untouched.
bool Cloth::GetCachedWorldBounds(Vector3f& centre, Vector3f& extents) const
{
    if (m_Cloth == nullptr)
        return false;
    centre = m_BoundsCentre;
    extents = m_BoundsExtents;
    return true;
}

// ---- collision -------------------------------------------------------------------------------------------

void Cloth::SetupCollision()
{
    // Fixes the sphere numbering the kit's capsules refer to: unique spheres first, then two end
    // spheres per capsule collider. Pairs (A,B) and (B,C) give spheres A, B, C and capsules 0-1
    // and 1-2; one capsule collider then adds spheres 3 and 4 and capsule 3-4.
    // UpdateCollisionSpheres must emit spheres in this same order.
    m_UniqueSpheres.clear();
    m_CapsulePairs.clear();
    auto uniqueIndex = [this](int32_t id) -> int {
        if (ResolveSphere(id) == nullptr)
            return -1;
        auto found = std::find(m_UniqueSpheres.begin(), m_UniqueSpheres.end(), id);
        if (found != m_UniqueSpheres.end())
            return int(found - m_UniqueSpheres.begin());
        m_UniqueSpheres.push_back(id);
        return int(m_UniqueSpheres.size()) - 1;
    };
    for (const ClothSphereColliderPair& pair : m_SphereColliders)
    {
        int first = uniqueIndex(pair.first);
        int second = uniqueIndex(pair.second);
        // A pair with only one resolving sphere, or the same sphere twice, still adds that sphere
        // but spans no capsule.
        if (first >= 0 && second >= 0 && first != second)
        {
            m_CapsulePairs.push_back(uint32_t(first));
            m_CapsulePairs.push_back(uint32_t(second));
        }
    }
    uint32_t k = uint32_t(m_UniqueSpheres.size());
    for (int32_t id : m_CapsuleColliders)
        if (ResolveCapsule(id) != nullptr)
        {
            m_CapsulePairs.push_back(k);
            m_CapsulePairs.push_back(k + 1);
            k += 2;
        }
    UpdateCollisionSpheres();
    // The array is flat, four floats a sphere (centre, then radius), which matches the kit's
    // sphere layout, hence the cast and the division by 4. The spheres go in before the capsules
    // that index them.
    m_Cloth->setCollisionSpheres(reinterpret_cast<const PxClothCollisionSphere*>(m_CollisionSpheres.data()),
                                 PxU32(m_CollisionSpheres.size() / 4));
    for (size_t i = 0; i < m_CapsulePairs.size(); i += 2)
        m_Cloth->addCollisionCapsule(m_CapsulePairs[i], m_CapsulePairs[i + 1]);
}

// The capsules were defined by sphere index at set-up; a collider that no longer resolves would shift
// every later sphere under the wrong capsule, so its disappearance sets the collision up again.
void Cloth::UpdateCollisionSpheres()
{
    m_CollisionSpheres.clear();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    // World space to the root's frame without its scale: particles already carry the scale, so
    // centres and radii must stay in world-sized units.
    Matrix4x4f toRoot = renderer->GetActualRootBone().GetWorldToLocalMatrixNoScale();
    auto add = [this](const Vector3f& centre, float radius) {
        for (float value : {centre.x, centre.y, centre.z, radius})
            m_CollisionSpheres.push_back(value);
    };
    bool vanished = false;
    for (int32_t id : m_UniqueSpheres)
    {
        SphereCollider* sphere = ResolveSphere(id);
        if (sphere == nullptr)
        {
            vanished = true;
            continue;
        }
        add(toRoot.MultiplyPoint3(GetSphereWorldCenter(*sphere)), GetScaledSphereRadius(*sphere, Vector3f(1, 1, 1)));
    }
    size_t capsuleCount = 0;
    for (int32_t id : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = ResolveCapsule(id);
        if (capsule == nullptr)
            continue;
        ++capsuleCount;
        Matrix4x4f world;
        MultiplyAffineMatrices(toRoot, capsule->GetWorldMatrix(), world);
        float radius, cylinderLength;
        capsule->GetScaledDimensions(radius, cylinderLength);
        // The capsule's axis is the matrix's x axis, and its end spheres sit half the cylinder
        // length either way. A cylinder length of 2 and radius 0.5 give centres at x = 1 and x =
        // -1, both with radius 0.5.
        add(world.MultiplyPoint3(Vector3f(cylinderLength / 2, 0, 0)), radius);
        add(world.MultiplyPoint3(Vector3f(-cylinderLength / 2, 0, 0)), radius);
    }
    size_t expected = m_UniqueSpheres.size() + 2 * capsuleCount;
    // The last stored index plus one is the sphere count the capsules need. One sphere and two
    // capsule colliders end on index 4, so 5 are needed; losing a collider leaves 1 + 2 = 3 and
    // triggers a new set-up.
    bool capsuleVanished = m_CapsulePairs.size() / 2 > 0 && expected < m_CapsulePairs.back() + 1;
    // The nested call ends after one round: SetupCollision lists only colliders that resolve, so
    // the pass it starts finds none missing. That pass also refills m_CollisionSpheres for the
    // caller.
    if ((vanished || capsuleVanished) && m_Cloth != nullptr)
        SetupCollision();
}

// ---- settings --------------------------------------------------------------------------------------------

void Cloth::ApplyStretchStiffness()
{
    // The kit keeps stretch settings per phase type. Vertical and horizontal threads share one
    // stiffness, and the rest of each config is read back first so that it stays as it was.
    for (PxClothFabricPhaseType::Enum type : {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL})
    {
        PxClothStretchConfig config = m_Cloth->getStretchConfig(type);
        config.stiffness = m_StretchingStiffness;
        m_Cloth->setStretchConfig(type, config);
    }
}

// Replays the stored settings on a newly created cloth. Stored values have already been through
// their setters' limits, so passing them again does not change them.
void Cloth::ApplySettings()
{
    if (m_Cloth == nullptr)
        return;
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers);
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetInertiaScale(m_InertiaScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClampSetting(value, 0.0f, 1.0f, true);
    if (m_Cloth == nullptr)
        return;
    PxClothStretchConfig config = m_Cloth->getStretchConfig(PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_Cloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, config);
}

// A stiffness of 0 or less would leave the cloth without its shape; it is refused and the value before
// is kept.
void Cloth::SetStretchingStiffness(float value)
{
    if (value <= 0)
        ErrorString("value must be greater than 0");
    else
        m_StretchingStiffness = ClampSetting(value, 0.0f, 1.0f, true);
    if (m_Cloth != nullptr)
        ApplyStretchStiffness();
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    // Tethers tie free particles to fixed ones, so without a fixed particle the stiffness is 0
    // whatever the setting. m_UseTethers keeps the wish for a later initialisation. The second
    // value, 1.0, is the stretch limit.
    if (m_Cloth != nullptr)
        m_Cloth->setTetherConfig(PxClothTetherConfig{value && m_HasFixedParticles ? 1.0f : 0.0f, 1.0f});
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    // The kit's flag switches gravity off, so the value is inverted.
    if (m_Cloth != nullptr)
        m_Cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClampSetting(value, 0.0f, 1.0f, true);
    if (m_Cloth != nullptr)
        m_Cloth->setDampingCoefficient(PxVec3(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetInertiaScale(float value)
{
    m_InertiaScale = value;
    if (m_Cloth != nullptr)
        m_Cloth->setInertiaScale(value);
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClampSetting(value, 0.0f, 1.0f, true);
    if (m_Cloth != nullptr)
        m_Cloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClampSetting(value, 0.0f, 0.0f, false);
    if (m_Cloth != nullptr)
        m_Cloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_Cloth != nullptr)
        m_Cloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_Cloth == nullptr)
        return;
    PxVec3 weights(kOneThird, kOneThird, kOneThird);
    if (!value)
        return m_Cloth->setVirtualParticles(0, nullptr, 1, &weights);
    // One virtual particle per triangle, described by four numbers: its three particles and the
    // index of a weight triple. Triangle (4, 7, 9) becomes 4, 7, 9, 0, where 0 picks the only
    // triple, one third each, which is the triangle's centre.
    size_t triangles = m_Triangles.size() / 3;
    dynamic_array<PxU32> indices(triangles * 4, kMemTempAlloc);
    for (size_t t = 0; t < triangles; ++t)
    {
        indices[t * 4] = m_Triangles[t * 3];
        indices[t * 4 + 1] = m_Triangles[t * 3 + 1];
        indices[t * 4 + 2] = m_Triangles[t * 3 + 2];
        indices[t * 4 + 3] = 0;
    }
    m_Cloth->setVirtualParticles(PxU32(triangles), indices.data(), 1, &weights);
}

void Cloth::SetSolverFrequency(uint32_t value)
{
    // The value is unsigned, so 0 is the only one refused; it becomes 1.
    if (value < 1)
    {
        ErrorString("value must be greater than or equal to 1");
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_Cloth != nullptr)
        m_Cloth->setSolverFrequency(float(value));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClampSetting(value, 0.0f, 0.0f, false);
    if (m_Cloth != nullptr)
        m_Cloth->setSleepLinearVelocity(m_SleepThreshold);
}

// ---- per frame -------------------------------------------------------------------------------------------

void Cloth::UpdateFromSkinning(const void* positions, const void* normals, const void*, size_t stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    // The cloth is rebuilt when the renderer is gone, shows another mesh than the one the cloth
    // was made from, or its vertex count no longer matches the map. The loops below index the
    // stream by that map.
    Mesh* stored = PPtr<Mesh>(m_MeshID).Dereference();
    if (renderer == nullptr || renderer->GetMesh() != stored || stored == nullptr ||
        stored->GetVertexCount() != m_VertexMap.size())
        InitializeCloth();
    if (m_Cloth == nullptr || renderer == nullptr || positions == nullptr)
        return;
    // Code may shorten the coefficients after initialisation; a missing entry is unconstrained, as at
    // initialisation, rather than read past the end.
    if (m_Coefficients.size() < size_t(m_ParticleCount))
        m_Coefficients.ResizeWithValue(size_t(m_ParticleCount), ClothSkinningCoefficient());
    stored = PPtr<Mesh>(m_MeshID).Dereference();
    Transform& root = renderer->GetActualRootBone();
    PxTransform pose(ToPx(root.GetPosition()), ToPx(root.GetRotation()));
    // A target pose is reached during the simulation, so the root's movement acts on the
    // particles. The teleport branch below sets the pose outright instead.
    m_Cloth->setTargetPose(pose);

    const uint8_t* skinned = static_cast<const uint8_t*>(positions);
    // A teleport, and each pass outside play mode, puts the particles straight onto the skinned
    // mesh.
    if (m_Teleport || !ApplicationIsPlaying())
    {
        m_Teleport = false;
        PxClothParticleData* data = m_Cloth->lockParticleData();
        if (data != nullptr)
        {
            // The particles are copied out so that only positions are replaced and the inverse
            // weights survive; otherwise fixed particles could come loose. The lock is given back
            // before the kit is written to.
            dynamic_array<PxClothParticle> copy(kMemTempAlloc);
            copy.AssignRange(data->particles, data->particles + m_ParticleCount);
            for (size_t i = 0; i < m_VertexMap.size(); ++i)
                copy[m_VertexMap[i]].pos = ToPx(ReadVector(skinned, stride, i));
            data->unlock();
            // The same array as current and previous positions means no displacement between the
            // two, so the jump gives the particles no velocity.
            m_Cloth->setParticles(copy.data(), copy.data());
            m_Cloth->setGlobalPose(pose);
            m_Cloth->clearInterpolation();
        }
    }
    Vector3f lossy = root.GetLossyScale();
    // Coefficient distances are single numbers, so a non-uniform scale is averaged: (1, 2, 3)
    // gives 2.
    float scale = (lossy.x + lossy.y + lossy.z) / 3.0f;
    UpdateMotionConstraints(skinned, stride, scale);
    // Separation spheres are placed along the skinned normals, so a pass without normals removes
    // any left from an earlier one.
    if (normals != nullptr)
        UpdateSeparationConstraints(skinned, static_cast<const uint8_t*>(normals), stride, scale);
    else if (m_Cloth->getNbSeparationConstraints() != 0)
        m_Cloth->setSeparationConstraints(nullptr);

    // The renderer's CPU vertex array: the cloth writes its particles back into it.
    m_SkinnedPositions = const_cast<uint8_t*>(skinned);
    m_SkinnedNormals = const_cast<uint8_t*>(static_cast<const uint8_t*>(normals));
    m_SkinnedStride = stride;
    UpdateCollisionSpheres();
    if (!m_CollisionSpheres.empty())
        m_Cloth->setCollisionSpheres(reinterpret_cast<const PxClothCollisionSphere*>(m_CollisionSpheres.data()),
                                     PxU32(m_CollisionSpheres.size() / 4));
}

void Cloth::UpdateMotionConstraints(const uint8_t* positions, size_t stride, float scale)
{
    // Keeps each particle within a sphere around its skinned position. Entries start out
    // unconstrained and are filled through the vertex map; where vertices share a particle, the
    // last one sets the centre.
    dynamic_array<PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    constraints.ResizeWithValue(size_t(m_ParticleCount), {PxVec3(), kClothUnconstrained});
    bool constrained = false;
    for (size_t i = 0; i < m_VertexMap.size(); ++i)
    {
        uint16_t p = m_VertexMap[i];
        float radius = m_Coefficients[p].maxDistance;
        // A limit of 0.1 at scale 2 becomes 0.2. The unconstrained marker is not scaled, so it
        // keeps its meaning.
        if (radius < kClothUnconstrained)
        {
            radius *= scale;
            constrained = true;
        }
        constraints[p] = {ToPx(ReadVector(positions, stride, i)), radius};
    }
    // WriteBack reads the skinned positions back out of these constraints to blend with, so a
    // simulation weight other than 1 needs them even when no particle is limited.
    if (constrained || m_SimulationWeight != 1.0f)
        m_Cloth->setMotionConstraints(constraints.data());
    else if (m_Cloth->getNbMotionConstraints() != 0)
        m_Cloth->setMotionConstraints(nullptr);
}

void Cloth::UpdateSeparationConstraints(const uint8_t* positions, const uint8_t* normals, size_t stride, float scale)
{
    Mesh* mesh = PPtr<Mesh>(m_MeshID).Dereference();
    // Half the diagonal of the mesh's local bounds, used to cap the sphere size: an extent of (3,
    // 4, 0) gives 5. Without the cap a particle with an unconstrained maxDistance would get an
    // unbounded radius.
    float reach = mesh != nullptr ? Magnitude(mesh->GetLocalAABB().m_Extent) : 0.0f;
    dynamic_array<PxClothParticleSeparationConstraint> constraints(kMemTempAlloc);
    constraints.ResizeWithValue(size_t(m_ParticleCount), {PxVec3(), 0.0f});
    bool separated = false;
    for (size_t i = 0; i < m_VertexMap.size(); ++i)
    {
        uint16_t p = m_VertexMap[i];
        // The particle must stay outside a sphere behind the skin. At scale 1, with maxDistance
        // 0.5, collisionSphereDistance 0.1 and a larger reach, e is 1 and d is 1.1, so the
        // sphere's near side lies 1.1 - 1 = 0.1 below the skinned surface.
        float e = std::min(reach, 2.0f * m_Coefficients[p].maxDistance);
        float d = m_Coefficients[p].collisionSphereDistance + e;
        float radius = e;
        if (d < kClothUnconstrained)
        {
            radius = e * scale;
            separated = true;
        }
        Vector3f centre = ReadVector(positions, stride, i) - ReadVector(normals, stride, i) * d;
        constraints[p] = {ToPx(centre), radius};
    }
    if (separated)
        m_Cloth->setSeparationConstraints(constraints.data());
    else if (m_Cloth->getNbSeparationConstraints() != 0)
        m_Cloth->setSeparationConstraints(nullptr);
}

void Cloth::WriteBack()
{
    // Stops when UpdateFromSkinning handed over no stream since the last write-back, or no cloth
    // exists.
    if (m_SkinnedPositions == nullptr || m_Cloth == nullptr)
        return;
    PxClothParticleData* data = m_Cloth->lockParticleData();
    if (data == nullptr)
        return;
    float w = m_SimulationWeight;
    dynamic_array<PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    // The constraint centres are the skinned positions of this pass. Without constraints there is
    // nothing to blend towards, and the simulated positions are used as they are.
    bool blend = w != 1.0f && m_Cloth->getNbMotionConstraints() != 0;
    if (blend)
    {
        constraints.resize_uninitialized(size_t(m_ParticleCount));
        m_Cloth->getMotionConstraints(constraints.data());
    }
    for (size_t i = 0; i < m_VertexMap.size(); ++i)
    {
        // Vertices that share a particle receive the same position, so they stay together. With
        // weight 0.25, a simulated x of 4 and a skinned x of 0 give 4 * 0.25 + 0 * 0.75 = 1. The
        // result is stored in m_Positions as well, for the normals.
        uint16_t p = m_VertexMap[i];
        Vector3f position = FromPx(data->particles[p].pos);
        if (blend)
            position = position * w + FromPx(constraints[p].pos) * (1.0f - w);
        m_Positions[p] = position;
        std::memcpy(m_SkinnedPositions + i * m_SkinnedStride, &position, sizeof(Vector3f));
    }
    if (m_SkinnedNormals != nullptr)
    {
        // Runs after the loop above, because a normal depends on the final positions of all its
        // triangles' corners.
        ComputeNormals();
        for (size_t i = 0; i < m_VertexMap.size(); ++i)
            std::memcpy(m_SkinnedNormals + i * m_SkinnedStride, &m_Normals[m_VertexMap[i]], sizeof(Vector3f));
    }
    data->unlock();
    ReadWorldBounds();
    // The stream is the renderer's CPU array of this frame's pass, which the renderer may free or move
    // before the next; a renderer that hands no stream next frame gets no write-back.
    m_SkinnedPositions = m_SkinnedNormals = nullptr;
}

// ---- the seams ---------------------------------------------------------------------------------------

void UpdateClothFromSkinning(Object& object, const void* positions, const void* normals, const void* tangents,
                             size_t stride, bool writeBack)
{
    // The object must be a Cloth, as the cast is unchecked. Without writeBack the stream pointers
    // stay set for a later WriteBack, and the stream has to stay valid until then.
    Cloth& cloth = static_cast<Cloth&>(object);
    cloth.UpdateFromSkinning(positions, normals, tangents, stride);
    if (writeBack)
        cloth.WriteBack();
}

namespace
{
void UpdateClothHook(Object& cloth, const void* positions, const void* normals, const void* tangents, int stride,
                     bool immediate)
{
    UpdateClothFromSkinning(cloth, positions, normals, tangents, size_t(stride), immediate);
}

// Turns the cached centre and half size into minimum and maximum corners. On false the bounds are
// left as they were.
bool ClothWorldBoundsHook(Object& object, MinMaxAABB& bounds)
{
    Vector3f centre, extents;
    if (!static_cast<Cloth&>(object).GetCachedWorldBounds(centre, extents))
        return false;
    bounds = MinMaxAABB(centre - extents, centre + extents);
    return true;
}

// Has static lifetime because its address is handed out, and that address also identifies the
// table on removal.
const SkinnedMeshClothHooks kClothHooks{&UpdateClothHook, &ClothWorldBoundsHook};
} // namespace

void InstallClothSkinningHooks()
{
    SetSkinnedMeshClothHooks(&kClothHooks);
}

void RemoveClothSkinningHooks()
{
    // Only this table is taken out; hooks installed by someone else in the meantime stay.
    if (GetSkinnedMeshClothHooks() == &kClothHooks)
        SetSkinnedMeshClothHooks(nullptr);
}
