/*
 * Gives scripts access to shaders, material properties and sorting layer values through internal
 * calls. Most property methods come in pairs: the form taking a name turns it into an ID with
 * Shader::PropertyToID and calls the form taking an ID, which makes the engine call. The colour
 * and main texture properties go through the name forms with fixed names, vectors travel as
 * colours and integers as floats. No property value is kept on the managed side. The tables at the
 * end register the methods for managed code, with function type aliases telling overloads apart.
 */
#include "Managed/ZentuEngine/Material.h"

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Camera/RenderingValueInternalCalls.h"
#include "Runtime/Shaders/ShaderInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// The slots sit in an unnamed namespace, so they belong to this source alone and cannot clash with
// those another one declares.
ZENTU_SHADER_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_MATERIAL_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// The properties behind Material.color and Material.mainTexture.
const char* const kMainColorProperty = "_Color";
// A shader has to declare its properties under exactly these names for Material.color and
// Material.mainTexture to reach them.
const char* const kMainTextureProperty = "_MainTex";

// Asks the runtime for a managed string on every call, so each use of color or mainTexture pays
// for a string and a name lookup. Code that sets them often can keep the ID and use the ID form.
System::String* PropertyName(const char* name)
{
    return zm::NewString(name);
}
} // namespace

Shader* Shader::Find(System::String* name)
{
    ZM_FRAME();
    // The cast is not checked at run time: it relies on the native returning a Shader or null, and
    // null stays null.
    return static_cast<Shader*>(ZM_INTERNAL_CALL(Shader_Find)(name));
}

void Shader::EnableKeyword(System::String* keyword)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Shader_EnableKeyword)(keyword);
}

void Shader::DisableKeyword(System::String* keyword)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Shader_DisableKeyword)(keyword);
}

// Passes this, so the limit goes to one shader object, whereas the keyword and SetGlobal methods
// name no shader at all.
void Shader::set_maximumLOD(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Shader_set_maximumLOD)(this, value);
}

void Shader::SetGlobalColor(System::String* propertyName, Color color)
{
    // Makes two engine calls, one for the ID and one for the value. ZM_FRAME is left to the
    // methods that make an internal call, here PropertyToID and the ID form.
    SetGlobalColor(PropertyToID(propertyName), color);
}

void Shader::SetGlobalColor(int32_t nameID, Color color)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Shader_INTERNAL_CALL_SetGlobalColor)(nameID, Engine(color));
}

void Shader::SetGlobalFloat(System::String* propertyName, float value)
{
    SetGlobalFloat(PropertyToID(propertyName), value);
}

void Shader::SetGlobalFloat(int32_t nameID, float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Shader_SetGlobalFloat)(nameID, value);
}

// The step shared by every name form of Shader and Material, so a name resolves the same way for
// global and per-material values.
int32_t Shader::PropertyToID(System::String* name)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Shader_PropertyToID)(name);
}

void Material::ctor(Shader* shader)
{
    ZM_FRAME();
    // The base constructor runs first, so the native that creates the material receives an object
    // whose base part is already set up.
    Object::ctor();
    ZM_INTERNAL_CALL(Material_Internal_CreateWithShader)(this, shader);
}

// Differs from the shader constructor only in its native, which takes the source material. The
// parameter type alone chooses between them, so a bare nullptr would be ambiguous in C++.
void Material::ctor(Material* source)
{
    ZM_FRAME();
    Object::ctor();
    ZM_INTERNAL_CALL(Material_Internal_CreateWithMaterial)(this, source);
}

Shader* Material::get_shader()
{
    ZM_FRAME();
    return static_cast<Shader*>(ZM_INTERNAL_CALL(Material_get_shader)(this));
}

Color Material::get_color()
{
    // The path is name to managed string, string to ID, ID to colour: GetColor by name calls
    // PropertyToID and then GetColor by ID.
    return GetColor(PropertyName(kMainColorProperty));
}

void Material::set_color(Color value)
{
    SetColor(PropertyName(kMainColorProperty), value);
}

Texture* Material::get_mainTexture()
{
    return GetTexture(PropertyName(kMainTextureProperty));
}

