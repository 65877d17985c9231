/*
 * Stores renames as a flat array sorted by type name and current name, with one entry per former
 * name. Entries of one key therefore lie side by side, and a lookup can return them as a pointer
 * range without building a list. Add uses that same lookup to drop duplicates, then inserts at the
 * end of the key's run. Whether strings are copied is fixed at construction and decides both what
 * Keep returns and what Clear frees.
 */
#include "Runtime/Serialization/FieldRenameTable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"

namespace
{
// The former name takes no part, so all former names of a key compare equal.
int CompareKey(const FieldRenameTable::Entry& entry, const char* typeName, const char* currentName)
{
    int byType = std::strcmp(entry.typeName, typeName);
    return byType != 0 ? byType : std::strcmp(entry.currentName, currentName);
}

FieldRenameTable* gGlobalTable = nullptr;
} // namespace

bool FieldRenameTable::Range::Contains(const char* name) const
{
    for (const Entry* entry = begin; entry != end; ++entry)
        if (std::strcmp(entry->formerName, name) == 0)
            return true;
    return false;
}

FieldRenameTable::FieldRenameTable(bool copiesStrings) : m_CopiesStrings(copiesStrings)
{
}

FieldRenameTable::~FieldRenameTable()
{
    Clear();
}

const char* FieldRenameTable::Keep(const char* text)
{
    if (!m_CopiesStrings)
        return text;
    size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ZENTU_MALLOC(kMemSerialization, length));
    std::memcpy(copy, text, length);
    return copy;
}

void FieldRenameTable::Add(const char* typeName, const char* formerName, const char* currentName)
{
    // Checked before Keep, so a duplicate makes no string copies that nobody would free.
    Range existing = Find(typeName, currentName);
    if (existing.Contains(formerName))
        return;
    Entry entry = {Keep(typeName), Keep(currentName), Keep(formerName)};
    // upper_bound lands after the key's existing entries, so former names stay in the order they
    // were added.
    Entry* at = std::upper_bound(m_Entries.begin(), m_Entries.end(), entry, [](const Entry& a, const Entry& b) {
        return CompareKey(a, b.typeName, b.currentName) < 0;
    });
    // Taken as an index because EmplaceBackSlot may move the storage.
    size_t index = size_t(at - m_Entries.begin());
    m_Entries.EmplaceBackSlot();
    std::memmove(m_Entries.begin() + index + 1, m_Entries.begin() + index,
                 (m_Entries.size() - index - 1) * sizeof(Entry));
    m_Entries[index] = entry;
}

FieldRenameTable::Range FieldRenameTable::Find(const char* typeName, const char* currentName) const
{
    // With no matching key both ends meet at the insertion point, giving an empty range. The range
    // points into the table's storage, so it must not be used after an Add or Clear.
    const Entry* first = std::lower_bound(m_Entries.begin(), m_Entries.end(), 0, [&](const Entry& entry, int) {
        return CompareKey(entry, typeName, currentName) < 0;
    });
    const Entry* last = first;
    while (last != m_Entries.end() && CompareKey(*last, typeName, currentName) == 0)
        ++last;
    Range range;
    range.begin = first;
    range.end = last;
    return range;
}

void FieldRenameTable::Clear()
{
    // Only strings allocated by Keep may be freed; otherwise the pointers belong to the caller.
    if (m_CopiesStrings)
    {
        for (Entry& entry : m_Entries)
        {
            ZENTU_FREE(kMemSerialization, const_cast<char*>(entry.typeName));
            ZENTU_FREE(kMemSerialization, const_cast<char*>(entry.currentName));
            ZENTU_FREE(kMemSerialization, const_cast<char*>(entry.formerName));
        }
    }
    m_Entries.clear();
}

void InitializeFieldRenameTable()
{
    // The global table doesn't copy, so registered strings must outlive it. A repeated call keeps
    // the existing table and its entries.
    if (gGlobalTable == nullptr)
        gGlobalTable = ZentuNew<FieldRenameTable>(kMemSerialization, false);
}

void CleanupFieldRenameTable()
{
    ZentuDelete(gGlobalTable, kMemSerialization);
    // Cleared so that a later use creates a new, empty table instead of touching the deleted one.
    gGlobalTable = nullptr;
}

FieldRenameTable& GetFieldRenameTable()
{
    InitializeFieldRenameTable();
    return *gGlobalTable;
}

void RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName)
{
    GetFieldRenameTable().Add(typeName, formerName, currentName);
}
