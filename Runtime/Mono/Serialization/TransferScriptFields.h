#pragma once
// The transfer of a script instance's serializable fields, called by the script behaviour's transfer
// routines after the behaviour's own fields, only when it has an instance. One overload per transfer
// kind that has script-field commands; ScriptFieldsTransferable tells the behaviour which kinds those
// are.
//
// Type trees describe the fields inside the behaviour's "Base" node (a null class-typed field gets its
// default object, as reading would give it), except trees for an asset file's per-class type table
// (kAssetFileOptionTypeTreeForCompare), which one class's behaviours of all scripts share. The
// type-tree-driven read finds each field by name in the stored tree, under the script class's renames,
// converts stored types it can and leaves missing fields as they are. The byte-swapped read is the
// streamed read of data in the other byte order.
//
// Stream layout (streamed write and read, the contract of object cloning): fields in list order, values
// in the machine's byte order; 1- and 2-byte values and every string are followed by alignment to 4;
// arrays and lists are an int32 count and the elements back to back (aligned after the last when the
// elements are 1 or 2 bytes); a reference is int32 file ID then int64 path ID (the instance ID and 0
// outside files). Stored counts that cannot fit in the bytes left fail the reader and read as empty.
//
// Threads: the thread that transfers the object, attached to the managed runtime. Cost: one cached
// list lookup per call, then one body per command; arrays of plain values move as one block.
#include <type_traits>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Serialization/TransferKinds.h"

void TransferScriptFields(StreamedWriter& writer, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache);
void TransferScriptFields(StreamedReader& reader, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache);
void TransferScriptFields(PPtrRemapper& remapper, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache);
void TransferScriptFields(TypeTreeBuilder& builder, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache);
// Expects the behaviour's "Base" node entered: it takes the script class's name as expected type there.
void TransferScriptFields(SafeReader& reader, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache);
void TransferScriptFields(SwappedReader& reader, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache);

template <class TransferFunction>
inline constexpr bool ScriptFieldsTransferable =
    std::is_same_v<TransferFunction, StreamedWriter> || std::is_same_v<TransferFunction, StreamedReader> ||
    std::is_same_v<TransferFunction, PPtrRemapper> || std::is_same_v<TransferFunction, TypeTreeBuilder> ||
    std::is_same_v<TransferFunction, SafeReader> || std::is_same_v<TransferFunction, SwappedReader>;
