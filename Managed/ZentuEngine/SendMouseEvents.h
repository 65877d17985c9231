#pragma once
// ZentuEngine.SendMouseEvents: turns the mouse position and the first mouse button into messages to the
// game objects under the pointer. The player loop calls DoSendMouseEvents once a frame; it hit-tests
// every camera in depth order and keeps, per slot, the hit of the previous frame and the hit on which
// the button went down, to decide which of the seven messages to send. Slot 0 is the legacy GUI
// element under the pointer (through the camera's GUILayer), slot 1 the 3D physics hit, slot 2 the 2D
// one. The immediate-mode GUI calls SetMouseMoved when its code used the mouse: the next dispatch then
// sees no hits at all.
//
// Main thread. After the first frame a dispatch allocates no managed memory: the camera buffer is
// kept while the camera count stays and the message names are made once.
#include <cstdint>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Camera;
class GameObject;

// The messages, each sent to a target's scripts without requiring a receiver.
inline constexpr const char* kMousePressedMessage = "OnPointerPressed";
inline constexpr const char* kMouseDraggedMessage = "OnPointerDragged";
inline constexpr const char* kMouseClickedMessage = "OnPointerClicked";
inline constexpr const char* kMouseReleasedMessage = "OnPointerReleased";
inline constexpr const char* kMouseLeftMessage = "OnPointerLeft";
inline constexpr const char* kMouseEnteredMessage = "OnPointerEntered";
inline constexpr const char* kMouseHoveringMessage = "OnPointerHovering";

class SendMouseEvents : public System::Object
{
    ZM_CLASS(SendMouseEvents, System::Object)
public:
    // The game object under the pointer and the camera it was found through; set when both are alive.
    struct MouseHit
    {
        ZM_VALUE_TYPE(MouseHit, false)
        GameObject* target;
        Camera* camera;

        // NullReferenceException for an empty target.
        void SendMessage(System::String* name);
        bool IsSet() const;
        // Equal targets and equal cameras, as engine objects; two empty hits are the same.
        static bool Compare(MouseHit lhs, MouseHit rhs);
    };

    static constexpr int32_t kHitSlots = 3;

    static bool guiUsedMouse;
    static zm::Array<MouseHit>* lastHits;
    static zm::Array<MouseHit>* downHits;
    static zm::Array<MouseHit>* currentHits;
    static zm::Array<Camera*>* cameraBuffer;
    // The message names, made by the class constructor, in the order of the constants above.
    static zm::Array<System::String*>* s_MessageNames;

    static void StaticConstructor();
    static void SetMouseMoved();
    static void DoSendMouseEvents(int32_t skipRTCameras);

private:
    static void HitTestCameras(int32_t skipRTCameras);
    static void SendEvents(int32_t slot, MouseHit hit);
};
} // namespace ZentuEngine
