/*
 * Binds paths to the handlers that serve them and forwards queries to those handlers. Set and
 * assignment let the chosen handler initialise the entry, while a path that does not fit goes to a
 * static handler that refuses everything. Handlers record their errors in the entry they are
 * given, and the destructor hands the entry back to its handler for release.
 */
#include "Runtime/Core/Files/FileEntry.h"

#include <cstring>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileSystemHandler.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"

namespace
{
// Serves entries whose path was cut: acting on the cut path could reach another file (a delete of
// a long path would hit its prefix), so everything fails with kFileSystemErrorOther instead.
class OverlongPathHandler final : public FileSystemHandler
{
public:
    bool Open(FileEntry& entry, FileOpenMode) override { return Fail(entry); }
    bool ReadAt(FileEntry& entry, uint64_t, uint64_t, void*, uint64_t* outCount) override
    {
        return Fail(entry, outCount);
    }
    bool Read(FileEntry& entry, uint64_t, void*, uint64_t* outCount) override { return Fail(entry, outCount); }
    bool WriteAt(FileEntry& entry, uint64_t, uint64_t, const void*, uint64_t* outCount) override
    {
        return Fail(entry, outCount);
    }
    bool Write(FileEntry& entry, uint64_t, const void*, uint64_t* outCount) override { return Fail(entry, outCount); }
    bool Close(FileEntry& entry) override { return Fail(entry); }
    bool Seek(FileEntry& entry, int64_t, FileOrigin) override { return Fail(entry); }
    uint64_t GetPosition(FileEntry& entry) override { return Fail(entry); }
    bool SetLength(FileEntry& entry, uint64_t) override { return Fail(entry); }
    uint64_t GetSize(FileEntry& entry) override { return Fail(entry); }

    // False for each path, so a registry lookup could never pick this handler; entries get it
    // through StorePath or by copying an entry that has it.
    bool CanHandle(const char*) override { return false; }
    EngineString ToAbsolutePath(const char* path) override { return EngineString(path); }
    bool IsAbsolutePath(const char*) override { return false; }
    // Serves as both handlers of the entry, so opening and reading fail here as well as deleting
    // or moving.
    void InitEntry(FileEntry& entry) override { entry.SetHandlers(this, this); }
    const char* GetName() override { return "OverlongPath"; }
    bool IsDirectory(FileEntry& entry) override { return Fail(entry); }
    bool IsSymLink(FileEntry& entry) override { return Fail(entry); }
    DateTime GetLastModified(FileEntry& entry) override
    {
        Fail(entry);
        return DateTime();
    }
    bool IsLocked(FileEntry& entry) override { return Fail(entry); }
    bool SetFlags(FileEntry& entry, uint32_t, uint32_t) override { return Fail(entry); }
    bool CreateAsFile(FileEntry& entry) override { return Fail(entry); }
    bool CreateAsDir(FileEntry& entry) override { return Fail(entry); }
    bool Delete(FileEntry& entry, bool) override { return Fail(entry); }
    bool DeleteRecursively(FileEntry& entry) override { return Fail(entry); }
    bool GetTarget(FileEntry& entry, FileEntry&) override { return Fail(entry); }
    // Fail returns false, so the second call runs too: both entries get the error and the result
    // is still false.
    bool Copy(FileEntry& from, FileEntry& to) override { return Fail(from) || Fail(to); }
    bool Move(FileEntry& from, FileEntry& to) override { return Fail(from) || Fail(to); }
    bool Enumerate(FileEntry& entry, FileEntryInfoList&, bool, uint32_t) override { return Fail(entry); }
    bool Exists(FileEntry& entry) override { return Fail(entry); }

private:
    // The false it returns also serves as 0 for sizes and positions. A given outCount is zeroed so
    // that callers count no bytes that were not moved.
    static bool Fail(FileEntry& entry, uint64_t* outCount = nullptr)
    {
        entry.SetLastError(kFileSystemErrorOther);
        if (outCount)
            *outCount = 0;
        return false;
    }
};
} // namespace

FileSystemHandler& GetOverlongPathHandler()
{
    // One instance without state serves all overlong entries, which hold plain pointers to it.
    static OverlongPathHandler handler;
    return handler;
}

FileEntry::FileEntry(const FileEntry& other)
{
    m_Path[0] = '\0';
    *this = other;
}

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    if (this == &other)
        return *this;
    std::memcpy(m_Path, other.m_Path, std::strlen(other.m_Path) + 1);
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    // The handle stays with the source entry: if two entries held one open object, both could
    // close or release it.
    m_Handle = nullptr;
    m_LastError = kFileSystemErrorNone;
    // The handler sets up the copy as it would a newly bound entry; for an overlong source this
    // binds the refusing handler again.
    if (m_Handler)
        m_Handler->InitEntry(*this);
    return *this;
}

FileEntry::~FileEntry()
{
    if (m_Handler)
        m_Handler->ReleaseEntry(*this);
}

// The path must lie outside this entry's own buffer, because memcpy does not allow overlap.
bool FileEntry::StorePath(const char* path)
{
    size_t length = std::strlen(path);
    // One byte is kept for the terminator: kFilePathCapacity - 1 characters fit, while a path of
    // exactly kFilePathCapacity loses its last one.
    bool fits = length < kFilePathCapacity;
    if (!fits)
        length = kFilePathCapacity - 1;
    std::memcpy(m_Path, path, length);
    m_Path[length] = '\0';
    if (!fits)
        GetOverlongPathHandler().InitEntry(*this);
    return fits;
}

void FileEntry::Set(const char* path)
{
    // Cleared first so that the early returns leave no stale binding: an overlong path gets the
    // refusing handler inside StorePath, and without a registry the entry keeps its path but has
    // no handler.
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
    m_Handle = nullptr;
    m_LastError = kFileSystemErrorNone;
    if (!StorePath(path))
        return;
    for (char* c = m_Path; *c; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    // The lookup sees the path as the caller wrote it.
    fileSystem->FindHandler(path)->InitEntry(*this);
}

bool FileEntry::Exists()
{
    return m_Handler && m_Handler->Exists(*this);
}

bool FileEntry::IsDirectory()
{
    return m_Handler && m_Handler->IsDirectory(*this);
}

bool FileEntry::IsDirectoryCreated()
{
    return IsDirectory() && Exists();
}

bool FileEntry::IsSymLink()
{
    return m_Handler && m_Handler->IsSymLink(*this);
}

bool FileEntry::IsLocked()
{
    return m_Handler && m_Handler->IsLocked(*this);
}

bool FileEntry::CreateAsDir()
{
    return m_Handler && m_Handler->CreateAsDir(*this);
}

bool FileEntry::SetFlags(uint32_t mask, uint32_t value)
{
    return m_Handler && m_Handler->SetFlags(*this, mask, value);
}

uint64_t FileEntry::GetSize()
{
    return m_AccessorHandler ? m_AccessorHandler->GetSize(*this) : 0;
}

bool FileEntry::Delete(bool recursive)
{
    if (m_Handler == nullptr)
        return false;
    bool deleted = m_Handler->Delete(*this, recursive);
    // Paths are only offered to the memory file system while it holds files.
    FileSystem* fileSystem = GetFileSystem();
    // The test looks at emptiness alone, not at whether this delete succeeded. Unmount drops just
    // the pointer from the list; the memory file system itself lives on and can be mounted again.
    if (fileSystem && m_Handler == fileSystem->GetMemoryFileSystem() && fileSystem->GetMemoryFileSystem()->IsEmpty())
        fileSystem->Unmount(m_Handler);
    return deleted;
}
