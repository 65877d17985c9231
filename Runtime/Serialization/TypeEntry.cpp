/*
 * Fills one class's type entry from file metadata: the 16-byte hashes first, then, when present, a
 * type tree built on the heap and handed to the entry, whose destructor frees it.
 */
#include "Runtime/Serialization/TypeEntry.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Serialization/ByteSwap.h"

namespace
{
bool ReadWords(uint32_t (&words)[4], const uint8_t*& cursor, const uint8_t* end, bool swapped)
{
    if (end - cursor < 16)
        return false;
    std::memcpy(words, cursor, 16);
    if (swapped)
        for (uint32_t& word : words)
            word = SwapBytes32(word);
    cursor += 16;
    return true;
}
} // namespace

AssetTypeEntry::~AssetTypeEntry()
{
    ZentuDelete(typeTree, kMemTypeTree);
}

bool ReadTypeEntry(AssetTypeEntry& entry, const uint8_t*& cursor, const uint8_t* end, int fileVersion,
                   bool hasTypeTree, int32_t classID, bool swapped)
{
    entry.classID = classID;
    // A script class has 32 bytes of hashes before its tree, other classes 16.
    if (classID < 0 && !ReadWords(entry.scriptID, cursor, end, swapped))
        return false;
    if (!ReadWords(entry.typeHash, cursor, end, swapped))
        return false;
    if (!hasTypeTree)
        return true;

    TypeTree* tree = ZentuNew<TypeTree>(kMemTypeTree, kMemTypeTree);
    if (!tree->ReadFromMetadata(cursor, end, fileVersion, swapped))
    {
        ZentuDelete(tree, kMemTypeTree);
        return false;
    }
    // The previous tree is released only once the new one has been read in full, so a failed read
    // leaves entry.typeTree as it was.
    ZentuDelete(entry.typeTree, kMemTypeTree);
    entry.typeTree = tree;
    return true;
}
