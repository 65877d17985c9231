#pragma once
// The open view of one serialized asset file: header and metadata, the type entries with their stored
// type trees, the object table, the script-type table, the external files, the block cacher over the
// file and its resource images. The persistent manager opens every file and asks it to read objects
// into objects it produced; the bytes of one object are read by the transfer readers.
//
// Files are untrusted input: every metadata value is read inside the metadata block, the block must
// lie inside the file, and every object's byte range is checked against the file in 64 bits when the
// table is read, so no later read leaves the file.
//
// No lock of its own: opening, reading and every query run under the persistent manager's main mutex,
// on the main thread or the loading thread. Only the reference count is atomic.
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Persistence/AssetFileFormat.h"
#include "Runtime/Serialization/TypeEntry.h"

class FileCacherRead;
class Object;
class ResourceImage;

// A type as the file stores it, and whether its stored layout equals the class's current one.
struct AssetFileType
{
    enum LayoutState : int32_t
    {
        kLayoutNotCompared = -1,
        kLayoutEqual = 0,
        kLayoutDiffers = 1
    };
    AssetTypeEntry stored;
    int32_t layoutState = kLayoutNotCompared;
};

struct ObjectTableEntry
{
    int64_t pathID;
    uint32_t byteStart; // already increased by the data offset
    uint32_t byteSize;
    int32_t typeID;
    int16_t classID;
    int16_t scriptTypeIndex; // -1 for none
};

struct ScriptTypeRef
{
    int32_t localFileIndex; // 0 this file, k external file k
    int64_t pathID;
};

struct ExternalFileEntry
{
    EngineString pathName;
    int32_t type = 0;
    GUID guid;
};

class AssetFile
{
public:
    enum OpenResult
    {
        kOpenSucceeded = 0,
        kOpenInvalid = -1,
        kOpenTooNew = 1
    };

    AssetFile();
    // Owners call Release instead; the destructor is public only for the allocator's delete.
    ~AssetFile();
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;

    // Creates the cacher on path, takes over the resource images (any slot may be null), records the
    // placement (size -1: the file's length) and reads header and metadata. Call once.
    int Open(const char* path, ResourceImage* const (&resourceImages)[kResourceImageCount], uint64_t blockSize,
             uint32_t options, uint32_t baseOffset, int64_t size);
    // After an Open that answered kOpenInvalid: one sentence saying what is wrong with the file, or
    // null when the open has logged its own message (build target, engine version, old scripts).
    const char* GetOpenError() const { return m_OpenError; }

    // Reads the stored data of pathID into object (which the caller produced). storedTree receives the
    // type's stored tree (owned by the file, may be null). False for a path ID the table lacks, and when
    // the data is corrupt (a read went outside the object's bytes or a block could not be read): the
    // reader has logged it, naming the file, and the object holds defined but meaningless values.
    bool ReadObject(int64_t pathID, bool persistent, TypeTree*& storedTree, bool& readByTypeTree, Object& object);

    // Class ID (sign-extended) and script reference ((-1, 0) without one) of a stored object.
    bool DescribeObject(int64_t pathID, int32_t& classID, ScriptTypeRef& script) const;
    bool HasObject(int64_t pathID) const { return FindObject(pathID) != nullptr; }
    // -1 for a path ID the table lacks.
    int32_t ClassIDOf(int64_t pathID) const;
    // Path IDs in table order of every object whose class the registry can produce.
    void LoadableLocalIDs(dynamic_array<int64_t>& out) const;
    // Created empty on first lookup.
    AssetFileType& GetTypeEntry(int32_t typeID);

    typedef std::vector<ObjectTableEntry, stl_allocator<ObjectTableEntry, kMemSerialization>> ObjectTable;
    const ObjectTable& GetObjectTable() const { return m_Objects; }
    const dynamic_array<ScriptTypeRef>& GetScriptTypes() const { return m_ScriptTypes; }
    // External files are counted from 1.
    int32_t GetExternalFileCount() const { return int32_t(m_Externals.size()); }
    const ExternalFileEntry& GetExternalFile(int32_t k) const { return m_Externals[size_t(k - 1)]; }

    bool IsByteSwapped() const { return m_ByteSwapped; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetOptions() const { return m_Options; }
    bool IsOpenedFromMemory() const { return m_OpenedFromMemory; }
    void SetOpenedFromMemory(bool fromMemory) { m_OpenedFromMemory = fromMemory; }
    const ResourceImage* GetResourceImage(int slot) const { return m_ResourceImages[slot]; }
    const char* GetPathName() const;

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // At 0 the file is destroyed with its cacher, resource images, tables and stored trees.
    void Release();

private:
    friend class AssetFileMetadataParser;

    int ReadHeader();
    int Invalid(const char* cause);
    bool ExtractScriptTypesFromOldFile();
    void PatchClassIDs();
    const ObjectTableEntry* FindObject(int64_t pathID) const;
    void CompareLayout(AssetFileType& type, Object& object);

    std::map<int32_t, AssetFileType, std::less<int32_t>, stl_allocator<std::pair<const int32_t, AssetFileType>, kMemSerialization>>
        m_Types;
    uint32_t m_BaseOffset = 0;
    uint32_t m_Size = 0;
    ObjectTable m_Objects;
    bool m_ByteSwapped = false;
    bool m_OpenedFromMemory = false;
    uint32_t m_Options = 0;
    bool m_HasTypeTrees = false;
    int32_t m_TargetPlatform = -2;
    dynamic_array<ScriptTypeRef> m_ScriptTypes{kMemSerialization};
    std::vector<ExternalFileEntry, stl_allocator<ExternalFileEntry, kMemSerialization>> m_Externals;
    FileCacherRead* m_Cacher = nullptr;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};
    std::atomic<int32_t> m_ReferenceCount{1};
    uint32_t m_FormatVersion = 0;
    const char* m_OpenError = nullptr;
};

// Logs the size mismatch of an object read with the plain readers (or past its end by the type-tree
// reader).
void ReportSerializationSizeMismatch(int32_t classID, uint32_t byteSize, uint64_t bytesRead);
