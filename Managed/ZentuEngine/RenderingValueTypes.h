/*
 * Keeps the reflected member lists of two value types as macros, to be expanded inside their class
 * registrations. The function type aliases spell out exact signatures for the overload entries,
 * since a bare name cannot tell one static overload from another. The macros write these aliases
 * with a leading ::ZentuEngine, so they resolve alike in whichever namespace the list is expanded.
 * A member that is renamed or given another signature needs its entry or alias changed as well.
 */
#pragma once
// The members of the rendering value types BoneWeight and Rendering.SphericalHarmonicsL2 (declared with
// their fields in ValueTypes.h) as their class registrations list them, in declaration order.
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
using BoneWeightComparison = bool(BoneWeight, BoneWeight);
} // namespace ZentuEngine

namespace ZentuEngine::Rendering
{
using SphericalHarmonicsScaleRight = SphericalHarmonicsL2(SphericalHarmonicsL2, float);
using SphericalHarmonicsScaleLeft = SphericalHarmonicsL2(float, SphericalHarmonicsL2);
} // namespace ZentuEngine::Rendering

// One alias serves both comparison operators, because each takes two BoneWeight values and returns
// bool. SpecialName is the flag that .NET metadata puts on operators and accessors. Every line but
// the last must end in a backslash, and a // comment inside the macro would swallow all the
// entries after it, since lines are joined before comments are removed.
#define ZM_BONE_WEIGHT_MEMBERS()                                                                                       \
    ZM_PROPERTY(weight0, zm::MethodAttr::Public)                                                                       \
    ZM_PROPERTY(weight1, zm::MethodAttr::Public)                                                                       \
    ZM_PROPERTY(weight2, zm::MethodAttr::Public)                                                                       \
    ZM_PROPERTY(weight3, zm::MethodAttr::Public)                                                                       \
    ZM_PROPERTY(boneIndex0, zm::MethodAttr::Public)                                                                    \
    ZM_PROPERTY(boneIndex1, zm::MethodAttr::Public)                                                                    \
    ZM_PROPERTY(boneIndex2, zm::MethodAttr::Public)                                                                    \
    ZM_PROPERTY(boneIndex3, zm::MethodAttr::Public)                                                                    \
    ZM_METHOD(GetHashCode, zm::MethodAttr::Public | zm::MethodAttr::Virtual)                                           \
    ZM_METHOD(Equals, zm::MethodAttr::Public | zm::MethodAttr::Virtual)                                                \
    ZM_STATIC_METHOD_OVERLOAD(op_Equality, ::ZentuEngine::BoneWeightComparison,                                        \
                              zm::MethodAttr::Public | zm::MethodAttr::SpecialName)                                    \
    ZM_STATIC_METHOD_OVERLOAD(op_Inequality, ::ZentuEngine::BoneWeightComparison,                                      \
                              zm::MethodAttr::Public | zm::MethodAttr::SpecialName)

// op_Multiply is listed twice, once for value times scale and once for scale times value, and the
// alias selects the overload. The Internal entries are private because scripts reach them through
// Clear, AddAmbientLight and AddDirectionalLight. get_Item and set_Item take a channel and a
// coefficient, so they are listed as methods, unlike the plain properties of the other list.
#define ZM_SPHERICAL_HARMONICS_MEMBERS()                                                                               \
    ZM_METHOD(Clear, zm::MethodAttr::Public)                                                                           \
    ZM_METHOD(ClearInternal, zm::MethodAttr::Private)                                                                  \
    ZM_METHOD(AddAmbientLight, zm::MethodAttr::Public)                                                                 \
    ZM_METHOD(AddAmbientLightInternal, zm::MethodAttr::Private)                                                        \
    ZM_METHOD(AddDirectionalLight, zm::MethodAttr::Public)                                                             \
    ZM_METHOD(AddDirectionalLightInternal, zm::MethodAttr::Private)                                                    \
    ZM_METHOD(get_Item, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)                                          \
    ZM_METHOD(set_Item, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)                                          \
    ZM_METHOD(GetHashCode, zm::MethodAttr::Public | zm::MethodAttr::Virtual)                                           \
    ZM_METHOD(Equals, zm::MethodAttr::Public | zm::MethodAttr::Virtual)                                                \
    ZM_METHOD(op_Addition, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)                                       \
    ZM_STATIC_METHOD_OVERLOAD(op_Multiply, ::ZentuEngine::Rendering::SphericalHarmonicsScaleRight,                     \
                              zm::MethodAttr::Public | zm::MethodAttr::SpecialName)                                    \
    ZM_STATIC_METHOD_OVERLOAD(op_Multiply, ::ZentuEngine::Rendering::SphericalHarmonicsScaleLeft,                      \
                              zm::MethodAttr::Public | zm::MethodAttr::SpecialName)                                    \
    ZM_METHOD(op_Equality, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)                                       \
    ZM_METHOD(op_Inequality, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
