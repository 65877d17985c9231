/*
 * Bridges managed calls to the native shader and material objects. Each call converts its managed
 * arguments, forwards to the global state, the script mapper or the object itself, and wraps a
 * returned object or string for the scripts. Properties arrive as integer IDs that scripts
 * obtained earlier from Shader_PropertyToID, so the value calls do no string work.
 */
#include "Runtime/Shaders/ShaderInternalCalls.h"

#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderPropertyID.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Rebuilds the native name from the ID alone by setting its index. The ID is not checked here, so
// it has to come from Shader_PropertyToID.
FastPropertyName PropertyNameOfID(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

Material& SelfMaterial(System::Object* self)
{
    return ScriptingObjectToNative<Material>(self);
}
} // namespace

int32_t Shader_PropertyToID(System::String* name)
{
    if (name == nullptr)
        return -1;
    // Managed characters are 16-bit units and are passed with their length, so no UTF-8 copy is
    // made for the lookup.
    return ShaderPropertyNameToID(reinterpret_cast<const uint16_t*>(name->Chars()), name->Length());
}

void Shader_DisableKeyword(System::String* keyword)
{
    DisableGlobalShaderKeyword(ScriptingStringToUTF8(keyword).c_str());
}

void Shader_EnableKeyword(System::String* keyword)
{
    EnableGlobalShaderKeyword(ScriptingStringToUTF8(keyword).c_str());
}

void Shader_INTERNAL_CALL_SetGlobalColor(int32_t nameID, const ColorRGBA* color)
{
    // The channels are stored as a plain four-component vector in r, g, b, a order; this call
    // itself converts nothing.
    GetShaderGlobalState().properties->SetVector(PropertyNameOfID(nameID),
                                                 Vector4f(color->r, color->g, color->b, color->a));
}

void Shader_SetGlobalFloat(int32_t nameID, float value)
{
    GetShaderGlobalState().properties->SetFloat(PropertyNameOfID(nameID), value);
}

void Shader_set_maximumLOD(System::Object* self, int32_t lod)
{
    Shader& shader = ScriptingObjectToNative<Shader>(self);
    if (shader.GetMaximumLOD() != lod)
        shader.SetMaximumLOD(lod);
}

System::Object* Shader_Find(System::String* name)
{
    // Scripts can call this while no mapper is loaded, hence the accessor that may return null.
    ScriptMapper* mapper = GetScriptMapperOrNull();
    if (mapper == nullptr)
        return nullptr;
    return GetOrCreateScriptingWrapper(mapper->FindShader(ScriptingStringToUTF8(name).c_str()));
}

bool Material_HasProperty(System::Object* self, int32_t nameID)
{
    return SelfMaterial(self).HasProperty(PropertyNameOfID(nameID));
}

float Material_GetFloat(System::Object* self, int32_t nameID)
{
    return SelfMaterial(self).GetFloat(PropertyNameOfID(nameID));
}

System::String* Material_GetTag(System::Object* self, System::String* tag, bool searchFallbacks,
                                System::String* defaultValue)
{
    Material& material = SelfMaterial(self);
    // The native parameter has the opposite sense of searchFallbacks, hence the negation: true
    // from the script is passed as false.
    const EngineString value = material.GetTag(ScriptingStringToUTF8(tag).c_str(), !searchFallbacks,
                                               ScriptingStringToUTF8(defaultValue).c_str());
    return CreateScriptingString(value.c_str());
}

void Material_INTERNAL_CALL_SetColor(System::Object* self, int32_t nameID, const ColorRGBA* color)
{
    SelfMaterial(self).SetColor(PropertyNameOfID(nameID), *color);
}

void Material_INTERNAL_CALL_SetMatrix(System::Object* self, int32_t nameID, const Matrix4x4f* matrix)
{
    SelfMaterial(self).SetMatrix(PropertyNameOfID(nameID), *matrix);
}

void Material_Internal_CreateWithMaterial(System::Object* self, System::Object* source)
{
    // The source is converted before anything is created, so a null source raises without leaving
    // behind a material that no wrapper owns.
    Material& original = ScriptingObjectToNative<Material>(source);
    BindScriptingWrapper(self, *Material::CreateWithMaterial(original, 0));
}

void Material_Internal_CreateWithShader(System::Object* self, System::Object* shader)
{
    // Converted first for the same reason as in Material_Internal_CreateWithMaterial: a failure
    // must come before the material exists.
    Shader& native = ScriptingObjectToNative<Shader>(shader);
    BindScriptingWrapper(self, *Material::CreateWithShader(&native, 0));
}

void Material_SetFloat(System::Object* self, int32_t nameID, float value)
{
    SelfMaterial(self).SetFloat(PropertyNameOfID(nameID), value);
}

void Material_SetTexture(System::Object* self, int32_t nameID, System::Object* texture)
{
    // The receiver is converted in its own statement, so a bad receiver raises before the texture
    // is examined. The texture goes through the tolerant argument conversion instead, because null
    // is a valid value for it.
    Material& material = SelfMaterial(self);
    material.SetTexture(PropertyNameOfID(nameID), ScriptingArgumentToNative<Texture>(texture));
}

ColorRGBA Material_GetColor(System::Object* self, int32_t nameID)
{
    return SelfMaterial(self).GetColor(PropertyNameOfID(nameID));
}

System::Object* Material_get_shader(System::Object* self)
{
    return GetOrCreateScriptingWrapper(SelfMaterial(self).GetShader());
}

System::Object* Material_GetTexture(System::Object* self, int32_t nameID)
{
    return GetOrCreateScriptingWrapper(SelfMaterial(self).GetTexture(PropertyNameOfID(nameID)));
}
