/*
 * Builds a kit shape from a mesh and rebuilds or adjusts it when the mesh, convexity or transform
 * changes. Create asks GetCollisionData for a kit mesh, and FinalizeMeshCreate then makes the
 * shape or queues an error. m_UsesSharedMesh ties the steps together: GetCollisionData sets it for
 * the mesh it returns, and ReleaseOwnMesh reads it to decide whether that mesh is the collider's
 * to release. The old mesh must therefore be dealt with, or its flag saved, before the next one is
 * fetched. ScaleChanged takes the second way and swaps the mesh inside the existing shape.
 */
#include "Runtime/Physics/MeshCollider.h"

#include <cmath>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/IPhysics.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
constexpr int kMeshColliderLayoutVersion = 2;
// Off-diagonal scale elements up to this are rounding, not skew.
constexpr float kSkewTolerance = 0.01f;

const char kNonKinematicText[] =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Zentu 5.\n"
    "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char kTriggerText[] = "Non-convex MeshCollider cannot be used as a trigger in Zentu 5.\n"
                            "If you want to use this mesh as a trigger you have to make the MeshCollider convex.";
const char kConcaveTriggerText[] = "Triggers on concave MeshColliders are not supported";

// Runs for the mesh deletion message registered in InitializeClass, so that the shape and the link
// to the mesh are dropped along with it.
void HandleMeshDeleted(void* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

// Asks the shape, not m_Convex, which kind of mesh it holds: SetConvex changes m_Convex before the
// old shape is cleaned up. The shape must be a convex or a triangle mesh.
PxBase* ShapeKitMesh(PxShape& shape)
{
    if (shape.getGeometryType() == PxGeometryType::eCONVEXMESH)
    {
        PxConvexMeshGeometry convex;
        shape.getConvexMeshGeometry(convex);
        return convex.convexMesh;
    }
    PxTriangleMeshGeometry triangles;
    shape.getTriangleMeshGeometry(triangles);
    return triangles.triangleMesh;
}
} // namespace

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode), m_MeshUser(this)
{
    m_PendingError.collider = this;
}

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kMeshColliderLayoutVersion);
    // Remapping only concerns object references, so the flag and its padding are passed over and
    // just m_Mesh is visited.
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_Convex, "m_Convex", 0);
        transfer.Align();
    }
    transfer.Transfer(m_Mesh, "m_Mesh", 0);
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(MeshCollider)

Mesh* MeshCollider::GetSharedMesh() const
{
    return m_Mesh.Dereference();
}

const char* MeshCollider::GetCollisionMeshName() const
{
    Mesh* mesh = GetSharedMesh();
    return mesh != nullptr ? mesh->GetName() : "";
}

// A collider without a game object counts as inactive, so the setters then store their value and
// build nothing.
bool MeshCollider::ActiveInHierarchy()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Picks between the mesh's cached kit mesh and one cooked for this collider. A diagonal of (2, 1,
// 3) without skew uses the cached mesh and returns that scale for the geometry. A diagonal of (-1,
// 1, 1) cooks a mesh with the matrix baked in and returns (1, 1, 1), since the scale must not be
// applied twice. An early null return for a missing or empty mesh leaves m_UsesSharedMesh as it
// was.
PxBase* MeshCollider::GetCollisionData(Vector3f& scale)
{
    Mesh* mesh = GetSharedMesh();
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Matrix4x4f scaleMatrix;
    int transformType = GetGameObject().GetTransform().GetWorldScaleMatrix(scaleMatrix);

    bool bake = mesh->GetCollisionCache().IsDirty();
    for (int i = 0; i < 3; ++i)
    {
        if (scaleMatrix.Get(i, i) < 0)
            bake = true;
        // Off-diagonal elements count only under a non-uniform scale: there 0.005 is ignored,
        // while 0.02 forces a bake.
        for (int j = 0; j < 3; ++j)
            if (i != j && (transformType & Transform::kNonUniformScaleTransform) != 0 &&
                std::fabs(scaleMatrix.Get(i, j)) > kSkewTolerance)
                bake = true;
    }
    IPhysics::CollisionMeshKind kind = m_Convex ? IPhysics::kConvexCollisionMesh : IPhysics::kTriangleCollisionMesh;
    if (bake)
    {
        // Set even when the cooking then fails, which is why ScaleChanged restores the flag after
        // a null result.
        m_UsesSharedMesh = false;
        scale = Vector3f(1, 1, 1);
        IPhysics* physics = GetPhysicsModule();
        return physics != nullptr ? physics->CreateCollisionMesh(*mesh, kind, scaleMatrix, uint32_t(transformType))
                                  : nullptr;
    }
    scale = Vector3f(scaleMatrix.Get(0, 0), scaleMatrix.Get(1, 1), scaleMatrix.Get(2, 2));
    m_UsesSharedMesh = true;
    return m_Convex ? mesh->GetConvexCollisionMesh() : mesh->GetTriangleCollisionMesh();
}

