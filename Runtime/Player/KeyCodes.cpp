/*
 * Builds a fixed table of key names during static initialisation and answers both directions from
 * it. Code to name is an index into the table; name to code goes through a map whose keys point
 * into that same table, so the map holds no copies of the names. The map is created on demand and
 * can be dropped and rebuilt from the table.
 */
#include "Runtime/Player/KeyCodes.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/STLAllocator.h"

namespace
{
// Longest name: "joystick 11 button 19" (21 characters).
constexpr size_t kMaxKeyNameLength = 24;

// Each code owns one slot, zero-filled before the names go in, so a code that gets no name reads
// as an empty string. The runs must stay inside the table: the last joystick entry is 350 + 20 x
// 10 + 19 = 569, the highest slot.
struct KeyNameTable
{
    char names[kKeyCodeCount][kMaxKeyNameLength];

    KeyNameTable() : names()
    {
        Name(8, "backspace");
        Name(9, "tab");
        Name(12, "clear");
        Name(13, "return");
        Name(19, "pause");
        Name(27, "escape");
        Name(32, "space");
        // Printable characters name themselves; '%' (37) has no key of its own.
        for (int c = 33; c <= 64; ++c)
            if (c != 37)
                Character(c);
        // Brackets, backslash, caret, underscore, grave accent, then the lower-case letters.
        for (int c = 91; c <= 122; ++c)
            Character(c);
        Name(127, "delete");
        for (int n = 0; n < 96; ++n)
            Format(160 + n, "world %d", n);
        for (int n = 0; n < 10; ++n)
            Format(256 + n, "[%d]", n);
        const char* keypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals", "up", "down", "right",
                                "left", "insert", "home", "end", "page up", "page down"};
        // Sixteen names fill 266 to 281 and f1 follows at 282; an entry added or dropped in the
        // middle would move the names behind it onto other codes.
        NameRun(266, keypad, sizeof(keypad) / sizeof(keypad[0]));
        for (int n = 1; n <= 15; ++n)
            Format(281 + n, "f%d", n);
        const char* modifiers[] = {"numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl",
                                   "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super",
                                   "right super", "alt gr", "compose", "help", "print screen", "sys req",
                                   "break", "menu", "power", "euro", "undo"};
        // The 23 names fill 300 to 322, ending just below kKeyMouse0.
        NameRun(300, modifiers, sizeof(modifiers) / sizeof(modifiers[0]));
        for (int n = 0; n < 7; ++n)
            Format(kKeyMouse0 + n, "mouse %d", n);
        for (int b = 0; b < 20; ++b)
            Format(kKeyJoystickButton0 + b, "joystick button %d", b);
        for (int n = 1; n <= 11; ++n)
            for (int b = 0; b < 20; ++b)
                Format(kKeyFirstPerJoystick + 20 * (n - 1) + b, "joystick %d button %d", n, b);
    }

    void Name(int code, const char* name) { std::snprintf(names[code], kMaxKeyNameLength, "%s", name); }
    // Writes one byte only; the terminator is already there from the zero-filled slot.
    void Character(int code) { names[code][0] = char(code); }
    void NameRun(int first, const char* const* run, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Name(first + int(i), run[i]);
    }
    template <class... Numbers>
    void Format(int code, const char* format, Numbers... numbers)
    {
        // snprintf returns the length the full text needs, so a result of 24 or more reveals a
        // cut-off name.
        const int length = std::snprintf(names[code], kMaxKeyNameLength, format, numbers...);
        assert(length > 0 && size_t(length) < kMaxKeyNameLength && "key name longer than the table's slot");
        (void)length;
    }
};

// Plain storage filled by a static initialiser: nothing allocates, and every caller runs after
// static initialisation.
const KeyNameTable s_KeyNames;

struct NameLess
{
    // Compares characters; by default the map would order addresses and miss a caller's equal
    // text.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
typedef std::map<const char*, KeyCode, NameLess, stl_allocator<std::pair<const char* const, KeyCode>, kMemInput>>
    KeyNameMap;

KeyNameMap* s_KeyNameMap = nullptr;
} // namespace

const char* KeyCodeToString(KeyCode code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return "";
    return s_KeyNames.names[code];
}

void BuildKeyNameMap()
{
    if (s_KeyNameMap == nullptr)
        s_KeyNameMap = ZentuNew<KeyNameMap>(kMemInput);
    s_KeyNameMap->clear();
    for (KeyCode code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNameMap)[s_KeyNames.names[code]] = code;
}

void DestroyKeyNameMap()
{
    ZentuDelete(s_KeyNameMap, kMemInput);
    s_KeyNameMap = nullptr;
}

KeyCode StringToKeyCode(const char* name)
{
    // The empty name must stop here: the unnamed codes share one map entry, left holding 299, the
    // last of them.
    if (name == nullptr || name[0] == 0)
        return kKeyNone;
    if (s_KeyNameMap == nullptr)
        BuildKeyNameMap();
    KeyNameMap::const_iterator found = s_KeyNameMap->find(name);
    return found != s_KeyNameMap->end() ? found->second : kKeyNone;
}
