/*
 * Keeps two separate stores: the class records with their name map and bit matrix, and a callback
 * table indexed by class ID that comes into being on first use. CreateClassRegistryTables must run
 * first; CallClassRegisterFunctions then lets the stored register functions add records and
 * derives the matrix from the finished base chains. Lookups and ProduceObject read those results.
 * Clean-up callbacks run before their table is freed.
 */
#include "Runtime/Objects/ClassRegistry.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// Orders by text instead of by address, so a name in any buffer finds its entry. The map stores
// the pointers themselves, which is why registered names must outlive it.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::map<const char*, int32_t, NameLess, stl_allocator<std::pair<const char* const, int32_t>, kMemBaseObject>>
    NameMap;

constexpr int kMatrixBits = kClassIDCount * kClassIDCount;
// Rounded up to whole words: 321 * 321 = 103041 bits fill 3220 words and need one more for the
// last bit.
constexpr int kMatrixWords = (kMatrixBits + 31) / 32; // 3221

struct RegistryTables
{
    ClassRecord records[kClassIDCount];
    bool present[kClassIDCount];
    uint32_t registered[(kClassIDCount + 31) / 32];
    uint32_t derivedFrom[kMatrixWords];
    NameMap names;
};

struct ClassCallbacks
{
    ClassCallback registerFunction;
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

RegistryTables* s_Tables = nullptr;
dynamic_array<ClassCallbacks>* s_Callbacks = nullptr;

inline bool TestBit(const uint32_t* bits, int index)
{
    // The upper bits of the index choose the word and the low five the bit: index 70 is bit 6 of
    // word 2.
    return (bits[index >> 5] >> (index & 31)) & 1u;
}

inline void SetBit(uint32_t* bits, int index, bool value)
{
    if (value)
        bits[index >> 5] |= 1u << (index & 31);
    else
        bits[index >> 5] &= ~(1u << (index & 31));
}

dynamic_array<ClassCallbacks>& Callbacks()
{
    if (s_Callbacks == nullptr)
        s_Callbacks = ZentuNew<dynamic_array<ClassCallbacks>>(kMemBaseObject, kMemBaseObject);
    return *s_Callbacks;
}
} // namespace

void CreateClassRegistryTables()
{
    if (s_Tables)
        return;
    s_Tables = ZentuNew<RegistryTables>(kMemBaseObject);
    // The plain arrays are cleared one by one because the struct also holds a constructed map,
    // which a memset over the whole struct would overwrite.
    std::memset(s_Tables->records, 0, sizeof(s_Tables->records));
    std::memset(s_Tables->present, 0, sizeof(s_Tables->present));
    std::memset(s_Tables->registered, 0, sizeof(s_Tables->registered));
    std::memset(s_Tables->derivedFrom, 0, sizeof(s_Tables->derivedFrom));
}

void DestroyClassRegistryTables()
{
    // The records live inside the tables, so every ClassRecord pointer handed out earlier is
    // invalid from here on.
    ZentuDelete(s_Tables, kMemBaseObject);
    s_Tables = nullptr;
}

const ClassRecord* AddClassToRegistry(int classID, int baseClassID, const char* name, int instanceSize,
                                      ClassFactory factory, bool isAbstract, bool additionalFlag)
{
    if (s_Tables == nullptr || !IsValidClassID(classID))
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Class ID %d of '%s' lies outside the class-ID space", classID,
                      name ? name : "");
        ErrorString(message);
        return nullptr;
    }
    if (s_Tables->present[classID])
        return &s_Tables->records[classID];

    ClassRecord& record = s_Tables->records[classID];
    // The base has to be registered already. Otherwise this pointer stays null, and the matrix,
    // built by following it, would lack all ancestors of the class.
    record.base = FindClassRecord(baseClassID);
    record.factory = factory;
    record.classID = classID;
    record.name = name;
    record.instanceSize = instanceSize;
    record.isAbstract = isAbstract;
    record.additionalFlag = additionalFlag;
    s_Tables->present[classID] = true;
    // Emplace keeps an existing entry, so if two classes shared a name, the lookup would go on
    // giving the ID of the first.
    s_Tables->names.emplace(name, classID);
    return &record;
}

const ClassRecord* FindClassRecord(int classID)
{
    if (s_Tables == nullptr || !IsValidClassID(classID) || !s_Tables->present[classID])
        return nullptr;
    return &s_Tables->records[classID];
}

const char* ClassNameForID(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    return record ? record->name : "";
}

int ClassIDForName(const char* name)
{
    if (s_Tables == nullptr || name == nullptr)
        return -1;
    NameMap::const_iterator it = s_Tables->names.find(name);
    return it == s_Tables->names.end() ? -1 : it->second;
}

int GetBaseClassID(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    return record && record->base ? record->base->classID : 0;
}

