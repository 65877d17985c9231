/*
 * Serves local paths with POSIX calls and C streams. Open stores a FILE* in the entry's handle,
 * reads, writes and seeks take it from there, and Close clears it, so an entry carries at most one
 * stream. Operations on paths work from the entry's path and need nothing open. Where an operation
 * records an error, it is translated from errno, which is why errno is zeroed before many calls.
 * The iPhone class at the end replaces the answers about application folders and file flags.
 */
#include "Runtime/Core/Files/LocalFileSystemHandler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileContentCopy.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"

namespace
{
FILE* StreamOf(FileEntry& entry)
{
    // The cast holds only for a handle that this handler's Open stored. Null means that no stream
    // is open.
    return static_cast<FILE*>(entry.GetHandle());
}

// A stream call that failed without an error number still failed.
FileSystemError ErrorOfFailedCall()
{
    // Reads errno, so no other library call may come between the failing call and this one.
    FileSystemError error = FileSystemErrorFromErrno(errno);
    return error == kFileSystemErrorNone ? kFileSystemErrorOther : error;
}

// Positions the stream for ReadAt and WriteAt; a failure leaves its error in the entry.
bool SeekFromStart(FileEntry& entry, FILE* stream, uint64_t position, uint64_t* outCount)
{
    errno = 0;
    // C wants a seek or flush between writing and reading on one stream; this seek meets that rule
    // for ReadAt and WriteAt on a read-write file.
    if (::fseeko(stream, off_t(position), SEEK_SET) == 0)
        return true;
    *outCount = 0;
    entry.SetLastError(ErrorOfFailedCall());
    return false;
}

// Only regular files are opened: a FIFO or a device in place of a data file would block the reader
// or feed it without end. The descriptor is opened without blocking, so a FIFO is seen before
// anything waits on it; errno is EINVAL for a path that is not a regular file.
FILE* OpenRegularFile(const char* path, int flags, const char* streamMode)
{
    // The permissions count only when flags contain O_CREAT, and the process's umask narrows them.
    // O_CLOEXEC keeps the descriptor from leaking into programs the process starts.
    const int descriptor = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    struct stat status;
    // The check goes through the descriptor, not the path, so the file judged is the file opened
    // even if the path is replaced in between. O_NONBLOCK is then taken off again, because the
    // stream is meant for ordinary blocking calls.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        ::close(descriptor);
        // Set after close, which may change errno itself. Open tests for this value to avoid a
        // second attempt.
        errno = EINVAL;
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose closes both; after a failure it still
    // has to be closed here.
    FILE* stream = ::fdopen(descriptor, streamMode);
    if (stream == nullptr)
        ::close(descriptor);
    return stream;
}

bool StatPath(const char* path, struct stat& status)
{
    // Follows links, so a dangling link fails; LStatPath describes the link itself.
    return ::stat(path, &status) == 0;
}

bool LStatPath(const char* path, struct stat& status)
{
    return ::lstat(path, &status) == 0;
}

DateTime DateTimeOf(const struct stat& status)
{
    // A negative time would turn into a huge unsigned number, so times up to 1970 become the
    // unknown stamp.
    return status.st_mtime > 0 ? DateTime::FromSeconds(uint64_t(status.st_mtime)) : DateTime();
}

// Creates path and every missing parent; the last level gets permissions.
bool MakeDirectories(const EngineString& path, mode_t permissions)
{
    // The search starts at 1 to skip the root slash: "/a/b/c" makes "/a" and "/a/b" here and
    // "/a/b/c" below. Results are ignored since parents often exist already; a parent that is
    // really missing makes the last mkdir fail.
    for (size_t slash = path.find('/', 1); slash != EngineString::npos; slash = path.find('/', slash + 1))
    {
        EngineString parent(path, 0, slash);
        ::mkdir(parent.c_str(), 0755);
    }
    // A directory that is already there counts as success and keeps the permissions it has.
    return ::mkdir(path.c_str(), permissions) == 0 || errno == EEXIST;
}
} // namespace

// ---- Open files ----

