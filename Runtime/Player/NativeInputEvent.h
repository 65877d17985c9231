#pragma once
// NativeInputEvent: one input event for the immediate-mode GUI, as the platform layer makes it from
// touches, mouse and keys, the GUI event queue stores it and the managed GUI event object wraps it.
// The record owns its command name (a heap copy under the Input label): copies duplicate it,
// assignment frees the old one, destruction frees it. The field order is the record's layout, which
// the managed side reads through its accessors.
#include <cstdint>

struct NativeInputEvent
{
    // The default type: an event that the GUI event queue does not accept.
    static constexpr int32_t kDefaultType = 11;

    int32_t type = kDefaultType;
    // Carried along with the record; no engine code interprets it.
    int32_t extra = 0;
    float mousePositionX = 0.0f;
    float mousePositionY = 0.0f;
    float mouseDeltaX = 0.0f;
    float mouseDeltaY = 0.0f;
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;

    NativeInputEvent() = default;
    NativeInputEvent(const NativeInputEvent& source);
    NativeInputEvent& operator=(const NativeInputEvent& source);
    ~NativeInputEvent();

    // Null when the event has none.
    const char* GetCommandName() const { return m_CommandName; }
    // Keeps a copy of name; null removes the name.
    void SetCommandName(const char* name);

private:
    char* m_CommandName = nullptr;
};
