#pragma once
// Transform: the component every game object carries (class ID 4). It places the game object in the
// scene by its local position, rotation and scale relative to a parent Transform, and holds its
// children in sibling order; the scene is a forest of such trees.
//
// Every edit is described by change bits and announced (SendTransformChanged) down the whole subtree:
// components that handle OnTransformChanged hear it, and every cached local-to-world matrix below is
// invalidated. The matrix cache is filled lazily by whoever asks; world reads (GetPosition and
// friends) walk the parent chain every time and never touch the cache.
//
// Main thread only; nothing is locked and nothing here allocates except changes to a child list.
// Local setters compare with exact float equality before announcing, so writing the stored value
// again costs a compare and sends nothing (a NaN never compares equal and is always announced).
#include <cstdint>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/MessageData.h"

struct MessageIdentifier;
class Transform;
ZENTU_OBJECT_CLASS_TRAITS(Transform)

class Transform : public Component
{
    // Serialized: rotation, position and scale, then (unless the transfer copies an object whole, flag
    // 0x4000) the children and the parent. Reads resolve the references at once and recompute the
    // scale type.
    ZENTU_DECLARE_OBJECT_TRANSFERS(Transform, Component)

public:
    // Change bits; a Transform keeps the low eight as its pending changes.
    enum ChangeBits : uint32_t
    {
        kPositionChanged = 0x01,
        kRotationChanged = 0x02,
        kScaleChanged = 0x08,
        kParentChanged = 0x20,
        kInternalRefresh = 0x40, // RectTransform layout ignores changes carrying it
        kSiblingOrderChanged = 0x80,
        kChangedByAncestor = 0x100,
        kPositionRotationScale = kPositionChanged | kRotationChanged | kScaleChanged
    };

    // Options of SetParent.
    enum SetParentOption
    {
        kWorldPositionStays = 1, // keep world position, rotation and (as far as a scale can) scale
        kLocalPositionStays = 2, // keep the local values
        kSilentRelink = 8        // no messages, no conversion; the subtree's caches are still invalidated
    };

    // Scale types (uint8): bit 1 uniform, bit 2 non-uniform, bit 4 an odd number of mirrored axes
    // (never without bit 2). A matrix type combines them along the parent chain: bits 1 and 2 ORed,
    // bit 4 exclusive-ORed, bit 1 dropped when bit 2 is set; 0 is a pure rotation and translation.
    enum ScaleType : uint8_t
    {
        kNoScaleTransform = 0,
        kUniformScaleTransform = 1,
        kNonUniformScaleTransform = 2,
        kOddNegativeScaleTransform = 4
    };

    // Message-interest bit: the game object handles OnTransformChanged.
    static constexpr uint32_t kTransformChangedInterest = 0x08;

    typedef dynamic_array<ImmediatePtr<Transform>> TransformList;

    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    int GetClassIDVirtual() const override { return kClassTransform; }
    // Mode 0 (created from code) re-announces everything with the internal-refresh bit.
    void Awake(AwakeMode mode) override;
    // After loading: non-finite values become 0, the rotation unit length, and the parent and child
    // links are repaired (each repair logged).
    void CheckConsistency() override;
    // True when following the parents from here comes back here (only corrupt data does that).
    bool IsInParentLoop() const;
    // Identity rotation, zero position, unit scale; announced when attached.
    void Reset() override;
    uint32_t GetMessageInterest() const override;
    void SetMessageInterest(uint32_t mask) override;

    // --- Hierarchy ---
    Transform* GetParent() const { return m_Father; }
    const TransformList& GetChildren() const { return m_Children; }
    int GetChildCount() const { return int(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[index]; }

    // False, with the tree unchanged, when either game object is being destroyed, either parent's game
    // object is activating (logged), or the new parent is this Transform or one of its descendants.
    // The Transform becomes the last child of the new parent.
    bool SetParent(Transform* newParent, int options = kWorldPositionStays);
    // Takes this Transform out of its parent's children; m_Father is left for the caller, which
    // destroys the Transform next.
    void RemoveFromParent(bool notify);
    // RemoveFromParent for a Transform that lives on: it becomes a root.
    void DetachFromParent(bool notify);
    // -1 or an index past the end moves the Transform to the last position.
    void SetSiblingIndex(int index, bool notify);
    int GetSiblingIndex() const;
    // Index in the children, or GetChildCount() when absent.
    int FindChild(const Transform* child) const;
    // First occurrence only; no messages, the child's parent pointer is untouched.
    void RemoveChild(Transform* child);
    Transform& GetRoot();
    // True for the ancestor itself and anything above this Transform.
    bool IsChildOf(const Transform& ancestor) const;
    int GetDepth() const;

    // Names joined by "/"; "." and ".." as usual, a leading "/" searches the active root game objects.
    Transform* FindDescendantByPath(const char* path, bool requireActive);
    // "a/b" relative to the ancestor (exclusive); empty for the ancestor itself.
    ScratchString GetPathFrom(const Transform* ancestor) const;

    // Pre-order over the subtree.
    void BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data);
    void SendBeforeParentChanged();

