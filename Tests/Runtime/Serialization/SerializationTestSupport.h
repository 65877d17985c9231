#pragma once
// Helpers shared by the serialization tests: a byte source over a plain buffer that records how it is
// used, and round trips of values through the transfer kinds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>


#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"

// A CacheReaderBase over a byte vector, cut into blocks of a chosen size. Counts the block locks and
// records the direct reads it serves; a block index can be made to fail.
class ByteVectorCacher : public CacheReaderBase
{
public:
    explicit ByteVectorCacher(std::vector<uint8_t> bytes, uint64_t blockSize = 256)
        : m_Bytes(std::move(bytes)), m_BlockSize(blockSize)
    {
    }

    bool DirectRead(void* buffer, uint64_t position, uint64_t size) override
    {
        directReads.push_back({position, size});
        if (position + size > m_Bytes.size())
            return false;
        std::memcpy(buffer, m_Bytes.data() + position, size);
        return true;
    }
    bool LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) override
    {
        ++locks;
        if (index == failingBlock)
            return false;
        uint64_t start = uint64_t(index) * m_BlockSize;
        uint64_t stop = std::min<uint64_t>(start + m_BlockSize, m_Bytes.size());
        if (start >= m_Bytes.size())
        {
            *begin = *end = m_Bytes.data();
            return true;
        }
        *begin = m_Bytes.data() + start;
        *end = m_Bytes.data() + stop;
        return true;
    }
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "test.bytes"; }
    uint64_t GetFileLength() const override { return m_Bytes.size(); }

    struct Range
    {
        uint64_t position;
        uint64_t size;
    };
    std::vector<Range> directReads;
    int locks = 0;
    int32_t failingBlock = -1;

private:
    std::vector<uint8_t> m_Bytes;
    uint64_t m_BlockSize;
};

// The bytes write(StreamedWriter&) puts through a fresh streamed writer: how tests and fuzz seeds
// take the streamed form of an object or value.
template <class Write>
std::vector<uint8_t> StreamedBytes(Write&& write, TransferFlags flags = kNoTransferFlags, void* userData = nullptr)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    writer.SetUserData(userData);
    CachedBlockWriter& cursor = writer.Begin(flags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    write(writer);
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}

// The streamed form of a value, as object cloning writes it.
template <class T>
std::vector<uint8_t> WriteStreamed(T& value, TransferFlags flags = kNoTransferFlags)
{
    return StreamedBytes([&](StreamedWriter& writer) { writer.Transfer(value, "Base"); }, flags);
}

// Reads a value with a streamed reader kind; true when the read neither failed nor stopped short.
template <class Reader, class T>
bool ReadStreamed(const std::vector<uint8_t>& bytes, T& value, TransferFlags flags = kNoTransferFlags,
                  uint64_t blockSize = 256)
{
    ByteVectorCacher cacher(bytes, blockSize);
    Reader reader(flags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    reader.Transfer(value, "Base");
    bool failed = reader.GetCachedReader().HasFailed();
    uint64_t end = reader.GetCachedReader().EndRead();
    return !failed && end == bytes.size();
}

// A type-tree-driven reader attached to copies of one stored object's tree and bytes, for tests that
// drive it.
class SafeReadSession
{
public:
    SafeReadSession(const TypeTree& stored, const std::vector<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags)
        : m_Tree(stored), m_Cacher(bytes)
    {
        m_Reader.Begin(m_Tree.Root(), 0, bytes.size(), flags, kMemSerialization).InitRead(m_Cacher, 0, bytes.size());
    }
    SafeReader& Reader() { return m_Reader; }
    // Ends the read; true when it did not fail.
    bool End()
    {
        bool failed = m_Reader.GetCachedReader().HasFailed();
        m_Reader.GetCachedReader().EndRead();
        return !failed;
    }

private:
    TypeTree m_Tree;
    ByteVectorCacher m_Cacher;
    SafeReader m_Reader;
};

// Reads a value through its stored type tree; returns the reader's statistics.
template <class T>
SafeReader::Statistics ReadSafe(const TypeTree& stored, const std::vector<uint8_t>& bytes, T& value,
                                TransferFlags flags = kNoTransferFlags, bool* failed = nullptr)
{
    SafeReadSession session(stored, bytes, flags);
    session.Reader().Transfer(value, "Base");
    SafeReader::Statistics statistics = session.Reader().GetStatistics();
    bool succeeded = session.End();
    if (failed)
        *failed = !succeeded;
    return statistics;
}

// An object reference as the object model will hold one: its instance ID.
struct TestReference
{
    int32_t m_InstanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(m_InstanceID);
    }
    bool operator<(const TestReference& other) const { return m_InstanceID < other.m_InstanceID; }
};
