#include "Tests/Runtime/Persistence/PersistenceTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"

// The order of the calls is the field layout in the file, so moving one changes what every test
// file holds; WriteLinkedPairWithCorruptTarget counts on m_Scale and m_List following m_Value
// directly.
template <class TransferFunction>
void TestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (s_ExtraField)
    {
        // Four more bytes in front of m_Value; on reading, the value goes into this local and is
        // dropped.
        int32_t extra = 77;
        transfer.Transfer(extra, "m_Extra");
    }
    transfer.Transfer(m_Value, "m_Value");
    if constexpr (TransferFunction::kIsReading)
    {
        // Runs with m_Value already read and the later fields still at their old values.
        if (s_DuringRead)
            s_DuringRead(*this);
    }
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_List, "m_List");
    transfer.Transfer(m_Link, "m_Link");
    transfer.Transfer(m_Immediate, "m_Immediate");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(TestAsset)

void TestAsset::Reset()
{
    ++m_ResetCount;
    m_Value = -1;
}

void TestAsset::Awake(AwakeMode mode)
{
    m_AwakeModes.push_back(mode);
}

std::vector<int>& ReadOrder()
{
    // One list for the whole program, which only grows until a caller clears it through the
    // returned reference.
    static std::vector<int> order;
    return order;
}

template <int kID>
void TestNamedAsset<kID>::PrepareAfterRead()
{
    ReadOrder().push_back(GetInstanceID());
}

void TestAsset::PrepareAfterRead()
{
    ReadOrder().push_back(GetInstanceID());
    ++m_PostReadCount;
    if (s_OnPostRead)
        s_OnPostRead(*this);
}

TestAsset* NewTestAsset(const char* name, int32_t value)
{
    // The cast holds only after AttachPersistenceTestClasses has made TestAsset the implementation
    // of this class ID.
    TestAsset* asset = static_cast<TestAsset*>(ProduceObject(kClassTextAsset, 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName(name);
    asset->m_Value = value;
    return asset;
}

TemporaryFolder::TemporaryFolder()
{
    char pattern[] = "/tmp/zentu-persistence-XXXXXX";
    m_Path = mkdtemp(pattern);
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload taking an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

RawBytes& RawBytes::U8(uint8_t value)
{
    m_Bytes.push_back(value);
    return *this;
}

RawBytes& RawBytes::U16(uint16_t value)
{
    // The value 0x0102 becomes 01 02 when big-endian and 02 01 otherwise.
    for (int i = 0; i < 2; ++i)
        m_Bytes.push_back(uint8_t(value >> (m_BigEndian ? 8 * (1 - i) : 8 * i)));
    return *this;
}

RawBytes& RawBytes::I32(int32_t value)
{
    for (int i = 0; i < 4; ++i)
        m_Bytes.push_back(uint8_t(uint32_t(value) >> (m_BigEndian ? 8 * (3 - i) : 8 * i)));
    return *this;
}

RawBytes& RawBytes::I64(int64_t value)
{
    for (int i = 0; i < 8; ++i)
        m_Bytes.push_back(uint8_t(uint64_t(value) >> (m_BigEndian ? 8 * (7 - i) : 8 * i)));
    return *this;
}

RawBytes& RawBytes::String(const char* text)
{
    // The loop stops at the terminator, so the zero byte is added separately.
    while (*text)
        m_Bytes.push_back(uint8_t(*text++));
    m_Bytes.push_back(0);
    return *this;
}

RawBytes& RawBytes::Bytes(const std::vector<uint8_t>& bytes)
{
    m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

RawBytes& RawBytes::AlignTo(size_t multiple)
{
    // Padding counts from the start of this buffer, not of the file: 9 bytes aligned to 4 become
    // 12, and 12 stay 12.
    while (m_Bytes.size() % multiple != 0)
        m_Bytes.push_back(0);
    return *this;
}

std::vector<uint8_t> MakeHeader(uint32_t metadataSize, uint32_t fileSize, uint32_t version, uint32_t dataOffset,
                                uint8_t byteOrder)
{
    // The words are big-endian whatever byteOrder says. Four words and four single bytes make 20
    // bytes, the offset the tests use for what follows.
    RawBytes header(true);
    header.I32(int32_t(metadataSize)).I32(int32_t(fileSize)).I32(int32_t(version)).I32(int32_t(dataOffset));
    header.U8(byteOrder).U8(0).U8(0).U8(0);
    return header.Data();
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace
{
Object* ProduceTestAsset(MemoryLabel label, ObjectCreationMode mode)
{
    return ProduceClassInstance<TestAsset>(label, mode);
}

template <int kID>
void AttachTestNamedAsset()
{
    AttachClassImplementation(kID, {&ProduceClassInstance<TestNamedAsset<kID>>, int(sizeof(TestNamedAsset<kID>)),
                                    nullptr, nullptr, nullptr});
}

} // namespace

void AttachPersistenceTestClasses()
{
    AttachClassImplementation(kClassTextAsset, {&ProduceTestAsset, int(sizeof(TestAsset)), nullptr, nullptr, nullptr});
    AttachTestNamedAsset<kClassMaterial>();
    AttachTestNamedAsset<kClassTexture2D>();
    AttachTestNamedAsset<kClassShader>();
    AttachTestNamedAsset<kClassMonoScript>();
    AttachTestNamedAsset<kClassFont>();
    AttachClassImplementation(kClassMonoBehaviour, {&ProduceClassInstance<TestBehaviour>, int(sizeof(TestBehaviour)),
                                                    nullptr, nullptr, nullptr});
}

void PersistenceEnvironment::SetUp()
{
    // The file system has to exist before the base start-up runs, and TearDown undoes the two in
    // reverse.
    CreateFileSystem();
    ObjectModelEnvironment::SetUp();
}

void PersistenceEnvironment::TearDown()
{
    ObjectModelEnvironment::TearDown();
    DestroyFileSystem();
}
