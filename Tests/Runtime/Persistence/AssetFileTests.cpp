/*
 * Checks how serialized asset files are opened and how their objects are read, either straight
 * from the stream or by field name through a type tree stored in the file. Files in the current
 * format come from AssetFileWriter; older versions and damaged files are put together byte by
 * byte. Tests write into the fixture's temporary folder and open the file through a small owner
 * that keeps the result code, so failed opens can be examined too. Objects to read into are
 * created unregistered and freed with DeleteObjectMemory, while registered ones go through
 * DeleteObject.
 */
#include <sys/stat.h>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/AssetFile.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tests/Runtime/Persistence/PersistenceTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// An opened file released at the end of the scope.
class OpenedFile
{
public:
    // Keeps the result instead of failing, so a test can expect an error. The file object exists
    // even after a failed open, which is what lets GetOpenError be asked for the cause.
    explicit OpenedFile(const std::string& path, uint32_t options = 0)
    {
        ResourceImage* const noImages[kResourceImageCount] = {};
        m_File = ZentuNew<AssetFile>(kMemSerialization);
        result = m_File->Open(path.c_str(), noImages, kAssetFileBlockSize, options, 0, -1);
    }
    // A temporary OpenedFile lives to the end of its full expression, so a text taken from it
    // inside one EXPECT is still valid there, but must not be kept for longer.
    ~OpenedFile() { m_File->Release(); }
    AssetFile* operator->() { return m_File; }
    AssetFile& operator*() { return *m_File; }
    int result;

private:
    AssetFile* m_File;
};

// The object is not registered, so it has to be freed with DeleteObjectMemory. The cast relies on
// the class ID of text assets being set up to produce a TestAsset.
TestAsset* ProduceUnregistered()
{
    return static_cast<TestAsset*>(ProduceObject(kClassTextAsset, 2, kMemBaseObject, kCreateObjectFromLoadingThread));
}

// ASSERT needs a function that returns void, and a failure leaves this helper alone: the calling
// test runs on.
void WriteOrFail(AssetFileWriter& writer, const std::string& path)
{
    EngineString error;
    ASSERT_TRUE(writer.Write(path.c_str(), error)) << error;
}

// A file with one object of class 49 and no type trees, laid out by hand for any format version; the
// object's bytes follow the header (version 9 and later) or precede the metadata (older versions).
struct RawFile
{
    uint32_t version = 15;
    bool bigEndian = false;
    std::string engineVersion = "5.2.1f1";
    int32_t platform = 9;
    uint16_t classID = 49;
    std::vector<uint8_t> objectData = std::vector<uint8_t>(8, 0);
    // Added to the object's true start in the table, so a test can move the range without moving
    // the bytes.
    uint32_t byteStart = 0;
    int64_t byteSizeExtra = 0; // added to the object's real size in the table

    // The version checks follow the order of the fields in the file, so a block must not be moved.
    // The start passed in is 0 where the table counts from the data offset, and 20 where it counts
    // from the start of the file.
    std::vector<uint8_t> Metadata(uint32_t objectStart) const
    {
        RawBytes metadata(bigEndian);
        if (version >= 7)
            metadata.String(engineVersion.c_str());
        if (version >= 8)
            metadata.I32(platform);
        if (version >= 13)
            metadata.U8(0);
        metadata.I32(0); // no types
        if (version >= 7 && version <= 13)
            metadata.I32(0);
        metadata.I32(1);
        if (version >= 14)
            metadata.AlignTo(4).I64(1);
        else
            metadata.I32(1);
        // The sums are cut to 32 bits on purpose: 8 bytes of data plus an extra of 0xFFFFFFF0 are
        // stored as 0xFFFFFFF8.
        metadata.I32(int32_t(objectStart + byteStart)).I32(int32_t(int64_t(objectData.size()) + byteSizeExtra));
        metadata.I32(classID).U16(classID).U16(0xFFFF);
        if (version >= 15)
            metadata.U8(0);
        if (version >= 11)
            metadata.I32(0);
        metadata.I32(0);
        if (version >= 5)
            metadata.String("");
        return metadata.Data();
    }