void Material::set_mainTexture(Texture* value)
{
    SetTexture(PropertyName(kMainTextureProperty), value);
}

void Material::SetColor(System::String* propertyName, Color color)
{
    SetColor(Shader::PropertyToID(propertyName), color);
}

void Material::SetColor(int32_t nameID, Color color)
{
    ZM_FRAME();
    // Engine presents the managed colour as the engine's own type, which is what the native takes.
    ZM_INTERNAL_CALL(Material_INTERNAL_CALL_SetColor)(this, nameID, Engine(color));
}

Color Material::GetColor(System::String* propertyName)
{
    return GetColor(Shader::PropertyToID(propertyName));
}

Color Material::GetColor(int32_t nameID)
{
    ZM_FRAME();
    // The native returns an engine colour, and Managed turns it back into the script-side type; it
    // is the reverse of Engine in SetColor.
    return Managed(ZM_INTERNAL_CALL(Material_GetColor)(this, nameID));
}

void Material::SetVector(System::String* propertyName, Vector4 vector)
{
    // Vectors have no native of their own here and share the colour path. The components go over
    // in order, so (1, 2, 3, 4) is sent as r 1, g 2, b 3, a 4. A change to SetColor therefore
    // affects vectors too.
    SetColor(propertyName, Color{vector.x, vector.y, vector.z, vector.w});
}

Vector4 Material::GetVector(System::String* propertyName)
{
    // Has to undo SetVector's mapping in the same order, r to x through a to w, or the components
    // would come back swapped.
    Color color = GetColor(propertyName);
    return {color.r, color.g, color.b, color.a};
}

void Material::SetTexture(System::String* propertyName, Texture* texture)
{
    SetTexture(Shader::PropertyToID(propertyName), texture);
}

void Material::SetTexture(int32_t nameID, Texture* texture)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Material_SetTexture)(this, nameID, texture);
}

Texture* Material::GetTexture(System::String* propertyName)
{
    return GetTexture(Shader::PropertyToID(propertyName));
}

Texture* Material::GetTexture(int32_t nameID)
{
    ZM_FRAME();
    // Unchecked like the cast in Shader::Find, so the native has to return a Texture or null.
    return static_cast<Texture*>(ZM_INTERNAL_CALL(Material_GetTexture)(this, nameID));
}

void Material::SetMatrix(System::String* propertyName, Matrix4x4 matrix)
{
    SetMatrix(Shader::PropertyToID(propertyName), matrix);
}

void Material::SetMatrix(int32_t nameID, Matrix4x4 matrix)
{
    ZM_FRAME();
    // The matrix arrives by value, so the native works from this call's copy and not from the
    // caller's variable.
    ZM_INTERNAL_CALL(Material_INTERNAL_CALL_SetMatrix)(this, nameID, Engine(matrix));
}

void Material::SetFloat(System::String* propertyName, float value)
{
    SetFloat(Shader::PropertyToID(propertyName), value);
}

void Material::SetFloat(int32_t nameID, float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Material_SetFloat)(this, nameID, value);
}

float Material::GetFloat(System::String* propertyName)
{
    return GetFloat(Shader::PropertyToID(propertyName));
}

float Material::GetFloat(int32_t nameID)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Material_GetFloat)(this, nameID);
}

void Material::SetInt(System::String* propertyName, int32_t value)
{
    // Stored as a float, so GetFloat reads it back. Whole numbers are exact up to 16777216;
    // 16777217 becomes 16777216.
    SetFloat(propertyName, float(value));
}

bool Material::HasProperty(System::String* propertyName)
{
    // An ID is looked up even for a name this material lacks; the answer comes from the ID form,
    // which asks about this material.
    return HasProperty(Shader::PropertyToID(propertyName));
}

bool Material::HasProperty(int32_t nameID)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Material_HasProperty)(this, nameID);
}

System::String* Material::GetTag(System::String* tag, bool searchFallbacks, System::String* defaultValue)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Material_GetTag)(this, tag, searchFallbacks, defaultValue);
}

