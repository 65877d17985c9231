#pragma once
// Writes serialized asset files in the current format version with little-endian data: the header,
// the metadata (engine version, target platform, one type per class with its type tree, the object
// table, script types, external files) and each object's fields through the streamed writer, straight
// into the file. The data builder writes the player's data with it and tests write their fixtures.
//
// Files it writes open on the reader's fast path: the stored type tree of every class is the tree the
// running code generates, so objects are read back with the plain streamed reader. Path IDs are small
// and dense unless a caller gives its own (the built-in resource file has fixed ones); each object
// starts at an 8-byte aligned offset.
//
// References are written relative to this file through the writer's own map: objects added to the
// writer are (0, their path ID), objects mapped with MapExternalObject are (external index, path ID),
// anything else is written as the null reference. While Write runs, the transfers' reference
// conversion is pointed at the writer, so Write must not run while objects are being loaded on another
// thread. One thread; the objects must stay alive until Write returns.
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/GUID.h"

class Object;

class AssetFileWriter
{
public:
    // Without type trees the reader takes the objects' layouts on trust and checks the engine version.
    explicit AssetFileWriter(bool writeTypeTrees = true);

    // Returns the object's path ID: one above the largest given so far (1 for the first).
    int64_t AddObject(Object& object, int16_t scriptTypeIndex = -1);
    // A chosen path ID; false (nothing added) when it is 0 or already taken.
    bool AddObjectWithPathID(Object& object, int64_t pathID, int16_t scriptTypeIndex = -1);
    // Returns the external file's local index k (1 for the first).
    int32_t AddExternalFile(const char* pathName, const GUID& guid = GUID(), int32_t type = 0);
    // References to the instance ID are written as (externalIndex, pathID).
    void MapExternalObject(int32_t instanceID, int32_t externalIndex, int64_t pathID);
    // Returns the script type's index for AddObject.
    int16_t AddScriptType(int32_t localFileIndex, int64_t pathID);

    // Writes the file; false with a message in error when it cannot be created or written or when the
    // result would not fit the format's 32-bit sizes. A failed write leaves no file behind.
    bool Write(const char* path, EngineString& error);

    // The reference form of an instance ID under this writer's map; (0, 0) when unmapped.
    void FileIDAndPathIDOf(int32_t instanceID, int32_t& fileID, int64_t& pathID) const;

private:
    struct PendingObject
    {
        Object* object;
        int64_t pathID;
        int16_t scriptTypeIndex;
    };
    struct ExternalFile
    {
        EngineString pathName;
        GUID guid;
        int32_t type;
    };
    struct ScriptType
    {
        int32_t localFileIndex;
        int64_t pathID;
    };
    struct Placement
    {
        uint32_t byteStart;
        uint32_t byteSize;
    };

    void BuildMetadata(const dynamic_array<Placement>& placements, dynamic_array<uint8_t>& out) const;
    bool WriteObjects(int fileDescriptor, uint64_t dataOffset, const char* path, dynamic_array<Placement>& placements,
                      uint64_t& dataSize, EngineString& error);

    bool m_WriteTypeTrees;
    dynamic_array<PendingObject> m_Objects;
    std::vector<ExternalFile> m_Externals;
    dynamic_array<ScriptType> m_ScriptTypes;
    // Instance ID -> (local file index, path ID).
    std::map<int32_t, std::pair<int32_t, int64_t>> m_References;
    std::unordered_set<int64_t> m_PathIDs;
    int64_t m_LargestPathID = 0;
};
