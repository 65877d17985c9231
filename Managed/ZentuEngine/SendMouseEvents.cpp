/*
 * Turns one frame's pointer state into messages in two stages: find what lies under the pointer,
 * then compare it with what was remembered. A dispatch refreshes the camera buffer, empties the
 * current hits, lets the cameras fill them in buffer order, and runs each slot through the press
 * and hover logic. A later camera can replace or erase what an earlier one found, so the order of
 * the buffer decides the winner. The hit arrays are class statics that carry state from one frame
 * to the next, and the slots do not affect each other.
 */
#include "Managed/ZentuEngine/SendMouseEvents.h"

#include <cmath>
#include <limits>

#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/GUIElements.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Input.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// The values index both kMouseMessageNames and s_MessageNames, so the order here and in the name
// table must change together; kMouseMessageCount stays last because it sizes both.
enum MouseMessage
{
    kMousePressed,
    kMouseDragged,
    kMouseClicked,
    kMouseReleased,
    kMouseLeft,
    kMouseEntered,
    kMouseHovering,
    kMouseMessageCount,
};

const char* const kMouseMessageNames[kMouseMessageCount] = {
    kMousePressedMessage, kMouseDraggedMessage, kMouseClickedMessage,  kMouseReleasedMessage,
    kMouseLeftMessage,    kMouseEnteredMessage, kMouseHoveringMessage,
};

constexpr int32_t kLeftMouseButton = 0;
// The slot numbers index lastHits, downHits and currentHits alike and must stay below kHitSlots.
constexpr int32_t kGUIElementSlot = 0;
constexpr int32_t kPhysicsSlot = 1;
constexpr int32_t kPhysics2DSlot = 2;

void EnsureMouseEventsConstructed()
{
    // The arrays exist only once the class constructor has run, so both entry points call this
    // before they touch a static.
    zm::EnsureClassConstructed(SendMouseEvents::StaticClass());
}

System::String* MessageName(MouseMessage message)
{
    return SendMouseEvents::s_MessageNames->Data()[message];
}

// A camera that clears the colour buffer hides what the cameras drawn before it hit.
bool ClearsColor(Camera* camera)
{
    CameraClearFlags flags = camera->get_clearFlags();
    // With other clear flags the earlier picture stays visible, and so do the earlier hits.
    return flags == CameraClearFlags::Skybox || flags == CameraClearFlags::SolidColor;
}

// The ray's length through the camera's clip range; unbounded for a ray parallel to the view plane.
float RayLength(Camera* camera, const Ray& ray)
{
    float z = ray.GetDirection().z;
    if (Mathf::Approximately(0.0f, z))
        return std::numeric_limits<float>::infinity();
    // Dividing the clip depth by the direction's z gives the distance along a slanted ray: planes
    // at 10 and 110 with z 0.5 give 200. The absolute value makes z -0.5 give the same length.
    return std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
}

// A hit replaces the slot. A miss empties it only when the camera clears the colour; otherwise the
// hit of an earlier camera stands.
void TakeRayHit(SendMouseEvents::MouseHit& slot, GameObject* found, Camera* camera)
{
    if (ZentuEngine::Object::NotEqual(found, nullptr))
        slot = {found, camera};
    else if (ClearsColor(camera))
        slot = {};
}
} // namespace

bool SendMouseEvents::guiUsedMouse;
zm::Array<SendMouseEvents::MouseHit>* SendMouseEvents::lastHits;
// Holds a slot's pressed hit from button down until the button is seen up, wherever the pointer
// moves meanwhile.
zm::Array<SendMouseEvents::MouseHit>* SendMouseEvents::downHits;
zm::Array<SendMouseEvents::MouseHit>* SendMouseEvents::currentHits;
zm::Array<Camera*>* SendMouseEvents::cameraBuffer;
zm::Array<System::String*>* SendMouseEvents::s_MessageNames;

void SendMouseEvents::MouseHit::SendMessage(System::String* name)
{
    zm::NotNull(target)->SendMessage(name, nullptr, SendMessageOptions::DontRequireReceiver);
}

bool SendMouseEvents::MouseHit::IsSet() const
{
    // The test is made at each use because a hit kept from an earlier frame may have lost its
    // object or camera since.
    return ZentuEngine::Object::NotEqual(target, nullptr) && ZentuEngine::Object::NotEqual(camera, nullptr);
}

bool SendMouseEvents::MouseHit::Compare(MouseHit lhs, MouseHit rhs)
{
    // The camera counts too: the same object found through another camera is a different hit,
    // which gives a left and an entered message and prevents a click.
    return ZentuEngine::Object::Equal(lhs.target, rhs.target) && ZentuEngine::Object::Equal(lhs.camera, rhs.camera);
}

void SendMouseEvents::StaticConstructor()
{
    // The flag is reset here, so construction has to come before SetMouseMoved sets it; the other
    // order would lose the set.
    guiUsedMouse = false;
    lastHits = zm::Array<MouseHit>::New(kHitSlots);
    downHits = zm::Array<MouseHit>::New(kHitSlots);
    currentHits = zm::Array<MouseHit>::New(kHitSlots);
    s_MessageNames = zm::Array<System::String*>::New(kMouseMessageCount);
    for (int32_t i = 0; i < kMouseMessageCount; ++i)
        s_MessageNames->Data()[i] = zm::NewString(kMouseMessageNames[i]);
}