    std::vector<uint8_t> Bytes() const
    {
        if (version >= 9)
        {
            std::vector<uint8_t> metadata = Metadata(0);
            // Object data starts at a multiple of 8, as the readers' alignment counts from the file start.
            uint32_t dataOffset = uint32_t(20 + metadata.size() + 7) / 8 * 8;
            uint32_t fileSize = dataOffset + uint32_t(objectData.size());
            RawBytes file;
            file.Bytes(MakeHeader(uint32_t(metadata.size()), fileSize, version, dataOffset, bigEndian ? 1 : 0));
            file.Bytes(metadata).AlignTo(8).Bytes(objectData);
            return file.Data();
        }
        // In the older layout the data follows the 20-byte header directly and the metadata comes
        // last.
        std::vector<uint8_t> metadata = Metadata(20);
        // The byte order leads the metadata block and counts as part of it, hence the one byte
        // more. The header gets 0 in its place.
        uint32_t metadataSize = uint32_t(metadata.size() + 1);
        uint32_t fileSize = uint32_t(20 + objectData.size() + metadataSize);
        RawBytes file;
        file.Bytes(MakeHeader(metadataSize, fileSize, version, 0, 0)).Bytes(objectData);
        file.U8(bigEndian ? 1 : 0).Bytes(metadata);
        return file.Data();
    }
};

class AssetFileTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The switches are static and shared by all test assets, so one left on would change the
        // layout in the tests that follow.
        TestAsset::s_ExtraField = false;
        TestAsset::s_OnPostRead = nullptr;
    }
    std::string WriteRaw(const RawFile& raw)
    {
        // Uses the same name each time, so a new file overwrites the last one; a test that loops
        // has to be done with one file before it writes the next.
        std::string path = m_Folder.Path("raw.assets");
        WriteFileBytes(path, raw.Bytes());
        return path;
    }
    TemporaryFolder m_Folder;
};
} // namespace