bool LocalFileSystemPosix::Open(FileEntry& entry, FileOpenMode mode)
{
    // Both tables are indexed by mode and must follow the order of FileOpenMode. Each pair has to
    // agree, because fdopen neither creates nor truncates: that is left to the open flags.
    static const char* const kStreamModes[] = {"rb", "wb", "r+b", "ab"};
    static const int kOpenFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR, O_WRONLY | O_CREAT | O_APPEND};
    entry.SetHandlers(this, this);
    if (mode < kFileRead || mode > kFileAppend)
    {
        entry.SetLastError(kFileSystemErrorOther);
        return false;
    }
    errno = 0;
    FILE* stream = OpenRegularFile(entry.GetPath(), kOpenFlags[mode], kStreamModes[mode]);
    // The first attempt has no O_CREAT, so a file it can open keeps its contents and a missing one
    // fails and is created here. EINVAL marks something that is not a regular file, which is not
    // tried again.
    if (stream == nullptr && errno != EINVAL && mode == kFileReadWrite)
        stream = OpenRegularFile(entry.GetPath(), O_RDWR | O_CREAT | O_TRUNC, "w+b");
    if (stream == nullptr)
    {
        entry.SetLastError(ErrorOfFailedCall());
        return false;
    }
    // O_APPEND already sends writes to the end; the seek makes GetPosition start from there as
    // well.
    if (mode == kFileAppend)
        ::fseeko(stream, 0, SEEK_END);
    entry.SetHandle(stream);
    entry.SetLastError(kFileSystemErrorNone);
    return true;
}

bool LocalFileSystemPosix::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outCount)
{
    FILE* stream = StreamOf(entry);
    // A failed seek sets the count to 0, but without an open stream outCount is not written at
    // all.
    if (stream == nullptr || !SeekFromStart(entry, stream, position, outCount))
        return false;
    errno = 0;
    // The stream's error flag is sticky: one left by an earlier call would make ferror blame this
    // read.
    std::clearerr(stream);
    *outCount = std::fread(buffer, 1, size_t(size), stream);
    // Reaching the end is not an error. Asking for 100 bytes at position 80 of a 100-byte file
    // gives a count of 20 and true; at position 100 the count is 0 and the answer still true.
    entry.SetLastError(std::ferror(stream) ? ErrorOfFailedCall() : kFileSystemErrorNone);
    return entry.GetLastError() == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    errno = 0;
    std::clearerr(stream);
    *outCount = std::fread(buffer, 1, size_t(size), stream);
    if (std::ferror(stream))
    {
        entry.SetLastError(ErrorOfFailedCall());
        return false;
    }
    entry.SetLastError(kFileSystemErrorNone);
    // Unlike ReadAt, a read that delivers nothing answers false, with no error in the entry. That
    // tells the end of the file from a failure; a request for 0 bytes answers false too.
    return *outCount != 0;
}

bool LocalFileSystemPosix::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                   uint64_t* outCount)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr || !SeekFromStart(entry, stream, position, outCount))
        return false;
    // The position ends up behind the written bytes, and a following Write continues there.
    return Write(entry, size, buffer, outCount);
}

bool LocalFileSystemPosix::Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* outCount)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    errno = 0;
    std::clearerr(stream);
    *outCount = size ? std::fwrite(buffer, 1, size_t(size), stream) : 0;
    // True means that the stream took the bytes, possibly only into its buffer; the disk's verdict
    // can come as late as Close. A size of 0 writes nothing and succeeds.
    entry.SetLastError(std::ferror(stream) ? ErrorOfFailedCall() : kFileSystemErrorNone);
    return entry.GetLastError() == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::Close(FileEntry& entry)
{
    FILE* stream = StreamOf(entry);
    // Closing an entry that is not open succeeds, so a second Close does no harm.
    if (stream == nullptr)
        return true;
    entry.SetLastError(kFileSystemErrorNone);
    // Cleared before fclose, because the stream is gone even when fclose fails and must not be
    // used or closed again.
    entry.SetHandle(nullptr);
    errno = 0;
    if (std::fclose(stream) == 0)
        return true;
    // A full disk shows here, when the buffered bytes are finally written.
    entry.SetLastError(ErrorOfFailedCall());
    return false;
}

bool LocalFileSystemPosix::Seek(FileEntry& entry, int64_t offset, FileOrigin origin)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    // An origin that is neither current nor end counts from the start. A failed seek shows only in
    // the result; the entry's error stays as it was.
    int whence = origin == kFileOriginCurrent ? SEEK_CUR : origin == kFileOriginEnd ? SEEK_END : SEEK_SET;
    return ::fseeko(stream, off_t(offset), whence) == 0;
}

