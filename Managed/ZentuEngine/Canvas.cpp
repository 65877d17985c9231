/*
 * Wraps the engine's UI canvas components: the canvas, the group that affects a subtree's alpha
 * and input, and the renderer that holds materials, texture and mesh for one element. Nearly all
 * members forward to an internal-call slot and keep nothing on the managed side. Two pieces hold
 * logic of their own: the willRenderCanvases event, stored in a static field and raised by
 * SendWillRenderCanvases, and the SetMaterial overload that combines several renderer calls in a
 * fixed order. The registration blocks at the end make the types known to the managed runtime.
 */
#include "Managed/ZentuEngine/Canvas.h"

#include <algorithm>

#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/Mesh.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// One list supplies the slots for all three classes here, which is why the names carry a Canvas,
// CanvasGroup or CanvasRenderer prefix.
ZENTU_CANVAS_API_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

// One event for all canvases; it is null until a handler is added.
WillRenderCanvases* Canvas::willRenderCanvases;

int32_t Canvas::get_renderMode()
{
    ZM_FRAME();
    // Returned as the engine's bare number, with no enum type around it, unlike the camera's clear
    // flags.
    return ZM_INTERNAL_CALL(Canvas_get_renderMode)(this);
}

bool Canvas::get_isRootCanvas()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_isRootCanvas)(this);
}

Camera* Canvas::get_worldCamera()
{
    ZM_FRAME();
    // The result may be null, and the cast keeps it so. The cast itself is unchecked, so the slot
    // has to return a Camera.
    return static_cast<Camera*>(ZM_INTERNAL_CALL(Canvas_get_worldCamera)(this));
}

bool Canvas::get_pixelPerfect()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_pixelPerfect)(this);
}

int32_t Canvas::get_renderOrder()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_renderOrder)(this);
}

int32_t Canvas::get_cachedSortingLayerValue()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_cachedSortingLayerValue)(this);
}

float Canvas::get_scaleFactor()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_scaleFactor)(this);
}

void Canvas::set_scaleFactor(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Canvas_set_scaleFactor)(this, value);
}

float Canvas::get_referencePixelsPerUnit()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_referencePixelsPerUnit)(this);
}

void Canvas::set_referencePixelsPerUnit(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Canvas_set_referencePixelsPerUnit)(this, value);
}

bool Canvas::get_overrideSorting()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_overrideSorting)(this);
}

void Canvas::set_overrideSorting(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Canvas_set_overrideSorting)(this, value);
}

int32_t Canvas::get_sortingOrder()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_sortingOrder)(this);
}

void Canvas::set_sortingOrder(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Canvas_set_sortingOrder)(this, value);
}

int32_t Canvas::get_sortingLayerID()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Canvas_get_sortingLayerID)(this);
}

void Canvas::set_sortingLayerID(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Canvas_set_sortingLayerID)(this, value);
}

Material* Canvas::GetDefaultCanvasMaterial()
{
    ZM_FRAME();
    // Static on both sides: no canvas is passed, so this can be called without having one.
    return static_cast<Material*>(ZM_INTERNAL_CALL(Canvas_GetDefaultCanvasMaterial)());
}

void Canvas::add_willRenderCanvases(WillRenderCanvases* value)
{
    // Updates the static field that SendWillRenderCanvases reads. The class is named as the
    // template argument because the helper is shared by events of different classes.
    AddEventHandler<Canvas>(willRenderCanvases, value);
}

void Canvas::remove_willRenderCanvases(WillRenderCanvases* value)
{
    RemoveEventHandler<Canvas>(willRenderCanvases, value);
}

void Canvas::SendWillRenderCanvases()
{
    ZM_FRAME();
    // Has to run before the field is read below; otherwise a handler stored by class construction
    // could be missed on the first raise.
    zm::EnsureClassConstructed(StaticClass());
    // The local fixes the chain for this raise. A handler that subscribes or unsubscribes while it
    // runs changes the field, not the delegate already picked up here.
    if (WillRenderCanvases* handler = willRenderCanvases)
        InvokeDelegateChain<void>(handler);
}

float CanvasGroup::get_alpha()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CanvasGroup_get_alpha)(this);
}

void CanvasGroup::set_alpha(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CanvasGroup_set_alpha)(this, value);
}

bool CanvasGroup::get_interactable()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CanvasGroup_get_interactable)(this);
}

bool CanvasGroup::get_blocksRaycasts()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CanvasGroup_get_blocksRaycasts)(this);
}

bool CanvasGroup::get_ignoreParentGroups()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CanvasGroup_get_ignoreParentGroups)(this);
}

// Position and camera are ignored, so the answer is the same for all points: a group with
// blocksRaycasts off returns false wherever the ray lands. It is registered as virtual further
// down, so the runtime can reach it through a virtual call.
bool CanvasGroup::IsRaycastLocationValid(Vector2, Camera*)
{
    return get_blocksRaycasts();
}

void CanvasRenderer::SetColor(Color color)
{
    ZM_FRAME();
    // The color is converted on the way in, and GetColor below does the reverse with Managed.
    ZM_INTERNAL_CALL(CanvasRenderer_INTERNAL_CALL_SetColor)(this, Engine(color));
}

Color CanvasRenderer::GetColor()
{
    ZM_FRAME();
    // This slot returns the color by value, so no local is needed for the engine to fill, unlike
    // Camera::get_backgroundColor.
    return Managed(ZM_INTERNAL_CALL(CanvasRenderer_GetColor)(this));
}

void CanvasRenderer::EnableRectClipping(Rect rect)
{
    ZM_FRAME();
    // The rectangle is passed without any check of its size or sign. DisableRectClipping is the
    // matching call to end the clipping.
    ZM_INTERNAL_CALL(CanvasRenderer_INTERNAL_CALL_EnableRectClipping)(this, Engine(rect));
}