TEST_F(AssetFileTest, WrittenObjectsReadBackOnTheStreamedPath)
{
    TestAsset* first = NewTestAsset("first", 11);
    first->m_Scale = 2.5f;
    first->m_List = {1, 2, 3};
    TestAsset* second = NewTestAsset("second", 22);
    AssetFileWriter writer;
    // External files count from 1, so with one file the number returned here is also the count
    // checked below.
    int32_t external = writer.AddExternalFile("library/other.assets", GUID{{1, 2, 3, 4}}, 3);
    EXPECT_EQ(writer.AddObject(*first), 1);
    EXPECT_EQ(writer.AddObject(*second), 2);
    // A path ID is refused when it is taken, as 2 is by now, and 0 is never accepted.
    EXPECT_FALSE(writer.AddObjectWithPathID(*second, 2));
    EXPECT_FALSE(writer.AddObjectWithPathID(*second, 0));
    std::string path = m_Folder.Path("level.assets");
    WriteOrFail(writer, path);

    OpenedFile file(path);
    ASSERT_EQ(file.result, AssetFile::kOpenSucceeded);
    EXPECT_TRUE(file->HasTypeTrees());
    EXPECT_EQ(file->GetTargetPlatform(), 9);
    EXPECT_EQ(file->GetOptions(), 0x100u);
    ASSERT_EQ(file->GetObjectTable().size(), 2u);
    for (const ObjectTableEntry& entry : file->GetObjectTable())
        EXPECT_EQ(entry.byteStart % 8, 0u);
    ASSERT_EQ(file->GetExternalFileCount(), external);
    EXPECT_EQ(file->GetExternalFile(1).pathName, "library/other.assets");
    EXPECT_EQ(file->GetExternalFile(1).type, 3);
    EXPECT_EQ(file->GetExternalFile(1).guid, (GUID{{1, 2, 3, 4}}));

    int32_t classID;
    ScriptTypeRef script;
    ASSERT_TRUE(file->DescribeObject(2, classID, script));
    EXPECT_EQ(classID, kClassTextAsset);
    EXPECT_EQ(script.localFileIndex, -1);
    EXPECT_FALSE(file->DescribeObject(3, classID, script));

    TestAsset* copy = ProduceUnregistered();
    TypeTree* stored = nullptr;
    // Starts with the opposite of the expected value, so the check shows that ReadObject really
    // sets it.
    bool byTypeTree = true;
    ConsoleCapture console;
    file->ReadObject(1, true, stored, byTypeTree, *copy);
    EXPECT_FALSE(byTypeTree);
    EXPECT_NE(stored, nullptr);
    EXPECT_EQ(console.Text(), "");
    // The comparison of the stored layout with the class's own is kept in the type entry after the
    // read. Equal layouts are what allow the direct path.
    EXPECT_EQ(file->GetTypeEntry(kClassTextAsset).layoutState, AssetFileType::kLayoutEqual);
    EXPECT_STREQ(copy->GetName(), "first");
    EXPECT_EQ(copy->m_Value, 11);
    EXPECT_EQ(copy->m_Scale, 2.5f);
    EXPECT_EQ(copy->m_List, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(copy->IsPersistent());
    // The direct path does not reset the object, whereas reading by name in the next test resets
    // it once.
    EXPECT_EQ(copy->m_ResetCount, 0);

    // A path ID the table lacks reads nothing.
    file->ReadObject(5, false, stored, byTypeTree, *copy);
    EXPECT_EQ(copy->m_Value, 11);
    EXPECT_TRUE(copy->IsPersistent());

    DeleteObjectMemory(copy);
    DeleteObject(first);
    DeleteObject(second);
}

TEST_F(AssetFileTest, AnotherLayoutIsReadByFieldNameThroughTheStoredTree)
{
    // Switched on just for writing, so the stored tree has a field that the class no longer has
    // when it reads. The two layouts then differ, which forces the read by name.
    TestAsset::s_ExtraField = true;
    TestAsset* asset = NewTestAsset("old", 5);
    AssetFileWriter writer;
    writer.AddObject(*asset);
    std::string path = m_Folder.Path("old.assets");
    WriteOrFail(writer, path);
    // Has to be off before the read, or the layouts would be equal and the direct path would be
    // taken.
    TestAsset::s_ExtraField = false;

    OpenedFile file(path);
    ASSERT_EQ(file.result, AssetFile::kOpenSucceeded);
    TestAsset* copy = ProduceUnregistered();
    TypeTree* stored = nullptr;
    bool byTypeTree = false;
    ConsoleCapture console;
    file->ReadObject(1, false, stored, byTypeTree, *copy);
    EXPECT_TRUE(byTypeTree);
    EXPECT_EQ(copy->m_ResetCount, 1);
    EXPECT_EQ(copy->m_Value, 5);
    EXPECT_STREQ(copy->GetName(), "old");
    // The unread extra field leaves the reader short of the end, which is not a mismatch.
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(file->GetTypeEntry(kClassTextAsset).layoutState, AssetFileType::kLayoutDiffers);
    DeleteObjectMemory(copy);
    DeleteObject(asset);
}

TEST_F(AssetFileTest, PlainReaderReportsAShortRead)
{
    RawFile raw;
    // Four bytes more than the asset reads. Without a stored tree nothing can explain the
    // difference, so it is reported, unlike in the test before.
    raw.objectData = std::vector<uint8_t>(44, 0); // a test asset's fields take 40 bytes when empty
    OpenedFile file(WriteRaw(raw));
    ASSERT_EQ(file.result, AssetFile::kOpenSucceeded);
    TestAsset* copy = ProduceUnregistered();
    TypeTree* stored = nullptr;
    bool byTypeTree = true;
    ConsoleCapture console;
    file->ReadObject(1, false, stored, byTypeTree, *copy);
    EXPECT_FALSE(byTypeTree);
    // The file holds no type tree, so there is none to hand back.
    EXPECT_EQ(stored, nullptr);
    EXPECT_NE(console.Text().find("Mismatched serialization in the builtin class 'TextAsset'. (Read 40 bytes but "
                                  "expected 44 bytes)"),
              std::string::npos)
        << console.Text();
    DeleteObjectMemory(copy);
}

TEST_F(AssetFileTest, BuiltinResourceFilesHideTheirObjectsAndSkipTheVersionCheck)
{
    RawFile raw;
    raw.engineVersion = "4.0.0f1";
    // Exactly the 40 bytes an empty test asset reads, so the read itself gives no cause for
    // complaint.
    raw.objectData = std::vector<uint8_t>(40, 0);
    std::string path = WriteRaw(raw);
    // Without the option the same file is refused for its engine version, which shows that the
    // option is what lets it open below.
    EXPECT_EQ(OpenedFile(path).result, AssetFile::kOpenInvalid);

    OpenedFile file(path, kAssetFileOptionBuiltinResources);
    ASSERT_EQ(file.result, AssetFile::kOpenSucceeded);
    TestAsset* copy = ProduceUnregistered();
    TypeTree* stored;
    bool byTypeTree;
    file->ReadObject(1, true, stored, byTypeTree, *copy);
    EXPECT_EQ(copy->GetHideFlags(), 0x3F);
    DeleteObjectMemory(copy);
}

TEST_F(AssetFileTest, FormatVersionsPlaceMetadataAndPathIDs)
{
    // 7: no target platform; 8: metadata at the end, led by the byte order; 13: 32-bit path IDs and the
    // reserved word; 14: aligned 64-bit path IDs; 15: the stripped byte.
    for (uint32_t version : {7u, 8u, 9u, 10u, 11u, 13u, 14u, 15u})
    {
        RawFile raw;
        raw.version = version;
        OpenedFile file(WriteRaw(raw));
        ASSERT_EQ(file.result, AssetFile::kOpenSucceeded) << version;
        ASSERT_EQ(file->GetObjectTable().size(), 1u) << version;
        EXPECT_EQ(file->GetObjectTable()[0].pathID, 1) << version;
        // From version 9 on the table holds 0 and the data offset is added, which leads to the
        // last 8 bytes of the file. Older tables already count from the file's start, so the 20
        // stays as it is.
        EXPECT_EQ(file->GetObjectTable()[0].byteStart, version >= 9 ? raw.Bytes().size() - 8 : 20u) << version;
        EXPECT_EQ(file->GetObjectTable()[0].byteSize, 8u) << version;
    }
}

TEST_F(AssetFileTest, ObjectRangesOutsideTheirDataAreInvalid)
{
    struct Case
    {
        uint32_t version;
        uint32_t byteStart;
        int64_t byteSizeExtra;
    } cases[] = {
        {8, 0, 1},               // ends inside the metadata block
        {15, 0, 1},              // ends past the file
        {15, 0xFFFFFFF0u, 0},    // start plus data offset wraps around 32 bits
        {15, 0, 0xFFFFFFF0u},    // start plus size wraps around 32 bits
    };
    // In version 8 the data lies at 20 to 28, so a size of 9 reaches into the metadata at 28. In
    // version 15 the data starts at 80 in a file of 88 bytes. A start of 0xFFFFFFF0 plus 80 would
    // wrap to 64, and 80 plus a size of 0xFFFFFFF8 would wrap to 72. Both look as if they lay
    // inside the file, so the sums need more than 32 bits.
    for (const Case& c : cases)
    {
        RawFile raw;
        raw.version = c.version;
        raw.byteStart = c.byteStart;
        raw.byteSizeExtra = c.byteSizeExtra;
        EXPECT_EQ(OpenedFile(WriteRaw(raw)).result, AssetFile::kOpenInvalid) << c.version << " " << c.byteStart;
    }
}

TEST_F(AssetFileTest, BrokenHeadersAreInvalidAndNewerVersionsTooNew)
{
    RawFile raw;
    // The cases below are copies of this file with one or two header words changed. A metadata
    // size of 12, for example, leaves room for the engine version with its terminator, 8 bytes,
    // and for the platform, 4 bytes, and nothing after them.
    std::vector<uint8_t> good = raw.Bytes();
    // Takes the bytes by value, so the good file stays as it was. MakeHeader is borrowed to encode
    // the number the way headers store it: its first word is copied to the wanted place, which is
    // 0 for the metadata size, 4 for the file size, 8 for the version and 12 for the data offset.
    auto patchWord = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        std::vector<uint8_t> word = MakeHeader(value, 0, 0, 0, 0);
        std::copy(word.begin(), word.begin() + 4, bytes.begin() + long(at));
        return bytes;
    };
    // Each invalid file says what is wrong with it, for the one error the persistent manager logs.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
        // Null where no cause is expected. Version 16 has to be recognised as too new before its
        // sizes are judged, since a newer format may place them differently; its file size of
        // 0x7FFFFFFF must not turn the result into an invalid file.
        const char* cause;
    } cases[] = {
        {"19 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 19), AssetFile::kOpenInvalid,
         "The file is shorter than its header."},
        {"metadata size all ones", patchWord(good, 0, 0xFFFFFFFFu), AssetFile::kOpenInvalid, "The header is invalid."},
        {"version 1", patchWord(good, 8, 1), AssetFile::kOpenInvalid, "The header is invalid."},
        {"version 16 with sizes that do not fit", patchWord(patchWord(good, 8, 16), 4, 0x7FFFFFFF), AssetFile::kOpenTooNew,
         nullptr},
        {"file size past the file", patchWord(good, 4, uint32_t(good.size() + 1)), AssetFile::kOpenInvalid,
         "The header's file size is larger than the file."},
        {"metadata block past the file", patchWord(good, 0, uint32_t(good.size())), AssetFile::kOpenInvalid,
         "The metadata reaches past the end of the file."},
        {"data offset past the file size", patchWord(good, 12, uint32_t(good.size() + 4)), AssetFile::kOpenInvalid,
         "The data offset lies outside the object data."},
        // Objects read from the header or the metadata would be read from bytes that are no object's.
        {"data offset 0", patchWord(good, 12, 0), AssetFile::kOpenInvalid, "The data offset lies outside the object data."},
        {"data offset inside the metadata", patchWord(good, 12, 24), AssetFile::kOpenInvalid,
         "The data offset lies outside the object data."},
        {"metadata cut short", patchWord(good, 0, 12), AssetFile::kOpenInvalid,
         "The type table or a stored type tree does not fit in the metadata."},
        // An empty metadata block has no address: nothing may be searched in it.
        {"metadata size 0", patchWord(good, 0, 0), AssetFile::kOpenInvalid, "The metadata ends before the target platform."},
    };
    std::vector<uint8_t> badOrder = good;
    // Byte 16 holds the byte order, where 0 and 1 are the two values in use.
    badOrder[16] = 2;
    std::string path = m_Folder.Path("broken.assets");
    for (const Case& c : cases)
    {
        WriteFileBytes(path, c.bytes);
        OpenedFile file(path);
        EXPECT_EQ(file.result, c.expected) << c.what;
        EXPECT_STREQ(file->GetOpenError(), c.cause) << c.what;
    }
    WriteFileBytes(path, badOrder);
    EXPECT_STREQ(OpenedFile(path)->GetOpenError(), "The byte order is neither little- nor big-endian.");
    EXPECT_STREQ(OpenedFile(m_Folder.Path("missing.assets"))->GetOpenError(), "It cannot be opened as a regular file.");
    // A folder or a FIFO in place of the file is refused at once, never waited on.
    EXPECT_STREQ(OpenedFile(m_Folder.Path(""))->GetOpenError(), "It cannot be opened as a regular file.");
    std::string fifo = m_Folder.Path("fifo.assets");
    // A blocking open of a FIFO for reading waits until a writer appears. None ever does here, so
    // a mistake in the check would show as a test that hangs.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_STREQ(OpenedFile(fifo)->GetOpenError(), "It cannot be opened as a regular file.");

    // Shows that the file all the cases were made from is itself valid, so each failure above
    // comes from its patch.
    WriteFileBytes(path, good);
    OpenedFile opened(path);
    ASSERT_EQ(opened.result, AssetFile::kOpenSucceeded);
    EXPECT_EQ(-1, opened->ClassIDOf(12345)) << "a path ID the table lacks";
}

