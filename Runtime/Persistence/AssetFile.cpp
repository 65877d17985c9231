/*
 * Opens a serialized asset file and fills objects from it. Open creates the cached reader and
 * calls ReadHeader, which checks the header, loads the metadata block into temporary memory and
 * has the parser fill the type, object, script and external tables of the AssetFile. Older files
 * then get their script table rebuilt from object data, and outdated class IDs are patched last.
 * Queries bisect the object table, which the parser only accepts in ascending order. ReadObject
 * picks between a fast streamed read and a slower one guided by the stored type tree, depending on
 * a layout comparison remembered for each type.
 */
#include "Runtime/Persistence/AssetFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"

// ---------------------------------------------------------------------------------------------------
// Metadata: every read is checked against the end of the block; the first short read fails the parse.

class AssetFileMetadataParser
{
public:
    // The byte order is copied from the file here, so m_ByteSwapped must be set before the parser
    // is constructed. The block is borrowed and has to outlive the parser.
    AssetFileMetadataParser(AssetFile& file, const uint8_t* begin, const uint8_t* end, uint32_t version,
                            uint32_t dataOffset, uint64_t dataLimit)
        : m_File(file), m_Begin(begin), m_Cursor(begin), m_End(end), m_Version(version), m_DataOffset(dataOffset),
          m_DataLimit(dataLimit), m_Swapped(file.m_ByteSwapped)
    {
    }

    bool Parse();
    // What was wrong when Parse failed; null when the failure has logged its own message.
    const char* Failure() const { return m_Failure; }

private:
    // Returns false so that a caller can record the cause and leave in one statement. The cause is
    // kept as a pointer, which suits string literals.
    bool Fail(const char* cause)
    {
        m_Failure = cause;
        return false;
    }
    template <class T>
    bool Read(T& value)
    {
        if (size_t(m_End - m_Cursor) < sizeof(T))
            return false;
        // Copied bytewise because the cursor need not be aligned for T.
        std::memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        if (m_Swapped)
            SwapEndianBytes(value);
        return true;
    }
    // Up to the first NUL, or to the end of the block when none comes; never fails. An empty block
    // has no address at all, so nothing is searched in it.
    const char* ReadString(EngineString& out)
    {
        const uint8_t* nul =
            m_Cursor == m_End ? nullptr : static_cast<const uint8_t*>(std::memchr(m_Cursor, 0, size_t(m_End - m_Cursor)));
        const uint8_t* stop = nul ? nul : m_End;
        out.assign(reinterpret_cast<const char*>(m_Cursor), size_t(stop - m_Cursor));
        // Steps over the NUL when there is one; otherwise the cursor stops at the end and later
        // reads of fixed-size values fail.
        m_Cursor = nul ? nul + 1 : m_End;
        return out.c_str();
    }
    bool Skip(size_t count)
    {
        if (size_t(m_End - m_Cursor) < count)
            return false;
        m_Cursor += count;
        return true;
    }
    // Alignment counts from the start of the block, not from the address in memory. At offset 25
    // it skips (4 - 1) % 4 = 3 bytes to 28; at offset 24 the outer remainder turns 4 into 0.
    bool AlignTo4() { return Skip((4 - size_t(m_Cursor - m_Begin) % 4) % 4); }
    // A count that cannot fit in the rest of the block at minimumSize bytes per entry is refused before
    // anything is reserved for it.
    bool ReadCount(int32_t& count, size_t minimumSize)
    {
        // The product is formed in 64 bits so it cannot wrap. With 1000 bytes left and 20 bytes
        // per entry, a count of 50 passes and 51 is refused.
        return Read(count) && count >= 0 && uint64_t(count) * minimumSize <= uint64_t(m_End - m_Cursor);
    }
    bool ReadPathID(int64_t& pathID);

    bool ReadTargetPlatform();
    bool ReadTypes();
    bool ReadObjectTable();
    bool CheckEngineVersion(const EngineString& engineVersion) const;
    bool ReadScriptTypes();
    bool ReadExternals();

    AssetFile& m_File;
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    uint32_t m_Version;
    uint32_t m_DataOffset;
    uint64_t m_DataLimit;
    bool m_Swapped;
    const char* m_Failure = nullptr;
};

