/*
 * Describes the plain structs of the scripting API to the managed runtime, one macro block a
 * struct, under the namespace and name scripts know them by. A block gives the C++ type, its image
 * and managed name, then its fields with their access; a few blocks add properties or a macro that
 * supplies further members. The field names are those of the C++ members, so a rename in a header
 * has to be repeated here. The one function with a body turns a screen mode into text for scripts.
 */
#include "Managed/ZentuEngine/ValueTypes.h"

#include <cstdio>

#include "Managed/ZentuEngine/RenderingValueTypes.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
// Access for fields that scripts read and write directly, such as a vector's x or a gradient key's
// time.
constexpr uint32_t kPublic = zm::FieldAttr::Public;
// Access for the fields with an m_ prefix. Scripts reach such a value through members instead, as
// with Resolution, whose block pairs three private fields with three public properties.
constexpr uint32_t kPrivate = zm::FieldAttr::Private;

// The text of a resolution: width, height and refresh rate in this order.
constexpr const char* kResolutionFormat = "%d x %d @ %dHz";

// Does no range check: a zeroed resolution gives "0 x 0 @ 0Hz", and negative numbers keep their
// sign.
System::String* Resolution::ToString() const
{
    // Large enough for any values: three 32-bit numbers take at most 11 characters each, the fixed
    // text 8 and the terminator 1, which makes 42.
    char text[64];
    // The arguments must follow the order of the format, since nothing but their position tells
    // width from height. The casts give %d exactly the int it expects.
    std::snprintf(text, sizeof(text), kResolutionFormat, int(m_Width), int(m_Height), int(m_RefreshRate));
    return zm::NewString(text);
}

// In this block and those of the other structs built from x, y, z and w, the fields are listed in
// that order. Matrix4x4 goes down its columns instead: m00, m10, m20 and m30 come before m01.
ZM_BEGIN_VALUE_TYPE(Vector2, ZentuEngineImage, "ZentuEngine", "Vector2")
    ZM_SERIALIZABLE()
    ZM_FIELD(x, kPublic)
    ZM_FIELD(y, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Vector3, ZentuEngineImage, "ZentuEngine", "Vector3")
    ZM_SERIALIZABLE()
    ZM_FIELD(x, kPublic)
    ZM_FIELD(y, kPublic)
    ZM_FIELD(z, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Vector4, ZentuEngineImage, "ZentuEngine", "Vector4")
    ZM_SERIALIZABLE()
    ZM_FIELD(x, kPublic)
    ZM_FIELD(y, kPublic)
    ZM_FIELD(z, kPublic)
    ZM_FIELD(w, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Quaternion, ZentuEngineImage, "ZentuEngine", "Quaternion")
    ZM_SERIALIZABLE()
    ZM_FIELD(x, kPublic)
    ZM_FIELD(y, kPublic)
    ZM_FIELD(z, kPublic)
    ZM_FIELD(w, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Rect, ZentuEngineImage, "ZentuEngine", "Rect")
    ZM_FIELD(m_XMin, kPrivate)
    ZM_FIELD(m_YMin, kPrivate)
    ZM_FIELD(m_Width, kPrivate)
    ZM_FIELD(m_Height, kPrivate)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Matrix4x4, ZentuEngineImage, "ZentuEngine", "Matrix4x4")
    ZM_FIELD(m00, kPublic)
    ZM_FIELD(m10, kPublic)
    ZM_FIELD(m20, kPublic)
    ZM_FIELD(m30, kPublic)
    ZM_FIELD(m01, kPublic)
    ZM_FIELD(m11, kPublic)
    ZM_FIELD(m21, kPublic)
    ZM_FIELD(m31, kPublic)
    ZM_FIELD(m02, kPublic)
    ZM_FIELD(m12, kPublic)
    ZM_FIELD(m22, kPublic)
    ZM_FIELD(m32, kPublic)
    ZM_FIELD(m03, kPublic)
    ZM_FIELD(m13, kPublic)
    ZM_FIELD(m23, kPublic)
    ZM_FIELD(m33, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Bounds, ZentuEngineImage, "ZentuEngine", "Bounds")
    ZM_FIELD(m_Center, kPrivate)
    ZM_FIELD(m_Extents, kPrivate)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Ray, ZentuEngineImage, "ZentuEngine", "Ray")
    ZM_FIELD(m_Origin, kPrivate)
    ZM_FIELD(m_Direction, kPrivate)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Plane, ZentuEngineImage, "ZentuEngine", "Plane")
    ZM_FIELD(m_Normal, kPrivate)
    ZM_FIELD(m_Distance, kPrivate)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Color, ZentuEngineImage, "ZentuEngine", "Color")
    ZM_SERIALIZABLE()
    ZM_FIELD(r, kPublic)
    ZM_FIELD(g, kPublic)
    ZM_FIELD(b, kPublic)
    ZM_FIELD(a, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Color32, ZentuEngineImage, "ZentuEngine", "Color32")
    ZM_SERIALIZABLE()
    ZM_FIELD(r, kPublic)
    ZM_FIELD(g, kPublic)
    ZM_FIELD(b, kPublic)
    ZM_FIELD(a, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(LayerMask, ZentuEngineImage, "ZentuEngine", "LayerMask")
    ZM_FIELD(m_Mask, kPrivate)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Resolution, ZentuEngineImage, "ZentuEngine", "Resolution")
    ZM_FIELD(m_Width, kPrivate)
    ZM_FIELD(m_Height, kPrivate)
    ZM_FIELD(m_RefreshRate, kPrivate)
    ZM_PROPERTY(width, zm::MethodAttr::Public)
    ZM_PROPERTY(height, zm::MethodAttr::Public)
    ZM_PROPERTY(refreshRate, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(GradientColorKey, ZentuEngineImage, "ZentuEngine", "GradientColorKey")
    ZM_FIELD(color, kPublic)
    ZM_FIELD(time, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(GradientAlphaKey, ZentuEngineImage, "ZentuEngine", "GradientAlphaKey")
    ZM_FIELD(alpha, kPublic)
    ZM_FIELD(time, kPublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(BoneWeight, ZentuEngineImage, "ZentuEngine", "BoneWeight")
    ZM_FIELD(m_Weight0, kPrivate)
    ZM_FIELD(m_Weight1, kPrivate)
    ZM_FIELD(m_Weight2, kPrivate)
    ZM_FIELD(m_Weight3, kPrivate)
    ZM_FIELD(m_BoneIndex0, kPrivate)
    ZM_FIELD(m_BoneIndex1, kPrivate)
    ZM_FIELD(m_BoneIndex2, kPrivate)
    ZM_FIELD(m_BoneIndex3, kPrivate)
    ZM_BONE_WEIGHT_MEMBERS()
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Keyframe, ZentuEngineImage, "ZentuEngine", "Keyframe")
    ZM_FIELD(m_Time, kPrivate)
    ZM_FIELD(m_Value, kPrivate)
    ZM_FIELD(m_InTangent, kPrivate)
    ZM_FIELD(m_OutTangent, kPrivate)
ZM_END_CLASS()
} // namespace ZentuEngine

namespace ZentuEngine::Rendering
{
// The coefficients are one block of floats the natives copy whole; they are not fields scripts see.
ZM_BEGIN_VALUE_TYPE(SphericalHarmonicsL2, ZentuEngineImage, "ZentuEngine.Rendering", "SphericalHarmonicsL2")
    ZM_SPHERICAL_HARMONICS_MEMBERS()
ZM_END_CLASS()
} // namespace ZentuEngine::Rendering
