#pragma once
// The type entry that a serialized file of version 13 or later keeps for each class it stores: the
// script ID (script classes only, negative class IDs), the type hash and, when the file carries type
// trees, the tree of the layout the class was written with. The file's metadata reader reads one entry
// per class after the class ID; the entry owns its tree for the life of the file.
#include <cstdint>

#include "Runtime/Serialization/TypeTree.h"

struct AssetTypeEntry
{
    AssetTypeEntry() = default;
    ~AssetTypeEntry();
    AssetTypeEntry(const AssetTypeEntry&) = delete;
    AssetTypeEntry& operator=(const AssetTypeEntry&) = delete;

    int32_t classID = 0;
    uint32_t scriptID[4] = {};
    uint32_t typeHash[4] = {};
    TypeTree* typeTree = nullptr; // owned; null when the file has no type trees
};

// Reads the entry that follows classID at the cursor and advances past it. The 16-byte values are read
// as four 32-bit words in the metadata's byte order. False (tree released, cursor where the failure
// was found) when the metadata ends early or the tree cannot be read.
bool ReadTypeEntry(AssetTypeEntry& entry, const uint8_t*& cursor, const uint8_t* end, int fileVersion,
                   bool hasTypeTree, int32_t classID, bool swapped);
