#pragma once
// The legacy screen-space GUI: GUIElement (class ID 133, abstract) is a behaviour whose transform
// position and scale are read in viewport units and that draws as a flat rectangle over a camera's
// image; GUITexture is its texture kind (GUIText, the text kind, belongs to the text subsystem).
// GUILayer (class ID 92) on a camera's game object makes that camera draw the elements of its
// culling mask after its scene (the render loop's renderGUILayer hook) and answers which element
// lies under a screen point. Enabled elements are kept in one process-wide GUIElementList.
//
// Main thread only. Neither class adds serialized fields to Behaviour's.
#include "Runtime/Camera/GUIElementList.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"

class Camera;

class GUIElement : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(GUIElement, Behaviour)

public:
    GUIElement(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassGUIElement; }
    // Also leaves the list when destroyed without being disabled first.
    void CleanupBeforeDelete() override;

    // Draws into the camera's pixel rectangle (the GUI layer has set nothing up).
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rectangle in pixels from the camera rectangle's lower-left corner, y up.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // Half-open test of the point against GetScreenRect.
    bool HitTest(float x, float y, const Rectf& cameraRect);

protected:
    // Enabled and active: queued into the global list; the change shows at the next GUI layer render.
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;
};

ZENTU_OBJECT_CLASS_TRAITS(GUIElement)

class GUILayer : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(GUILayer, Behaviour)

public:
    GUILayer(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassGUILayer; }

    // Applies the queued list changes, then draws the elements of the camera's culling mask from the
    // smallest local z to the largest, with sRGB writes off.
    void Render();
    // The element under the screen point with the greatest local z, or null (outside the viewport, no
    // camera, or nothing hit; layer 2 is never hit).
    GUIElement* HitTest(float x, float y);

protected:
    void RegisterWithUpdateManager() override {}
    void UnregisterFromUpdateManager() override {}

private:
    Camera* GetCamera() const;
};

ZENTU_OBJECT_CLASS_TRAITS(GUILayer)

// The global list (null outside the GUILayer class's lifetime).
GUIElementList* GetGUIElementList();

void AttachGUIElementClass();
void AttachGUILayerClass();