// Reads the tables in the order they are stored, since none of them carries its own position;
// skipping or swapping a step would misread what follows. The format version decides which parts
// are present.
bool AssetFileMetadataParser::Parse()
{
    EngineString engineVersion;
    if (m_Version >= 7)
        ReadString(engineVersion);
    if (m_Version >= 8 && !ReadTargetPlatform())
        return false;
    if (!ReadTypes())
        return Fail("The type table or a stored type tree does not fit in the metadata.");
    if (m_Version >= 7 && m_Version <= 13 && !Skip(4))
        return Fail("The metadata ends before the object table.");
    // ReadObjectTable may already have set a more precise cause, which must not be overwritten by
    // the general one.
    if (!ReadObjectTable())
        return m_Failure ? false : Fail("The object table does not fit in the metadata.");
    // Comes after the types and objects because the check depends on whether there are any objects
    // and type trees.
    if (!CheckEngineVersion(engineVersion))
        return false;
    if (m_Version >= 11 && !ReadScriptTypes())
        return Fail("The script-type table does not fit in the metadata.");
    if (!ReadExternals())
        return Fail("The list of external files does not fit in the metadata.");
    if (m_Version >= 5)
    {
        // The string is read past and dropped; a missing one is no error, because ReadString
        // accepts the end of the block.
        EngineString trailing;
        ReadString(trailing);
    }
    return true;
}

// A foreign platform is logged here and leaves m_Failure null, so the message is not replaced by a
// second cause.
bool AssetFileMetadataParser::ReadTargetPlatform()
{
    if (!Read(m_File.m_TargetPlatform))
        return Fail("The metadata ends before the target platform.");
    if (m_File.m_TargetPlatform == kAssetFileTargetPlatform)
        return true;
    EngineString message = FormatString(
        "The file can not be loaded because it was created for another build target that is not compatible with "
        "this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used "
        "by.\nFile's Build target is: %d\n",
        m_File.m_TargetPlatform);
    ErrorString(message.c_str());
    return false;
}

bool AssetFileMetadataParser::ReadTypes()
{
    bool newLayout = m_Version >= 13;
    uint8_t typeTreesPresent = 0;
    if (newLayout && !Read(typeTreesPresent))
        return false;
    int32_t count;
    // The minimum size is a lower bound for one entry; in the old layout that is the 4 bytes of
    // the class ID alone.
    if (!ReadCount(count, newLayout ? 20 : 4))
        return false;
    // The old layout has no flag of its own: each of its entries carries a tree, so a count above
    // zero means that trees are present.
    m_File.m_HasTypeTrees = newLayout ? typeTreesPresent != 0 : count > 0;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t classID;
        if (!Read(classID))
            return false;
        AssetTypeEntry& entry = m_File.GetTypeEntry(classID).stored;
        if (newLayout)
        {
            if (!ReadTypeEntry(entry, m_Cursor, m_End, int(m_Version), typeTreesPresent != 0, classID, m_Swapped))
                return false;
            continue;
        }
        // The tree is read completely before it is attached, so a failed read frees only the new
        // tree and leaves the entry as it was.
        TypeTree* tree = ZentuNew<TypeTree>(kMemTypeTree, kMemTypeTree);
        if (!tree->ReadFromMetadata(m_Cursor, m_End, int(m_Version), m_Swapped))
        {
            ZentuDelete(tree, kMemTypeTree);
            return false;
        }
        // When a class ID occurs twice, the earlier tree is freed and the later one stays.
        ZentuDelete(entry.typeTree, kMemTypeTree);
        entry.classID = classID;
        entry.typeTree = tree;
    }
    return true;
}

// From version 14 on, path IDs are 64-bit values aligned to 4 bytes; before that they are 32-bit
// and sign-extended, so -1 stays -1.
bool AssetFileMetadataParser::ReadPathID(int64_t& pathID)
{
    if (m_Version >= 14)
        return AlignTo4() && Read(pathID);
    int32_t narrow;
    if (!Read(narrow))
        return false;
    pathID = narrow;
    return true;
}