uint64_t LocalFileSystemPosix::GetPosition(FileEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return 0;
    off_t position = ::ftello(stream);
    // The -1 of a failed ftello would become a huge position, so it is reported as 0.
    return position < 0 ? 0 : uint64_t(position);
}

bool LocalFileSystemPosix::SetLength(FileEntry& entry, uint64_t length)
{
    // Buffered bytes would otherwise land after the truncation.
    if (FILE* stream = StreamOf(entry))
        std::fflush(stream);
    errno = 0;
    // Works on the path, so the file need not be open. A larger length extends the file with zero
    // bytes, and the position of an open stream does not move.
    bool done = ::truncate(entry.GetPath(), off_t(length)) == 0;
    entry.SetLastError(done ? kFileSystemErrorNone : ErrorOfFailedCall());
    return done;
}

uint64_t LocalFileSystemPosix::GetSize(FileEntry& entry)
{
    struct stat status;
    // Sees only what has reached the system: bytes still in an open stream's buffer are not
    // counted. A missing file gives 0, just like an empty one.
    return StatPath(entry.GetPath(), status) ? uint64_t(status.st_size) : 0;
}

// ---- Paths ----

bool LocalFileSystemPosix::CanHandle(const char*)
{
    return true;
}

EngineString LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (path[0] == '/')
        return EngineString(path);
    // Only the "~" is replaced: with the home directory "/home/u", "~/a" becomes "/home/u/a".
    if (path[0] == '~')
        return GetHomeDirectory() + (path + 1);
    return JoinPath(FileSystem::GetCurrentDirectory().c_str(), path);
}

bool LocalFileSystemPosix::IsAbsolutePath(const char* path)
{
    // A path beginning with "~" is not absolute here, although ToAbsolutePath resolves it without
    // the current directory.
    return path[0] == '/';
}

void LocalFileSystemPosix::InitEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

const char* LocalFileSystemPosix::GetName()
{
    return "Local";
}

bool LocalFileSystemPosix::GetParentDirectory(const char* path, EngineString& out)
{
    // Works on the text alone, on a copy because separators are rewritten: "/a\b/" becomes "/a/b"
    // and gives "/a".
    EngineString copy(path);
    for (char& c : copy)
    {
        if (c == '\\')
            c = '/';
    }
    while (!copy.empty() && copy.back() == '/')
        copy.pop_back();
    size_t slash = copy.rfind('/');
    // Without a slash the answer is false and out is untouched, which also happens for "/" once it
    // is trimmed to nothing. "/a" answers true with an empty parent.
    if (slash == EngineString::npos)
        return false;
    out.assign(copy, 0, slash);
    return true;
}

const char* LocalFileSystemPosix::GetFileName(const char* path)
{
    return FindFileNameInPath(path);
}

