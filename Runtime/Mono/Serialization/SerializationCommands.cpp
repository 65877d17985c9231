/*
 * Turns the fields of a managed script class into a flat list of commands, then transfers an
 * instance by running that list. Collection filters the fields, picks a body for each and puts the
 * commands of a nested class directly after the command that owns them. Lists of the cached kinds
 * are built together on first use and published through an atomic pointer in the script cache;
 * other kinds collect a temporary list per transfer. Execution steps a cursor, and a body that
 * owns a sub-list moves the cursor past it with TakeSubList, or those commands would also run
 * against the outer instance.
 */
#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptGUIRecords.h"

// Seven entries fit; the kinds this program caches fill the first ones in build order.
struct SerializationCommandCache
{
    struct Entry
    {
        TransferKindKey key;
        SerializationCommandList list;
    };
    // The build loop fills entries without testing this bound, so kCachedKinds must not grow
    // longer than it.
    static constexpr int kMaxEntries = 7;

    // Entries at or beyond this count are default-constructed and are not searched.
    uint32_t entryCount = 0;
    Entry entries[kMaxEntries];
};

namespace
{
// The cached kinds in build order. The byte-swapped read is rare enough to collect its list per call.
const ScriptFieldKind* const kCachedKinds[] = {&kStreamedReadScriptFieldKind, &kStreamedWriteScriptFieldKind,
                                               &kRemapScriptFieldKind, &kSafeReadScriptFieldKind,
                                               &kTypeTreeScriptFieldKind};

// Counts blocks built, including one that loses the race to be published. Relaxed order is enough
// because no other data depends on the number.
std::atomic<uint64_t> s_CacheBuilds{0};

// The flag exists for its initializer: the comma expression installs the free function during
// static initialization and then yields true.
const bool s_FreeHookInstalled = (SetFreeSerializationCommandCache(&FreeSerializationCommandCache), true);

// Null while there is no ScriptingManager. A cache built then has no entries, and a transfer that
// needs a temporary list returns without doing anything.
const CommonScriptingClasses* CommonClassesOrNull()
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

void AppendCommand(SerializationCommandList& list, const SerializationCommand& command)
{
    list.commands.push_back(command);
}

// Zeroes the whole command so that members a given command does not use read as null or 0, such as
// subListLength on a plain value.
SerializationCommand EmptyCommand()
{
    SerializationCommand command;
    std::memset(static_cast<void*>(&command), 0, sizeof(command));
    return command;
}

// The per-field data gathered while collecting.
struct ScriptFieldInfo
{
    const zm::FieldRecord* field;
    zm::ClassRecord* fieldClass;
    const zm::TypeRecord* fieldType;
    int32_t code;
    uint32_t attributes;
    const char* name;
    // Set by ShouldSerializeField. Flags for a boolean or char are added to the command's copy,
    // not here.
    uint32_t metaFlags;
    // How many nested classes or collections enclose the field; base classes do not add to it.
    uint32_t depth;
    // Stays null for fields that are not collections; AddArrayFieldCommand fills it, with
    // elementCode, in its own copy.
    zm::ClassRecord* elementClass;
    int32_t elementCode;
};

// Sets what plain and array commands have in common. The body, meta flags and value class are left
// to the caller, since for an array they describe the element.
void FillCommandFieldDescription(SerializationCommand& command, const ScriptFieldInfo& info)
{
    command.field = info.field;
    command.fieldName = info.name;
    command.typeClass = info.fieldClass;
    command.typeClassName = GetScriptingClassName(info.fieldClass);
    command.typeCode = info.code;
    command.offset = int32_t(GetScriptingFieldOffset(info.field));
}

void LogDepthLimitMessage(zm::ClassRecord* klass)
{
    const char* namespaze = GetScriptingClassNamespace(klass);
    EngineString where;
    if (namespaze != nullptr && namespaze[0] != 0)
    {
        where = namespaze;
        where += "::";
    }
    where += GetScriptingClassName(klass);
    EngineString message = "Serialization depth limit exceeded at '";
    message += where;
    message += "'. There may be an object composition cycle in one or more of your serialized classes.";
    int instanceID = 0;
    // The script is looked up on the main thread only. Elsewhere the message still names the class
    // but carries instance ID 0.
    if (CurrentThreadIsMainThread())
        if (MonoManager* manager = GetMonoManagerPtr())
            if (Object* script = manager->FindScriptForClass(klass))
                instanceID = script->GetInstanceID();
    LogMessageWithSource(message.c_str(), 0, "", 0, kLogError, instanceID);
}

// Decides whether a field gets a command. The exclusions come first, so a public field or an
// attribute cannot bring back a static, read-only or NotSerialized field. It also sets
// info.metaFlags, which the Add functions rely on.
bool ShouldSerializeField(SerializationCommandList& list, const ScriptFieldWalk& walk, ScriptFieldInfo& info)
{
    const CommonScriptingClasses& common = *walk.common;
    info.metaFlags = kScriptFieldBaseMetaFlags;
    if (info.attributes & (zm::FieldAttr::Static | zm::FieldAttr::InitOnly | zm::FieldAttr::NotSerialized))
        return false;
    // Only fields with the Class code are tested here. An array or list of the declaring class has
    // another field class, so it passes and its recursion is ended by the depth limit below.
    if (info.code == int32_t(zm::TypeCode::Class))
    {
        zm::ClassRecord* typeClass = GetScriptingClassOrElementClass(info.fieldType);
        if (common.systemMulticastDelegate && IsScriptingSubclassOf(typeClass, common.systemMulticastDelegate))
            return false;
        // A class holding itself by value would recurse without end; engine objects are references.
        if (info.fieldClass == GetScriptingFieldParent(info.field) &&
            !(common.object && IsScriptingSubclassOf(info.fieldClass, common.object)))
            return false;
    }
    // At the limit class fields and collections are dropped, because these can lead back to the
    // same class. Numbers, strings and structs at that depth are still collected, as a struct
    // cannot contain itself by value.
    if (walk.depth >= kScriptSerializationDepthLimit &&
        (info.code == int32_t(zm::TypeCode::Class) || IsScriptCollectionClass(info.fieldClass)))
    {
        // One message per list is enough: a cycle can reach the limit through many fields.
        if (!list.reported)
        {
            LogDepthLimitMessage(walk.klass);
            list.reported = true;
        }
        return false;
    }
    // A name with a dot is dropped whatever its access or attributes.
    if (std::strchr(info.name, '.') != nullptr)
        return false;
    if (IsPublicFieldAccess(info.attributes))
        return true;
    // walk.klass is the class that declares the field, since each base class is walked on its own.
    // The attribute on a derived class therefore does not expose the private fields of its base.
    if (common.serializePrivateVariables && ScriptingClassHasAttribute(walk.klass, common.serializePrivateVariables))
        return true;
    return common.serializeField && ScriptingFieldHasAttribute(walk.klass, info.field, common.serializeField);
}

// The value class of a field (or element) class and code; may add meta flags and log the enum message.
ScriptValueClass PickValueClass(zm::ClassRecord* klass, int32_t code, const CommonScriptingClasses& common,
                                const zm::FieldRecord* field, uint32_t* metaFlags, bool* holdsReferences)
{
    *holdsReferences = false;
    // Enums are settled before the type code is looked at: they travel as their base integer, and
    // only int and byte bases are accepted. Any other base logs a message and gives
    // kScriptValueNone.
    if (IsScriptingClassEnum(klass))
    {
        int32_t base = GetScriptingTypeCode(GetScriptingEnumBaseType(klass));
        if (base == int32_t(zm::TypeCode::I4))
            return kScriptValueInt32;
        if (base == int32_t(zm::TypeCode::U1))
            return kScriptValueUInt8;
        LogMessageWithSource(FormatUnsupportedEnumTypeMessage(field).c_str(), 0, "", 0, kLogError, 0);
        return kScriptValueNone;
    }
    // The type code settles strings and primitives, so the class comparisons below are reached
    // only by other types. Booleans and chars share the bodies of the 8-bit and 16-bit unsigned
    // integers, and only the added meta flags tell them apart.
    switch (zm::TypeCode(code))
    {
    case zm::TypeCode::String:
        return kScriptValueString;
    case zm::TypeCode::Boolean:
        *metaFlags |= kScriptBooleanMetaFlags;
        return kScriptValueUInt8;
    case zm::TypeCode::Char:
        *metaFlags |= kScriptCharMetaFlags;
        return kScriptValueUInt16;
    case zm::TypeCode::I1:
        return kScriptValueInt8;
    case zm::TypeCode::U1:
        return kScriptValueUInt8;
    case zm::TypeCode::I2:
        return kScriptValueInt16;
    case zm::TypeCode::U2:
        return kScriptValueUInt16;
    case zm::TypeCode::I4:
        return kScriptValueInt32;
    case zm::TypeCode::U4:
        return kScriptValueUInt32;
    case zm::TypeCode::I8:
        return kScriptValueInt64;
    case zm::TypeCode::U8:
        return kScriptValueUInt64;
    case zm::TypeCode::R4:
        return kScriptValueFloat;
    case zm::TypeCode::R8:
        return kScriptValueDouble;
    default:
        break;
    }
    // Built on each call because the classes come from the common class table. These match by
    // exact class, and none of them sets holdsReferences, so a references-only kind skips them.
    const struct
    {
        zm::ClassRecord* klass;
        ScriptValueClass value;
    } kStructs[] = {{common.vector3, kScriptValueVector3},
                    {common.vector2, kScriptValueVector2},
                    {common.vector4, kScriptValueVector4},
                    {common.rect, kScriptValueRect},
                    {common.quaternion, kScriptValueQuaternion},
                    {common.matrix4x4, kScriptValueMatrix4x4},
                    {common.bounds, kScriptValueBounds},
                    {common.color, kScriptValueColor},
                    {common.color32, kScriptValueColor32},
                    {common.layerMask, kScriptValueLayerMask},
                    {common.animationCurve, kScriptValueAnimationCurve},
                    {common.gradient, kScriptValueGradient},
                    {common.rectOffset, kScriptValueRectOffset}};
    // The null test keeps a class that was not found from matching a null klass.
    for (const auto& entry : kStructs)
        if (entry.klass != nullptr && entry.klass == klass)
            return entry.value;
    // Kept out of the table because a style must also report that it holds references.
    if (common.guiStyle != nullptr && klass == common.guiStyle)
    {
        *holdsReferences = true;
        return kScriptValueGUIStyle;
    }
    // Unlike the structs above, engine objects match by derivation, so a field of a user's own
    // script class becomes a reference and is not walked as a nested class.
    if (code == int32_t(zm::TypeCode::Class) && common.object && IsScriptingSubclassOf(klass, common.object))
    {
        *holdsReferences = true;
        return kScriptValueObjectReference;
    }
    // Not a built-in value: the caller goes on to test for a serializable nested class and
    // otherwise drops the field.
    return kScriptValueNone;
}

// The kind's body for the value class; styles travel as the GUI module's record, so without its
// routines a style field is left alone.
SerializationCommandBody PickBody(const SerializationCommandBody (&bodies)[kScriptValueClassCount], ScriptValueClass value)
{
    if (value == kScriptValueGUIStyle && GetScriptGUIStyleRoutines() == nullptr)
        return nullptr;
    return bodies[value];
}

// The sub-list is already flat, so appending it keeps depth-first order. An owner's subListLength
// counts all its descendants: a class with two ints and a struct of one int gives 4, namely two
// ints, the struct's command and its int.
void CopySubList(SerializationCommandList& list, const SerializationCommandList& subList)
{
    for (const SerializationCommand& command : subList.commands)
        AppendCommand(list, command);
}

// Appends one command for the whole array, followed by a single copy of the element class's
// commands, which are run again for each element.
void AddNestedClassArrayCommands(const ScriptFieldWalk& walk, const ScriptFieldInfo& info,
                                 SerializationCommand& command, SerializationCommandList& list)
{
    if (!IsSerializableNestedClass(info.elementClass))
        return;
    // The element class gets a reported flag of its own: its message may be logged once more.
    SerializationCommandList subList;
    // info.depth was already raised by AddArrayFieldCommand, so it is passed on unchanged. Passing
    // true gives the element class its own callback commands.
    CollectSerializableFields({info.elementClass, walk.common, info.depth, walk.kind}, subList, true);
    // With nothing to visit in an element, a references-only kind needs no command. Other kinds
    // keep the array even when its sub-list is empty.
    if (walk.kind->key.referencesOnly && subList.commands.empty())
        return;
    command.elementCommand = walk.kind->runNestedArray;
    command.subListLength = uint32_t(subList.commands.size());
    command.valueClassName = GetScriptingClassName(info.elementClass);
    AppendCommand(list, command);
    CopySubList(list, subList);
}

// Takes info by value because the element's class, code and depth are written into it. Nothing is
// appended when the element class is unknown or unsupported.
void AddArrayFieldCommand(const ScriptFieldWalk& walk, ScriptFieldInfo info, SerializationCommandList& list)
{
    SerializationCommand probe = EmptyCommand();
    FillCommandFieldDescription(probe, info);
    // A context without an instance lets the accessor work out the element class without touching
    // or creating an object.
    SerializationCommandContext empty{true, nullptr, nullptr, nullptr, nullptr, nullptr, -1};
    ScriptArrayAccessor accessor;
    accessor.Init(empty, probe);
    info.elementClass = accessor.GetElementClass();
    // Collections of collections are not supported, so int[][] or a list of arrays gets no
    // command.
    if (info.elementClass == nullptr || IsScriptCollectionClass(info.elementClass))
        return;
    info.elementCode = GetScriptingTypeCode(GetScriptingClassType(info.elementClass));
    info.depth += 1;

    SerializationCommand command = probe;
    // Two functions share the work: body fetches the array from the field and elementCommand
    // transfers its contents.
    command.body = walk.kind->runArray;
    command.metaFlags = info.metaFlags;
    command.valueClass = info.elementClass;
    command.valueCode = info.elementCode;
    bool holdsReferences = false;
    ScriptValueClass value = PickValueClass(info.elementClass, info.elementCode, *walk.common, info.field,
                                            &command.metaFlags, &holdsReferences);
    if (value != kScriptValueNone)
    {
        command.elementCommand = PickBody(walk.kind->arrayElementBodies, value);
        if (command.elementCommand == nullptr || (walk.kind->key.referencesOnly && !holdsReferences))
            return;
        AppendCommand(list, command);
        return;
    }
    // Left over are structs and classes that are not built in; other codes get no command.
    if (info.elementCode == int32_t(zm::TypeCode::ValueType) || info.elementCode == int32_t(zm::TypeCode::Class))
        AddNestedClassArrayCommands(walk, info, command, list);
}

// Chooses between three forms: a collection, a built-in value with a single command, or a nested
// class whose command is followed by its sub-list. A field that fits none is silently skipped.
void AddFieldCommand(const ScriptFieldWalk& walk, const ScriptFieldInfo& info, SerializationCommandList& list)
{
    if (IsScriptCollectionClass(info.fieldClass))
    {
        AddArrayFieldCommand(walk, info, list);
        return;
    }
    SerializationCommand command = EmptyCommand();
    FillCommandFieldDescription(command, info);
    command.metaFlags = info.metaFlags;
    command.valueClass = info.fieldClass;
    command.valueCode = info.code;
    bool holdsReferences = false;
    ScriptValueClass value =
        PickValueClass(info.fieldClass, info.code, *walk.common, info.field, &command.metaFlags, &holdsReferences);
    if (value != kScriptValueNone)
    {
        // A null body means that the kind cannot transfer this value, and the field is then left
        // out of the list.
        command.body = PickBody(walk.kind->valueBodies, value);
        if (command.body != nullptr && !(walk.kind->key.referencesOnly && !holdsReferences))
            AppendCommand(list, command);
        return;
    }
    if ((info.code == int32_t(zm::TypeCode::ValueType) || info.code == int32_t(zm::TypeCode::Class)) &&
        IsSerializableNestedClass(info.fieldClass))
    {
        SerializationCommandList subList;
        // The flag goes into the sub-list and comes back after the walk, so a cycle through
        // several nested fields is logged once.
        subList.reported = list.reported;
        CollectSerializableFields({info.fieldClass, walk.common, info.depth + 1, walk.kind}, subList, true);
        list.reported = list.reported || subList.reported;
        if (walk.kind->key.referencesOnly && subList.commands.empty())
            return;
        command.body = walk.kind->runNested;
        command.subListLength = uint32_t(subList.commands.size());
        AppendCommand(list, command);
        CopySubList(list, subList);
    }
}

// Adds a command only when the class implements the receiver interface and the kind has a callback
// body. The interface method is resolved to the class's own implementation here, so running the
// command needs no lookup.
void AddSerializationCallbackCommand(ScriptingMethodRef method, const ScriptFieldWalk& walk,
                                     SerializationCommandList& list, bool after, bool before)
{
    zm::ClassRecord* receiver = walk.common->serializationCallbackReceiver;
    if (!method || receiver == nullptr || !IsScriptingSubclassOf(walk.klass, receiver) ||
        walk.kind->callback == nullptr)
        return;
    // The object serves only to resolve the virtual method and is dropped afterwards; no
    // constructor is called on it here.
    System::Object* probe = CreateScriptingObject(walk.klass);
    if (probe == nullptr)
        return;
    ScriptingMethodRef implementation = GetScriptingVirtualMethod(probe, method);
    if (!implementation)
        return;
    SerializationCommand command = EmptyCommand();
    command.body = walk.kind->callback;
    command.callbackMethod = implementation;
    command.after = after;
    command.before = before;
    AppendCommand(list, command);
}

bool KeysEqual(TransferKindKey a, TransferKindKey b)
{
    return a.kind == b.kind && a.referencesOnly == b.referencesOnly;
}
} // namespace