TEST_F(AssetFileTest, EngineVersionOfFilesWithoutTypeTrees)
{
    struct Case
    {
        const char* version;
        bool loads;
    } cases[] = {{"5.2.1f1", true}, {"5.2.0f3", false}, {"5.2.0f3\n2", true}, {"x\n21", false}};
    // Text after a line break in the version string takes part in the decision: with "2" there the
    // file loads despite its other engine version, with "21" it does not.
    for (const Case& c : cases)
    {
        RawFile raw;
        raw.engineVersion = c.version;
        std::string path = WriteRaw(raw);
        ConsoleCapture console;
        EXPECT_EQ(OpenedFile(path).result == AssetFile::kOpenSucceeded, c.loads) << c.version;
        std::string expected = "Invalid serialized file version. File: \"" + path +
                               "\". Expected version: 5.2.1f1. Actual version: " + c.version + ".";
        // The message has to appear exactly when the open fails, and it quotes the stored string
        // whole, with its line break.
        EXPECT_EQ(console.Text().find(expected) != std::string::npos, !c.loads) << console.Text();
    }
}

TEST_F(AssetFileTest, BigEndianFilesReadTheirPlatformSwapped)
{
    RawFile raw;
    raw.bigEndian = true;
    {
        OpenedFile file(WriteRaw(raw));
        ASSERT_EQ(file.result, AssetFile::kOpenSucceeded);
        EXPECT_TRUE(file->IsByteSwapped());
        EXPECT_EQ(file->GetObjectTable()[0].byteSize, 8u);
    }
    // The file is still big-endian, so the 10 in the message also proves that the platform was
    // swapped. Read unswapped, it would be 167772160.
    raw.platform = 10;
    ConsoleCapture console;
    EXPECT_EQ(OpenedFile(WriteRaw(raw)).result, AssetFile::kOpenInvalid);
    EXPECT_NE(console.Text().find("created for another build target that is not compatible with this platform.\n"
                                  "Please make sure to build AssetBundles using the build target platform that it is "
                                  "used by.\nFile's Build target is: 10\n"),
              std::string::npos)
        << console.Text();
}