bool AssetFileMetadataParser::ReadObjectTable()
{
    int32_t count;
    // Version 14 entries take 8 + 4 + 4 + 4 + 2 + 2 = 24 bytes, older ones 4 bytes less for the
    // narrow path ID. Alignment and the extra byte of version 15 only add to that.
    if (!ReadCount(count, m_Version >= 14 ? 24 : 20))
        return false;
    m_File.m_Objects.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        ObjectTableEntry entry;
        uint16_t classID;
        if (!ReadPathID(entry.pathID) || !Read(entry.byteStart) || !Read(entry.byteSize) || !Read(entry.typeID) ||
            !Read(classID))
            return false;
        entry.classID = int16_t(classID);
        entry.scriptTypeIndex = -1;
        // The two bytes exist in each version but hold a script index only from version 11 on;
        // before that they are skipped and the index stays -1.
        if (m_Version >= 11 ? !Read(entry.scriptTypeIndex) : !Skip(2))
            return false;
        // This byte leaves the cursor unaligned: an entry from offset 0 ends at 25, and ReadPathID
        // moves the next one to 28.
        if (m_Version >= 15 && !Skip(1))
            return false;
        // In 64 bits, so that no sum wraps around and lets a range point outside the object data.
        uint64_t start = uint64_t(entry.byteStart) + m_DataOffset;
        if (start > UINT32_MAX || start + entry.byteSize > UINT32_MAX || start + entry.byteSize > m_DataLimit)
            return Fail("An object's data lies outside the object data.");
        // Lookups are binary searches: a table out of order would hide objects or find the wrong one.
        if (!m_File.m_Objects.empty() && entry.pathID <= m_File.m_Objects.back().pathID)
            return Fail("The object table is not in ascending order of path ID.");
        // From here on byteStart counts from the start of the serialized file instead of the
        // object data, so readers add only the base offset. The range check above makes the
        // narrowing lossless.
        entry.byteStart = uint32_t(start);
        m_File.m_Objects.push_back(entry);
    }
    return true;
}

// Without type trees the objects can only be read in the current layout, so the version has to
// match. Files with trees, files without objects and built-in resources are exempt.
bool AssetFileMetadataParser::CheckEngineVersion(const EngineString& engineVersion) const
{
    if (m_File.m_Objects.empty() || m_File.m_HasTypeTrees || (m_File.m_Options & kAssetFileOptionBuiltinResources))
        return true;
    size_t newline = engineVersion.find('\n');
    // With a newline in the version, only the text after it counts and must be exactly "2": "x\n2"
    // fits, "x\n21" does not. Without one, the whole string must equal the engine's version.
    bool fits = newline != EngineString::npos ? engineVersion.compare(newline + 1, EngineString::npos, "2") == 0
                                              : engineVersion == kAssetFileEngineVersion;
    if (fits)
        return true;
    EngineString message =
        FormatString("Invalid serialized file version. File: \"%s\". Expected version: 5.2.1f1. Actual version: %s.",
                     m_File.GetPathName(), engineVersion.c_str());
    ErrorString(message.c_str());
    return false;
}

bool AssetFileMetadataParser::ReadScriptTypes()
{
    int32_t count;
    // The least an entry can take is 4 bytes for the file index and 4 for a narrow path ID.
    if (!ReadCount(count, 8))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptTypeRef script;
        if (!Read(script.localFileIndex) || !ReadPathID(script.pathID))
            return false;
        m_File.m_ScriptTypes.push_back(script);
    }
    return true;
}

bool AssetFileMetadataParser::ReadExternals()
{
    int32_t count;
    if (!ReadCount(count, 1))
        return false;
    m_File.m_Externals.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        ExternalFileEntry entry;
        if (m_Version >= 5)
        {
            EngineString ignored;
            // Version 6 put another string before the GUID; it must be read to reach the GUID but
            // its value is not used.
            if (m_Version >= 6)
                ReadString(ignored);
            for (uint32_t& word : entry.guid.data)
            {
                if (!Read(word))
                    return false;
            }
            if (!Read(entry.type))
                return false;
        }
        ReadString(entry.pathName);
        m_File.m_Externals.push_back(static_cast<ExternalFileEntry&&>(entry));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Opening

namespace
{
// The first four header words are big-endian whatever byte order the rest of the file has, so they
// are assembled by shifts: 00 00 01 02 gives 258.
uint32_t BigEndianWord(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}
} // namespace

AssetFile::AssetFile() = default;

// The resource images handed to Open belong to the file and are freed with it.
AssetFile::~AssetFile()
{
    ZentuDelete(m_Cacher, kMemFile);
    for (ResourceImage*& image : m_ResourceImages)
        ZentuDelete(image, kMemResource);
}

void AssetFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes the other threads' earlier writes visible before the deletion.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZentuDelete(this, kMemSerialization);
}

