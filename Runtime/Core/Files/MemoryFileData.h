#pragma once
// The bytes of a file in memory, shared by reference count between the memory file system's entry
// and every MemoryFile open on it, so an open file keeps working on its contents when the entry is
// deleted, moved or given new data. Every operation holds the data's own mutex, so a reader on one
// thread never sees part of a write made on another. Bytes never written read as zeros.
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

// The block size of every multi-block file the engine makes.
inline constexpr uint64_t kMemoryFileBlockSize = 8192;

class MemoryFileData : public ThreadSharedObject
{
public:
    explicit MemoryFileData(MemoryLabel label) : m_Label(label) {}

    // Takes the mutex until Unlock and yields the whole contents as one block (null when empty).
    // Multi-block data longer than one block is copied for this.
    virtual bool Lock(void** outData) = 0;
    virtual void Unlock(void* data) = 0;
    // Copies at most length - position bytes; callers read below the length.
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    // Returns the bytes written.
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t GetSize() = 0;

    MemoryLabel GetLabel() const { return m_Label; }

protected:
    MemoryLabel m_Label;
    Mutex m_Mutex;
};

// Fixed-size blocks for files that grow by writing: growing never moves written bytes, only the
// pointer list doubles. Blocks are allocated on first write into them.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    // The lock spans a Lock call and the matching Unlock, which the analysis cannot follow.
    bool Lock(void** outData) ZENTU_NO_THREAD_SAFETY_ANALYSIS override;
    void Unlock(void* data) ZENTU_NO_THREAD_SAFETY_ANALYSIS override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t GetSize() override;

    size_t GetAllocatedBlockCount();

private:
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks; // null: a block never written
    uint64_t m_Length = 0;
};

// One contiguous buffer. It can wrap a caller's bytes without copying them (downloaded data):
// with takeOwnership the buffer is freed under the data's label, otherwise the caller keeps it alive
// for as long as the data exists and writes stay inside it. Without bytes but with a size, the size
// is reserved and the data starts empty.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    SingleBlockMemoryFileData(MemoryLabel label, void* bytes, uint64_t size, bool takeOwnership);

    // The lock spans a Lock call and the matching Unlock, which the analysis cannot follow.
    bool Lock(void** outData) ZENTU_NO_THREAD_SAFETY_ANALYSIS override;
    void Unlock(void* data) ZENTU_NO_THREAD_SAFETY_ANALYSIS override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t GetSize() override;

    ~SingleBlockMemoryFileData() override;

private:
    // Makes room for capacity bytes in owned memory, keeping the contents.
    bool Reserve(uint64_t capacity);
    // Grows the length, clearing what lies between the old and the new one.
    void GrowLength(uint64_t length);

    uint8_t* m_Bytes = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Capacity = 0;
    bool m_OwnsBytes = true;
};
