/*
 * Carries the scripts' renderer, projector, skybox and line calls to the engine. Each member
 * passes its own object as the first argument of one internal call and returns the result, and no
 * component state is kept here. Objects come back from the natives untyped and are given their
 * managed type on the way out, while structs travel through a pointer to a local.
 */
#include "Managed/ZentuEngine/Renderer.h"

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Objects/Renderer/RendererInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Two lists feed this file: Renderer's own comes from RendererInternalCalls.h, and the one for
// Projector, Skybox and LineRenderer from RenderingApiKeys.h.
ZENTU_RENDERER_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_RENDER_COMPONENT_INTERNAL_CALLS(ZM_DECLARE_SLOT)

System::Object* CastShadowsDeprecation()
{
    // Builds a new attribute object on each call; the registration of set_castShadows below refers
    // to this function.
    auto* attribute = zm::New<System::ObsoleteAttribute>();
    attribute->ctor(zm::NewString("Property castShadows has been deprecated. Use shadowCastingMode instead."));
    return attribute;
}

// The cast is unchecked, so it relies on the native returning a material or null; null passes
// through unchanged.
Material* AsMaterial(System::Object* object)
{
    return static_cast<Material*>(object);
}
} // namespace

bool Renderer::get_enabled()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Renderer_get_enabled)(this);
}

void Renderer::set_enabled(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Renderer_set_enabled)(this, value);
}

void Renderer::set_castShadows(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Renderer_set_castShadows)(this, value);
}

void Renderer::set_receiveShadows(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Renderer_set_receiveShadows)(this, value);
}

Material* Renderer::get_material()
{
    ZM_FRAME();
    return AsMaterial(ZM_INTERNAL_CALL(Renderer_get_material)(this));
}

void Renderer::set_material(Material* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Renderer_set_material)(this, value);
}

Material* Renderer::get_sharedMaterial()
{
    ZM_FRAME();
    return AsMaterial(ZM_INTERNAL_CALL(Renderer_get_sharedMaterial)(this));
}

zm::Array<Material*>* Renderer::get_sharedMaterials()
{
    ZM_FRAME();
    // The native's signature names only a plain array, so the element type is put on here.
    return zm::Array<Material*>::FromArray(ZM_INTERNAL_CALL(Renderer_get_sharedMaterials)(this));
}

Bounds Renderer::get_bounds()
{
    ZM_FRAME();
    // Starts zeroed and is filled by the native through the pointer.
    Bounds value{};
    ZM_INTERNAL_CALL(Renderer_INTERNAL_get_bounds)(this, Engine(value));
    return value;
}

int32_t Renderer::get_sortingLayerID()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Renderer_get_sortingLayerID)(this);
}

int32_t Renderer::get_sortingOrder()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Renderer_get_sortingOrder)(this);
}

float Projector::get_orthographicSize()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Projector_get_orthographicSize)(this);
}

Material* Projector::get_material()
{
    ZM_FRAME();
    return AsMaterial(ZM_INTERNAL_CALL(Projector_get_material)(this));
}

Material* Skybox::get_material()
{
    ZM_FRAME();
    return AsMaterial(ZM_INTERNAL_CALL(Skybox_get_material)(this));
}

void Skybox::set_material(Material* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Skybox_set_material)(this, value);
}

void LineRenderer::SetPosition(int32_t index, Vector3 position)
{
    ZM_FRAME();
    // The pointer refers to this call's own copy of position, so it is good only until the call
    // returns.
    ZM_INTERNAL_CALL(LineRenderer_INTERNAL_CALL_SetPosition)(this, index, Engine(position));
}

// The attribute entry belongs to the member registered just before it, so it has to stay directly
// after set_castShadows when entries are added or moved.
ZM_BEGIN_CLASS(Renderer, ZentuEngineImage, "ZentuEngine", "Renderer")
    ZM_CTOR(ctor)
    ZM_PROPERTY(enabled, zm::MethodAttr::Public)
    ZM_METHOD(set_castShadows, zm::MethodAttr::Public)
    ZM_MEMBER_ATTRIBUTE_WITH(System::ObsoleteAttribute, &CastShadowsDeprecation)
    ZM_METHOD(set_receiveShadows, zm::MethodAttr::Public)
    ZM_PROPERTY(material, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(sharedMaterial, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(sharedMaterials, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(bounds, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(sortingLayerID, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(sortingOrder, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Projector, ZentuEngineImage, "ZentuEngine", "Projector")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(orthographicSize, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(material, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Skybox, ZentuEngineImage, "ZentuEngine", "Skybox")
    ZM_CTOR(ctor)
    ZM_PROPERTY(material, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(LineRenderer, ZentuEngineImage, "ZentuEngine", "LineRenderer")
    ZM_CTOR(ctor)
    ZM_METHOD(SetPosition, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
