#pragma once
// The registry through which native plug-ins reach engine services: interface tables looked up by a
// 128-bit identifier. The engine registers one table itself, the graphics interface, through which a
// plug-in asks for the renderer kind and registers callbacks for graphics-device events.
//
// The registry exists from start-up (init order -1; the graphics table joins at order 0) until
// shutdown. Main thread only; nothing here locks. Look-ups cost one ordered-map search.
#include <cstdint>

// Ordered by the high word, then the low word.
struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
    bool operator<(const PluginInterfaceGUID& other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
};

// The record plug-ins are handed: look up a table (null when absent), register one (an identifier
// already present keeps its first table).
struct PluginInterfaces
{
    void* (*GetInterface)(PluginInterfaceGUID guid);
    void (*RegisterInterface)(PluginInterfaceGUID guid, void* table);
};
PluginInterfaces& GetPluginInterfaces();

// A graphics-device event callback; the argument is the event kind.
typedef void (*PluginGraphicsDeviceEventCallback)(int eventType);

// The graphics interface table, in this order.
struct PluginGraphicsInterface
{
    // The renderer kind plug-ins see: always 4, whichever device runs.
    int32_t (*GetRenderer)();
    // Appends; the 33rd callback is refused with "Callback registration failed. Increase kMaxCallback.".
    void (*RegisterDeviceEventCallback)(PluginGraphicsDeviceEventCallback callback);
    // Removes the first equal entry, keeping the others' order; nothing when absent.
    void (*UnregisterDeviceEventCallback)(PluginGraphicsDeviceEventCallback callback);
};
inline constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

// Calls every registered device-event callback with eventType, in registration order. The graphics
// device decides which events it delivers; this engine registers no callbacks itself.
void InvokePluginGraphicsDeviceEvent(int eventType);
