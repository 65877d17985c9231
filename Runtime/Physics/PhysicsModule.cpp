/*
 * Serves calls made through IPhysics by passing them on to bodies, colliders, cloth and the kit.
 * Collision meshes take one of two paths: CreateCollisionMesh cooks into a MemoryStream and at
 * once builds the kit mesh from it, while CookCollisionMesh stops at the bytes, which
 * CreateMeshFromCookedData can turn into a mesh later. Where the kit object they need is missing,
 * the creating calls answer null and cooking leaves its output empty.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ManagedCollision.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/CollisionReports.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
PhysicsModule* s_Module = nullptr;

// Cooked meshes of a few thousand triangles fit the first block.
constexpr uint32_t kInitialCookingBuffer = 4096;

// The kind must be the one the data was cooked for, since the stream is read as a triangle mesh
// for everything but kConvexCollisionMesh.
PxBase* CreateFromStream(IPhysics::CollisionMeshKind kind, MemoryStream& stream)
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    if (kind == IPhysics::kConvexCollisionMesh)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}
} // namespace

void PhysicsModule::SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidbodyState(Rigidbody& body, RigidbodyState& state)
{
    state.position = body.GetPosition();
    state.rotation = body.GetRotation();
    state.velocity = body.GetVelocity();
    state.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Rigidbody& body)
{
    return body.GetVelocity();
}

Vector3f PhysicsModule::GetGravity()
{
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    return manager != nullptr ? manager->GetGravity() : Vector3f::zero;
}

void PhysicsModule::SetCapsuleHeight(CapsuleCollider& collider, float height)
{
    collider.SetHeight(height);
}

void* PhysicsModule::CollisionToScripting(const ContactReportRecord& record)
{
    ContactReportPoint points[kMaxContactPointsPerReport];
    // Points beyond the limit are dropped, while the impulse and relative velocity are still
    // passed unchanged; the clamp keeps the loop inside the stack array.
    int count = record.pointCount < kMaxContactPointsPerReport ? record.pointCount : kMaxContactPointsPerReport;
    for (int i = 0; i < count; ++i)
    {
        const ContactPointRecord& point = record.points[i];
        points[i] = ContactReportPoint{point.thisCollider, point.otherCollider, point.point, point.normal};
    }
    // The report refers to the local points array, so it must not be kept after this call returns.
    ContactReport report{record.flipped != 0,     record.bodyA,     record.bodyB,
                         record.colliderA,        record.colliderB, record.impulse,
                         record.relativeVelocity, points,           count};
    return CreateManagedCollisionObject(report);
}

int PhysicsModule::GetColliderMaterialID(Collider& collider)
{
    return collider.GetMaterialID();
}

int PhysicsModule::GetMeshColliderMeshID(MeshCollider& collider)
{
    return collider.GetSharedMeshID();
}

PxBase* PhysicsModule::CreateCollisionMesh(Mesh& mesh, CollisionMeshKind kind, const Matrix4x4f& transform,
                                           uint32_t transformType)
{
    MemoryStream stream(kInitialCookingBuffer);
    if (!CookCollisionMeshData(mesh, kind == kConvexCollisionMesh, transform, transformType, stream))
        return nullptr;
    return CreateFromStream(kind, stream);
}

void PhysicsModule::CookCollisionMesh(Mesh& mesh, CollisionMeshKind kind, int targetPlatform,
                                      dynamic_array<uint8_t>& output)
{
    output.clear();
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return;
    // The cooking object is shared by the process, so the platform is switched for this one cook
    // and the saved parameters go back at the end, after a failed cook too. A return added between
    // the two setParams calls would leave later cooks on the wrong platform.
    PxCookingParams previous = cooking->getParams();
    PxCookingParams params = previous;
    params.targetPlatform = PxPlatform::Enum(targetPlatform);
    cooking->setParams(params);
    Matrix4x4f identity;
    identity.SetIdentity();
    MemoryStream stream(kInitialCookingBuffer);
    if (CookCollisionMeshData(mesh, kind == kConvexCollisionMesh, identity, 0, stream))
    {
        // The resize can skip initialisation because the copy fills every byte.
        output.resize_uninitialized(stream.GetBytesWritten());
        if (stream.GetBytesWritten() > 0)
            std::memcpy(output.data(), stream.GetBuffer(), stream.GetBytesWritten());
    }
    cooking->setParams(previous);
}

void PhysicsModule::UpdateClothFromSkinnedMesh(Object* cloth, const void* positions, const void* normals,
                                               const void* tangents, size_t stride, bool writeBack)
{
    if (cloth != nullptr)
        UpdateClothFromSkinning(*cloth, positions, normals, tangents, stride, writeBack);
}

void PhysicsModule::ReleaseObject(PxBase* object)
{
    if (object != nullptr)
        object->release();
}

PxBase* PhysicsModule::CreateHeightField(const PxHeightFieldDesc& desc)
{
    PxPhysics* physics = GetPhysicsSDK();
    return physics != nullptr ? physics->createHeightField(desc) : nullptr;
}

// Release gives up the caller's reference; the kit keeps the mesh alive while a shape still uses
// it.
void PhysicsModule::ReleaseTriangleMesh(PxBase* mesh)
{
    if (mesh != nullptr)
        mesh->release();
}

void PhysicsModule::ReleaseConvexMesh(PxBase* mesh)
{
    if (mesh != nullptr)
        mesh->release();
}

PxBase* PhysicsModule::CreateMeshFromCookedData(CollisionMeshKind kind, const void* bytes, size_t byteCount)
{
    // The stream counts in 32 bits; larger data is no cooked mesh.
    if (bytes == nullptr || byteCount > UINT32_MAX)
        return nullptr;
    // The check above keeps this cast exact: without it, a count of 4294967297 would become 1.
    MemoryStream stream(bytes, uint32_t(byteCount));
    return CreateFromStream(kind, stream);
}

// The block must come from the global operator new, not from a labelled allocation such as
// ZentuNew; null is accepted.
void PhysicsModule::FreeCookedData(void* block)
{
    ::operator delete(block);
}

void CreatePhysicsModule()
{
    // A repeated call publishes the existing instance again instead of making a second one.
    if (s_Module == nullptr)
        s_Module = ZentuNew<PhysicsModule>(kMemPhysics);
    SetPhysicsModule(s_Module);
}

void DestroyPhysicsModule()
{
    // Withdrawn first, so that the published pointer never names a deleted module; clearing
    // s_Module afterwards lets CreatePhysicsModule build a new one.
    SetPhysicsModule(nullptr);
    ZentuDelete(s_Module, kMemPhysics);
    s_Module = nullptr;
}
