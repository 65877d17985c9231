/*
 * Gathers objects, external files and script types and writes them out as one serialized asset
 * file. Write sorts the objects by path ID, builds the metadata once with zero placements just to
 * learn its size, streams the objects to the offset that follows from it, then rebuilds the
 * metadata with the real placements and puts it, with the header, in front. During the streaming,
 * references are converted through a thread-local pointer to the writer, so a referenced object
 * must be added or mapped before Write or its reference comes out null.
 */
#include "Tools/AssetFileWriter/AssetFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Persistence/AssetFileFormat.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/AssetFileWriter/FileCacheWriter.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the writer stores data in the machine's byte order");

namespace
{
// Objects start at multiples of 8 so that their 8-byte fields may be read in place.
constexpr uint64_t kObjectAlignment = 8;
// The metadata is followed by padding up to this boundary before the object data.
constexpr uint64_t kDataAlignment = 16;

// The writer whose map the reference conversion uses while Write runs.
thread_local const AssetFileWriter* t_ActiveWriter = nullptr;

// The conversion's arguments do not say which writer is at work, hence the thread-local.
void ConvertWithActiveWriter(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    t_ActiveWriter->FileIDAndPathIDOf(instanceID, fileID, pathID);
}

// Points the transfers' reference conversion at a writer for one scope and restores what was installed.
class ScopedWriterReferenceHook
{
public:
    explicit ScopedWriterReferenceHook(const AssetFileWriter& writer) : m_Saved(GetPersistentReferenceHooks())
    {
        // The writer is set before the hook goes in, and the destructor takes the hook out before
        // clearing it, so the conversion finds a writer for as long as this scope has it
        // installed.
        t_ActiveWriter = &writer;
        PersistentReferenceHooks hooks = m_Saved;
        hooks.instanceIDToFileIDAndPathID = &ConvertWithActiveWriter;
        SetPersistentReferenceHooks(hooks);
    }
    ~ScopedWriterReferenceHook()
    {
        SetPersistentReferenceHooks(m_Saved);
        t_ActiveWriter = nullptr;
    }

private:
    PersistentReferenceHooks m_Saved;
};

// Little-endian metadata, with alignment counted from the start of the block.
class MetadataBuilder
{
public:
    explicit MetadataBuilder(dynamic_array<uint8_t>& out) : m_Out(out) { m_Out.clear(); }

    void Bytes(const void* data, size_t size)
    {
        size_t at = m_Out.size();
        m_Out.resize_uninitialized(at + size, true);
        if (size)
            std::memcpy(m_Out.data() + at, data, size);
    }
    template <class T>
    void Value(T value)
    {
        Bytes(&value, sizeof(T));
    }
    void String(const char* text) { Bytes(text, std::strlen(text) + 1); }
    void Align4()
    {
        // A block of 13 bytes gets three zeros and ends at 16; one already at a multiple of 4 gets
        // none.
        while (m_Out.size() % 4 != 0)
            Value<uint8_t>(0);
    }

private:
    dynamic_array<uint8_t>& m_Out;
};

// Both counts come first, then the nodes, then the string buffer. Nodes are copied whole, so the
// memory layout of TypeTreeNode is the stored layout and a change to the struct changes the file.
void AppendTypeTreeBlob(MetadataBuilder& out, const TypeTree& tree)
{
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    out.Value(uint32_t(tree.GetNodeCount()));
    out.Value(uint32_t(strings.size()));
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        out.Bytes(&tree.GetNode(i), sizeof(TypeTreeNode));
    out.Bytes(strings.data(), strings.size());
}

void StoreBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

// pwrite may take fewer bytes than asked: when 60 of 100 are taken, the loop goes on with 40 at
// position + 60. A result of 0 counts as failure, which keeps the loop from spinning. Size 0
// succeeds without a call, as happens for the padding when the metadata already ends on the
// boundary.
bool WriteAll(int fileDescriptor, const void* data, size_t size, uint64_t position)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        ssize_t written = pwrite(fileDescriptor, bytes, size, off_t(position));
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
        position += uint64_t(written);
    }
    return true;
}
} // namespace

AssetFileWriter::AssetFileWriter(bool writeTypeTrees)
    : m_WriteTypeTrees(writeTypeTrees), m_Objects(kMemSerialization), m_ScriptTypes(kMemSerialization)
{
}

int64_t AssetFileWriter::AddObject(Object& object, int16_t scriptTypeIndex)
{
    // One above the largest is not in the set yet, so the call below does not refuse it: after a
    // chosen 11000 the next is 11001.
    int64_t pathID = m_LargestPathID + 1;
    AddObjectWithPathID(object, pathID, scriptTypeIndex);
    return pathID;
}