void CanvasRenderer::DisableRectClipping()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CanvasRenderer_DisableRectClipping)(this);
}

void CanvasRenderer::set_hasPopInstruction(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CanvasRenderer_set_hasPopInstruction)(this, value);
}

int32_t CanvasRenderer::get_materialCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CanvasRenderer_get_materialCount)(this);
}

void CanvasRenderer::set_materialCount(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CanvasRenderer_set_materialCount)(this, value);
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    ZM_FRAME();
    // The index is passed on unchecked. Callers should set materialCount first so that the slot
    // they name exists, as the overload below does.
    ZM_INTERNAL_CALL(CanvasRenderer_SetMaterial)(this, material, index);
}

// Shorthand for an element with one material and one texture. It goes through the public members,
// which make the engine calls, so it needs no slot of its own.
void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
{
    // Makes sure slot 0 exists before it is written. The count is raised but not lowered: 0
    // becomes 1, while 3 stays 3 and slots 1 and 2 keep their materials.
    set_materialCount(std::max(1, get_materialCount()));
    // The literal 0 could also convert to a null Texture pointer, but int is the exact match, so
    // this picks the index overload and does not call itself again.
    SetMaterial(material, 0);
    SetTexture(texture);
}

void CanvasRenderer::set_popMaterialCount(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CanvasRenderer_set_popMaterialCount)(this, value);
}

void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    ZM_FRAME();
    // Pop materials have a count of their own, set through set_popMaterialCount, so materialCount
    // does not make room for them.
    ZM_INTERNAL_CALL(CanvasRenderer_SetPopMaterial)(this, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    ZM_FRAME();
    // Takes no index: the texture belongs to the renderer as a whole, not to one of its material
    // slots.
    ZM_INTERNAL_CALL(CanvasRenderer_SetTexture)(this, texture);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CanvasRenderer_SetMesh)(this, mesh);
}

void CanvasRenderer::Clear()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CanvasRenderer_Clear)(this);
}

bool CanvasRenderer::get_cull()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CanvasRenderer_get_cull)(this);
}

void CanvasRenderer::set_cull(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CanvasRenderer_set_cull)(this, value);
}

int32_t CanvasRenderer::get_absoluteDepth()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CanvasRenderer_get_absoluteDepth)(this);
}

bool CanvasRenderer::get_hasMoved()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CanvasRenderer_get_hasMoved)(this);
}

using MaterialAtIndex = void(Material*, int32_t);
using MaterialWithTexture = void(Material*, Texture*);

// The two function types above exist for the SetMaterial rows in the last block: the name alone is
// ambiguous, and the type selects the overload. Setters without a getter here, such as
// set_popMaterialCount, are listed as plain methods. SendWillRenderCanvases is registered although
// it is private, which lets the runtime know it without offering it to scripts as public API.
ZM_BEGIN_CLASS(WillRenderCanvases, ZentuEngineImage, "ZentuEngine", "WillRenderCanvases")
    ZM_NESTED_IN(Canvas)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Canvas, ZentuEngineImage, "ZentuEngine", "Canvas")
    ZM_STATIC_FIELD(willRenderCanvases, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(renderMode, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isRootCanvas, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(worldCamera, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(pixelPerfect, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(renderOrder, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(cachedSortingLayerValue, zm::MethodAttr::Public)
    ZM_PROPERTY(scaleFactor, zm::MethodAttr::Public)
    ZM_PROPERTY(referencePixelsPerUnit, zm::MethodAttr::Public)
    ZM_PROPERTY(overrideSorting, zm::MethodAttr::Public)
    ZM_PROPERTY(sortingOrder, zm::MethodAttr::Public)
    ZM_PROPERTY(sortingLayerID, zm::MethodAttr::Public)
    ZM_METHOD(GetDefaultCanvasMaterial, zm::MethodAttr::Public)
    ZM_METHOD(add_willRenderCanvases, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(remove_willRenderCanvases, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(SendWillRenderCanvases, zm::MethodAttr::Private)
    ZM_METHOD(ForceUpdateCanvases, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(CanvasGroup, ZentuEngineImage, "ZentuEngine", "CanvasGroup")
    ZM_CTOR(ctor)
    ZM_PROPERTY(alpha, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(interactable, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(blocksRaycasts, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(ignoreParentGroups, zm::MethodAttr::Public)
    ZM_METHOD(IsRaycastLocationValid, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(CanvasRenderer, ZentuEngineImage, "ZentuEngine", "CanvasRenderer")
    ZM_CTOR(ctor)
    ZM_METHOD(SetColor, zm::MethodAttr::Public)
    ZM_METHOD(GetColor, zm::MethodAttr::Public)
    ZM_METHOD(EnableRectClipping, zm::MethodAttr::Public)
    ZM_METHOD(DisableRectClipping, zm::MethodAttr::Public)
    ZM_METHOD(set_hasPopInstruction, zm::MethodAttr::Public)
    ZM_PROPERTY(materialCount, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetMaterial, MaterialAtIndex, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SetMaterial, MaterialWithTexture, zm::MethodAttr::Public)
    ZM_METHOD(set_popMaterialCount, zm::MethodAttr::Public)
    ZM_METHOD(SetPopMaterial, zm::MethodAttr::Public)
    ZM_METHOD(SetTexture, zm::MethodAttr::Public)
    ZM_METHOD(SetMesh, zm::MethodAttr::Public)
    ZM_METHOD(Clear, zm::MethodAttr::Public)
    ZM_PROPERTY(cull, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(absoluteDepth, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(hasMoved, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