// Appends commands with base class fields first: for C deriving from B deriving from
// MonoBehaviour, B's fields precede C's. Only the topLevel call adds callbacks, so a class gets
// one pair however deep its hierarchy: the before callback ahead of the inherited fields and the
// after callback behind its own.
void CollectSerializableFields(const ScriptFieldWalk& walk, SerializationCommandList& list, bool topLevel)
{
    const CommonScriptingClasses& common = *walk.common;
    if (topLevel)
        AddSerializationCallbackCommand(common.serializationCallbackReceiver_OnBeforeSerialize, walk, list, false,
                                        true);

    // The climb ends below the engine's script base classes and System.Object, whose own fields
    // are not collected.
    zm::ClassRecord* parent = GetScriptingClassParent(walk.klass);
    if (parent != nullptr && parent != common.monoBehaviour && parent != common.scriptableObject &&
        parent != common.systemObject)
        CollectSerializableFields({parent, walk.common, walk.depth, walk.kind}, list, false);

    dynamic_array<const zm::FieldRecord*> fields(kMemTempAlloc);
    CollectScriptingFields(walk.klass, fields);
    for (const zm::FieldRecord* field : fields)
    {
        ScriptFieldInfo info{};
        info.field = field;
        info.fieldType = GetScriptingFieldType(field);
        info.fieldClass = GetScriptingClassFromType(info.fieldType);
        info.code = GetScriptingTypeCode(info.fieldType);
        info.attributes = GetScriptingFieldFlags(field);
        info.name = GetScriptingFieldName(field);
        info.depth = walk.depth;
        // The same list is passed through the base class calls, so its reported flag covers the
        // whole hierarchy.
        if (ShouldSerializeField(list, walk, info))
            AddFieldCommand(walk, info, list);
    }

    if (topLevel)
        AddSerializationCallbackCommand(common.serializationCallbackReceiver_OnAfterDeserialize, walk, list, true,
                                        false);
}

