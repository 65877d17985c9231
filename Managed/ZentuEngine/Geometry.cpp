/*
 * Holds the larger operations of the geometric value types: text, hashing, exact equality and
 * tests between shapes. Most are plain float arithmetic, while four Bounds queries go to the
 * engine, which reads the script structs in place as its own types. That works as long as both
 * sides keep the same memory layout. Equality of a boxed value checks the type first and then uses
 * the same field comparison as the unboxed form.
 */
#include "Managed/ZentuEngine/Geometry.h"

#include "Managed/ZentuEngine/ValueTypeText.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/MathInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_BOUNDS_INTERNAL_CALLS(ZM_DECLARE_SLOT)

static_assert(sizeof(Bounds) == sizeof(AABB) && sizeof(Ray) == sizeof(ScriptingRay));

// Views the same memory as the engine type without copying, so the pointer is valid no longer than
// the argument. The assertion above compares sizes alone; the order of the fields has to agree
// too.
const AABB* EngineBounds(const Bounds& bounds)
{
    return reinterpret_cast<const AABB*>(&bounds);
}
const Vector3f* EnginePoint(const Vector3& point)
{
    return reinterpret_cast<const Vector3f*>(&point);
}
} // namespace

// ---- Rect ------------------------------------------------------------------------------------------

System::String* Rect::ToString() const
{
    float values[] = {m_XMin, m_YMin, m_Width, m_Height};
    return FormatFloats(values, 4);
}

int32_t Rect::GetHashCode() const
{
    // The differing shifts keep equal fields from cancelling out: for a 5 by 5 rectangle, width
    // and height hash alike, and a plain XOR of the two would always be 0.
    return FloatHash(m_XMin) ^ ShiftLeft(FloatHash(m_Width), 2) ^ (FloatHash(m_YMin) >> 2) ^ (FloatHash(m_Height) >> 1);
}

bool Rect::Equals(System::Object* other) const
{
    // The type test has to come first, because unboxing relies on the object being a boxed Rect.
    return IsBoxOf<Rect>(other) && EqualsValue(UnboxedValue<Rect>(other));
}

bool Rect::EqualsValue(const Rect& r) const
{
    return SameFloat(m_XMin, r.m_XMin) && SameFloat(m_YMin, r.m_YMin) && SameFloat(m_Width, r.m_Width) &&
           SameFloat(m_Height, r.m_Height);
}

// ---- Ray -------------------------------------------------------------------------------------------

System::String* Ray::ToString() const
{
    return FormatPair(m_Origin.ToString(), m_Direction.ToString());
}

// ---- Bounds ----------------------------------------------------------------------------------------

bool Bounds::Intersects(const Bounds& other) const
{
    Vector3 min = GetMin(), max = GetMax();
    Vector3 otherMin = other.GetMin(), otherMax = other.GetMax();
    // Two boxes meet when their intervals overlap on all three axes. With half size 1 and centres
    // at x = 0 and x = 2, the first ends at 1 where the second begins, and >= accepts that.
    return min.x <= otherMax.x && max.x >= otherMin.x && min.y <= otherMax.y && max.y >= otherMin.y &&
           min.z <= otherMax.z && max.z >= otherMin.z;
}

bool Bounds::Contains(Vector3 point) const
{
    ZM_FRAME();
    // The engine is handed a local copy, which lives until the call returns, and not the box that
    // the script holds.
    Bounds copy = *this;
    return ZM_INTERNAL_CALL(Bounds_INTERNAL_CALL_Internal_Contains)(EngineBounds(copy), EnginePoint(point));
}

float Bounds::SqrDistance(Vector3 point) const
{
    ZM_FRAME();
    Bounds copy = *this;
    return ZM_INTERNAL_CALL(Bounds_INTERNAL_CALL_Internal_SqrDistance)(EngineBounds(copy), EnginePoint(point));
}

bool Bounds::IntersectRay(Ray ray) const
{
    float distance = 0.0f;
    return IntersectRay(ray, distance);
}

bool Bounds::IntersectRay(Ray ray, float& distance) const
{
    ZM_FRAME();
    Bounds copy = *this;
    return ZM_INTERNAL_CALL(Bounds_INTERNAL_CALL_Internal_IntersectRay)(reinterpret_cast<const ScriptingRay*>(&ray),
                                                                        EngineBounds(copy), &distance);
}

Vector3 Bounds::ClosestPoint(Vector3 point) const
{
    ZM_FRAME();
    Vector3f closest =
        ZM_INTERNAL_CALL(Bounds_INTERNAL_CALL_Internal_GetClosestPoint)(EngineBounds(*this), EnginePoint(point));
    return {closest.x, closest.y, closest.z};
}

System::String* Bounds::ToString() const
{
    // Shows the half size, not the full size: a box built with size 2 prints extents of 1.
    return FormatPair(m_Center.ToString(), m_Extents.ToString());
}

System::String* Bounds::ToStringWithFormat(System::String* format) const
{
    return FormatPair(m_Center.ToStringWithFormat(format), m_Extents.ToStringWithFormat(format));
}

int32_t Bounds::GetHashCode() const
{
    return m_Center.GetHashCode() ^ ShiftLeft(m_Extents.GetHashCode(), 2);
}

bool Bounds::Equals(System::Object* other) const
{
    return IsBoxOf<Bounds>(other) && EqualsValue(UnboxedValue<Bounds>(other));
}

bool Bounds::EqualsValue(const Bounds& b) const
{
    // Exact, unlike operator==, which goes through ApproxEqual. Two boxes can therefore be == and
    // still count as different keys in a collection.
    return m_Center.EqualsValue(b.m_Center) && m_Extents.EqualsValue(b.m_Extents);
}

// ---- Plane -----------------------------------------------------------------------------------------

bool Plane::Raycast(Ray ray, float& enter) const
{
    float along = Vector3::Dot(ray.m_Direction, m_Normal);
    // A ray parallel to the plane, even one lying in it, counts as a miss. This also keeps the
    // division below away from a divisor near zero.
    if (Mathf::Approximately(along, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    // Solves dot(normal, origin + t * direction) + distance = 0 for t. With normal (0,1,0),
    // distance 0, origin (0,5,0) and direction (0,-1,0), along is -1 and enter is -5 / -1 = 5, a
    // hit. Pointing upwards gives -5, a miss, and an origin on the plane gives 0, also a miss.
    enter = (-Vector3::Dot(ray.m_Origin, m_Normal) - m_Distance) / along;
    return enter > 0.0f;
}
} // namespace ZentuEngine
