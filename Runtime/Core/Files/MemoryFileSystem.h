#pragma once
// The handler of files that live only in memory, under a prefix ("mem:/" for the registry's
// instance): downloaded archives and what is extracted from them, written by the web-stream code
// and read back by the asset loader as if they were on disk. Every path containing the prefix is
// served here; names are case-insensitive (the key of mem:/Data/A.bin is data/a.bin).
//
// Path operations and state changes hold the handler's mutex; reads and writes of an open file go
// to its MemoryFile and take only the data's lock. Several readers may have a file open; a writer
// may open a file being read, after which new opens are refused until it closes. Deleting or moving
// an entry does not wait for its open files: they go on with the old contents.
#include <cstdint>
#include <map>

#include "Runtime/Core/Files/FileSystemHandler.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class MemoryFileData;

class MemoryFileSystem : public FileSystemHandler
{
public:
    // One trailing "/" of the prefix is dropped. Creates the root directory entry.
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    // Gives the file at path (created when missing) new single-block data: with bytes, wrapping
    // them (freed under the File label when takeOwnership); without, with size bytes reserved for
    // a file about to be written. Open files keep the old data.
    bool SetFileData(const char* path, void* bytes, uint64_t size, bool takeOwnership);

    // True when nothing but the root is left.
    bool IsEmpty();

    bool Open(FileEntry& entry, FileOpenMode mode) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, FileOrigin origin) override;
    uint64_t GetPosition(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t GetSize(FileEntry& entry) override;

    bool CanHandle(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileEntry& entry) override;
    const char* GetName() override;
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    DateTime GetLastModified(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override; // open for writing
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDir(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteRecursively(FileEntry& entry) override;
    bool Move(FileEntry& from, FileEntry& to) override;
    // In key order: lower-case names, parents before their children.
    bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t flags) override;
    bool Exists(FileEntry& entry) override;

private:
    enum EntryState : uint32_t
    {
        kStateReading = 1,
        kStateWriting = 2,
        kStateIdle = 8
    };
    struct Node
    {
        MemoryFileData* data; // null for a directory
        DateTime modified;
        uint32_t state;
    };
    typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemFile>> Key;
    typedef std::map<Key, Node*, std::less<Key>, stl_allocator<std::pair<const Key, Node*>, kMemFile>> NodeMap;

    Key MakeKey(const char* path) const;
    Node* Find(const Key& key);
    Node* FindOrCreate(const Key& key, bool asFile);
    void DestroyNode(NodeMap::iterator it);
    bool IsInside(const Key& key, const Key& directory) const;

    NodeMap m_Nodes;
    Mutex m_Mutex;
    Key m_Prefix;
};