bool AssetFileWriter::AddObjectWithPathID(Object& object, int64_t pathID, int16_t scriptTypeIndex)
{
    // 0 is tested first so that it never enters the set; the insert both checks the ID and
    // reserves it.
    if (pathID == 0 || !m_PathIDs.insert(pathID).second)
        return false;
    m_Objects.push_back({&object, pathID, scriptTypeIndex});
    m_LargestPathID = std::max(m_LargestPathID, pathID);
    // File ID 0 means this file. An object added under two path IDs is stored twice, and
    // references to it go to the one added last.
    m_References[object.GetInstanceID()] = {0, pathID};
    return true;
}

int32_t AssetFileWriter::AddExternalFile(const char* pathName, const GUID& guid, int32_t type)
{
    m_Externals.push_back({EngineString(pathName), guid, type});
    return int32_t(m_Externals.size());
}

void AssetFileWriter::MapExternalObject(int32_t instanceID, int32_t externalIndex, int64_t pathID)
{
    m_References[instanceID] = {externalIndex, pathID};
}

int16_t AssetFileWriter::AddScriptType(int32_t localFileIndex, int64_t pathID)
{
    m_ScriptTypes.push_back({localFileIndex, pathID});
    return int16_t(m_ScriptTypes.size() - 1);
}

void AssetFileWriter::FileIDAndPathIDOf(int32_t instanceID, int32_t& fileID, int64_t& pathID) const
{
    // Instance ID 0 is not looked up, so it gives (0, 0) even if something was mapped to it.
    auto found = instanceID != 0 ? m_References.find(instanceID) : m_References.end();
    fileID = found != m_References.end() ? found->second.first : 0;
    pathID = found != m_References.end() ? found->second.second : 0;
}

// The metadata's layout depends only on the objects, types and names, never on the placements, so it
// can be built once to learn its size and again with the real placements.
void AssetFileWriter::BuildMetadata(const dynamic_array<Placement>& placements, dynamic_array<uint8_t>& out) const
{
    MetadataBuilder metadata(out);
    metadata.String(kAssetFileEngineVersion);
    metadata.Value(kAssetFileTargetPlatform);

    // The map puts the classes in rising ID order. emplace keeps the first object of each class,
    // which after Write's sort is the one with the lowest path ID, and its type tree stands for
    // the whole class.
    std::map<int32_t, Object*> types;
    for (const PendingObject& pending : m_Objects)
        types.emplace(pending.object->GetClassIDVirtual(), pending.object);
    metadata.Value<uint8_t>(m_WriteTypeTrees ? 1 : 0);
    metadata.Value(int32_t(types.size()));
    for (const auto& [classID, object] : types)
    {
        metadata.Value(classID);
        const uint32_t hash[4] = {};
        metadata.Bytes(hash, sizeof(hash));
        if (!m_WriteTypeTrees)
            continue;
        TypeTree tree(kMemTempAlloc);
        GenerateObjectTypeTree(*object, tree, kAssetFileOptionOpened | kAssetFileOptionTypeTreeForCompare);
        AppendTypeTreeBlob(metadata, tree);
    }

    metadata.Value(int32_t(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const PendingObject& pending = m_Objects[i];
        int32_t classID = pending.object->GetClassIDVirtual();
        // An entry takes 8 + 4 + 4 + 4 + 2 + 2 + 1 = 25 bytes, so this adds 3 bytes between
        // neighbours and entries lie 28 bytes apart.
        metadata.Align4();
        metadata.Value(pending.pathID);
        metadata.Value(placements[i].byteStart);
        metadata.Value(placements[i].byteSize);
        metadata.Value(classID);
        metadata.Value(uint16_t(classID));
        metadata.Value(pending.scriptTypeIndex);
        metadata.Value<uint8_t>(0);
    }

    metadata.Value(int32_t(m_ScriptTypes.size()));
    for (const ScriptType& script : m_ScriptTypes)
    {
        metadata.Value(script.localFileIndex);
        metadata.Align4();
        metadata.Value(script.pathID);
    }

    metadata.Value(int32_t(m_Externals.size()));
    for (const ExternalFile& external : m_Externals)
    {
        metadata.String("");
        metadata.Bytes(external.guid.data, sizeof(external.guid.data));
        metadata.Value(external.type);
        metadata.String(external.pathName.c_str());
    }
    metadata.String("");
}

bool AssetFileWriter::WriteObjects(int fileDescriptor, uint64_t dataOffset, const char* path,
                                   dynamic_array<Placement>& placements, uint64_t& dataSize, EngineString& error)
{
    FileCacheWriter cacher(fileDescriptor, dataOffset, path);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kTransferFileIDs, kAssetFileTargetPlatform);
    cursor.InitWrite(cacher);
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        // After an object that ends at 21, three zero bytes follow and the next starts at 24.
        // Positions count from dataOffset, a multiple of 16, so the alignment holds in the file as
        // well.
        while (cursor.GetPosition() % kObjectAlignment != 0)
            cursor.WriteByte(0);
        uint64_t start = cursor.GetPosition();
        m_Objects[i].object->TransferStreamedWrite(writer);
        uint64_t end = cursor.GetPosition();
        // Tested before the casts below, which would cut larger offsets to 32 bits. The end is
        // counted from the start of the file because the header stores the whole file size in 32
        // bits too.
        if (dataOffset + end > UINT32_MAX)
        {
            cursor.CompleteWriting();
            error = "The objects do not fit in a serialized file (over 4 GiB)";
            return false;
        }
        placements[i] = {uint32_t(start), uint32_t(end - start)};
    }
    dataSize = cursor.GetPosition();
    if (!cursor.CompleteWriting())
    {
        error = FormatString("Could not write the objects to '%s': %s", path, std::strerror(errno));
        return false;
    }
    return true;
}