// Builds the lists of all cached kinds at once. The block is made with placement new in labelled
// memory, so it must be released through FreeSerializationCommandCache and not with delete.
SerializationCommandCache* BuildSerializationCommandCache(zm::ClassRecord* klass, bool reported)
{
    void* memory = AllocateWithLabel(sizeof(SerializationCommandCache), 16, kMemMono);
    SerializationCommandCache* block = new (memory) SerializationCommandCache();
    s_CacheBuilds.fetch_add(1, std::memory_order_relaxed);
    const CommonScriptingClasses* common = CommonClassesOrNull();
    // A block without entries makes lookups return null, and transfers then collect their own
    // list.
    if (common == nullptr)
        return block;
    for (const ScriptFieldKind* kind : kCachedKinds)
    {
        SerializationCommandList list;
        list.reported = reported;
        CollectSerializableFields({klass, common, 0, kind}, list, true);
        SerializationCommandCache::Entry& entry = block->entries[block->entryCount++];
        entry.key = kind->key;
        // The final count is known, so reserving it first avoids regrowth while copying.
        entry.list.commands.Reserve(list.commands.size());
        for (const SerializationCommand& command : list.commands)
            entry.list.commands.push_back(command);
        entry.list.reported = list.reported;
        // Each kind walks the same fields and would meet the same cycle; once one has logged it,
        // the later kinds start with the flag set.
        reported = reported || list.reported;
    }
    return block;
}

