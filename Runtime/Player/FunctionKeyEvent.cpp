#include "Runtime/Player/FunctionKeyEvent.h"

#include <cstring>

#include "Runtime/Player/KeyCodes.h"
#include "Runtime/Player/NativeInputEvent.h"

namespace
{
// Host names to the key table's names; the page keys' table names hold a blank, which the host's
// one-word names cannot.
struct HostKeyName
{
    const char* host;
    const char* table;
};
const HostKeyName kFunctionKeys[] = {
    {"left", "left"},      {"right", "right"},         {"up", "up"},
    {"down", "down"},      {"home", "home"},           {"end", "end"},
    {"pageup", "page up"}, {"pagedown", "page down"},  {"insert", "insert"},
    {"delete", "delete"},  {"backspace", "backspace"},
};
constexpr int32_t kKeyDownType = 4;
} // namespace

bool MakeFunctionKeyEvent(const char* name, int32_t modifiers, NativeInputEvent& out)
{
    if (name == nullptr)
        return false;
    for (const HostKeyName& key : kFunctionKeys)
        if (std::strcmp(name, key.host) == 0)
        {
            out.type = kKeyDownType;
            out.keyCode = uint16_t(StringToKeyCode(key.table));
            out.character = 0;
            out.modifiers = modifiers | kFunctionKeyModifier;
            return true;
        }
    return false;
}
