/*
 * Forwards 2D ray casts and collider lookups to the engine's internal calls and hands the results
 * back as managed types. The short Raycast opens the depth range fully and calls the long one,
 * which passes a zeroed record through Internal_Raycast for the engine to fill. RaycastAll instead
 * receives a whole array from an internal call of its own. The only object a hit refers to is its
 * collider, so the body and transform are looked up from it at the time of asking.
 */
#include "Managed/ZentuEngine/Physics2D.h"

#include <cstddef>

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Physics2D/Physics2DInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_PHYSICS2D_INTERNAL_CALLS(ZM_DECLARE_SLOT)

static_assert(sizeof(RaycastHit2D) == sizeof(ScriptingRaycastHit2D));
// The engine writes hits through a cast reference, so equal size is not enough. Swapping
// m_Distance and m_Fraction, both floats, would keep the size but move this offset.
static_assert(offsetof(RaycastHit2D, m_Fraction) == offsetof(ScriptingRaycastHit2D, fraction));
static_assert(offsetof(RaycastHit2D, m_Collider) == offsetof(ScriptingRaycastHit2D, collider));

constexpr float kInfinity = std::numeric_limits<float>::infinity();
} // namespace

Rigidbody2D* Collider2D::get_attachedRigidbody()
{
    ZM_FRAME();
    return CheckedCast<Rigidbody2D>(ZM_INTERNAL_CALL(Collider2D_get_attachedRigidbody)(this));
}

Rigidbody2D* RaycastHit2D::get_rigidbody() const
{
    ZM_FRAME();
    // A hit can be kept longer than its collider lives, and a miss has none, so liveness is tested
    // before the pointer is followed.
    if (!Object::IsAlive(m_Collider))
        return nullptr;
    return m_Collider->get_attachedRigidbody();
}

Transform* RaycastHit2D::get_transform() const
{
    ZM_FRAME();
    // The body comes first: when a collider belongs to a body on another object, the result is the
    // body's transform. The collider's own transform is the answer only when there is no live
    // body.
    if (Rigidbody2D* body = get_rigidbody(); Object::IsAlive(body))
        return body->get_transform();
    if (Object::IsAlive(m_Collider))
        return m_Collider->get_transform();
    return nullptr;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    // Depth limits of minus and plus infinity exclude no collider by depth.
    return Raycast(origin, direction, distance, layerMask, -kInfinity, kInfinity);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth)
{
    ZM_FRAME();
    zm::EnsureClassConstructed(StaticClass());
    // Starting from zeros means that whatever the engine leaves unwritten reads as zero, and an
    // untouched m_Collider as null.
    RaycastHit2D hit{};
    Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth, hit);
    return hit;
}

zm::Array<RaycastHit2D>* Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    ZM_FRAME();
    zm::EnsureClassConstructed(StaticClass());
    System::Array* hits = ZM_INTERNAL_CALL(Physics2D_INTERNAL_CALL_RaycastAll)(*Engine(origin), *Engine(direction),
                                                                               distance, layerMask, -kInfinity, kInfinity);
    return zm::Array<RaycastHit2D>::FromArray(hits);
}

void Physics2D::Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                 float maxDepth, RaycastHit2D& hit)
{
    ZM_FRAME();
    // The cast passes the caller's own record, so the engine's writes land in it without a copy.
    // This holds only while both structs keep one layout, which the asserts above check at compile
    // time.
    ZM_INTERNAL_CALL(Physics2D_INTERNAL_CALL_Internal_Raycast)(*Engine(origin), *Engine(direction), distance, layerMask,
                                                               minDepth, maxDepth,
                                                               reinterpret_cast<ScriptingRaycastHit2D&>(hit));
}

ZM_BEGIN_CLASS(Rigidbody2D, ZentuEngineImage, "ZentuEngine", "Rigidbody2D")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Collider2D, ZentuEngineImage, "ZentuEngine", "Collider2D")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(attachedRigidbody, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(RaycastHit2D, ZentuEngineImage, "ZentuEngine", "RaycastHit2D")
    ZM_FIELD(m_Centroid, zm::FieldAttr::Private)
    ZM_FIELD(m_Point, zm::FieldAttr::Private)
    ZM_FIELD(m_Normal, zm::FieldAttr::Private)
    ZM_FIELD(m_Distance, zm::FieldAttr::Private)
    ZM_FIELD(m_Fraction, zm::FieldAttr::Private)
    ZM_FIELD(m_Collider, zm::FieldAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Physics2D, ZentuEngineImage, "ZentuEngine", "Physics2D")
ZM_END_CLASS()
} // namespace ZentuEngine
