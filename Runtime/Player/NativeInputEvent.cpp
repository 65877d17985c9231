/*
 * Implements the ownership of an input event's command name; the other fields are plain values.
 * Construction, assignment and SetCommandName all go through DuplicateName, so no two events share
 * a buffer and each frees its own. A field added to the record must also be added to both the copy
 * constructor and the assignment, which list them by hand.
 */
#include "Runtime/Player/NativeInputEvent.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"

namespace
{
// The size includes the terminator: "Copy" takes 5 bytes. A failed allocation returns null, which
// then reads as an event without a name.
char* DuplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(ZENTU_MALLOC(kMemInput, size));
    if (copy != nullptr)
        std::memcpy(copy, name, size);
    return copy;
}
} // namespace

NativeInputEvent::NativeInputEvent(const NativeInputEvent& source)
    : type(source.type), extra(source.extra), mousePositionX(source.mousePositionX),
      mousePositionY(source.mousePositionY), mouseDeltaX(source.mouseDeltaX), mouseDeltaY(source.mouseDeltaY),
      button(source.button), modifiers(source.modifiers), pressure(source.pressure), clickCount(source.clickCount),
      character(source.character), keyCode(source.keyCode), m_CommandName(DuplicateName(source.m_CommandName))
{
}

NativeInputEvent& NativeInputEvent::operator=(const NativeInputEvent& source)
{
    if (this == &source)
        return *this;
    // Duplicate before freeing: the source's name stays valid whatever it shares with this record.
    char* name = DuplicateName(source.m_CommandName);
    ZENTU_FREE(kMemInput, m_CommandName);
    type = source.type;
    extra = source.extra;
    mousePositionX = source.mousePositionX;
    mousePositionY = source.mousePositionY;
    mouseDeltaX = source.mouseDeltaX;
    mouseDeltaY = source.mouseDeltaY;
    button = source.button;
    modifiers = source.modifiers;
    pressure = source.pressure;
    clickCount = source.clickCount;
    character = source.character;
    keyCode = source.keyCode;
    m_CommandName = name;
    return *this;
}

NativeInputEvent::~NativeInputEvent()
{
    ZENTU_FREE(kMemInput, m_CommandName);
}

void NativeInputEvent::SetCommandName(const char* name)
{
    // Copying before freeing lets name point at this event's current command name. Pointers
    // obtained earlier from GetCommandName are dead afterwards.
    char* copy = DuplicateName(name);
    ZENTU_FREE(kMemInput, m_CommandName);
    m_CommandName = copy;
}
