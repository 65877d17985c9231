// Transform: change bits and their announcement, deferred edits, the scale type and the matrices with
// their per-node cache.
#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformMath.h"

// Tracks which transforms changed, announces it down the subtree and rebuilds world matrices on
// demand. Deferred setters store a value and a pending bit; SendPendingChanges later finds the
// topmost edited nodes and SendTransformChanged merges their bits, clears the caches and messages
// the components. GetLocalToWorldMatrix then refills the invalid part of the parent chain from the
// top down. The scale type must be current before any matrix is built, since it decides whether
// scale is applied at all.
uint32_t Transform::GetMessageInterest() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged) ? kTransformChangedInterest
                                                                                        : 0;
}

void Transform::SetMessageInterest(uint32_t mask)
{
    m_HasChangedInterest = (mask & kTransformChangedInterest) != 0;
}

// Works from parent to child, merging each node's pending bits into what it passes down. If a
// parent announces kScaleChanged (0x08), its children receive 0x109; a child with a pending
// rotation (0x02) announces 0x00B for itself and hands 0x10B to its own children.
void Transform::SendTransformChanged(uint32_t changeBits)
{
    uint32_t pending = m_PendingChanges;
    uint32_t combined = pending | changeBits;
    // A rotated or scaled parent moves its children in the world even when its own position stays,
    // so the position bit is added for them.
    uint32_t toChildren = combined | kPositionChanged | kChangedByAncestor;
    // A Transform with edits of its own is not changed "only by an ancestor".
    uint32_t announced = pending != 0 ? combined & ~uint32_t(kChangedByAncestor) : combined;

    // Cleared before any message, so an edit deferred by a handler stays pending for a later
    // announcement instead of being wiped here.
    m_PendingChanges = 0;
    m_CacheValid = false;

    if (GameObject* gameObject = GetGameObjectPtr())
    {
        if (m_HasChangedInterest)
        {
            MessageData data = MessageData::FromInt(int32_t(announced));
            gameObject->SendMessageToComponents(kOnTransformChanged, data);
        }
        // toChildren keeps these bits, so each descendant re-evaluates its activation and gets the
        // parent message too. This does not depend on m_HasChangedInterest, which gates just the
        // message above.
        if (announced & (kParentChanged | kSiblingOrderChanged))
        {
            gameObject->ReevaluateActivation();
            MessageData data;
            gameObject->SendMessageToComponents(kOnTransformParentChanged, data);
        }
    }

    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->SendTransformChanged(toChildren);
}

// Does not stop at a node that is already invalid: ComputeCachedMatrixIteratively can leave a
// valid matrix below invalid ancestors, and an early exit would keep it.
void Transform::InvalidateCachedMatrices()
{
    m_CacheValid = false;
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->InvalidateCachedMatrices();
}

namespace
{
// Squared, so the setters compare without a square root: a move of 5e-6 gives 2.5e-11, below
// 1e-10, and is ignored. A NaN fails the comparison and is stored.
constexpr float kDeferredEpsilonSquared = 1e-5f * 1e-5f;
}

void Transform::SetLocalPositionWithoutNotification(const Vector3f& position)
{
    if (SqrMagnitude(position - m_LocalPosition) <= kDeferredEpsilonSquared)
        return;
    m_LocalPosition = position;
    m_PendingChanges |= kPositionChanged;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    // q and -q are the same rotation.
    Quaternionf difference = rotation - m_LocalRotation;
    Quaternionf sum = rotation + m_LocalRotation;
    if (Dot(difference, difference) <= kDeferredEpsilonSquared || Dot(sum, sum) <= kDeferredEpsilonSquared)
        return;
    m_LocalRotation = rotation;
    m_PendingChanges |= kRotationChanged;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) <= kDeferredEpsilonSquared)
        return;
    m_LocalScale = scale;
    m_PendingChanges |= kScaleChanged;
    // Done at once rather than at the announcement, because matrix code that runs in between reads
    // the new scale together with its type.
    RecomputeScaleType();
}

