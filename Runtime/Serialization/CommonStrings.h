#pragma once
// The fixed table of type and field names that type trees share. A type-tree string offset with bit 31
// set points into this table instead of the tree's own string buffer, and such offsets are stored in
// files: the table's bytes (99 names, each followed by a NUL, then one more NUL for the empty string at
// offset 1042) are part of the file format and never change. Read-only after static initialisation,
// so any thread may use it.
#include <cstddef>
#include <cstdint>

inline constexpr size_t kCommonStringTableSize = 1043;
inline constexpr uint32_t kCommonStringOffsetBit = 0x80000000u;

// The table's first byte; entries are NUL-terminated and follow one another.
const char* GetCommonStringTable();

// True when the address lies inside the table.
bool IsInCommonStringTable(const char* text);

// The table's copy of a string equal to text; text itself when it already lies inside the table; null
// when the table holds no equal string (or text is null). Costs a scan of at most 99 short names.
const char* FindCommonString(const char* text);