uint64_t GetSerializationCommandCacheBuildCount()
{
    return s_CacheBuilds.load(std::memory_order_relaxed);
}

// Takes void* to fit the hook installed above. The destructor runs first because it releases the
// command arrays that the block owns.
void FreeSerializationCommandCache(void* block)
{
    if (block == nullptr)
        return;
    static_cast<SerializationCommandCache*>(block)->~SerializationCommandCache();
    FreeWithLabel(block, kMemMono);
}

// The result points into the block and is valid as long as the block lives. Null for a kind that
// is not cached, such as the byte-swapped read.
const SerializationCommandList* FindSerializationCommandList(const SerializationCommandCache* block,
                                                             TransferKindKey key)
{
    for (uint32_t i = 0; i < block->entryCount; ++i)
        if (KeysEqual(block->entries[i].key, key))
            return &block->entries[i].list;
    return nullptr;
}

const SerializationCommandList* GetSerializationCommandList(MonoScriptCache* scriptCache, TransferKindKey key)
{
    if (scriptCache == nullptr || scriptCache->klass == nullptr)
        return nullptr;
    // Acquire pairs with the publishing exchange below, so a thread that sees the pointer also
    // sees the finished lists.
    void* installed = scriptCache->serializationData.load(std::memory_order_acquire);
    while (installed == nullptr)
    {
        SerializationCommandCache* own = BuildSerializationCommandCache(scriptCache->klass, false);
        void* expected = nullptr;
        // The strong exchange fails only when another block is already installed, and then writes
        // that pointer into expected. The loop therefore ends after one pass.
        if (scriptCache->serializationData.compare_exchange_strong(expected, own, std::memory_order_seq_cst))
            installed = own;
        else
        {
            // Another thread published first: its block serves everyone.
            FreeSerializationCommandCache(own);
            installed = expected;
        }
    }
    return FindSerializationCommandList(static_cast<const SerializationCommandCache*>(installed), key);
}

