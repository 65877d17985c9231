#pragma once
// GUIManager: runs the GUI passes. It keeps the receivers (script components that draw GUI) in
// registration order, runs one pass for every queued input event (front to back, until a receiver
// uses it) and one repaint pass per frame (back to front), each after a layout pass that sorts the
// receivers by the depth their GUI code set, and cycles the keyboard focus on tab.
//
// One instance (GetGUIManager, made by the module's initialiser); main thread only. Receivers may
// register and unregister during a pass.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Player/GUIReceiver.h"
#include "Runtime/Player/NativeInputEvent.h"

class IIMGUI;

class GUIManager
{
public:
    explicit GUIManager(IIMGUI& module) : m_Module(module) {}

    void AddGUIReceiver(GUIReceiver& receiver) { m_Receivers.PushBack(receiver.m_GUIReceiverNode); }

    // The per-frame input step: every queued event but mouse moves goes through a pass; the used ones
    // leave the queue.
    void DoInput();
    // The per-frame drawing pass, with the newest input event's mouse.
    void Repaint();
    // One pass of the event through the receivers; the event ends with the type the pass left (12
    // when used).
    void DoGUIEvent(NativeInputEvent& event, bool frontToBack);

    // Real time of the last click or key press: the text cursor blinks from there.
    float GetCursorFlashReferenceTime() const { return m_CursorFlashReferenceTime; }
    bool GetMouseUsed() const { return m_MouseUsed; }

private:
    struct DepthEntry
    {
        int32_t depth;
        GUIReceiver* receiver;
    };

    void DoLayout();
    // Calls the entries in order until one uses the event; true when one did.
    bool CallFrontToBack();
    void CallBackToFront();
    bool CallReceiver(GUIReceiver& receiver);
    // The next (or previous) keyboard-focusable control across the receivers; 0 for none.
    int32_t FindNextKeyboardControl(bool backwards) const;

    IIMGUI& m_Module;
    IntrusiveList<GUIReceiver> m_Receivers;
    // Rebuilt by each layout pass; kept to reuse the storage.
    std::vector<GUIReceiver*> m_Collected;
    std::vector<DepthEntry> m_DepthList;
    std::vector<int32_t> m_UsedEvents;
    int32_t m_SavedKeyboardControl = 0;
    NativeInputEvent m_LastInputEvent;
    float m_CursorFlashReferenceTime = 0.0f;
    bool m_MouseUsed = false;
};

// Null before the module's initialiser and after its cleanup.
GUIManager* GetGUIManagerPtr();
void SetGUIManager(GUIManager* manager);
