/*
 * Builds the engine's table of internal calls from the per-class lists and keeps a second, growing
 * table for modules. The engine table is a copy made on the first request, with parameter lists
 * cut from the keys and entries grouped by class; this code only hands it out. Module entries take
 * another path: they go into the runtime's table at once and are remembered by address.
 */
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <strings.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/dynamic_array.h"

namespace
{
#define ZENTU_INTERNAL_CALL_LIST_ENTRIES(list) list(ZENTU_INTERNAL_CALL_ENTRY)

const InternalCallEntry kListOrder[] = {ZENTU_ENGINE_INTERNAL_CALL_LISTS(ZENTU_INTERNAL_CALL_LIST_ENTRIES)};

#undef ZENTU_INTERNAL_CALL_LIST_ENTRIES

constexpr size_t kEntryCount = sizeof(kListOrder) / sizeof(kListOrder[0]);

int CompareClassParts(const char* a, const char* b)
{
    // Ignoring case matters for the order: by byte value 'L' (76) would put "GL" before "Gizmos",
    // whose 'i' is 105. Entries of one class compare equal.
    EngineString left = InternalCallClassPart(a);
    EngineString right = InternalCallClassPart(b);
    return strcasecmp(left.c_str(), right.c_str());
}

// Lists may name a call's managed parameter list; the table registers and reports the bare key.
struct SortedEntries
{
    InternalCallEntry entries[kEntryCount];
    // Owns the characters of the shortened keys, which entries point into. Sorting moves the
    // entries but not these strings, so the pointers hold although the indexes no longer match. A
    // copied table would still point into the original's strings.
    EngineString bareKeys[kEntryCount];

    SortedEntries()
    {
        std::copy(kListOrder, kListOrder + kEntryCount, entries);
        for (size_t i = 0; i < kEntryCount; ++i)
        {
            // A key without a parameter list keeps pointing at its literal, and its bareKeys slot
            // stays empty.
            const char* parameters = std::strchr(entries[i].key, '(');
            if (parameters == nullptr)
                continue;
            // "ZentuEngine.LayerMask::NameToLayer(System.String)" becomes
            // "ZentuEngine.LayerMask::NameToLayer".
            bareKeys[i] = EngineString(entries[i].key, size_t(parameters - entries[i].key));
            entries[i].key = bareKeys[i].c_str();
        }
        // Stable, because entries of one class compare equal and must stay in list order.
        std::stable_sort(entries, entries + kEntryCount,
                         [](const InternalCallEntry& a, const InternalCallEntry& b)
                         { return CompareClassParts(a.key, b.key) < 0; });
    }
};

dynamic_array<const InternalCallEntry*>& ModuleEntries()
{
    // Created on first use, so a registration does not depend on the order in which static objects
    // are constructed.
    static dynamic_array<const InternalCallEntry*> entries(kMemMono);
    return entries;
}
} // namespace

EngineString InternalCallClassPart(const char* key)
{
    static const char kPrefix[] = "ZentuEngine.";
    // sizeof counts the terminating zero, hence the - 1.
    // "ZentuEngine.Vector3::INTERNAL_CALL_Slerp" gives "Vector3"; a key without the prefix is read
    // from its start, and one without "::" is returned whole after the prefix.
    const char* start = std::strncmp(key, kPrefix, sizeof(kPrefix) - 1) == 0 ? key + sizeof(kPrefix) - 1 : key;
    const char* end = std::strstr(start, "::");
    return end ? EngineString(start, size_t(end - start)) : EngineString(start);
}

const InternalCallEntry* GetEngineInternalCalls(size_t* count)
{
    static const SortedEntries sorted;
    *count = kEntryCount;
    return sorted.entries;
}

void RegisterModuleInternalCalls(const InternalCallEntry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Kept outside the assert so that the registration still happens in builds that compile
        // asserts away.
        [[maybe_unused]] bool added = zm::AddInternalCallWithoutParameters(entries[i].key, entries[i].function);
        assert(added && "internal call key registered twice");
        ModuleEntries().push_back(&entries[i]);
    }
}

const InternalCallEntry* const* GetModuleInternalCalls(size_t* count)
{
    *count = ModuleEntries().size();
    // The pointer holds only until the next module registration, which may move the array.
    return ModuleEntries().data();
}