bool LocalFileSystemPosix::IsDirectory(FileEntry& entry)
{
    struct stat status;
    // A link to a directory counts as a directory; Copy combines this with IsSymLink to recognise
    // such links.
    return StatPath(entry.GetPath(), status) && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(FileEntry& entry)
{
    struct stat status;
    // Needs lstat, since stat would describe the target and never show a link.
    return LStatPath(entry.GetPath(), status) && S_ISLNK(status.st_mode);
}

DateTime LocalFileSystemPosix::GetLastModified(FileEntry& entry)
{
    struct stat status;
    // For a link this is the time of its target.
    return StatPath(entry.GetPath(), status) ? DateTimeOf(status) : DateTime();
}

bool LocalFileSystemPosix::IsLocked(FileEntry& entry)
{
    // A folder is locked when something inside it is. IsFileLocked binds an entry for each child,
    // and for local paths that leads back to this method, so subfolders are searched as well.
    if (IsDirectoryCreated(entry.GetPath()))
    {
        FolderContents contents;
        GetFolderContentsAtPath(entry.GetPath(), contents);
        for (const EngineString& path : contents)
        {
            // A link may lead back up the tree; what it points to is not this folder's content.
            struct stat status;
            if (LStatPath(path.c_str(), status) && S_ISLNK(status.st_mode))
                continue;
            if (IsFileLocked(path.c_str()))
                return true;
        }
        return false;
    }
    // A missing file must be sorted out first, because the failed open below would report it as
    // locked.
    if (!FileExists(entry.GetPath()))
        return false;
    // The stream goes into a separate entry, which leaves the handle and error of the caller's
    // entry alone.
    FileEntry probe(entry);
    if (!Open(probe, kFileRead))
        return true;
    int descriptor = ::fileno(StreamOf(probe));
    // LOCK_NB makes flock answer at once instead of waiting for the holder. The lock is taken only
    // as a test and given back. flock locks are advisory, so a file that is merely open elsewhere
    // does not count as locked.
    bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        ::flock(descriptor, LOCK_UN);
    Close(probe);
    return locked;
}

bool LocalFileSystemPosix::SetFlags(FileEntry&, uint32_t, uint32_t)
{
    // Accepts the flags without acting on them; the iPhone handler overrides this.
    return true;
}

bool LocalFileSystemPosix::CreateAsFile(FileEntry& entry)
{
    errno = 0;
    // An existing file is emptied. The stream is closed again at once and never reaches the
    // entry's handle.
    FILE* stream = std::fopen(entry.GetPath(), "w");
    entry.SetLastError(stream ? kFileSystemErrorNone : ErrorOfFailedCall());
    if (stream == nullptr)
        return false;
    std::fclose(stream);
    return true;
}

bool LocalFileSystemPosix::CreateAsDir(FileEntry& entry)
{
    errno = 0;
    // Makes one level only. A missing parent leaves "not found" in the entry, a name already taken
    // leaves "other".
    bool created = ::mkdir(entry.GetPath(), 0755) == 0;
    entry.SetLastError(created ? kFileSystemErrorNone : ErrorOfFailedCall());
    return created;
}

bool LocalFileSystemPosix::Delete(FileEntry& entry, bool recursive)
{
    const char* path = entry.GetPath();
    struct stat status;
    // Links are recognised before stat follows them. Otherwise deleting a link to a folder would
    // empty the folder it points to.
    bool isLink = LStatPath(path, status) && S_ISLNK(status.st_mode);
    errno = 0;
    bool deleted;
    if (!isLink && StatPath(path, status) && S_ISDIR(status.st_mode))
    {
        if (recursive)
        {
            FileEntryInfoList children(kMemDynamicArray);
            // The children are collected before the first one is deleted, so the directory does
            // not change while it is being read. Flags of 0 include hidden items, which would
            // otherwise keep rmdir from succeeding.
            EnumerateInto(path, children, false, 0);
            for (const FileEntryInfo& child : children)
            {
                FileEntry childEntry(child.path);
                // The result is not needed: a child that stays makes the rmdir below fail, and
                // that failure is what the caller sees.
                childEntry.Delete(true);
            }
        }
        // Listing and deleting children may have left an error number behind.
        errno = 0;
        deleted = ::rmdir(path) == 0;
    }
    else
    {
        // A file, or a link to anything: the link goes, its target stays.
        deleted = ::unlink(path) == 0;
    }
    entry.SetLastError(deleted ? kFileSystemErrorNone : ErrorOfFailedCall());
    return deleted;
}

bool LocalFileSystemPosix::GetTarget(FileEntry& entry, FileEntry& out)
{
    // Whatever is not a link, a missing path included, is its own target.
    if (!IsSymLink(entry))
    {
        out.Set(entry.GetPath());
        return true;
    }
    char target[1024];
    ssize_t length = ::readlink(entry.GetPath(), target, sizeof(target));
    // readlink cuts silently and writes no NUL. A length of 1024 may be a cut target and leaves no
    // room for the NUL, so 1023 characters are the longest accepted.
    if (length < 0 || size_t(length) >= sizeof(target))
        return false;
    target[length] = '\0';
    out.Set(target);
    return true;
}

bool LocalFileSystemPosix::Copy(FileEntry& from, FileEntry& to)
{
    // A link to a directory inside a copied tree is copied as a link: following it could copy a
    // folder into itself or walk out of the tree.
    if (IsSymLink(from) && IsDirectory(from))
    {
        char target[1024];
        ssize_t length = ::readlink(from.GetPath(), target, sizeof(target));
        if (length < 0 || size_t(length) >= sizeof(target))
        {
            from.SetLastError(length < 0 ? ErrorOfFailedCall() : kFileSystemErrorOther);
            return false;
        }
        target[length] = '\0';
        errno = 0;
        // symlink never replaces anything, so an item already at the destination makes the copy
        // fail.
        bool linked = ::symlink(target, to.GetPath()) == 0;
        to.SetLastError(linked ? kFileSystemErrorNone : ErrorOfFailedCall());
        return linked;
    }
    FileAccessor source;
    FileAccessor destination;
    // The source is opened first, because opening the destination creates or truncates it; an
    // unreadable source must not cost the old contents. Links to files get here too and are copied
    // as the contents they lead to.
    if (!source.OpenPath(from, kFileRead))
    {
        // The error sits in the accessor's entry and has to be carried over to the one the caller
        // looks at.
        from.SetLastError(source.GetEntry().GetLastError());
        return false;
    }
    if (!destination.OpenPath(to, kFileWrite))
    {
        to.SetLastError(destination.GetEntry().GetLastError());
        return false;
    }
    return StreamFileContents(source, destination);
}

bool LocalFileSystemPosix::Move(FileEntry& from, FileEntry& to)
{
    // rename would resolve a relative path against the process's working directory and does not
    // know "~", so both paths are made absolute by the registry's rules first.
    EngineString fromPath = ToAbsolutePath(from.GetPath());
    EngineString toPath = ToAbsolutePath(to.GetPath());
    errno = 0;
    // An existing destination file is replaced. A move to another volume fails with EXDEV, which
    // reaches the caller as kFileSystemErrorOtherDevice. The error goes into from, whichever side
    // caused it.
    bool moved = std::rename(fromPath.c_str(), toPath.c_str()) == 0;
    from.SetLastError(moved ? kFileSystemErrorNone : ErrorOfFailedCall());
    return moved;
}

bool LocalFileSystemPosix::Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t flags)
{
    return EnumerateInto(entry.GetPath(), list, recursive, flags);
}

