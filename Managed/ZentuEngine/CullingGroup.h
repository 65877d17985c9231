#pragma once
// ZentuEngine.CullingGroup: a script's group of bounding spheres whose visibility and distance-band
// changes the engine reports while a camera culls (Runtime/Camera/CullingGroup.h), through SendEvents
// to the group's onStateChanged callback. The managed object holds the native group's address (zero
// once disposed). Also the editor drawing calls of Gizmos, which draw nothing in the player.
//
// Main thread. A group must be disposed explicitly; one the finalizer finds undisposed is logged as an
// error and then released there (finalizers run on the main thread, so the release is safe).
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Delegate.h"

namespace ZentuEngine
{
// One sphere whose state changed: bit 7 of a state is visibility, bits 0-6 the distance band.
struct CullingStateEvent
{
    ZM_VALUE_TYPE(CullingStateEvent, true)
    int32_t m_Index;
    uint8_t m_PreviousState;
    uint8_t m_CurrentState;

    int32_t get_index() const { return m_Index; }
    uint8_t get_previousState() const { return m_PreviousState; }
    uint8_t get_currentState() const { return m_CurrentState; }
};

// (event), no result.
class CullingStateChangedCallback : public System::MulticastDelegate
{
    ZM_CLASS(CullingStateChangedCallback, System::MulticastDelegate)
};

class CullingGroup : public System::Object
{
    ZM_CLASS(CullingGroup, System::Object)
public:
    void* nativeHandle;
    CullingStateChangedCallback* onStateChanged;

    // Destroys the native group and clears the handle; again does nothing.
    void Dispose();
    void Finalize() override;

    CullingStateChangedCallback* get_onStateChanged() { return onStateChanged; }
    void set_onStateChanged(CullingStateChangedCallback* value) { onStateChanged = value; }

    // Called by the engine by name with the group's changes of one cull: each record to the callback in
    // order. Nothing for count < 1 or no callback; a callback cleared by a handler raises
    // NullReferenceException at the next record.
    static void SendEvents(CullingGroup* group, void* events, int32_t count);
};

class Gizmos : public System::Object
{
    ZM_CLASS(Gizmos, System::Object)
public:
    static void DrawWireCube(Vector3 center, Vector3 size);
    static void set_color(Color value);
};
} // namespace ZentuEngine
