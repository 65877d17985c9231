#pragma once
// Former names of fields, so that the type-tree-driven reader finds a field stored under an older
// name: for a (type name, current field name) key, the set of names it had before. The type name is
// that of the enclosing node (the class name for a class's own fields, the structure's type name for a
// structure's fields). One global table holds the renames that classes register at start-up; a reader
// may carry a table of its own. Filled before any read, only looked up during reads, so readers on
// any thread may share the global table.
#include <cstddef>

#include "Runtime/Core/Memory/dynamic_array.h"

class FieldRenameTable
{
public:
    struct Entry
    {
        const char* typeName;
        const char* currentName;
        const char* formerName;
    };
    // The former names of one key: the entries [begin, end).
    struct Range
    {
        const Entry* begin = nullptr;
        const Entry* end = nullptr;
        bool Contains(const char* name) const;
    };

    // A table that copies the strings it is given keeps them (label Serialization); one that does not
    // keeps the caller's pointers, which must then outlive the table.
    explicit FieldRenameTable(bool copiesStrings);
    ~FieldRenameTable();
    FieldRenameTable(const FieldRenameTable&) = delete;
    FieldRenameTable& operator=(const FieldRenameTable&) = delete;

    void Add(const char* typeName, const char* formerName, const char* currentName);
    // The former names of the key; an empty range when there are none. Costs a binary search.
    Range Find(const char* typeName, const char* currentName) const;
    void Clear();

private:
    const char* Keep(const char* text);

    bool m_CopiesStrings;
    dynamic_array<Entry> m_Entries{kMemSerialization};
};

// The global table, created on first use or by InitializeFieldRenameTable at start-up and destroyed by
// CleanupFieldRenameTable at shutdown.
void InitializeFieldRenameTable();
void CleanupFieldRenameTable();
FieldRenameTable& GetFieldRenameTable();

// Adds a former name to the global table. The strings are kept, not copied.
void RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName);
