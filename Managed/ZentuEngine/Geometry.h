#pragma once
// The geometric value types of scripts: ZentuEngine.Rect (minimum corner and size; negative sizes
// kept), ZentuEngine.Bounds (axis-aligned box as centre and half size), ZentuEngine.Ray (origin and a
// direction normalised on construction) and ZentuEngine.Plane (unit normal and distance: p lies on the
// plane when dot(normal, p) + distance = 0). Computed here in single precision in the order written,
// except four Bounds queries, which are internal calls.
#include <cstdint>

#include "Managed/ZentuEngine/Vector.h"

namespace ZentuEngine
{
struct Rect
{
    ZM_VALUE_TYPE(Rect, true)
    float m_XMin, m_YMin, m_Width, m_Height;

    void Construct(float x, float y, float width, float height)
    {
        m_XMin = x;
        m_YMin = y;
        m_Width = width;
        m_Height = height;
    }
    void ConstructCopy(const Rect& source) { *this = source; }
    static Rect MinMaxRect(float xMin, float yMin, float xMax, float yMax)
    {
        return {xMin, yMin, xMax - xMin, yMax - yMin};
    }
    float GetX() const { return m_XMin; }
    void SetX(float value) { m_XMin = value; }
    float GetY() const { return m_YMin; }
    void SetY(float value) { m_YMin = value; }
    float GetWidth() const { return m_Width; }
    void SetWidth(float value) { m_Width = value; }
    float GetHeight() const { return m_Height; }
    void SetHeight(float value) { m_Height = value; }
    Vector2 GetPosition() const { return {m_XMin, m_YMin}; }
    Vector2 GetMin() const { return {m_XMin, m_YMin}; }
    Vector2 GetSize() const { return {m_Width, m_Height}; }
    Vector2 GetCenter() const { return {m_XMin + m_Width * 0.5f, m_YMin + m_Height * 0.5f}; }
    Vector2 GetMax() const { return {m_XMin + m_Width, m_YMin + m_Height}; }
    float GetXMin() const { return m_XMin; }
    float GetYMin() const { return m_YMin; }
    float GetXMax() const { return m_Width + m_XMin; }
    float GetYMax() const { return m_Height + m_YMin; }
    // Moves the left edge and keeps the right one.
    void SetXMin(float value)
    {
        float right = GetXMax();
        m_XMin = value;
        m_Width = right - value;
    }
    void SetYMin(float value)
    {
        float top = GetYMax();
        m_YMin = value;
        m_Height = top - value;
    }
    void SetXMax(float value) { m_Width = value - m_XMin; }
    void SetYMax(float value) { m_Height = value - m_YMin; }
    // The minimum edges are inside, the maximum ones outside; false with a NaN.
    bool ContainsPoint(Vector2 p) const
    {
        return m_XMin <= p.x && (m_XMin + m_Width) > p.x && m_YMin <= p.y && (m_YMin + m_Height) > p.y;
    }
    bool ContainsPoint3(Vector3 p) const { return ContainsPoint({p.x, p.y}); }
    // Touching edges do not overlap.
    bool Overlaps(const Rect& other) const
    {
        return (other.m_XMin + other.m_Width) > m_XMin && (m_XMin + m_Width) > other.m_XMin &&
               (other.m_YMin + other.m_Height) > m_YMin && (m_YMin + m_Height) > other.m_YMin;
    }
    static bool Equal(const Rect& a, const Rect& b)
    {
        return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
    }
    static bool NotEqual(const Rect& a, const Rect& b) { return !Equal(a, b); }

    System::String* ToString() const;
    // Fields hashed in the order x, width, y, height.
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    // Equals without the box: what collections compare keys with (exact, never within a tolerance).
    bool EqualsValue(const ZmSelf& other) const;
};

struct Ray
{
    ZM_VALUE_TYPE(Ray, true)
    Vector3 m_Origin;
    Vector3 m_Direction;

