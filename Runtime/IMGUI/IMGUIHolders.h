#pragma once
// The native-pointer field of the managed GUI objects (Event, GUIStyle, GUIStyleState, RectOffset):
// the first field behind the object header. Natives that make and free records write it here; every
// other native reads it through ScriptingHolderGetRef.
#include <cstring>

#include "Platform/ManagedRuntime/Object.h"

inline void* GetGUIHolderRecord(System::Object* holder)
{
    void* record = nullptr;
    if (holder != nullptr)
        std::memcpy(&record, reinterpret_cast<const char*>(holder) + zm::kObjectHeaderSize, sizeof(record));
    return record;
}

inline void SetGUIHolderRecord(System::Object* holder, void* record)
{
    std::memcpy(reinterpret_cast<char*>(holder) + zm::kObjectHeaderSize, &record, sizeof(record));
}
