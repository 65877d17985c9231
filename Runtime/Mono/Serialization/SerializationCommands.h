#pragma once
// Serialization commands of script fields: for each script class and transfer kind the decision which
// fields serialize and how is taken once and kept as a flat list of fixed-size commands; a transfer
// then only walks the list and calls one body per command.
//
//   list of Boss (streamed write):
//     [callback OnBeforeSerialize] [health] [home] [waves: array, sub-list 2] [delay] [target] [callback]
//                                                  '-- element commands of Wave --'
//
// A nested class, or an array or list of one, is one command followed by the commands of its class
// (its sub-list); the command's body runs the sub-list and moves the cursor past it.
//
// Lists of the cached kinds live in one block per MonoScriptCache, built whole by the first thread that
// needs it and published with a compare-and-swap (a thread that loses the race frees its own block).
// Published lists are only read, so running them takes no lock. Collecting walks class hierarchies,
// attributes and names: it is the costly part, and happens once per class in the life of its cache.
//
// Threads: any thread attached to the managed runtime; the instance and the transfer belong to it.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Mono/ScriptingAPI.h"

struct CommonScriptingClasses;
struct MonoScriptCache;
struct SerializationCommand;
struct SerializationCommandContext;

// Kind numbers of the transfer kinds as the command cache keys them.
enum ScriptTransferKind : uint8_t
{
    kScriptTransferStreamedRead = 1,
    kScriptTransferSwappedRead = 2,
    kScriptTransferStreamedWrite = 3,
    kScriptTransferSafeRead = 5,
    kScriptTransferTypeTree = 6,
    kScriptTransferRemap = 7,
};

// Kind number in the low byte, the references-only flag in the high byte.
struct TransferKindKey
{
    uint8_t kind;
    uint8_t referencesOnly;
};

// What a selected field holds, as far as a body cares: one body per class and kind. GUIStyle fields
// have commands only once the GUI module installed its style routines (ScriptGUIRecords.h).
enum ScriptValueClass : uint8_t
{
    kScriptValueNone,
    kScriptValueInt8,
    kScriptValueUInt8, // also Boolean and byte-based enums
    kScriptValueInt16,
    kScriptValueUInt16, // also Char
    kScriptValueInt32,  // also int-based enums
    kScriptValueUInt32,
    kScriptValueInt64,
    kScriptValueUInt64,
    kScriptValueFloat,
    kScriptValueDouble,
    kScriptValueString,
    kScriptValueVector3,
    kScriptValueVector2,
    kScriptValueVector4,
    kScriptValueRect,
    kScriptValueQuaternion,
    kScriptValueMatrix4x4,
    kScriptValueBounds,
    kScriptValueColor,
    kScriptValueColor32,
    kScriptValueLayerMask,
    kScriptValueAnimationCurve,
    kScriptValueGradient,
    kScriptValueRectOffset,
    kScriptValueGUIStyle,
    kScriptValueObjectReference,
    kScriptValueClassCount
};

// Meta flags of script fields.
constexpr uint32_t kScriptFieldBaseMetaFlags = 0x800;
constexpr uint32_t kScriptBooleanMetaFlags = 0x100;
constexpr uint32_t kScriptCharMetaFlags = 0x2000000;
// Nesting of class-typed, array and list fields from which on no command is made.
constexpr uint32_t kScriptSerializationDepthLimit = 8;

typedef void (*SerializationCommandBody)(const SerializationCommand& command, SerializationCommandContext& context);

struct SerializationCommand
{
    SerializationCommandBody body;
    const zm::FieldRecord* field; // null in a callback command
    const char* fieldName;
    const char* typeClassName;
    zm::ClassRecord* typeClass;
    int32_t typeCode;
    int32_t offset; // header included
    uint32_t metaFlags;
    zm::ClassRecord* valueClass; // the field's class, or an array's or list's element class
    int32_t valueCode;
    const char* valueClassName; // arrays of nested classes only
    SerializationCommandBody elementCommand;
    uint32_t subListLength;
    ScriptingMethodRef callbackMethod;
    uint8_t before;
    uint8_t after;
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands{kMemMono};
    // Set once the depth message was logged while this list (or the build it belongs to) was made.
    bool reported = false;
};

struct SerializationCommandCursor
{
    const SerializationCommand* begin;
    const SerializationCommand* next;
    const SerializationCommand* end;
    uint32_t remaining;
    uint32_t total;
};

struct SerializationCommandContext
{
    // Clear when instance is the raw data of a struct inside another object or an array: field offsets
    // count a 16-byte header that is not there.
    bool hasObjectHeader;
    void* instance;
    zm::ClassRecord* klass;
    SerializationCommandCursor* cursor;
    void* transfer;
    // While an array command runs: the managed array and its count ((null, -1) for a null field).
    System::Array* slotArray;
    int32_t slotCount;
};

// What one transfer kind contributes: its key and its bodies. The shared collection code picks from
// these tables; a null body means the kind has no command for that value class.
struct ScriptFieldKind
{
    TransferKindKey key;
    SerializationCommandBody valueBodies[kScriptValueClassCount];
    SerializationCommandBody arrayElementBodies[kScriptValueClassCount];
    SerializationCommandBody runArray;
    SerializationCommandBody runNested;
    SerializationCommandBody runNestedArray;
    SerializationCommandBody callback;
};