// Releases a kit mesh cooked for this collider and leaves a shared one alone. m_UsesSharedMesh
// must describe the mesh passed in, not a newer one.
void MeshCollider::ReleaseOwnMesh(PxBase* mesh)
{
    if (mesh == nullptr || m_UsesSharedMesh)
        return;
    if (IPhysics* physics = GetPhysicsModule())
    {
        // The mesh's own type decides, because m_Convex may already hold the new setting while the
        // old mesh is being released.
        if (mesh->getConcreteType() == PxConcreteType::eCONVEX_MESH)
            physics->ReleaseConvexMesh(mesh);
        else
            physics->ReleaseTriangleMesh(mesh);
    }
}

void MeshCollider::Create(const Rigidbody* ignoredBody)
{
    // Must come before GetCollisionData, which overwrites the m_UsesSharedMesh value that Cleanup
    // needs for the old mesh.
    if (ShapeExists())
        Cleanup();
    // Recorded before the kit mesh is fetched, so it names the last mesh tried, even if no shape
    // came of it. SetSharedMesh compares against this value.
    m_BuiltMesh = m_Mesh.GetInstanceID();
    Vector3f scale;
    PxBase* data = GetCollisionData(scale);
    if (data == nullptr)
        return;
    // Linked even if the shape is refused below; Cleanup and CleanupBeforeDelete undo it.
    m_MeshUser.LinkTo(GetSharedMesh()->GetUsers());
    FinalizeMeshCreate(data, ignoredBody, scale);
}

void MeshCollider::FinalizeMeshCreate(PxBase* data, const Rigidbody* ignoredBody, const Vector3f& scale)
{
    // Takes back an error still queued from an earlier attempt, so that only the outcome of this
    // one is reported.
    m_PendingError.link.Unlink();
    PxMeshScale meshScale(ToPx(scale), PxQuat());
    if (m_Convex)
        FinalizeCreate(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(data), meshScale), ignoredBody);
    else
    {
        // The ignored body is left to the lookup here and again in FinalizeCreate, so both must be
        // given the same one.
        Rigidbody* body = FindAttachedRigidbody(ignoredBody);
        if ((body == nullptr || body->GetIsKinematic()) && !m_IsTrigger)
            FinalizeCreate(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(data), meshScale), ignoredBody);
        else
        {
            // A non-kinematic body is named first, even if the collider is also a trigger. The
            // trigger text is left for a collider with no body or a kinematic one.
            m_PendingError.message = body != nullptr && !body->GetIsKinematic() ? kNonKinematicText : kTriggerText;
            if (PhysicsManager* manager = GetPhysicsManagerOrNull())
                manager->QueueColliderError(m_PendingError);
        }
    }
    // The shape holds its own reference; a mesh cooked for a shape that was refused has no user left.
    if (m_Shape == nullptr)
        ReleaseOwnMesh(data);
}

// Unlinks before the shape test, because a collider whose shape was refused can still be linked to
// its mesh and have an error queued.
void MeshCollider::Cleanup()
{
    m_MeshUser.Unlink();
    m_PendingError.link.Unlink();
    if (m_Shape == nullptr)
        return;
    // Fetched while the shape still exists, then released only after the base class has cleaned up
    // the shape that uses it.
    PxBase* mesh = ShapeKitMesh(*m_Shape);
    Super::Cleanup();
    ReleaseOwnMesh(mesh);
}

void MeshCollider::CleanupBeforeDelete()
{
    m_MeshUser.Unlink();
    m_PendingError.link.Unlink();
    Super::CleanupBeforeDelete();
}