// Runs commands in order with a cursor of its own. The context's previous cursor is put back at
// the end, so a body can run a sub-list through the same context and return to its place in the
// outer list.
void ExecuteSerializationCommands(const SerializationCommand* begin, const SerializationCommand* end,
                                  SerializationCommandContext& context)
{
    SerializationCommandCursor cursor{begin, begin, end, 0, uint32_t(end - begin)};
    SerializationCommandCursor* outer = context.cursor;
    context.cursor = &cursor;
    while (cursor.next != cursor.end)
    {
        const SerializationCommand& command = *cursor.next;
        // Advanced before the body runs, so that TakeSubList finds the first command of the
        // sub-list at cursor.next.
        ++cursor.next;
        cursor.remaining = uint32_t(cursor.end - cursor.next);
        command.body(command, context);
    }
    context.cursor = outer;
}

void RunScriptFieldTransfer(const ScriptFieldKind& kind, void* transfer, System::Object* instance,
                            zm::ClassRecord* klass, MonoScriptCache* scriptCache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    const SerializationCommandList* cached = GetSerializationCommandList(scriptCache, kind.key);
    // Declared outside the branch because list may point to it until execution has finished.
    SerializationCommandList temporary;
    const SerializationCommandList* list = cached;
    if (list == nullptr)
    {
        const CommonScriptingClasses* common = CommonClassesOrNull();
        if (common == nullptr)
            return;
        CollectSerializableFields({klass, common, 0, &kind}, temporary, true);
        list = &temporary;
    }
    // The slot count starts at -1, which means that no array is current.
    SerializationCommandContext context{true, instance, klass, nullptr, transfer, nullptr, -1};
    ExecuteSerializationCommands(list->commands.begin(), list->commands.end(), context);
}