// The kinds this program transfers script fields with (defined beside their bodies).
extern const ScriptFieldKind kStreamedWriteScriptFieldKind;
extern const ScriptFieldKind kStreamedReadScriptFieldKind;
extern const ScriptFieldKind kRemapScriptFieldKind;
extern const ScriptFieldKind kTypeTreeScriptFieldKind;
extern const ScriptFieldKind kSafeReadScriptFieldKind;
extern const ScriptFieldKind kSwappedReadScriptFieldKind;

// ---- Lists -------------------------------------------------------------------------------------------

// One walk of CollectSerializableFields.
struct ScriptFieldWalk
{
    zm::ClassRecord* klass;
    const CommonScriptingClasses* common;
    uint32_t depth;
    const ScriptFieldKind* kind;
};

// Appends the commands of the class (bases first) to the list; at top level with the serialization
// callbacks around them.
void CollectSerializableFields(const ScriptFieldWalk& walk, SerializationCommandList& list, bool topLevel);

// The list of the kind from the script cache's block (built and published on first use); null without
// a script cache or for a kind that is not cached.
const SerializationCommandList* GetSerializationCommandList(MonoScriptCache* scriptCache, TransferKindKey key);

// The cached lists of a class, built together so the depth message is logged at most once.
struct SerializationCommandCache;
SerializationCommandCache* BuildSerializationCommandCache(zm::ClassRecord* klass, bool reported);
void FreeSerializationCommandCache(void* block);
// Blocks built since the process started (a race's losing block included), for benchmarks and tests.
uint64_t GetSerializationCommandCacheBuildCount();
const SerializationCommandList* FindSerializationCommandList(const SerializationCommandCache* block,
                                                             TransferKindKey key);

// Runs the commands in order with the context; bodies that own a sub-list move the cursor past it.
void ExecuteSerializationCommands(const SerializationCommand* begin, const SerializationCommand* end,
                                  SerializationCommandContext& context);

// The run of a transfer kind over one script instance: the cached list of the kind, or a temporary
// one collected for this call when there is none.
void RunScriptFieldTransfer(const ScriptFieldKind& kind, void* transfer, System::Object* instance,
                            zm::ClassRecord* klass, MonoScriptCache* scriptCache);

// ---- Helpers the bodies share --------------------------------------------------------------------

inline void* ScriptFieldAddress(const SerializationCommand& command, const SerializationCommandContext& context)
{
    return static_cast<char*>(context.instance) + command.offset - (context.hasObjectHeader ? 0 : 16);
}

bool IsSerializableNestedClass(zm::ClassRecord* klass);
// One-dimensional arrays and the core library's generic list.
bool IsScriptCollectionClass(zm::ClassRecord* klass);
// The object in a class-typed field; a null field gets a new object whose constructor ran (stored
// into the field when store is set). Without an instance the result has no object and no class.
SerializationCommandContext GetOrCreateFieldObject(const SerializationCommand& command,
                                                   const SerializationCommandContext& context, bool store);
// The context of a nested-class field: a struct in place, an object (created when null).
SerializationCommandContext GetNestedInstance(const SerializationCommand& command,
                                              const SerializationCommandContext& context);
// Takes the command's sub-list off the running cursor: [begin, end) of the sub-list.
void TakeSubList(const SerializationCommand& command, SerializationCommandContext& context,
                 const SerializationCommand** begin, const SerializationCommand** end);
// "PPtr<$Name>", for type trees of script references; an engine string, so long names fit.
EngineString MakeScriptPPtrTypeName(zm::ClassRecord* klass);
// Invokes a callback command's method on the context's instance; an exception is logged, not passed on.
void InvokeSerializationCallback(const SerializationCommand& command, SerializationCommandContext& context);

// The managed array behind an array or list field.
class ScriptArrayAccessor
{
public:
    void Init(const SerializationCommandContext& context, const SerializationCommand& command);
    // (array, count), or (null, -1) when the field holds null.
    void GetArray(System::Array** array, int32_t* count) const;
    void SetArray(System::Array* array, int32_t count) const;
    zm::ClassRecord* GetElementClass() const { return m_ElementClass; }

private:
    void* ItemsAddress() const;

    const SerializationCommand* m_Command = nullptr;
    const SerializationCommandContext* m_Context = nullptr;
    System::Object* m_List = nullptr; // the list object (lists only)
    const zm::FieldRecord* m_ItemsField = nullptr;
    zm::ClassRecord* m_ElementClass = nullptr;
    bool m_IsArray = true;
};

// The body every kind's array command shares the shape of: fill the slot, run the element command,
// store back per the kind's rule.
enum class ScriptArraySlotRule
{
    kEmptyArrayWhenNull, // writing and remapping read from an existing array
    kNullWhenNull,       // reading and type trees
};
void RunArrayCommandWith(const SerializationCommand& command, SerializationCommandContext& context,
                         ScriptArraySlotRule rule, bool storeBack);