bool LocalFileSystemPosix::EnumerateInto(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags)
{
    DIR* directory = ::opendir(path);
    if (directory == nullptr)
        return false;
    size_t prefixLength = std::strlen(path);
    // Keeps one slash between folder and name: "/a" and "/a/" both list "/a/b".
    bool addSlash = prefixLength == 0 || path[prefixLength - 1] != '/';
    while (const dirent* item = ::readdir(directory))
    {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // An item whose full path does not fit could not be addressed without reaching another file.
        size_t nameLength = std::strlen(name);
        // With a folder of 1000 characters and an added slash, a name of 38 gives 1039 and fits
        // with its NUL; a name of 39 is skipped.
        if (prefixLength + (addSlash ? 1 : 0) + nameLength >= kFilePathCapacity)
            continue;
        // The record is filled in place in the list. The reference holds only until the list grows
        // again, so it must not be used after the recursion below.
        FileEntryInfo& info = list.EmplaceBackSlot();
        std::memcpy(info.path, path, prefixLength);
        if (addSlash)
            info.path[prefixLength] = '/';
        // The extra byte copies the name's NUL, which ends the whole path.
        std::memcpy(info.path + prefixLength + (addSlash ? 1 : 0), name, nameLength + 1);
        // The item's own status: a link is listed as a link and never entered.
        struct stat status;
        // An item whose status cannot be read, perhaps because it has just been deleted, is still
        // listed, as a plain file without a time.
        bool known = LStatPath(info.path, status);
        info.isDirectory = known && S_ISDIR(status.st_mode);
        info.isSymLink = known && S_ISLNK(status.st_mode);
        info.lastModified = known ? DateTimeOf(status) : DateTime();
        info.isHidden = name[0] == '.';
        if (IsFilteredOutOfEnumeration(flags, info.isDirectory, info.isHidden, name))
        {
            // Takes the slot back. A directory left out here is not entered either, so nothing
            // below it is listed.
            list.pop_back();
            continue;
        }
        if (recursive && info.isDirectory)
        {
            // The list may move while it grows: recurse on a copy of the path.
            char childPath[kFilePathCapacity];
            std::memcpy(childPath, info.path, sizeof(childPath));
            // A folder comes before its contents. One subfolder that cannot be opened ends the
            // whole enumeration with false, and the items found so far stay in the list.
            if (!EnumerateInto(childPath, list, recursive, flags))
            {
                ::closedir(directory);
                return false;
            }
        }
    }
    ::closedir(directory);
    return true;
}