// ---- Shared helpers ---------------------------------------------------------------------------------

bool IsSerializableNestedClass(zm::ClassRecord* klass)
{
    if (klass == nullptr || (GetScriptingClassFlags(klass) & zm::TypeAttr::Serializable) == 0)
        return false;
    if (IsScriptingClassAbstract(klass) || IsScriptingClassInterface(klass))
        return false;
    // Core library classes are refused even when marked serializable, so their private layout is
    // not walked.
    if (GetScriptingClassImage(klass) == GetCoreLibraryImage())
        return false;
    ScriptingManager* manager = GetScriptingManagerOrNull();
    // The class must also come from an assembly image that the scripting manager has an index for.
    return manager != nullptr && manager->GetImageIndex(GetScriptingClassImage(klass)) >= 0;
}

bool IsScriptCollectionClass(zm::ClassRecord* klass)
{
    return klass != nullptr && (zm::IsArrayClass(klass) || IsCoreLibraryGenericList(klass));
}

// Gives a context for the object in a class field, making one of the declared class when the slot
// is null. Without store the new object is known only to the caller and the field stays null. The
// result's instance and klass are both null when there is no object.
SerializationCommandContext GetOrCreateFieldObject(const SerializationCommand& command,
                                                   const SerializationCommandContext& context, bool store)
{
    SerializationCommandContext result = context;
    result.hasObjectHeader = true;
    if (context.instance == nullptr)
    {
        result.instance = nullptr;
        result.klass = nullptr;
        return result;
    }
    System::Object** slot = static_cast<System::Object**>(ScriptFieldAddress(command, context));
    System::Object* object = *slot;
    if (object == nullptr)
    {
        object = CreateScriptingObject(command.typeClass);
        if (object != nullptr)
        {
            RunDefaultConstructorLoggingException(object);
            if (store)
                *slot = object;
        }
    }
    result.instance = object;
    result.klass = object ? command.typeClass : nullptr;
    return result;
}

