#pragma once
// The canvas components through which UI geometry reaches the canvas system: ZentuEngine.Canvas (with
// the static event the canvas system raises before it batches), CanvasGroup and CanvasRenderer. Every
// member but the few compositions noted is one internal call.
//
// Main thread.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/Delegate.h"

namespace ZentuEngine
{
class Camera;
class Material;
class Mesh;
class Texture;

// No arguments, no result.
class WillRenderCanvases : public System::MulticastDelegate
{
    ZM_CLASS(WillRenderCanvases, System::MulticastDelegate)
};

class Canvas : public Behaviour
{
    ZM_CLASS(Canvas, Behaviour)
public:
    static WillRenderCanvases* willRenderCanvases;

    void ctor() { Behaviour::ctor(); }
    int32_t get_renderMode();
    bool get_isRootCanvas();
    Camera* get_worldCamera();
    bool get_pixelPerfect();
    int32_t get_renderOrder();
    int32_t get_cachedSortingLayerValue();
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
    int32_t get_sortingLayerID();
    void set_sortingLayerID(int32_t value);
    static Material* GetDefaultCanvasMaterial();
    static void add_willRenderCanvases(WillRenderCanvases* value);
    static void remove_willRenderCanvases(WillRenderCanvases* value);
    // The canvas system's call before it batches: the event, when one is set.
    static void SendWillRenderCanvases();
    static void ForceUpdateCanvases() { SendWillRenderCanvases(); }
};

class CanvasGroup : public Component
{
    ZM_CLASS(CanvasGroup, Component)
public:
    void ctor() { Component::ctor(); }
    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    // Whatever the point and camera: whether the group blocks raycasts.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera);
};

class CanvasRenderer : public Component
{
    ZM_CLASS(CanvasRenderer, Component)
public:
    void ctor() { Component::ctor(); }
    void SetColor(Color color);
    Color GetColor();
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void set_hasPopInstruction(bool value);
    int32_t get_materialCount();
    void set_materialCount(int32_t value);
    void SetMaterial(Material* material, int32_t index);
    // At least one material slot, the material in slot 0, then the texture.
    void SetMaterial(Material* material, Texture* texture);
    void set_popMaterialCount(int32_t value);
    void SetPopMaterial(Material* material, int32_t index);
    void SetTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool get_cull();
    void set_cull(bool value);
    int32_t get_absoluteDepth();
    bool get_hasMoved();
};
} // namespace ZentuEngine
