#pragma once
// The native twins of the managed GUIStyle and RectOffset values that script fields may hold. A
// RectOffset is four int32 (left, right, top, bottom) and lives here; the style record belongs to the
// GUI module above this library, which installs its routines at start-up. Until it has, GUIStyle
// fields get no command in any transfer kind, so nothing is written that could not be read back.
//
// Threads: installed once before scripts are transferred; read by any transferring thread.
#include <cstdint>
#include <type_traits>

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferKinds.h"

namespace System
{
class Object;
}
namespace zm
{
struct ClassRecord;
}

struct ScriptRectOffsetRecord
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

template <>
struct SerializeTraits<ScriptRectOffsetRecord>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "RectOffset"; }
    template <class TransferFunction>
    static void Transfer(ScriptRectOffsetRecord& offset, TransferFunction& transfer)
    {
        transfer.Transfer(offset.left, "m_Left");
        transfer.Transfer(offset.right, "m_Right");
        transfer.Transfer(offset.top, "m_Top");
        transfer.Transfer(offset.bottom, "m_Bottom");
    }
};

// The GUI module's style routines, one transfer per kind (each runs inside the entered "GUIStyle" node).
struct ScriptGUIStyleRoutines
{
    void* (*create)(); // a record with the style defaults
    void (*destroy)(void* style);
    void (*copy)(const void* from, void* to); // every member, the clip offset included
    void (*streamedWrite)(void* style, StreamedWriter& transfer);
    void (*streamedRead)(void* style, StreamedReader& transfer);
    void (*swappedRead)(void* style, SwappedReader& transfer);
    void (*safeRead)(void* style, SafeReader& transfer);
    void (*typeTree)(void* style, TypeTreeBuilder& transfer);
    void (*remap)(void* style, PPtrRemapper& transfer);
};

void InstallScriptGUIStyleRoutines(const ScriptGUIStyleRoutines* routines);
// Null until the GUI module installed its routines.
const ScriptGUIStyleRoutines* GetScriptGUIStyleRoutines();

// A native style with the defaults, held for one transfer; only made once the routines are installed.
class ScriptGUIStyleRecord
{
public:
    ScriptGUIStyleRecord() : m_Style(GetScriptGUIStyleRoutines()->create()) {}
    ~ScriptGUIStyleRecord() { GetScriptGUIStyleRoutines()->destroy(m_Style); }
    ScriptGUIStyleRecord(const ScriptGUIStyleRecord&) = delete;
    ScriptGUIStyleRecord& operator=(const ScriptGUIStyleRecord&) = delete;
    void* Get() const { return m_Style; }

private:
    void* m_Style;
};

template <>
struct SerializeTraits<ScriptGUIStyleRecord>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "GUIStyle"; }
    template <class TransferFunction>
    static void Transfer(ScriptGUIStyleRecord& style, TransferFunction& transfer)
    {
        const ScriptGUIStyleRoutines& routines = *GetScriptGUIStyleRoutines();
        if constexpr (std::is_same_v<TransferFunction, StreamedWriter>)
            routines.streamedWrite(style.Get(), transfer);
        else if constexpr (std::is_same_v<TransferFunction, StreamedReader>)
            routines.streamedRead(style.Get(), transfer);
        else if constexpr (std::is_same_v<TransferFunction, SwappedReader>)
            routines.swappedRead(style.Get(), transfer);
        else if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            routines.safeRead(style.Get(), transfer);
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
            routines.typeTree(style.Get(), transfer);
        else
            routines.remap(style.Get(), transfer);
    }
};

// Managed to native and back, as the curve and gradient copies: a null slot first receives a new
// default-constructed object.
void CopyManagedRectOffsetToNative(zm::ClassRecord* klass, System::Object** slot, ScriptRectOffsetRecord& out);
void CopyNativeRectOffsetToManaged(zm::ClassRecord* klass, System::Object** slot, const ScriptRectOffsetRecord& offset);
void CopyManagedGUIStyleToNative(zm::ClassRecord* klass, System::Object** slot, ScriptGUIStyleRecord& out);
void CopyNativeGUIStyleToManaged(zm::ClassRecord* klass, System::Object** slot, const ScriptGUIStyleRecord& style);
// Calls the style's "InternalOnAfterDeserialize" when its class has one (logged, not passed on, when it throws).
void InvokeGUIStyleAfterDeserialize(System::Object* style);