// Gives the context in which a nested field's sub-list runs. A struct is addressed in place inside
// its owner, so writes go directly into it; a class field uses its object, created and stored when
// null.
SerializationCommandContext GetNestedInstance(const SerializationCommand& command,
                                              const SerializationCommandContext& context)
{
    SerializationCommandContext nested = context;
    nested.klass = command.typeClass;
    bool isStruct = command.typeCode == int32_t(zm::TypeCode::ValueType);
    if (context.instance != nullptr)
    {
        if (isStruct)
        {
            // The address is raw struct data with no object header in front.
            nested.hasObjectHeader = false;
            nested.instance = ScriptFieldAddress(command, context);
            return nested;
        }
        nested = GetOrCreateFieldObject(command, context, true);
        // Set again because GetOrCreateFieldObject clears klass when no object could be made.
        nested.klass = command.typeClass;
        return nested;
    }
    nested.hasObjectHeader = true;
    // Without an owner there is no slot to read or fill: a class gets an unattached object, a
    // struct a null instance.
    nested.instance = isStruct ? nullptr : CreateScriptingObject(command.typeClass);
    return nested;
}

// Hands out the commands owned by the current one and skips them in the running cursor. For a list
// of N, a, b, c where N has subListLength 2, next is at a: the range is a to b and the outer run
// continues at c. A length of 0 gives an empty range and moves nothing.
void TakeSubList(const SerializationCommand& command, SerializationCommandContext& context,
                 const SerializationCommand** begin, const SerializationCommand** end)
{
    SerializationCommandCursor& cursor = *context.cursor;
    *begin = cursor.next;
    *end = cursor.next + command.subListLength;
    cursor.next = *end;
    cursor.remaining = uint32_t(cursor.end - cursor.next);
}

// For a class Enemy this gives PPtr<$Enemy>; the namespace is not included.
EngineString MakeScriptPPtrTypeName(zm::ClassRecord* klass)
{
    EngineString name = "PPtr<$";
    name += GetScriptingClassName(klass);
    name += ">";
    return name;
}

void InvokeSerializationCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    if (context.instance == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(command.callbackMethod);
    // A struct's method takes its raw data as target, which is what the context holds for it.
    invocation.object = static_cast<System::Object*>(context.instance);
    invocation.InvokeDiscardingException();
}

// ---- Array accessor -----------------------------------------------------------------------------------