System::String* Material::GetTag(System::String* tag, bool searchFallbacks)
{
    // Supplies a string object, not null, as the default and leaves the search to the
    // three-argument form.
    return GetTag(tag, searchFallbacks, zm::NewString(""));
}

namespace
{
// Reopens the same unnamed namespace as above, so these slots share one scope with the shader and
// material ones and their names must differ.
ZENTU_RENDERING_VALUE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

// Static in effect: the ID is all the native receives, and no layer object is involved.
int32_t SortingLayer::GetLayerValueFromID(int32_t id)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(SortingLayer_GetLayerValueFromID)(id);
}

using ShaderColorByName = void(System::String*, Color);
using ShaderColorByID = void(int32_t, Color);
using ShaderFloatByName = void(System::String*, float);
using ShaderFloatByID = void(int32_t, float);
using MaterialFromShader = void(Shader*);
using MaterialFromMaterial = void(Material*);
using SetColorByName = void(System::String*, Color);
using SetColorByID = void(int32_t, Color);
using GetColorByName = Color(System::String*);
using GetColorByID = Color(int32_t);
using SetTextureByName = void(System::String*, Texture*);
using SetTextureByID = void(int32_t, Texture*);
using GetTextureByName = Texture*(System::String*);
using GetTextureByID = Texture*(int32_t);
using SetMatrixByName = void(System::String*, Matrix4x4);
using SetMatrixByID = void(int32_t, Matrix4x4);
using SetFloatByName = void(System::String*, float);
using SetFloatByID = void(int32_t, float);
using GetFloatByName = float(System::String*);
using GetFloatByID = float(int32_t);
using HasPropertyByName = bool(System::String*);
using HasPropertyByID = bool(int32_t);
using GetTagWithDefault = System::String*(System::String*, bool, System::String*);
using GetTagOrEmpty = System::String*(System::String*, bool);

// An overloaded name does not say which function is meant, so each overload is registered with an
// alias giving its exact signature. The alias has to change together with the method's parameters.
// The static overloads need their own macro, since a pointer to a static function has a different
// type from a pointer to a member function.
ZM_BEGIN_CLASS(Shader, ZentuEngineImage, "ZentuEngine", "Shader")
    ZM_METHOD(Find, zm::MethodAttr::Public)
    ZM_METHOD(EnableKeyword, zm::MethodAttr::Public)
    ZM_METHOD(DisableKeyword, zm::MethodAttr::Public)
    ZM_METHOD(set_maximumLOD, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(SetGlobalColor, ShaderColorByName, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(SetGlobalColor, ShaderColorByID, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(SetGlobalFloat, ShaderFloatByName, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(SetGlobalFloat, ShaderFloatByID, zm::MethodAttr::Public)
    ZM_METHOD(PropertyToID, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Material, ZentuEngineImage, "ZentuEngine", "Material")
    ZM_CTOR_OVERLOAD(ctor, MaterialFromShader)
    ZM_CTOR_OVERLOAD(ctor, MaterialFromMaterial)
    ZM_PROPERTY_GET(shader, zm::MethodAttr::Public)
    ZM_PROPERTY(color, zm::MethodAttr::Public)
    ZM_PROPERTY(mainTexture, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetColor, SetColorByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetColor, SetColorByID, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetColor, GetColorByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetColor, GetColorByID, zm::MethodAttr::Public)
    ZM_METHOD(SetVector, zm::MethodAttr::Public)
    ZM_METHOD(GetVector, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetTexture, SetTextureByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetTexture, SetTextureByID, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetTexture, GetTextureByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetTexture, GetTextureByID, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetMatrix, SetMatrixByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetMatrix, SetMatrixByID, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetFloat, SetFloatByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetFloat, SetFloatByID, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetFloat, GetFloatByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetFloat, GetFloatByID, zm::MethodAttr::Public)
    ZM_METHOD(SetInt, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(HasProperty, HasPropertyByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(HasProperty, HasPropertyByID, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetTag, GetTagWithDefault, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetTag, GetTagOrEmpty, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SortingLayer, ZentuEngineImage, "ZentuEngine", "SortingLayer")
    ZM_METHOD(GetLayerValueFromID, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