namespace
{
// A version 10 file with one behaviour of class 114 whose stored tree has the given fields before
// "m_Script" (name, byte size, align flag), and whose data holds the script reference after them.
std::vector<uint8_t> OldBehaviourFile(const std::vector<std::tuple<const char*, int32_t, bool>>& fields,
                                      int32_t scriptFileID, int32_t scriptPathID, uint32_t scriptPosition)
{
    // The tree is what lets the reader find m_Script: it has to add up the sizes of the fields
    // before it, with their alignment.
    TypeTree tree;
    tree.SetName(tree.Root(), "Base");
    tree.SetTypeName(tree.Root(), "MonoBehaviour");
    for (const auto& [name, size, align] : fields)
    {
        TypeTreeIterator child = tree.AddChild(tree.Root());
        tree.SetName(child, name);
        tree.SetTypeName(child, "int");
        tree.GetNode(child).m_ByteSize = size;
        tree.GetNode(child).m_MetaFlag = align ? kMetaAlignAfter : 0;
    }
    TypeTreeIterator script = tree.AddChild(tree.Root());
    tree.SetName(script, "m_Script");
    tree.SetTypeName(script, "PPtr<MonoScript>");
    // Two 32-bit numbers, the file ID and the path ID, written in that order into the object
    // below.
    tree.GetNode(script).m_ByteSize = 8;

    RawBytes metadata;
    metadata.String("5.2.1f1").I32(9).I32(1).I32(114);
    metadata.I32(int32_t(tree.GetNodeCount())).I32(int32_t(tree.GetStringBuffer().size()));
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        // The nodes are copied as they lie in memory, so the stored tree has the byte order of the
        // machine that runs the test.
        const uint8_t* node = reinterpret_cast<const uint8_t*>(&tree.GetNode(i));
        metadata.Bytes(std::vector<uint8_t>(node, node + sizeof(TypeTreeNode)));
    }
    metadata.Bytes(std::vector<uint8_t>(tree.GetStringBuffer().begin(), tree.GetStringBuffer().end()));
    uint32_t objectSize = scriptPosition + 8;
    // Version 10 has no table of script types, so this one object's script can be learned from its
    // data alone.
    metadata.I32(0).I32(1).I32(1).I32(0).I32(int32_t(objectSize)).I32(114).U16(114).U16(0xFFFF);
    metadata.I32(0).String("");
    RawBytes object;
    object.Bytes(std::vector<uint8_t>(scriptPosition, 0)).I32(scriptFileID).I32(scriptPathID);
    // The data follows the metadata without padding, unlike in RawFile, and the header's offset
    // has to agree with that.
    uint32_t dataOffset = uint32_t(20 + metadata.Size());
    RawBytes file;
    file.Bytes(MakeHeader(uint32_t(metadata.Size()), dataOffset + objectSize, 10, dataOffset, 0));
    file.Bytes(metadata.Data()).Bytes(object.Data());
    return file.Data();
}
} // namespace