void ScriptArrayAccessor::Init(const SerializationCommandContext& context, const SerializationCommand& command)
{
    // Both arguments are kept by address, so they must outlive the accessor.
    m_Command = &command;
    m_Context = &context;
    // An array field holds the items itself. Otherwise the field is a list object, and the items
    // are in a field inside that object.
    m_IsArray = command.typeCode == int32_t(zm::TypeCode::SZArray);
    if (m_IsArray)
    {
        m_ItemsField = command.field;
        m_ElementClass = GetScriptingClassOrElementClass(GetScriptingFieldType(command.field));
        return;
    }
    m_ItemsField = GetGenericListItemsField(command.typeClass);
    m_ElementClass = m_ItemsField ? GetScriptingClassOrElementClass(GetScriptingFieldType(m_ItemsField)) : nullptr;
    // A null list is replaced by a new one held only in m_List. The script's field stays null
    // unless SetArray stores it, so merely reading does not change the instance.
    if (context.instance != nullptr && m_ItemsField != nullptr)
        m_List = static_cast<System::Object*>(GetOrCreateFieldObject(command, context, false).instance);
}

// Callers check the instance, items field and list first, since this dereferences them untested.
void* ScriptArrayAccessor::ItemsAddress() const
{
    if (m_IsArray)
        return ScriptFieldAddress(*m_Command, *m_Context);
    return reinterpret_cast<char*>(m_List) + GetScriptingFieldOffset(m_ItemsField);
}

// Null and -1 mean that there is no array, which differs from an empty one with count 0. For a
// list the count is its size, not its capacity: 3 items in an array of 8 gives 3, while a size of
// 10 over 4 items gives 4.
void ScriptArrayAccessor::GetArray(System::Array** array, int32_t* count) const
{
    *array = nullptr;
    *count = -1;
    if (m_Context == nullptr || m_Context->instance == nullptr || m_ItemsField == nullptr ||
        (!m_IsArray && m_List == nullptr))
        return;
    System::Array* items = *static_cast<System::Array**>(ItemsAddress());
    if (items == nullptr)
        return;
    *array = items;
    if (m_IsArray)
        *count = GetScriptingArrayElementCount(items);
    else
    {
        // The runtime's list keeps its 32-bit size right after the items array. A size beyond the
        // items (a list broken by unsafe code) is cut, so no element outside the array is touched.
        int32_t size = *reinterpret_cast<int32_t*>(static_cast<char*>(ItemsAddress()) + sizeof(void*));
        *count = std::clamp(size, 0, GetScriptingArrayElementCount(items));
    }
}

// For a list it writes the items and the size together, since either alone would leave them
// disagreeing, and last puts the list into the field, which matters when Init had to create it.
// Does nothing without an instance.
void ScriptArrayAccessor::SetArray(System::Array* array, int32_t count) const
{
    if (m_Context == nullptr || m_Context->instance == nullptr || m_ItemsField == nullptr ||
        (!m_IsArray && m_List == nullptr))
        return;
    *static_cast<System::Array**>(ItemsAddress()) = array;
    // An array carries its own length, so count is not used for it.
    if (m_IsArray)
        return;
    *reinterpret_cast<int32_t*>(static_cast<char*>(ItemsAddress()) + sizeof(void*)) = count;
    *static_cast<System::Object**>(ScriptFieldAddress(*m_Command, *m_Context)) = m_List;
}

// Runs an array command's elementCommand with the field's array as the context's current slot. The
// rule decides what a null array looks like to it, and storeBack whether the resulting slot is
// written to the field.
void RunArrayCommandWith(const SerializationCommand& command, SerializationCommandContext& context,
                         ScriptArraySlotRule rule, bool storeBack)
{
    ScriptArrayAccessor accessor;
    accessor.Init(context, command);
    System::Array* array = nullptr;
    int32_t count = -1;
    if (context.instance != nullptr)
        accessor.GetArray(&array, &count);
    // Lets the element command see an array of 0 elements instead of null with -1. The field
    // itself changes only if storeBack is set.
    if (array == nullptr && rule == ScriptArraySlotRule::kEmptyArrayWhenNull)
    {
        array = CreateScriptingArray(command.valueClass, 0);
        count = 0;
    }
    // Elements may contain arrays of their own that come through here with the same context, so
    // the outer slot is saved and restored around the call.
    System::Array* outerArray = context.slotArray;
    int32_t outerCount = context.slotCount;
    context.slotArray = array;
    context.slotCount = count;
    command.elementCommand(command, context);
    // Read from the context and not from the locals, because the element command may have replaced
    // the array. A count of -1 still means no array, and the field is then left as it was.
    if (storeBack && context.slotCount != -1)
        accessor.SetArray(context.slotArray, context.slotCount);
    context.slotArray = outerArray;
    context.slotCount = outerCount;
}