void SendMouseEvents::SetMouseMoved()
{
    EnsureMouseEventsConstructed();
    guiUsedMouse = true;
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    ZM_FRAME();
    EnsureMouseEventsConstructed();
    int32_t cameraCount = Camera::get_allCamerasCount();
    // The length must match exactly, not just suffice, because HitTestCameras walks the whole
    // buffer and would otherwise meet stale cameras at its end.
    if (cameraBuffer == nullptr || cameraBuffer->Length() != cameraCount)
        cameraBuffer = zm::Array<Camera*>::New(cameraCount);
    Camera::GetAllCameras(cameraBuffer);
    // Without this a slot would keep last frame's hit whenever no camera covers the pointer.
    for (int32_t slot = 0; slot < kHitSlots; ++slot)
        (*currentHits)[slot] = {};
    // When the GUI used the mouse, SendEvents still runs with empty hits: a hovered object gets
    // its left message, and a pressed one is still dragged or released but not clicked.
    if (!guiUsedMouse)
        HitTestCameras(skipRTCameras);
    for (int32_t slot = 0; slot < kHitSlots; ++slot)
        SendEvents(slot, (*currentHits)[slot]);
    // Cleared last, so one SetMouseMoved call covers one dispatch.
    guiUsedMouse = false;
}

void SendMouseEvents::HitTestCameras(int32_t skipRTCameras)
{
    Vector3 mousePosition = Input::get_mousePosition();
    MouseHit* hits = currentHits->Data();
    for (int32_t i = 0; i < cameraBuffer->Length(); ++i)
    {
        Camera* camera = cameraBuffer->Data()[i];
        if (ZentuEngine::Object::Equal(camera, nullptr))
            continue;
        if (skipRTCameras != 0 && ZentuEngine::Object::NotEqual(camera->get_targetTexture(), nullptr))
            continue;
        // A camera whose rectangle misses the pointer changes no slot, even if it clears the
        // colour.
        if (!camera->get_pixelRect().ContainsPoint3(mousePosition))
            continue;

        GUILayer* layer = camera->GetComponent<GUILayer>();
        // A camera with a live layer settles this slot alone: a miss empties it whatever the clear
        // flags, unlike the ray slots.
        if (ZentuEngine::Object::IsAlive(layer))
        {
            GUIElement* element = layer->HitTest(mousePosition);
            if (ZentuEngine::Object::IsAlive(element))
                hits[kGUIElementSlot] = {element->get_gameObject(), camera};
            else
                hits[kGUIElementSlot] = {};
        }

        int32_t eventMask = camera->get_eventMask();
        // Leaves both physics slots as they were, without the emptying a clearing camera would do;
        // the GUI slot is already settled.
        if (eventMask == 0)
            continue;
        Ray ray = camera->ScreenPointToRay(mousePosition);
        float length = RayLength(camera, ray);
        // An object must be on a layer the camera both draws and sends events to: masks 0111 and
        // 0101 leave 0101.
        int32_t mask = camera->get_cullingMask() & eventMask;
        TakeRayHit(hits[kPhysicsSlot], camera->RaycastTry(ray, length, mask), camera);
        TakeRayHit(hits[kPhysics2DSlot], camera->RaycastTry2D(ray, length, mask), camera);
    }
}

// Press over A, move to B while held, release over B. Frame one sends A pressed, entered and
// hovering; frame two sends A dragged and left, then B entered and hovering; frame three sends A
// released, with no click, and B hovering.
void SendMouseEvents::SendEvents(int32_t slot, MouseHit hit)
{
    bool down = Input::GetMouseButtonDown(kLeftMouseButton);
    bool held = Input::GetMouseButton(kLeftMouseButton);
    MouseHit& pressed = (*downHits)[slot];
    MouseHit& last = (*lastHits)[slot];

    // Tested before held, so the frame of the press sends no drag message.
    if (down)
    {
        if (hit.IsSet())
        {
            pressed = hit;
            pressed.SendMessage(MessageName(kMousePressed));
        }
    }
    else if (!held)
    {
        if (pressed.IsSet())
        {
            if (MouseHit::Compare(hit, pressed))
                pressed.SendMessage(MessageName(kMouseClicked));
            pressed.SendMessage(MessageName(kMouseReleased));
            // Emptied so that later frames with the button up do not repeat the release.
            pressed = {};
        }
    }
    else if (pressed.IsSet())
    {
        pressed.SendMessage(MessageName(kMouseDragged));
    }

    if (MouseHit::Compare(hit, last))
    {
        // Two empty hits compare equal, so equality alone does not mean there is an object to
        // notify.
        if (hit.IsSet())
            hit.SendMessage(MessageName(kMouseHovering));
    }
    else
    {
        if (last.IsSet())
            last.SendMessage(MessageName(kMouseLeft));
        if (hit.IsSet())
        {
            hit.SendMessage(MessageName(kMouseEntered));
            hit.SendMessage(MessageName(kMouseHovering));
        }
    }
    // Stored even when empty, so that the left message goes out once.
    last = hit;
}

ZM_BEGIN_VALUE_TYPE(SendMouseEvents::MouseHit, ZentuEngineImage, "ZentuEngine", "MouseHit")
    ZM_NESTED_IN(SendMouseEvents)
    ZM_FIELD(target, zm::FieldAttr::Public)
    ZM_FIELD(camera, zm::FieldAttr::Public)
    ZM_METHOD(SendMessage, zm::MethodAttr::Public)
    ZM_METHOD(Compare, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SendMouseEvents, ZentuEngineImage, "ZentuEngine", "SendMouseEvents")
    ZM_STATIC_FIELD(guiUsedMouse, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(lastHits, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(downHits, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(currentHits, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(cameraBuffer, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_MessageNames, zm::FieldAttr::Private)
    ZM_CCTOR(StaticConstructor)
    ZM_METHOD(SetMouseMoved, zm::MethodAttr::Private)
    ZM_METHOD(DoSendMouseEvents, zm::MethodAttr::Private)
    ZM_METHOD(HitTestCameras, zm::MethodAttr::Private)
    ZM_METHOD(SendEvents, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