TEST_F(AssetFileTest, OldFilesFindScriptReferencesInTheBehaviourData)
{
    std::string path = m_Folder.Path("old.assets");
    // 1 byte aligned to 4, then 4 more: m_Script at 8.
    WriteFileBytes(path, OldBehaviourFile({{"m_Enabled", 1, true}, {"m_Count", 4, false}}, 0, 1234, 8));
    {
        OpenedFile file(path);
        ASSERT_EQ(file.result, AssetFile::kOpenSucceeded);
        // The file stores no script types, so this entry was made while opening, from the
        // reference found in the data, and the object now points to it.
        ASSERT_EQ(file->GetScriptTypes().size(), 1u);
        EXPECT_EQ(file->GetScriptTypes()[0].pathID, 1234);
        EXPECT_EQ(file->GetObjectTable()[0].scriptTypeIndex, 0);
    }
    // A size of -1 stands for a field of varying length. The position of a script after it cannot
    // be added up from the tree, so the whole open fails.
    WriteFileBytes(path, OldBehaviourFile({{"m_Enabled", 1, true}, {"m_Text", -1, false}}, 0, 1234, 8));
    ConsoleCapture console;
    EXPECT_EQ(OpenedFile(path).result, AssetFile::kOpenInvalid);
    EXPECT_NE(console.Text().find("Script extraction failure"), std::string::npos);
}

