#pragma once
// The handler of the device's own file system, through the C library's streams and POSIX calls.
// The registry's default: every path that no mounted handler claims comes here. An open entry's
// handle is its FILE stream, so separate entries may be used on separate threads.
//
// LocalFileSystemPosix serves any POSIX system; LocalFileSystemiPhone, the one the registry creates,
// takes the application, contents and caches folders and the backup-exclusion flags from the
// platform folders (AppFolders.h).
#include "Runtime/Core/Files/FileSystemHandler.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"

// Adds the application-folder queries to the handler interface. Each returns a new string.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual EngineString GetApplicationPath() = 0;
    virtual EngineString GetApplicationContentsPath() = 0;
    virtual EngineString GetManagedPath() = 0; // the data folder's "Managed"
    virtual EngineString GetDataPath() = 0;    // the contents folder's "Data"
    virtual EngineString GetCachesPath() = 0;
    virtual EngineString GetUserAppDataPath() = 0;
    virtual EngineString GetUserConfigPath() = 0;
    virtual EngineString GetLastErrorString() = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    bool Open(FileEntry& entry, FileOpenMode mode) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outCount) override;
    // False at the end of the file (count 0, no error).
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Close(FileEntry& entry) override;
    // Origin 3 adds the offset to the end, as the C library does; an unknown origin counts as 1.
    bool Seek(FileEntry& entry, int64_t offset, FileOrigin origin) override;
    uint64_t GetPosition(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t GetSize(FileEntry& entry) override;

    bool CanHandle(const char* path) override;
    // "~" is the home directory; relative paths are joined to the registry's current directory.
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileEntry& entry) override;
    const char* GetName() override;
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override; // links followed
    bool IsSymLink(FileEntry& entry) override;
    DateTime GetLastModified(FileEntry& entry) override;
    // A file on which an exclusive advisory lock cannot be taken, or a directory holding one.
    bool IsLocked(FileEntry& entry) override;
    bool SetFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDir(FileEntry& entry) override;
    // A symbolic link is removed itself; what it points to is left alone.
    bool Delete(FileEntry& entry, bool recursive) override;
    bool GetTarget(FileEntry& entry, FileEntry& out) override;
    // Streams through a buffer of at most 64 KiB; a symbolic link is copied as a link.
    bool Copy(FileEntry& from, FileEntry& to) override;
    // A rename; across volumes it fails with kFileSystemErrorOtherDevice so that FileEntry::Move
    // copies instead.
    bool Move(FileEntry& from, FileEntry& to) override;
    // Items of a subdirectory follow the subdirectory, depth first; links are listed, never entered.
    bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t flags) override;
    bool Exists(FileEntry& entry) override;

    EngineString GetApplicationPath() override;
    EngineString GetApplicationContentsPath() override;
    EngineString GetManagedPath() override;
    EngineString GetDataPath() override;
    EngineString GetCachesPath() override;
    EngineString GetUserAppDataPath() override;
    // $HOME/.config/zentu3d, created (0700) with a console line when missing.
    EngineString GetUserConfigPath() override;
    EngineString GetLastErrorString() override;

protected:
    // "HOME", else the password database; read on first use.
    const EngineString& GetHomeDirectory();

private:
    bool EnumerateInto(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags);

    Mutex m_HomeDirectoryMutex;
    EngineString m_HomeDirectory;
    bool m_HomeDirectoryRead = false;
};

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    // Backup exclusion through ApplyBackupFileFlags.
    bool SetFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    EngineString GetApplicationPath() override; // AppGetBundlePath
    EngineString GetApplicationContentsPath() override;
    EngineString GetCachesPath() override; // AppGetCachesPath
};
