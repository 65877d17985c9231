/*
 * Connects the immediate-mode GUI to the player and runs the GUI call of one receiver.
 * Registration hands over the native tables and the two callbacks; the initialiser then builds the
 * module, the manager and the operations and publishes them, and the cleanup takes them down
 * again. In between, the player loop enters through two small hooks that forward to the manager.
 * DoGUI works on the shared GUIState, so its begin and end steps have to stay paired on the normal
 * and the exception path.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/IMGUI/EventInternalCalls.h"
#include "Runtime/IMGUI/GUIInternalCalls.h"
#include "Runtime/IMGUI/GUIManagedCalls.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIResources.h"
#include "Runtime/IMGUI/GUIOperations.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleInternalCalls.h"
#include "Runtime/IMGUI/GUIStyleTransfer.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Player/GUIReceiver.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
const InternalCallEntry kIMGUIInternalCalls[] = {
    ZENTU_CURSOR_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY) ZENTU_EVENT_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
        ZENTU_GUI_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY) ZENTU_GUICLIP_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
            ZENTU_GUILAYOUTUTILITY_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                ZENTU_GUISETTINGS_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                    ZENTU_GUISTYLE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                        ZENTU_GUISTYLESTATE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                            ZENTU_GUIUTILITY_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                ZENTU_RECTOFFSET_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
const InternalCallEntry kGUIGraphicsInternalCalls[] = {ZENTU_GUI_GRAPHICS_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};

// Non-null exactly while the module is set up: the initialiser and the cleanup both test it to
// ignore a repeated call.
IMGUIModule* s_Module;
GUIOperations* s_Operations;

void DoGUIInput()
{
    // Without a manager the pass does nothing.
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->DoInput();
}

void DoGUIRepaint()
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->Repaint();
}

void InitializeIMGUIModuleCallback(void*)
{
    InitializeIMGUIModule();
}

void CleanupIMGUIModuleCallback(void*)
{
    CleanupIMGUIModule();
}
} // namespace

bool IMGUIModule::DoGUI(GUIReceiver& receiver, int32_t layoutKind, int32_t skinMode)
{
    GUIState& state = GetGUIState();
    const int32_t owner = receiver.GetGUIOwnerInstanceID();
    state.m_Clip.Begin(*state.m_CurrentEvent);
    state.BeginGUICall(receiver.GetGUIIDList());
    // Each later step runs only while no exception is pending, so the first one thrown skips the
    // rest and reaches the handler below.
    System::Exception* exception = CallBeginGUI(skinMode, owner, layoutKind);
    // Input reaches the receiver's windows before its own controls, which lie under them; the windows
    // lay out and draw after its own GUI.
    if (exception == nullptr)
        exception = state.m_Windows.BeginWindows(state, owner);
    // BeginWindows reports exceptions only, so this runs even when a window has just used the
    // event.
    if (exception == nullptr)
        exception = receiver.CallGUIMethod();
    if (exception == nullptr)
        exception = state.m_Windows.EndWindows(state, owner);
    if (exception != nullptr)
    {
        // Runs while the clips and the GUI call are still open; its answer decides below whether
        // the exception is logged.
        const bool handled = CallEndGUIFromException(exception);
        // The clips the GUI code left open are dropped, and the event gets its screen mouse back so
        // that the next receiver does not read this one's local coordinates.
        state.m_Clip.Reset(*state.m_CurrentEvent);
        state.EndGUICall();
        if (!handled)
            LogScriptingException(exception, owner, "");
        // False even if the event was used before the exception.
        return false;
    }
    CallEndGUI(layoutKind, owner);
    state.EndGUICall();
    state.m_Clip.End(*state.m_CurrentEvent);
    // Read last, so a use by the windows, the receiver or the closing steps counts alike.
    return state.m_CurrentEvent->type == kUsedEventType;
}

void IMGUIModule::AddGUIReceiver(GUIReceiver& receiver)
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->AddGUIReceiver(receiver);
}

void RegisterIMGUIModule()
{
    RegisterModuleInternalCalls(kIMGUIInternalCalls, sizeof(kIMGUIInternalCalls) / sizeof(kIMGUIInternalCalls[0]));
    RegisterInitCleanupCallbacks(&InitializeIMGUIModuleCallback, &CleanupIMGUIModuleCallback, 0, nullptr);
    InstallGUIStyleScriptRoutines();
}

void RegisterGUIGraphicsNatives()
{
    RegisterModuleInternalCalls(kGUIGraphicsInternalCalls,
                                sizeof(kGUIGraphicsInternalCalls) / sizeof(kGUIGraphicsInternalCalls[0]));
}

void InitializeIMGUIModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = new IMGUIModule();
    SetIMGUIInterface(s_Module);
    // The manager takes the module by reference, so the module is created first and deleted last.
    SetGUIManager(new GUIManager(*s_Module));
    s_Operations = new GUIOperations();
    SetIMGUIOperations(s_Operations);
    GetPlayerLoopCallbacks().imguiProcessEvents = &DoGUIInput;
    GetPlayerLoopCallbacks().imguiRepaint = &DoGUIRepaint;
}

void CleanupIMGUIModule()
{
    if (s_Module == nullptr)
        return;
    // Cleared only if the hook is still this one; a hook installed by other code stays.
    if (GetPlayerLoopCallbacks().imguiProcessEvents == &DoGUIInput)
        GetPlayerLoopCallbacks().imguiProcessEvents = nullptr;
    if (GetPlayerLoopCallbacks().imguiRepaint == &DoGUIRepaint)
        GetPlayerLoopCallbacks().imguiRepaint = nullptr;
    // Unpublished before the delete, so the getter does not return a dangling pointer.
    if (GetIMGUIOperations() == s_Operations)
        SetIMGUIOperations(nullptr);
    delete s_Operations;
    s_Operations = nullptr;
    delete GetGUIManagerPtr();
    SetGUIManager(nullptr);
    // The windows live in the GUIState, not in the manager, and hold strong GC handles, so they
    // need their own clearing.
    GetGUIState().m_Windows.Clear();
    ReleaseGUIClipTexture();
    SetIMGUIInterface(nullptr);
    delete s_Module;
    s_Module = nullptr;
}