bool AssetFileWriter::Write(const char* path, EngineString& error)
{
    // The sort must precede both metadata builds and the streaming, because placements[i] belongs
    // to m_Objects[i] in all of them.
    std::sort(m_Objects.begin(), m_Objects.end(),
              [](const PendingObject& a, const PendingObject& b) { return a.pathID < b.pathID; });
    dynamic_array<Placement> placements(m_Objects.size(), kMemTempAlloc);
    std::fill(placements.begin(), placements.end(), Placement{0, 0});
    dynamic_array<uint8_t> metadata(kMemTempAlloc);
    BuildMetadata(placements, metadata);
    // Rounds up to the boundary: a header and metadata of 100 bytes together give (100 + 15) / 16
    // * 16 = 112, with 12 bytes of padding.
    uint64_t dataOffset = (kAssetFileHeaderSize + metadata.size() + kDataAlignment - 1) / kDataAlignment * kDataAlignment;

    // O_TRUNC empties an existing file at once, so a later failure cannot bring its old content
    // back. A failed open returns before the unlink.
    int fileDescriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fileDescriptor < 0)
    {
        error = FormatString("Could not create '%s': %s", path, std::strerror(errno));
        return false;
    }
    uint64_t dataSize = 0;
    bool written;
    {
        ScopedWriterReferenceHook hook(*this);
        written = WriteObjects(fileDescriptor, dataOffset, path, placements, dataSize, error);
    }
    if (written)
    {
        // Only numbers of fixed width change in this second build, so the metadata still ends
        // before dataOffset, where the objects already lie.
        BuildMetadata(placements, metadata);
        uint8_t header[kAssetFileHeaderSize] = {};
        StoreBigEndian(header, uint32_t(metadata.size()));
        StoreBigEndian(header + 4, uint32_t(dataOffset + dataSize));
        StoreBigEndian(header + 8, kAssetFileCurrentVersion);
        StoreBigEndian(header + 12, uint32_t(dataOffset));
        uint8_t padding[kDataAlignment] = {};
        uint64_t metadataEnd = kAssetFileHeaderSize + metadata.size();
        // The chain stops at the first failure, so errno belongs to that call. ftruncate sets the
        // file's length to the size stated in the header.
        written = WriteAll(fileDescriptor, header, sizeof(header), 0) &&
                  WriteAll(fileDescriptor, metadata.data(), metadata.size(), kAssetFileHeaderSize) &&
                  WriteAll(fileDescriptor, padding, dataOffset - metadataEnd, metadataEnd) &&
                  ftruncate(fileDescriptor, off_t(dataOffset + dataSize)) == 0;
        if (!written)
            error = FormatString("Could not write '%s': %s", path, std::strerror(errno));
    }
    // close stands first in the condition so that the descriptor is released on failure too; its
    // own error is reported only when nothing failed earlier, which keeps the first message.
    if (close(fileDescriptor) != 0 && written)
    {
        error = FormatString("Could not write '%s': %s", path, std::strerror(errno));
        written = false;
    }
    if (!written)
        unlink(path);
    return written;
}