    // --- Change notification ---
    // Announces the bits (with this Transform's pending ones) here and, as an ancestor change, to every
    // descendant; invalidates every cached matrix of the subtree.
    void SendTransformChanged(uint32_t changeBits);
    // Deferred edits: stored with a pending bit, nothing announced, caches untouched. Values within
    // 1e-5 of the stored one are ignored (q and -q count as equal).
    void SetLocalPositionWithoutNotification(const Vector3f& position);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleWithoutNotification(const Vector3f& scale);
    // Announces the deferred edits of this subtree, one announcement per edited subtree root.
    void SendPendingChanges();
    void InvalidateCachedMatrices();
    void RecomputeScaleType();
    static uint8_t ComputeScaleType(const Vector3f& scale);
    uint8_t GetScaleType() const { return m_ScaleType; }
    uint8_t GetPendingChanges() const { return m_PendingChanges; }
    // Marks changes made behind the Transform's back (by animation, say) for the next SendPendingChanges.
    void AddPendingChanges(uint8_t changeBits) { m_PendingChanges |= changeBits; }
    bool IsCacheValid() const { return m_CacheValid; }

    // --- Matrices ---
    // The world matrix through the cache; returns the matrix type. Recomputes only the dirty part of
    // the chain, from the highest dirty ancestor down, without recursion.
    int GetLocalToWorldMatrix(Matrix4x4f& out);
    Matrix4x4f GetLocalToWorldMatrix()
    {
        Matrix4x4f m;
        GetLocalToWorldMatrix(m);
        return m;
    }
    // Inverse world matrix; a scale component of magnitude 1e-5 or less maps to 0. Not cached.
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const { return GetWorldTRMatrix(false); }
    Matrix4x4f GetWorldToLocalMatrixNoScale() const { return GetWorldTRMatrix(true); }
    // Scale and shear left in the world matrix without world position and rotation.
    int GetWorldScaleMatrix(Matrix4x4f& out);

    // --- Local values ---
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    // Stored as given: no normalisation.
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationNormalized(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees);
    Vector3f GetLocalEulerAngles() const;
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Instantiation: values and scale type, no announcement.
    void CopyLocalValues(const Transform& source);
    // Instantiation: appends a freshly produced copy as the last child, without messages.
    void AttachClonedChild(Transform& child);
    void ReserveChildren(int count) { m_Children.Reserve(size_t(count)); }

    // --- World values (walk the parent chain, no cache) ---
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    // Also the matrix type of the chain.
    int GetPositionRotationAndType(Vector3f& position, Quaternionf& rotation) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale3x3() const;
    Vector3f GetLossyScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationNormalized(const Quaternionf& rotation);
    // Always announces position and rotation.
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    // Moves the Transform so that the local point lands on the world target.
    void MovePointTo(const Vector3f& target, const Vector3f& localPoint);
    // About a world axis through the Transform's own position; radians. A near-zero axis does nothing.
    void RotateAround(const Vector3f& worldAxis, float radians);

protected:
    // Load repair merges surplus transforms into the one it keeps.
    friend class GameObject;

    // Translation and rotation of the world position and rotation, or their inverse.
    Matrix4x4f GetWorldTRMatrix(bool inverse) const;
    Vector3f LocalPositionFromWorld(const Vector3f& world) const;
    Quaternionf LocalRotationFromWorld(const Quaternionf& world) const;
    void KeepWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale);
    void ComputeLocalMatrix(Matrix4x4f& out) const;
    // Fills this Transform's cache by walking up without touching intermediate caches.
    void ComputeCachedMatrixIteratively();
    uint8_t ChainOddNegativeBit() const;

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    bool m_HasChangedInterest;
    Matrix4x4f m_CachedLocalToWorld;
    uint8_t m_CachedMatrixType;
    bool m_CacheValid;
    uint8_t m_PendingChanges;
    uint8_t m_ScaleType;
    TransformList m_Children;
    ImmediatePtr<Transform> m_Father;
};

// Calls visit(GameObject&) with the game object of each child, walking by index so that a visit may
// re-parent children; children without a game object are skipped.
template <class Visit> void ForEachChildGameObject(const Transform& transform, Visit visit)
{
    const Transform::TransformList& children = transform.GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] != nullptr && children[i]->GetGameObjectPtr() != nullptr)
            visit(children[i]->GetGameObject());
    }
}

// Lookup by path from the active game objects: tagged ones first, then untagged, each front first. A
// leading "/" matches root game objects only.
Transform* FindActiveTransformByPath(const char* path);

void AttachTransformClass();
