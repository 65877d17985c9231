#pragma once
// ZentuEngine.Renderer and the render components scripts drive: Projector, Skybox and LineRenderer.
// Every member is one internal call on the component's engine object.
//
// Main thread. Members through a null or destroyed component raise NullReferenceException.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"

namespace ZentuEngine
{
class Material;

class Renderer : public Component
{
    ZM_CLASS(Renderer, Component)
public:
    void ctor() { Component::ctor(); }

    bool get_enabled();
    void set_enabled(bool value);
    // Deprecated: "Property castShadows has been deprecated. Use shadowCastingMode instead."
    void set_castShadows(bool value);
    void set_receiveShadows(bool value);
    // The renderer's own instance of material 0, made on first use as a copy of the shared material
    // and named with " (Instance)"; later reads and sharedMaterial return that instance.
    Material* get_material();
    void set_material(Material* value);
    // Material 0 as stored; null without materials.
    Material* get_sharedMaterial();
    zm::Array<Material*>* get_sharedMaterials();
    // World bounds; all zero when the extents are.
    Bounds get_bounds();
    int32_t get_sortingLayerID();
    int32_t get_sortingOrder();
};

class Projector : public Behaviour
{
    ZM_CLASS(Projector, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }
    float get_orthographicSize();
    Material* get_material();
};

class Skybox : public Behaviour
{
    ZM_CLASS(Skybox, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }
    Material* get_material();
    void set_material(Material* value);
};

class LineRenderer : public Renderer
{
    ZM_CLASS(LineRenderer, Renderer)
public:
    void ctor() { Renderer::ctor(); }
    // An index outside the line logs "LineRenderer.SetPosition index out of bounds!" and changes nothing.
    void SetPosition(int32_t index, Vector3 position);
};
} // namespace ZentuEngine