TEST_F(AssetFileTest, RenumberedClassesArePatched)
{
    // The last pair is the control: a class that was not renumbered keeps its ID.
    for (auto [stored, patched] : {std::pair{241, 240}, {243, 273}, {245, 272}, {1012, 1011}, {49, 49}})
    {
        RawFile raw;
        raw.classID = uint16_t(stored);
        OpenedFile file(WriteRaw(raw));
        ASSERT_EQ(file.result, AssetFile::kOpenSucceeded);
        EXPECT_EQ(file->ClassIDOf(1), patched);
    }
}

TEST_F(AssetFileTest, BehavioursOfTheBuiltinSkinScriptBecomeTheirOwnClass)
{
    struct Case
    {
        const char* externalPath;
        GUID guid;
        int64_t scriptPathID;
        int32_t classID;
        int16_t scriptTypeIndex;
    } cases[] = {
        {"library/zentu default resources", GUID(), 12000, 218, -1},
        {"elsewhere", GUID{{0, 0, 14, 0}}, 12000, 218, -1},
        {"Library/zentu default resources", GUID(), 12000, 114, 0}, // the name's case matters
        {"library/zentu default resources", GUID(), 12001, 114, 0},
    };
    for (const Case& c : cases)
    {
        Object* behaviour = ProduceObject(kClassMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault);
        AssetFileWriter writer;
        int32_t external = writer.AddExternalFile(c.externalPath, c.guid);
        // The script type has to be added first, because its index is passed along with the
        // object.
        writer.AddObject(*behaviour, writer.AddScriptType(external, c.scriptPathID));
        std::string path = m_Folder.Path("skin.assets");
        WriteOrFail(writer, path);
        DeleteObject(behaviour);

        OpenedFile file(path);
        ASSERT_EQ(file.result, AssetFile::kOpenSucceeded);
        EXPECT_EQ(file->ClassIDOf(1), c.classID) << c.externalPath;
        // A changed class also loses its script reference, so the index becomes -1; otherwise it
        // stays 0, the first script type in the file.
        EXPECT_EQ(file->GetObjectTable()[0].scriptTypeIndex, c.scriptTypeIndex) << c.externalPath;
    }
}
