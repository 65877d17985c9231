#pragma once
// An open file in memory: a reference to its MemoryFileData, the open mode and a position of its
// own. The memory file system stores one in the handle of every open entry. The data has its own
// lock, so several MemoryFile objects on one data may be used on different threads; one MemoryFile
// belongs to one thread at a time.
#include <cstdint>

#include "Runtime/Core/Files/FileSystemTypes.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

class MemoryFileData;

// Interface of open files.
class IFile
{
public:
    IFile() = default;
    virtual ~IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;

    virtual bool IsValid() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* outCount) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount) = 0;
    virtual bool Write(uint64_t size, const void* buffer, uint64_t* outCount) = 0;
    virtual bool Seek(int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t GetSize() = 0;
};

class MemoryFile : public IFile
{
public:
    // With data, adds a reference to it; without, the file gets new empty multi-block data under
    // label. Data whose last reference this file drops is freed under label.
    MemoryFile(MemoryLabel label, MemoryFileData* data, FileOpenMode mode);
    ~MemoryFile() override;

    bool IsValid() override { return m_Data != nullptr; }
    bool Close() override;
    // Reading needs mode 0 or 2. At or past the length: true, nothing read, position unchanged.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool Read(uint64_t size, void* buffer, uint64_t* outCount) override;
    // Writing needs a mode other than 0; an explicit position is honoured in append mode too.
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Write(uint64_t size, const void* buffer, uint64_t* outCount) override;
    // Origin 3 moves back from the end (length - offset), unlike the local handler. A target past
    // the length fails and keeps the position.
    bool Seek(int64_t offset, FileOrigin origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t GetSize() override;

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    MemoryLabel m_Label;
    uint64_t m_Position = 0;
};
