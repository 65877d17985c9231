// The reference-remap bodies of script-field commands: every engine-object reference of the instance
// passes, as an instance ID, through the remapper's functor with the field's meta flags pushed; the
// field then holds the wrapper of the resulting ID (the unchanged one without write-back), resolved
// with the field's class, so a field never keeps a destroyed object's wrapper. A style's references (its
// state backgrounds and its font) pass through its native twin, which is copied out and back.
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptGUIRecords.h"
#include "Runtime/Mono/Serialization/ScriptValueConversion.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Serialization/PPtrRemapper.h"

namespace
{
// The context holds the transfer untyped. The cast holds because TransferScriptFields at the end
// passes a PPtrRemapper's address together with this table of bodies.
PPtrRemapper& Remapper(SerializationCommandContext& context)
{
    return *static_cast<PPtrRemapper*>(context.transfer);
}

// Pushes a field's meta flags for the length of a scope and pops them on every way out, early
// returns included. Zero flags push nothing, and m_Pushed remembers that, so pushes and pops stay
// balanced.
class ScopedMetaFlags
{
public:
    ScopedMetaFlags(PPtrRemapper& remapper, uint32_t metaFlags) : m_Remapper(remapper), m_Pushed(metaFlags != 0)
    {
        if (m_Pushed)
            m_Remapper.PushMetaFlags(TransferMetaFlags(metaFlags));
    }
    ~ScopedMetaFlags()
    {
        if (m_Pushed)
            m_Remapper.PopMetaFlags();
    }

private:
    PPtrRemapper& m_Remapper;
    bool m_Pushed;
};

// A null wrapper goes through as instance ID 0. TransferReference can change the ID in place, and
// the wrapper is then looked up from the ID instead of being reused: if the remapper turns 10 into
// 25, the field ends with the wrapper of object 25.
System::Object* RemapReference(PPtrRemapper& remapper, System::Object* wrapper, zm::ClassRecord* klass)
{
    int32_t instanceID = GetInstanceIDFromWrapper(wrapper);
    remapper.TransferReference(instanceID);
    return ResolveScriptReference(instanceID, klass, remapper.GetFlags());
}

void RemapScriptObjectReference(const SerializationCommand& command, SerializationCommandContext& context)
{
    PPtrRemapper& remapper = Remapper(context);
    ScopedMetaFlags flags(remapper, command.metaFlags);
    System::Object** slot = static_cast<System::Object**>(ScriptFieldAddress(command, context));
    *slot = RemapReference(remapper, *slot, command.valueClass);
}

void RemapScriptObjectReferenceArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    PPtrRemapper& remapper = Remapper(context);
    // One push serves the whole array, since its elements share the field's flags.
    ScopedMetaFlags flags(remapper, command.metaFlags);
    for (int32_t i = 0; i < context.slotCount; ++i)
    {
        System::Object* element = GetScriptingArrayReferenceElement(context.slotArray, i);
        SetScriptingArrayReferenceElement(context.slotArray, i, RemapReference(remapper, element, command.valueClass));
    }
}

// A null field receives a new style, in every pass.
void RemapGUIStyleValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    PPtrRemapper& remapper = Remapper(context);
    auto** slot = static_cast<System::Object**>(ScriptFieldAddress(command, context));
    ScriptGUIStyleRecord style;
    // The remapper works on the native record, so the managed style is copied out, remapped and
    // copied back even when no reference changed.
    CopyManagedGUIStyleToNative(command.valueClass, slot, style);
    {
        ScopedMetaFlags flags(remapper, command.metaFlags);
        SerializeTraits<ScriptGUIStyleRecord>::Transfer(style, remapper);
    }
    CopyNativeGUIStyleToManaged(command.valueClass, slot, style);
    // Runs last, once the managed style holds the remapped values again.
    InvokeGUIStyleAfterDeserialize(*slot);
}

void RemapGUIStyleArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    PPtrRemapper& remapper = Remapper(context);
    for (int32_t i = 0; i < context.slotCount; ++i)
    {
        System::Object** slot = ScriptingArrayReferenceElementAddress(context.slotArray, i);
        ScriptGUIStyleRecord style;
        CopyManagedGUIStyleToNative(command.valueClass, slot, style);
        {
            ScopedMetaFlags flags(remapper, command.metaFlags);
            SerializeTraits<ScriptGUIStyleRecord>::Transfer(style, remapper);
        }
        CopyNativeGUIStyleToManaged(command.valueClass, slot, style);
    }
    // A second loop, so that no hook runs while later elements still wait to be remapped.
    for (int32_t i = 0; i < context.slotCount; ++i)
        InvokeGUIStyleAfterDeserialize(GetScriptingArrayReferenceElement(context.slotArray, i));
}

void RunArrayCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The remapper's write-back setting decides the last argument; the safe reader passes true
    // there.
    RunArrayCommandWith(command, context, ScriptArraySlotRule::kEmptyArrayWhenNull, Remapper(context).GetWriteBack());
}

void RunNestedClassCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    // Taken before the null test below, so the sub-list is taken from the context also when there
    // is no instance to run it on.
    TakeSubList(command, context, &begin, &end);
    SerializationCommandContext nested = GetNestedInstance(command, context);
    // The nested context must not carry the array slot of the enclosing one: its fields start
    // without a slot, with -1 as the count.
    nested.slotArray = nullptr;
    nested.slotCount = -1;
    if (nested.instance == nullptr)
        return;
    // The flags stay pushed while the nested commands run, so references inside the object are
    // remapped with the outer field's flags pushed too.
    ScopedMetaFlags flags(Remapper(context), command.metaFlags);
    ExecuteSerializationCommands(begin, end, nested);
}

void RemapNestedObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    TakeSubList(command, context, &begin, &end);
    ScopedMetaFlags flags(Remapper(context), command.metaFlags);
    RunSubListOverElements(context, command.valueClass, begin, end);
}

// OnBeforeSerialize in every pass; OnAfterDeserialize only when the pass changed the references.
void RunSerializationCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    // A pass that only collects references thus calls the before hook and skips the after hook.
    if (command.before || (command.after && Remapper(context).GetWriteBack()))
        InvokeSerializationCallback(command, context);
}

// Fills the dispatch table that the shared runner uses for a remap. Only object references and
// styles get bodies, because no other value class here has references to pass on.
constexpr ScriptFieldKind MakeKind()
{
    ScriptFieldKind kind{};
    kind.key = {kScriptTransferRemap, 1};
    kind.valueBodies[kScriptValueObjectReference] = &RemapScriptObjectReference;
    kind.arrayElementBodies[kScriptValueObjectReference] = &RemapScriptObjectReferenceArray;
    kind.valueBodies[kScriptValueGUIStyle] = &RemapGUIStyleValue;
    kind.arrayElementBodies[kScriptValueGUIStyle] = &RemapGUIStyleArray;
    kind.runArray = &RunArrayCommand;
    kind.runNested = &RunNestedClassCommand;
    kind.runNestedArray = &RemapNestedObjectArray;
    kind.callback = &RunSerializationCallback;
    return kind;
}
} // namespace

// constinit makes the compiler reject a table that cannot be built at compile time, so it is ready
// before any static constructor runs.
constinit const ScriptFieldKind kRemapScriptFieldKind = MakeKind();

void TransferScriptFields(PPtrRemapper& remapper, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache)
{
    // The address given here is what Remapper() casts back, so table and transfer type must stay
    // paired.
    RunScriptFieldTransfer(kRemapScriptFieldKind, &remapper, instance, klass, scriptCache);
}
