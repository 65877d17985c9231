#pragma once
// The natives of the managed Shader and Material: property IDs, the global keywords and values, a
// shader's maximum level of detail, finding a shader by name, and a material's values, textures, tags
// and shader, with the two ways scripts make a material. Keys in ZENTU_SHADER_INTERNAL_CALLS and
// ZENTU_MATERIAL_INTERNAL_CALLS; RegisterShadersNatives registers them.
//
// Main thread (scripts). Receivers convert first (a null or destroyed one raises
// NullReferenceException); property IDs are those PropertyToID gives.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace System
{
class Object;
class String;
} // namespace System

// -1 for a null name.
int32_t Shader_PropertyToID(System::String* name);
// Register the keyword when new, then clear or set its bit in the global keyword set.
void Shader_DisableKeyword(System::String* keyword);
void Shader_EnableKeyword(System::String* keyword);
void Shader_INTERNAL_CALL_SetGlobalColor(int32_t nameID, const ColorRGBA* color);
void Shader_SetGlobalFloat(int32_t nameID, float value);
// Applied only when it differs from the shader's current maximum.
void Shader_set_maximumLOD(System::Object* self, int32_t lod);
// Null when no shader has the name or the script mapper is not loaded.
System::Object* Shader_Find(System::String* name);

bool Material_HasProperty(System::Object* self, int32_t nameID);
float Material_GetFloat(System::Object* self, int32_t nameID);
// The tag's value in the material's shader, or defaultValue; searchFallbacks also looks at the
// fallback shaders.
System::String* Material_GetTag(System::Object* self, System::String* tag, bool searchFallbacks,
                                System::String* defaultValue);
void Material_INTERNAL_CALL_SetColor(System::Object* self, int32_t nameID, const ColorRGBA* color);
void Material_INTERNAL_CALL_SetMatrix(System::Object* self, int32_t nameID, const Matrix4x4f* matrix);
// A new material copied from source, bound to the managed material under construction. A null source
// raises NullReferenceException.
void Material_Internal_CreateWithMaterial(System::Object* self, System::Object* source);
// A new material for the shader, bound to the managed material under construction. A null shader
// raises NullReferenceException.
void Material_Internal_CreateWithShader(System::Object* self, System::Object* shader);
void Material_SetFloat(System::Object* self, int32_t nameID, float value);
// A null or destroyed texture clears the property's texture.
void Material_SetTexture(System::Object* self, int32_t nameID, System::Object* texture);
ColorRGBA Material_GetColor(System::Object* self, int32_t nameID);
System::Object* Material_get_shader(System::Object* self);
System::Object* Material_GetTexture(System::Object* self, int32_t nameID);

// clang-format off
#define ZENTU_SHADER_INTERNAL_CALLS(X) \
    X(Shader_PropertyToID, "ZentuEngine.Shader::PropertyToID", int32_t, (System::String * name)) \
    X(Shader_DisableKeyword, "ZentuEngine.Shader::DisableKeyword", void, (System::String * keyword)) \
    X(Shader_EnableKeyword, "ZentuEngine.Shader::EnableKeyword", void, (System::String * keyword)) \
    X(Shader_INTERNAL_CALL_SetGlobalColor, "ZentuEngine.Shader::INTERNAL_CALL_SetGlobalColor", void, (int32_t nameID, const ColorRGBA* color)) \
    X(Shader_SetGlobalFloat, "ZentuEngine.Shader::SetGlobalFloat", void, (int32_t nameID, float value)) \
    X(Shader_set_maximumLOD, "ZentuEngine.Shader::set_maximumLOD", void, (System::Object * self, int32_t lod)) \
    X(Shader_Find, "ZentuEngine.Shader::Find", System::Object*, (System::String * name))

#define ZENTU_MATERIAL_INTERNAL_CALLS(X) \
    X(Material_HasProperty, "ZentuEngine.Material::HasProperty", bool, (System::Object * self, int32_t nameID)) \
    X(Material_GetFloat, "ZentuEngine.Material::GetFloat", float, (System::Object * self, int32_t nameID)) \
    X(Material_GetTag, "ZentuEngine.Material::GetTag", System::String*, (System::Object * self, System::String * tag, bool searchFallbacks, System::String * defaultValue)) \
    X(Material_INTERNAL_CALL_SetColor, "ZentuEngine.Material::INTERNAL_CALL_SetColor", void, (System::Object * self, int32_t nameID, const ColorRGBA* color)) \
    X(Material_INTERNAL_CALL_SetMatrix, "ZentuEngine.Material::INTERNAL_CALL_SetMatrix", void, (System::Object * self, int32_t nameID, const Matrix4x4f* matrix)) \
    X(Material_Internal_CreateWithMaterial, "ZentuEngine.Material::Internal_CreateWithMaterial", void, (System::Object * self, System::Object * source)) \
    X(Material_Internal_CreateWithShader, "ZentuEngine.Material::Internal_CreateWithShader", void, (System::Object * self, System::Object * shader)) \
    X(Material_SetFloat, "ZentuEngine.Material::SetFloat", void, (System::Object * self, int32_t nameID, float value)) \
    X(Material_SetTexture, "ZentuEngine.Material::SetTexture", void, (System::Object * self, int32_t nameID, System::Object * texture)) \
    X(Material_GetColor, "ZentuEngine.Material::GetColor", ColorRGBA, (System::Object * self, int32_t nameID)) \
    X(Material_get_shader, "ZentuEngine.Material::get_shader", System::Object*, (System::Object * self)) \
    X(Material_GetTexture, "ZentuEngine.Material::GetTexture", System::Object*, (System::Object * self, int32_t nameID))
// clang-format on
