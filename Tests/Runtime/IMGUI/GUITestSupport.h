#pragma once
// The GUI module installed for one test (its state reset around it), receivers whose GUI method is a
// test's lambda, and events built from a type and a mouse position.
#include <functional>

#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/GUIReceiver.h"
#include "Runtime/Player/NativeInputEvent.h"

class LambdaGUIReceiver : public GUIReceiver
{
public:
    explicit LambdaGUIReceiver(std::function<void(GUIState&)> gui = {}) : onGUI(std::move(gui)) {}

    System::Exception* CallGUIMethod() override
    {
        if (onGUI)
            onGUI(GetGUIState());
        return exception;
    }
    int32_t GetGUIOwnerInstanceID() const override { return 0; }

    std::function<void(GUIState&)> onGUI;
    // Handed back as if the GUI method had thrown it.
    System::Exception* exception = nullptr;
};

inline NativeInputEvent MakeEvent(int32_t type, float x = 0, float y = 0)
{
    NativeInputEvent event;
    event.type = type;
    event.mousePositionX = x;
    event.mousePositionY = y;
    return event;
}

class GUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeIMGUIModule();
        ResetState();
    }
    void TearDown() override
    {
        ResetState();
        GetGUIEventManager().Clear();
        CleanupIMGUIModule();
    }

    GUIManager& Manager() { return *GetGUIManagerPtr(); }
    GUIState& State() { return GetGUIState(); }

    // One pass of a copy of the event; the copy's final type comes back.
    int32_t Pass(const NativeInputEvent& event, bool frontToBack = true)
    {
        NativeInputEvent copy = event;
        Manager().DoGUIEvent(copy, frontToBack);
        return copy.type;
    }

private:
    static void ResetState()
    {
        GUIState& state = GetGUIState();
        state.SetCurrentEvent(nullptr);
        *state.m_CurrentEvent = NativeInputEvent();
        state.m_Shared->hotControl = 0;
        state.m_KeyboardControl = 0;
        state.m_Enabled = true;
        state.m_Changed = false;
        state.m_MouseUsed = false;
    }
};