    // The direction is normalised: one not longer than 1e-5 becomes zero.
    void Construct(Vector3 origin, Vector3 direction)
    {
        m_Origin = origin;
        m_Direction = Vector3::Normalize(direction);
    }
    Vector3 GetOrigin() const { return m_Origin; }
    Vector3 GetDirection() const { return m_Direction; }
    Vector3 GetPoint(float distance) const
    {
        return Vector3::Add(m_Origin, Vector3::MultiplyByScalar(m_Direction, distance));
    }
    System::String* ToString() const;
};

struct Bounds
{
    ZM_VALUE_TYPE(Bounds, true)
    Vector3 m_Center;
    Vector3 m_Extents;

    void Construct(Vector3 center, Vector3 size)
    {
        m_Center = center;
        m_Extents = Vector3::MultiplyByScalar(size, 0.5f);
    }
    Vector3 GetCenter() const { return m_Center; }
    void SetCenter(Vector3 value) { m_Center = value; }
    Vector3 GetExtents() const { return m_Extents; }
    void SetExtents(Vector3 value) { m_Extents = value; }
    Vector3 GetSize() const { return Vector3::Add(m_Extents, m_Extents); }
    void SetSize(Vector3 value) { m_Extents = Vector3::MultiplyByScalar(value, 0.5f); }
    Vector3 GetMin() const { return Vector3::Subtract(m_Center, m_Extents); }
    Vector3 GetMax() const { return Vector3::Add(m_Center, m_Extents); }
    void SetMinMax(Vector3 min, Vector3 max)
    {
        m_Extents = Vector3::MultiplyByScalar(Vector3::Subtract(max, min), 0.5f);
        m_Center = Vector3::Add(min, m_Extents);
    }
    void SetMin(Vector3 value) { SetMinMax(value, GetMax()); }
    void SetMax(Vector3 value) { SetMinMax(GetMin(), value); }
    void EncapsulatePoint(Vector3 point) { SetMinMax(Vector3::Min(GetMin(), point), Vector3::Max(GetMax(), point)); }
    void EncapsulateBounds(const Bounds& other)
    {
        EncapsulatePoint(Vector3::Subtract(other.m_Center, other.m_Extents));
        EncapsulatePoint(Vector3::Add(other.m_Center, other.m_Extents));
    }
    void ExpandByAmount(float amount)
    {
        float half = amount * 0.5f;
        m_Extents = Vector3::Add(m_Extents, Vector3{half, half, half});
    }
    void ExpandBySize(Vector3 amount) { m_Extents = Vector3::Add(m_Extents, Vector3::MultiplyByScalar(amount, 0.5f)); }
    // Touching boxes intersect; false with a NaN.
    bool Intersects(const Bounds& other) const;
    // Through the engine.
    bool Contains(Vector3 point) const;
    float SqrDistance(Vector3 point) const;
    bool IntersectRay(Ray ray) const;
    // The distance to the entry point (negative from inside) when the ray hits; untouched otherwise.
    bool IntersectRay(Ray ray, float& distance) const;
    Vector3 ClosestPoint(Vector3 point) const;
    static bool Equal(const Bounds& a, const Bounds& b)
    {
        return Vector3::ApproxEqual(a.m_Center, b.m_Center) && Vector3::ApproxEqual(a.m_Extents, b.m_Extents);
    }
    static bool NotEqual(const Bounds& a, const Bounds& b) { return !Equal(a, b); }

    System::String* ToString() const;
    System::String* ToStringWithFormat(System::String* format) const;
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    // Equals without the box: what collections compare keys with (exact, never within a tolerance).
    bool EqualsValue(const ZmSelf& other) const;
};

struct Plane
{
    ZM_VALUE_TYPE(Plane, true)
    Vector3 m_Normal;
    float m_Distance;

    // The distance comes from the normal as given, before it is normalised.
    void Construct(Vector3 inNormal, Vector3 inPoint)
    {
        m_Normal = Vector3::Normalize(inNormal);
        m_Distance = -Vector3::Dot(inNormal, inPoint);
    }
    Vector3 GetNormal() const { return m_Normal; }
    float GetDistance() const { return m_Distance; }
    // enter is written in every case: 0 for a ray along the plane, negative for a plane behind it.
    bool Raycast(Ray ray, float& enter) const;
};

inline bool operator==(const Rect& a, const Rect& b)
{
    return Rect::Equal(a, b);
}
inline bool operator==(const Bounds& a, const Bounds& b)
{
    return Bounds::Equal(a, b);
}
} // namespace ZentuEngine