const char* AssetFile::GetPathName() const
{
    return m_Cacher ? m_Cacher->GetPathName() : "";
}

// Takes over the resource images before anything is checked, so they belong to this object even
// when the result is a failure.
int AssetFile::Open(const char* path, ResourceImage* const (&resourceImages)[kResourceImageCount], uint64_t blockSize,
                    uint32_t options, uint32_t baseOffset, int64_t size)
{
    m_Cacher = ZentuNew<FileCacherRead>(kMemFile, path, blockSize);
    for (int slot = 0; slot < kResourceImageCount; ++slot)
        m_ResourceImages[slot] = resourceImages[slot];
    m_BaseOffset = baseOffset;
    // A negative size means the whole file. Longer files are clamped to the 32-bit maximum instead
    // of wrapping to a small number.
    m_Size = size < 0 ? uint32_t(std::min<uint64_t>(m_Cacher->GetFileLength(), UINT32_MAX)) : uint32_t(size);
    m_Options = options | kAssetFileOptionOpened;
    return ReadHeader();
}

// A null cause tells that the failure has already logged its own message.
int AssetFile::Invalid(const char* cause)
{
    m_OpenError = cause;
    return kOpenInvalid;
}

// Validates each header value before it is used as an offset or a length, then parses the
// metadata. The two layouts are reduced to a metadata range, a data offset and a data limit, so
// the parser need not know where the block was stored.
int AssetFile::ReadHeader()
{
    if (!m_Cacher->IsOpen())
        return Invalid("It cannot be opened as a regular file.");
    uint8_t header[kAssetFileHeaderSize];
    if (m_Size < kAssetFileHeaderSize || !m_Cacher->DirectRead(header, m_BaseOffset, kAssetFileHeaderSize))
        return Invalid("The file is shorter than its header.");
    uint32_t metadataSize = BigEndianWord(header);
    uint64_t fileSize = BigEndianWord(header + 4);
    m_FormatVersion = BigEndianWord(header + 8);
    uint32_t dataOffset = BigEndianWord(header + 12);
    if (metadataSize == UINT32_MAX || m_FormatVersion == 1)
        return Invalid("The header is invalid.");
    // Checked before the layout is interpreted, because a newer version may arrange the header
    // differently. No cause is set; the return code tells it.
    if (m_FormatVersion > kAssetFileCurrentVersion)
        return kOpenTooNew;

    // The serialized file must lie inside the given size and inside the file on disk.
    if (uint64_t(m_BaseOffset) + fileSize > m_Size || uint64_t(m_BaseOffset) + fileSize > m_Cacher->GetFileLength())
        return Invalid("The header's file size is larger than the file.");

    uint64_t metadataStart;
    uint64_t metadataLength;
    uint64_t dataLimit;
    if (m_FormatVersion >= 9)
    {
        // A metadata block that reaches past the file would be read from outside it.
        if (kAssetFileHeaderSize + uint64_t(metadataSize) > fileSize)
            return Invalid("The metadata reaches past the end of the file.");
        // Object data that overlaps the header or the metadata would be read from them.
        if (dataOffset > fileSize || dataOffset < kAssetFileHeaderSize + uint64_t(metadataSize))
            return Invalid("The data offset lies outside the object data.");
        m_ByteSwapped = header[16] != 0;
        if (header[16] > 1)
            return Invalid("The byte order is neither little- nor big-endian.");
        metadataStart = kAssetFileHeaderSize;
        metadataLength = metadataSize;
        dataLimit = fileSize;
    }
    else
    {
        // Before version 9 the metadata lies at the end of the file and begins with the byte-order
        // byte. With a file size of 1000 and a metadata size of 200, that byte is at 800, the
        // tables take 801 to 999 and object data must end by 800.
        if (metadataSize == 0 || fileSize < metadataSize)
            return Invalid("The metadata size does not fit the file.");
        uint8_t byteOrder;
        if (!m_Cacher->DirectRead(&byteOrder, m_BaseOffset + fileSize - metadataSize, 1) || byteOrder > 1)
            return Invalid("The byte order is neither little- nor big-endian.");
        m_ByteSwapped = byteOrder != 0;
        metadataStart = fileSize - metadataSize + 1;
        metadataLength = metadataSize - 1;
        // Object positions in this layout already count from the start of the file, so nothing is
        // added to them.
        dataOffset = 0;
        dataLimit = fileSize - metadataSize;
    }

    dynamic_array<uint8_t> metadata(size_t(metadataLength), kMemTempAlloc);
    if (metadataLength > 0 && !m_Cacher->DirectRead(metadata.data(), m_BaseOffset + metadataStart, metadataLength))
        return Invalid("The metadata could not be read.");
    AssetFileMetadataParser parser(*this, metadata.data(), metadata.data() + metadataLength, m_FormatVersion,
                                   dataOffset, dataLimit);
    if (!parser.Parse())
        return Invalid(parser.Failure());
    // Needs the object table and type trees that Parse has just filled, and must precede
    // PatchClassIDs, which looks scripts up by the indexes assigned here.
    if (m_FormatVersion <= 10 && !ExtractScriptTypesFromOldFile())
        return Invalid(nullptr);
    PatchClassIDs();
    return kOpenSucceeded;
}