bool IsDerivedFromClassID(int derivedClassID, int baseClassID)
{
    // Both IDs need the check, not just the sum: base 321 with derived 0 would give index 321,
    // which is the bit for base 0 in the row of class 1.
    if (s_Tables == nullptr || !IsValidClassID(derivedClassID) || !IsValidClassID(baseClassID))
        return false;
    // Each derived class owns a row of 321 bits with one column per possible base. Derived 2 and
    // base 1 give index 1 + 321 * 2 = 643, which is bit 3 of word 20.
    return TestBit(s_Tables->derivedFrom, baseClassID + kClassIDCount * derivedClassID);
}

void CollectDerivedClassIDs(int baseClassID, dynamic_array<int32_t>& out, bool nonAbstractOnly)
{
    if (s_Tables == nullptr)
        return;
    for (int classID = 0; classID < kClassIDCount; ++classID)
    {
        if (!s_Tables->present[classID] || !IsDerivedFromClassID(classID, baseClassID))
            continue;
        if (nonAbstractOnly && s_Tables->records[classID].isAbstract)
            continue;
        out.push_back(classID);
    }
}

void RegisterClassCallbacks(int classID, ClassCallback registerFunction, ClassCallback initialize,
                            ClassCallback postInitialize, ClassCallback cleanup)
{
    if (classID < 0)
        return;
    dynamic_array<ClassCallbacks>& callbacks = Callbacks();
    // Growing fills the gap with null callbacks, which the call loops skip: ID 5 on an empty table
    // creates slots 0 to 5.
    if (callbacks.size() <= size_t(classID))
        callbacks.ResizeWithValue(size_t(classID) + 1, ClassCallbacks{});
    ClassCallbacks& entry = callbacks[classID];
    // A slot holding four nulls looks the same as an unused one, so registering over it logs
    // nothing.
    if (entry.registerFunction || entry.initialize || entry.postInitialize || entry.cleanup)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "ClassID: %d is already registered. ClassID's have to be unique",
                      classID);
        ErrorString(message);
    }
    entry = ClassCallbacks{registerFunction, initialize, postInitialize, cleanup};
}

void CallClassRegisterFunctions()
{
    // Register functions may register further classes; the count is read again after every call.
    for (size_t i = 0; s_Callbacks && i < s_Callbacks->size(); ++i)
    {
        // Copied out before the call, because a register function that adds callbacks may make the
        // table grow and move its entries.
        ClassCallback function = (*s_Callbacks)[i].registerFunction;
        if (function)
            function();
    }
    if (s_Tables == nullptr)
        return;

    // Cleared so that a repeated run rebuilds both sets from the present records. This comes after
    // all register functions, when the base chains are complete.
    std::memset(s_Tables->registered, 0, sizeof(s_Tables->registered));
    std::memset(s_Tables->derivedFrom, 0, sizeof(s_Tables->derivedFrom));
    for (int derived = 0; derived < kClassIDCount; ++derived)
    {
        if (!s_Tables->present[derived])
            continue;
        SetBit(s_Tables->registered, derived, true);
        // The walk starts at the class itself, so a class counts as derived from itself. With C
        // based on B and B on A, row C gets the bits of C, B and A.
        for (const ClassRecord* record = &s_Tables->records[derived]; record; record = record->base)
            SetBit(s_Tables->derivedFrom, record->classID + kClassIDCount * derived, true);
    }
}

namespace
{
// The member pointer selects which callback to run, so one loop serves all three phases. The table
// pointer and size are read again on each turn, as a callback may register more.
template <ClassCallback ClassCallbacks::*Member>
void CallEach()
{
    for (size_t i = 0; s_Callbacks && i < s_Callbacks->size(); ++i)
    {
        ClassCallback function = (*s_Callbacks)[i].*Member;
        if (function)
            function();
    }
}
} // namespace

void CallClassInitializeCallbacks()
{
    CallEach<&ClassCallbacks::initialize>();
}

void CallClassPostInitializeCallbacks()
{
    CallEach<&ClassCallbacks::postInitialize>();
}

void CallClassCleanupCallbacks()
{
    CallEach<&ClassCallbacks::cleanup>();
    ZentuDelete(s_Callbacks, kMemBaseObject);
    s_Callbacks = nullptr;
}

Object* ProduceObject(int classID, int instanceID, MemoryLabel label, ObjectCreationMode mode)
{
    const ClassRecord* record = FindClassRecord(classID);
    // An abstract class is refused even when a factory is attached to it.
    if (record == nullptr || record->factory == nullptr || record->isAbstract)
        return nullptr;
    Object* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    // With a given ID, the ID and the class bits are set before the object enters the map. The
    // mode selects the map call; under a mode other than these two the object keeps its ID but is
    // not entered here.
    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        SetObjectClassIDBits(*object);
        if (mode == kCreateObjectDefault)
            RegisterObjectInMapLocked(*object);
        else if (mode == kCreateObjectRegistryLocked)
            RegisterObjectInMap(*object);
    }
    else if (mode == kCreateObjectRegistryLocked)
    {
        // This mode takes its ID through the unlocked variant and registers in a separate step,
        // whereas the branch below leaves both to one call.
        object->SetInstanceID(TakeNextRuntimeInstanceIDValueUnlocked());
        SetClassIDBitsAndRegister(*object);
    }
    else
    {
        TakeNextRuntimeInstanceID(*object);
    }
    return object;
}
