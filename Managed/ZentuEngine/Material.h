#pragma once
// ZentuEngine.Shader, Material and SortingLayer. Shader and material state lives in the engine; a
// member that takes a property name turns it into its property ID with Shader.PropertyToID on every
// call (no managed cache) and calls the member that takes the ID, so scripts that keep IDs skip the
// lookup. Colours of colour properties cross gamma and linear space in the engine.
//
// Main thread. Members through a null or destroyed shader or material raise NullReferenceException.
#include <cstdint>

#include "Managed/ZentuEngine/Object.h"

namespace ZentuEngine
{
class Texture;

class Shader : public Object
{
    ZM_CLASS(Shader, Object)
public:
    void ctor() { Object::ctor(); }

    // The loaded shader of that name, through the legacy name table when needed; null for none.
    static Shader* Find(System::String* name);
    static void EnableKeyword(System::String* keyword);
    static void DisableKeyword(System::String* keyword);
    void set_maximumLOD(int32_t value);
    static void SetGlobalColor(System::String* propertyName, Color color);
    static void SetGlobalColor(int32_t nameID, Color color);
    static void SetGlobalFloat(System::String* propertyName, float value);
    static void SetGlobalFloat(int32_t nameID, float value);
    // The same ID for the same name for the whole run; -1 for null.
    static int32_t PropertyToID(System::String* name);
};

class Material : public Object
{
    ZM_CLASS(Material, Object)
public:
    // A runtime material for the shader, named after it.
    void ctor(Shader* shader);
    // A runtime copy of the source: shader, saved properties and keywords.
    void ctor(Material* source);

    // The engine's error shader when none is set.
    Shader* get_shader();
    Color get_color();
    void set_color(Color value);
    Texture* get_mainTexture();
    void set_mainTexture(Texture* value);

    void SetColor(System::String* propertyName, Color color);
    void SetColor(int32_t nameID, Color color);
    Color GetColor(System::String* propertyName);
    Color GetColor(int32_t nameID);
    // x, y, z, w travel as the colour's r, g, b, a.
    void SetVector(System::String* propertyName, Vector4 vector);
    Vector4 GetVector(System::String* propertyName);
    void SetTexture(System::String* propertyName, Texture* texture);
    void SetTexture(int32_t nameID, Texture* texture);
    Texture* GetTexture(System::String* propertyName);
    Texture* GetTexture(int32_t nameID);
    void SetMatrix(System::String* propertyName, Matrix4x4 matrix);
    void SetMatrix(int32_t nameID, Matrix4x4 matrix);
    void SetFloat(System::String* propertyName, float value);
    void SetFloat(int32_t nameID, float value);
    float GetFloat(System::String* propertyName);
    float GetFloat(int32_t nameID);
    // Stored as the float of the integer.
    void SetInt(System::String* propertyName, int32_t value);
    bool HasProperty(System::String* propertyName);
    bool HasProperty(int32_t nameID);
    // The material's own override, else its shader's tag (the sub-shader in use, or every sub-shader in
    // order with searchFallbacks), else defaultValue (empty without it).
    System::String* GetTag(System::String* tag, bool searchFallbacks, System::String* defaultValue);
    System::String* GetTag(System::String* tag, bool searchFallbacks);
};

class SortingLayer : public System::Object
{
    ZM_CLASS(SortingLayer, System::Object)
public:
    // The layer's position relative to "Default"; 0 for ID 0 or an unknown ID.
    static int32_t GetLayerValueFromID(int32_t id);
};
} // namespace ZentuEngine