bool LocalFileSystemPosix::Exists(FileEntry& entry)
{
    // Follows links, so a dangling link does not exist here, although IsSymLink still recognises
    // it.
    return ::access(entry.GetPath(), F_OK) == 0;
}

// ---- Application folders ----

const EngineString& LocalFileSystemPosix::GetHomeDirectory()
{
    // The first caller fills the string under the lock. Later calls only read it, which is why a
    // reference can be handed out beyond the lock.
    ScopedMutexLock lock(m_HomeDirectoryMutex);
    if (!m_HomeDirectoryRead)
    {
        // Set before the lookup, so a failed one is not repeated and the directory stays empty.
        m_HomeDirectoryRead = true;
        const char* home = std::getenv("HOME");
        if (home == nullptr)
        {
            // The record belongs to the C library and a later call may overwrite it, so the
            // directory is copied into the member below.
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (home)
            m_HomeDirectory = home;
    }
    return m_HomeDirectory;
}

EngineString LocalFileSystemPosix::GetApplicationPath()
{
    // Nothing on this kind of system says where the application lives.
    return EngineString();
}

EngineString LocalFileSystemPosix::GetApplicationContentsPath()
{
    // The "::" is needed: the member function of the same name would hide the free one.
    return ::GetParentDirectory(GetApplicationPath().c_str());
}

EngineString LocalFileSystemPosix::GetManagedPath()
{
    // With the contents in "/x", the data folder is "/x/Data" and this one "/x/Data/Managed".
    return JoinPath(GetDataPath().c_str(), "Managed");
}

EngineString LocalFileSystemPosix::GetDataPath()
{
    return JoinPath(GetApplicationContentsPath().c_str(), "Data");
}

EngineString LocalFileSystemPosix::GetCachesPath()
{
    EngineString appData = GetUserAppDataPath();
    // Without a base folder, joining would yield a "Caches" folder unrelated to the user's data,
    // so the empty answer is passed on.
    if (appData.empty())
        return appData;
    EngineString caches = JoinPath(appData.c_str(), "Caches");
    // The path is returned even when the folder could not be made; CreateDirectory prints the
    // reason.
    CreateDirectory(caches.c_str());
    return caches;
}

EngineString LocalFileSystemPosix::GetUserAppDataPath()
{
    return GetUserConfigPath();
}

EngineString LocalFileSystemPosix::GetUserConfigPath()
{
    // Read on each call and without the user-database fallback of GetHomeDirectory: an unset or
    // empty HOME gives an empty path.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return EngineString();
    EngineString config = JoinPath(home, ".config/zentu3d");
    if (!IsDirectoryCreated(config.c_str()))
    {
        PrintToConsole("Creating user config folder: %s\n", config.c_str());
        // Missing parents such as ".config" are made too, with 0755; only the last folder is
        // closed to other users.
        MakeDirectories(config, 0700);
    }
    return config;
}

EngineString LocalFileSystemPosix::GetLastErrorString()
{
    return EngineString();
}

// ---- Platform answers ----

bool LocalFileSystemiPhone::SetFlags(FileEntry& entry, uint32_t mask, uint32_t value)
{
    return ApplyBackupFileFlags(entry.GetPath(), mask, value);
}

EngineString LocalFileSystemiPhone::GetApplicationPath()
{
    const char* bundle = AppGetBundlePath();
    // A string cannot be built from a null pointer, so a missing bundle path becomes an empty one.
    return bundle ? EngineString(bundle) : EngineString();
}

EngineString LocalFileSystemiPhone::GetApplicationContentsPath()
{
    // The bundle itself holds the contents, not its parent as in the base class: "/b/x.app" leads
    // to "/b/x.app/Data".
    return GetApplicationPath();
}

EngineString LocalFileSystemiPhone::GetCachesPath()
{
    const char* caches = AppGetCachesPath();
    // Unlike the base class, this neither derives the path from HOME nor creates the folder.
    return caches ? EngineString(caches) : EngineString();
}