// Old files have no script-type table: each behaviour's script reference is found in its own data, at
// the position of "m_Script" computed from the fixed sizes of the fields before it.
bool AssetFile::ExtractScriptTypesFromOldFile()
{
    for (ObjectTableEntry& entry : m_Objects)
    {
        if (entry.classID != kClassMonoBehaviour)
            continue;
        const TypeTree* tree = GetTypeEntry(entry.typeID).stored.typeTree;
        uint64_t position = 0;
        bool found = false;
        for (TypeTreeIterator child = tree ? tree->Root().FirstChild() : TypeTreeIterator(); !child.IsEnd();
             child = child.NextSibling())
        {
            if (std::strcmp(child.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            // A size of -1 marks a field of variable length; no position after it can be computed,
            // so the search ends without a result.
            if (child.Node().m_ByteSize == -1)
                break;
            position += uint64_t(child.Node().m_ByteSize);
            // Padding after a field counts as well: a 1-byte field at 12 with the align flag ends
            // at 13, and the next one starts at 16.
            if (child.Node().m_MetaFlag & kMetaAlignAfter)
                position = (position + 3) & ~uint64_t(3);
        }
        int32_t reference[2];
        // The 8 bytes must lie within this object, otherwise the reference would be taken from its
        // neighbour.
        if (!found || position + sizeof(reference) > entry.byteSize ||
            !m_Cacher->DirectRead(reference, uint64_t(m_BaseOffset) + entry.byteStart + position, sizeof(reference)))
        {
            ErrorString("Script extraction failure");
            return false;
        }
        if (m_ByteSwapped)
        {
            SwapEndianBytes(reference[0]);
            SwapEndianBytes(reference[1]);
        }
        ScriptTypeRef script = {reference[0], int64_t(reference[1])};
        auto match = std::find_if(m_ScriptTypes.begin(), m_ScriptTypes.end(), [&](const ScriptTypeRef& known) {
            return known.localFileIndex == script.localFileIndex && known.pathID == script.pathID;
        });
        // Behaviours with the same script share one entry. The iterator is taken anew after
        // push_back, which may have moved the elements.
        if (match == m_ScriptTypes.end())
        {
            m_ScriptTypes.push_back(script);
            match = m_ScriptTypes.end() - 1;
        }
        entry.scriptTypeIndex = int16_t(match - m_ScriptTypes.begin());
    }
    return true;
}

// Classes that were renumbered, and the GUI skin script of the built-in resources that became its own
// class, keep loading from files written before the change.
void AssetFile::PatchClassIDs()
{
    static const GUID kBuiltinResourcesGUID = {{0, 0, 14, 0}};
    for (ObjectTableEntry& entry : m_Objects)
    {
        // Only classID changes; typeID keeps the stored number, so the type entry and its tree are
        // still found.
        switch (entry.classID)
        {
        case 241: entry.classID = 240; break;
        case 243: entry.classID = 273; break;
        case 245: entry.classID = 272; break;
        case 1012: entry.classID = 1011; break;
        case kClassMonoBehaviour:
        {
            // The index may come straight from the file, so it is checked before use.
            if (entry.scriptTypeIndex < 0 || size_t(entry.scriptTypeIndex) >= m_ScriptTypes.size())
                break;
            const ScriptTypeRef& script = m_ScriptTypes[size_t(entry.scriptTypeIndex)];
            // External files are counted from 1 here, so 0 and negative values name no external
            // file.
            if (script.localFileIndex <= 0 || script.localFileIndex > GetExternalFileCount() || script.pathID != 12000)
                break;
            const ExternalFileEntry& external = GetExternalFile(script.localFileIndex);
            if (external.pathName == kBuiltinResourcesPathName || external.guid == kBuiltinResourcesGUID)
            {
                entry.classID = 218;
                // The object is no longer a script behaviour, so DescribeObject must report no
                // script for it.
                entry.scriptTypeIndex = -1;
            }
            break;
        }
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Queries

const ObjectTableEntry* AssetFile::FindObject(int64_t pathID) const
{
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                               [](const ObjectTableEntry& entry, int64_t id) { return entry.pathID < id; });
    return it != m_Objects.end() && it->pathID == pathID ? &*it : nullptr;
}

// On false the outputs are left untouched. An object without a valid script index gets the
// reference {-1, 0}.
bool AssetFile::DescribeObject(int64_t pathID, int32_t& classID, ScriptTypeRef& script) const
{
    const ObjectTableEntry* entry = FindObject(pathID);
    if (entry == nullptr)
        return false;
    classID = entry->classID;
    script = {-1, 0};
    if (entry->scriptTypeIndex >= 0 && size_t(entry->scriptTypeIndex) < m_ScriptTypes.size())
        script = m_ScriptTypes[size_t(entry->scriptTypeIndex)];
    return true;
}

int32_t AssetFile::ClassIDOf(int64_t pathID) const
{
    const ObjectTableEntry* entry = FindObject(pathID);
    return entry ? entry->classID : -1;
}

// Appends in ascending order of path ID and leaves out classes that have no record or no factory,
// since these cannot be created.
void AssetFile::LoadableLocalIDs(dynamic_array<int64_t>& out) const
{
    for (const ObjectTableEntry& entry : m_Objects)
    {
        const ClassRecord* record = FindClassRecord(entry.classID);
        if (record != nullptr && record->factory != nullptr)
            out.push_back(entry.pathID);
    }
}

AssetFileType& AssetFile::GetTypeEntry(int32_t typeID)
{
    return m_Types[typeID];
}

// ---------------------------------------------------------------------------------------------------
// Reading objects

void AssetFile::CompareLayout(AssetFileType& type, Object& object)
{
    // Set first so that a type without a stored tree also counts as compared and the work is not
    // repeated for each of its objects.
    type.layoutState = AssetFileType::kLayoutDiffers;
    if (type.stored.typeTree == nullptr)
        return;
    TypeTree current(kMemTempAlloc);
    GenerateObjectTypeTree(object, current, m_Options | kAssetFileOptionTypeTreeForCompare);
    if (TypeTreeLayoutEquals(type.stored.typeTree->Root(), current.Root()))
        type.layoutState = AssetFileType::kLayoutEqual;
}

// Only logs the difference; whether the read counts as successful is decided by the caller.
void ReportSerializationSizeMismatch(int32_t classID, uint32_t byteSize, uint64_t bytesRead)
{
    EngineString message;
    if (classID == kClassMonoBehaviour)
        message = FormatString("A script behaviour has a different serialization layout when loading. (Read %d bytes "
                               "but expected %d bytes)\nDid you #ifdef ZENTU_EDITOR a section of your serialized "
                               "properties in any of your scripts?",
                               int(bytesRead), int(byteSize));
    else
        message = FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                               ClassNameForID(classID), int(bytesRead), int(byteSize));
    ErrorString(message.c_str());
}

namespace
{
// Lets the plain and the byte-swapping reader share one sequence. The result is the number of
// bytes consumed, and failed is taken after EndRead has closed the read.
template <class Reader>
uint64_t ReadStreamed(Reader& reader, CacheReaderBase& cacher, uint64_t start, uint32_t size, Object& object,
                      void (Object::*transfer)(Reader&), bool& failed)
{
    reader.GetCachedReader().InitRead(cacher, start, size);
    (object.*transfer)(reader);
    uint64_t end = reader.GetCachedReader().EndRead();
    failed = reader.GetCachedReader().HasFailed();
    return end - start;
}
} // namespace

// Fills an existing object and reports how it was read. False means an unknown path ID or a failed
// read; a size mismatch alone is logged and still returns true. The stored tree handed out remains
// the property of the type entry.
bool AssetFile::ReadObject(int64_t pathID, bool persistent, TypeTree*& storedTree, bool& readByTypeTree, Object& object)
{
    readByTypeTree = false;
    storedTree = nullptr;
    const ObjectTableEntry* entry = FindObject(pathID);
    if (entry == nullptr)
        return false;
    AssetFileType& type = GetTypeEntry(entry->typeID);
    // The comparison generates a tree from the object itself, so it is only meaningful when the
    // object's class is the stored type. A renumbered class stays uncompared and is read through
    // its stored tree, if there is one.
    if (m_HasTypeTrees && object.GetClassIDVirtual() == entry->typeID &&
        type.layoutState == AssetFileType::kLayoutNotCompared)
        CompareLayout(type, object);

    TransferFlags flags = m_Options | kTransferManagerLoad | kTransferFileIDs | (m_ByteSwapped ? kTransferByteSwapped : 0);
    object.SetIsPersistent(persistent);
    uint64_t start = uint64_t(m_BaseOffset) + entry->byteStart;
    MemoryLabel label = object.GetMemoryLabel();
    bool failed = false;

    if (type.stored.typeTree != nullptr && type.layoutState != AssetFileType::kLayoutEqual)
    {
        // A stored layout may lack fields the class has now; resetting first keeps old contents
        // from showing through in them.
        object.Reset();
        SafeReader reader;
        reader.Begin(type.stored.typeTree->Root(), start, entry->byteSize, flags, label).InitRead(*m_Cacher, start, entry->byteSize);
        object.TransferSafeRead(reader);
        uint64_t read = reader.GetCachedReader().EndRead() - start;
        failed = reader.GetCachedReader().HasFailed();
        // The type-tree reader may leave fields it does not know unread; only reading past the end is wrong.
        if (read > entry->byteSize && !failed)
            ReportSerializationSizeMismatch(entry->classID, entry->byteSize, read);
        readByTypeTree = true;
    }
    else
    {
        uint64_t read;
        // Reached with an equal layout or without a stored tree, so the fields are read in the
        // order of the current class, with no lookup by name.
        if (m_ByteSwapped)
        {
            SwappedReader reader(flags, label);
            read = ReadStreamed(reader, *m_Cacher, start, entry->byteSize, object, &Object::TransferSwappedRead, failed);
        }
        else
        {
            StreamedReader reader(flags, label);
            read = ReadStreamed(reader, *m_Cacher, start, entry->byteSize, object, &Object::TransferStreamedRead, failed);
        }
        // Here both directions are wrong: for 64 stored bytes, a read of 60 is reported as well as
        // one of 68, while the tree-guided read accepts 60.
        if (read != entry->byteSize && !failed)
            ReportSerializationSizeMismatch(entry->classID, entry->byteSize, read);
    }
    storedTree = type.stored.typeTree;
    // Sets the six lowest hide flags on built-in resources and keeps the others as they are.
    if (m_Options & kAssetFileOptionBuiltinResources)
        object.SetHideFlags(object.GetHideFlags() | 0x3F);
    return !failed;
}