void Transform::SendPendingChanges()
{
    if (m_PendingChanges != 0)
    {
        // Passing 0 adds no bits of its own. The announcement visits the whole subtree and
        // collects the pending bits of descendants, so going further down here would be redundant.
        SendTransformChanged(0);
        return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->SendPendingChanges();
}

// (2, 2, 2) gives 1, (1, 2, 1) gives 2 and (-1, -1, 1) also gives 2, because two mirrored axes
// cancel out. (-1, -1, -1) has equal components but three mirrored axes and gives 6, so bit 4
// comes with bit 2.
uint8_t Transform::ComputeScaleType(const Vector3f& scale)
{
    constexpr uint8_t kMirroredScale = kNonUniformScaleTransform | kOddNegativeScaleTransform;
    const float epsilon = 1e-4f;
    float x = scale.x, y = scale.y, z = scale.z;
    // Comparisons with a NaN are false, so a NaN component lands in the non-uniform branch.
    if (std::fabs(x - y) <= epsilon && std::fabs(y - z) <= epsilon)
    {
        if (std::fabs(x - 1.0f) <= epsilon)
            return kNoScaleTransform;
        return x < 0.0f ? kMirroredScale : uint8_t(kUniformScaleTransform);
    }
    return x * y * z < 0.0f ? kMirroredScale : uint8_t(kNonUniformScaleTransform);
}

void Transform::RecomputeScaleType()
{
    m_ScaleType = ComputeScaleType(m_LocalScale);
}

// --- Matrices ---

namespace
{
// Bits 1 and 2 of accumulated; bit 1 dropped when bit 2 is set; bit 4 as given.
uint8_t CombineMatrixType(uint32_t accumulated, bool oddNegative)
{
    // Bit 4 is masked out because ORing can't count mirrors: two nodes of type 6 OR to 6, yet
    // their mirrors cancel and the result must be 2. The caller supplies the parity instead.
    uint8_t type = uint8_t(accumulated & (Transform::kUniformScaleTransform | Transform::kNonUniformScaleTransform));
    if (type & Transform::kNonUniformScaleTransform)
        type = Transform::kNonUniformScaleTransform;
    if (oddNegative)
        type |= Transform::kOddNegativeScaleTransform;
    return type;
}

// This Transform and 30 ancestors; a longer dirty chain finishes its upper part iteratively.
constexpr int kMatrixStackSize = 31;
} // namespace

uint8_t Transform::ChainOddNegativeBit() const
{
    uint8_t odd = 0;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        odd ^= t->m_ScaleType & kOddNegativeScaleTransform;
    return odd;
}

void Transform::ComputeLocalMatrix(Matrix4x4f& out) const
{
    // A scale within 1e-4 of one on each axis has type 0 and is left out, so it acts as exactly
    // one.
    if (m_ScaleType != kNoScaleTransform)
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    else
        out.SetTR(m_LocalPosition, m_LocalRotation);
}

void Transform::ComputeCachedMatrixIteratively()
{
    if (m_CacheValid)
        return;
    Matrix4x4f matrix;
    ComputeLocalMatrix(matrix);
    uint32_t accumulated = m_ScaleType;
    // Each ancestor is multiplied on the left, since the matrix so far maps into that ancestor's
    // space. A valid cache already covers everything above it and ends the walk.
    for (const Transform* ancestor = m_Father; ancestor != nullptr; ancestor = ancestor->m_Father)
    {
        Matrix4x4f product;
        if (ancestor->m_CacheValid)
        {
            MultiplyAffineMatrices(ancestor->m_CachedLocalToWorld, matrix, product);
            accumulated |= ancestor->m_CachedMatrixType;
            matrix = product;
            break;
        }
        Matrix4x4f local;
        ancestor->ComputeLocalMatrix(local);
        MultiplyAffineMatrices(local, matrix, product);
        accumulated |= ancestor->m_ScaleType;
        matrix = product;
    }
    m_CachedLocalToWorld = matrix;
    // The parity comes from a separate walk over the full chain, as accumulated has only ORed
    // values.
    m_CachedMatrixType = CombineMatrixType(accumulated, ChainOddNegativeBit() != 0);
    m_CacheValid = true;
}

int Transform::GetLocalToWorldMatrix(Matrix4x4f& out)
{
    if (!m_CacheValid)
    {
        Transform* stack[kMatrixStackSize];
        int count = 0;
        Transform* above = this;
        while (above != nullptr && !above->m_CacheValid && count < kMatrixStackSize)
        {
            stack[count++] = above;
            above = above->m_Father;
        }
        // The stack filled up before a valid node or the root was reached. With 40 invalid nodes
        // the stack holds 31, and the 32nd folds itself and the 8 above it into its own cache,
        // giving the loop below a valid parent to start from.
        if (above != nullptr && !above->m_CacheValid)
            above->ComputeCachedMatrixIteratively();

        // Popping goes from the highest node down, so the parent's cache is valid each time it is
        // multiplied in.
        while (count > 0)
        {
            Transform& t = *stack[--count];
            Matrix4x4f local;
            t.ComputeLocalMatrix(local);
            uint32_t accumulated = t.m_ScaleType;
            uint8_t odd = t.m_ScaleType & kOddNegativeScaleTransform;
            if (const Transform* parent = t.m_Father)
            {
                MultiplyAffineMatrices(parent->m_CachedLocalToWorld, local, t.m_CachedLocalToWorld);
                accumulated |= parent->m_CachedMatrixType;
                // The parent's cached bit 4 is already the parity of its whole chain.
                odd ^= parent->m_CachedMatrixType & kOddNegativeScaleTransform;
            }
            else
                t.m_CachedLocalToWorld = local;
            t.m_CachedMatrixType = CombineMatrixType(accumulated, odd != 0);
            t.m_CacheValid = true;
        }
    }
    out = m_CachedLocalToWorld;
    return m_CachedMatrixType;
}

// Reads the local values directly, so deferred edits that have not been announced yet already show
// in the result.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    // W(this) * W(parent) * ... * W(root), each W = S^-1 * (TR)^-1 of one node.
    Matrix4x4f result;
    result.SetIdentity();
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        Matrix4x4f node;
        node.SetTRInverse(t->m_LocalPosition, t->m_LocalRotation);
        if (t->m_ScaleType != kNoScaleTransform)
        {
            Matrix4x4f inverseScale, scaled;
            inverseScale.SetScale(InverseScale(t->m_LocalScale));
            MultiplyAffineMatrices(inverseScale, node, scaled);
            node = scaled;
        }
        Matrix4x4f product;
        MultiplyAffineMatrices(result, node, product);
        result = product;
    }
    return result;
}

Matrix4x4f Transform::GetWorldTRMatrix(bool inverse) const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    if (inverse)
        m.SetTRInverse(position, rotation);
    else
        m.SetTR(position, rotation);
    return m;
}

int Transform::GetWorldScaleMatrix(Matrix4x4f& out)
{
    Matrix4x4f world;
    int type = GetLocalToWorldMatrix(world);
    // Bit 4 does not occur without bit 2, so these two bits are enough to tell that the world
    // matrix is pure rotation and translation, which leaves an identity remainder.
    if ((type & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0)
    {
        out.SetIdentity();
        return type;
    }
    // Multiplying by the inverse of world position and rotation on the left strips them, leaving
    // scale and shear; the translation is then zeroed so no remainder of it stays in out.
    MultiplyAffineMatrices(GetWorldTRMatrix(true), world, out);
    out.SetPosition(Vector3f::zero);
    return type;
}