// Exchanges the kit mesh and scale inside the existing shape instead of building a new one. If no
// mesh can be had for the new scale, the shape stays as it was.
void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    PxBase* previous = ShapeKitMesh(*m_Shape);
    // GetCollisionData overwrites the flag, yet the old value is still needed to decide whether
    // the previous mesh has to be released.
    bool previousShared = m_UsesSharedMesh;
    Vector3f scale;
    PxBase* data = GetCollisionData(scale);
    if (data == nullptr)
    {
        m_UsesSharedMesh = previousShared;
        WarningString("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                      GetInstanceID());
        return;
    }
    PxMeshScale meshScale(ToPx(scale), PxQuat());
    if (m_Convex)
    {
        // The current geometry is read first so that only its mesh and scale change and its other
        // settings survive.
        PxConvexMeshGeometry convex;
        m_Shape->getConvexMeshGeometry(convex);
        convex.convexMesh = static_cast<PxConvexMesh*>(data);
        convex.scale = meshScale;
        m_Shape->setGeometry(convex);
    }
    else
    {
        PxTriangleMeshGeometry triangles;
        m_Shape->getTriangleMeshGeometry(triangles);
        triangles.triangleMesh = static_cast<PxTriangleMesh*>(data);
        triangles.scale = meshScale;
        m_Shape->setGeometry(triangles);
    }
    // Only reached once the shape has its new geometry. The flag now describes the new mesh, so it
    // is set to false just for this release and then put back. Going from a mirrored scale to a
    // plain one, for instance, previousShared is false and nowShared is true; without the switch
    // the old cooked mesh would be kept.
    if (!previousShared && previous != data && previous != nullptr)
    {
        bool nowShared = m_UsesSharedMesh;
        m_UsesSharedMesh = false;
        ReleaseOwnMesh(previous);
        m_UsesSharedMesh = nowShared;
    }
}

void MeshCollider::SetConvex(bool convex)
{
    // Together with the check in SetIsTrigger this keeps a concave mesh and the trigger flag from
    // being combined through the setters.
    if (!convex && GetIsTrigger())
    {
        ErrorString(kConcaveTriggerText, GetInstanceID());
        return;
    }
    m_Convex = convex;
    if (ActiveInHierarchy())
        Create(nullptr);
}

void MeshCollider::SetSharedMesh(int meshInstanceID)
{
    if (meshInstanceID == m_BuiltMesh)
        return;
    // For an inactive collider only the reference changes here.
    m_Mesh.SetInstanceID(meshInstanceID);
    if (ActiveInHierarchy())
        Create(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorString(kConcaveTriggerText, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::Awake(AwakeMode mode)
{
    // The fields may have been changed directly, for example by loading, so the existing shape is
    // compared with them. If SetConvex rebuilds the shape, m_BuiltMesh already matches m_Mesh and
    // the SetSharedMesh call below does nothing.
    if (m_Shape != nullptr && m_Convex != (m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH))
        SetConvex(m_Convex);
    if (m_Shape != nullptr)
        SetSharedMesh(m_Mesh.GetInstanceID());
    Super::Awake(mode);
}

void MeshCollider::Reset()
{
    Super::Reset();
    GameObject* gameObject = GetGameObjectPtr();
    MeshFilter* filter = gameObject != nullptr
                             ? static_cast<MeshFilter*>(gameObject->FindComponentDerivedFrom(kClassMeshFilter))
                             : nullptr;
    // A mesh that is already set is kept, and a filter without one changes nothing.
    if (filter != nullptr && m_Mesh.GetInstanceID() == 0 && filter->GetMeshInstanceID() != 0)
    {
        m_Mesh = PPtr<Mesh>(filter->GetMeshInstanceID());
        if (gameObject->IsActiveInHierarchy())
            Create(nullptr);
    }
    m_Convex = false;
}

void MeshCollider::TransformChanged(uint32_t changeMask)
{
    Super::TransformChanged(changeMask);
    // A collider without a shape, such as one whose mesh could not be cooked, gets a new attempt
    // at each transform change while it is active and enabled. Create reads the current scale
    // itself.
    if (m_Shape == nullptr)
    {
        if (ActiveInHierarchy() && m_Enabled)
            Create(nullptr);
        return;
    }
    ApplyTransformChangeToShape(changeMask);
}

void MeshCollider::InitializeClass()
{
    RegisterMessageHandler(kClassMeshCollider, kOnDidModifyMeshDelete, &HandleMeshDeleted, 0);
}

void AttachMeshColliderClass()
{
    AttachClassImplementation(kClassMeshCollider, {&ProduceClassInstance<MeshCollider>, int(sizeof(MeshCollider)),
                                                   &MeshCollider::InitializeClass, nullptr, nullptr});
}
