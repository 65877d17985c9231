// FileEntry::Copy, FileEntry::Move and FileEntry::MoveByCopy: copying and moving files and whole
// trees within one handler or across handlers, with a backup of the destination during a move.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileContentCopy.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystemHandler.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Files/FilePathHelpers.h"

namespace
{
// Both halves must match before one handler's own Copy or Move may serve the two entries. Entries
// that share the path handler but differ in the accessor handler count as foreign.
bool SameHandlers(const FileEntry& a, const FileEntry& b)
{
    return a.GetHandler() == b.GetHandler() && a.GetAccessorHandler() == b.GetAccessorHandler();
}

// The path as the handler resolves it, without trailing "/". On the device the folders along the
// way are resolved, links included, but not the last name: a link is copied as itself. The part of
// a destination that does not exist yet is kept as written.
EngineString ResolvedPath(FileEntry& entry)
{
    // The entry must have a handler; Copy checks that before it gets here.
    EngineString path = entry.GetHandler()->ToAbsolutePath(entry.GetPath());
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // realpath looks at the device's disk, so it has no meaning for paths that other handlers
    // serve. The root has no last name to set aside.
    if (dynamic_cast<LocalFileSystemHandler*>(entry.GetHandler()) == nullptr || path == "/")
        return path;
    size_t slash = path.rfind('/');
    EngineString name;
    if (slash != EngineString::npos)
    {
        name.assign(path, slash);
        // A last part of "." or ".." is a step and not a name, so it stays in the path for
        // realpath to resolve.
        if (name != "/." && name != "/..")
            path.erase(slash);
        else
            name.clear();
    }
    EngineString rest;
    // Searches for the longest part that exists. Take /a/b/c/d where only /a exists and links to
    // /x: name is /d, realpath fails on /a/b/c and /a/b while rest grows to /b/c, then /a resolves
    // and the result is /x/b/c/d.
    while (!path.empty())
    {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
        {
            path = resolved;
            break;
        }
        size_t parent = path.rfind('/');
        if (parent == EngineString::npos)
            break;
        rest = EngineString(path, parent) + rest;
        path.erase(parent);
    }
    // rest and name bring their own leading slash, so keeping the root here would give //a instead
    // of /a and spoil the comparison.
    if (path == "/")
        path.clear();
    return path + rest + name;
}

// Copying a folder into itself would list the growing copy and recurse until paths overflow, and
// copying a file onto itself would truncate it before reading it.
bool IsSameOrInside(FileEntry& inner, FileEntry& outer)
{
    if (!SameHandlers(inner, outer))
        return false;
    EngineString innerPath = ResolvedPath(inner);
    EngineString outerPath = ResolvedPath(outer);
    // A shorter path cannot lie inside a longer one, and this check also keeps the index below
    // within innerPath.
    if (innerPath.size() < outerPath.size())
        return false;
    // Local paths must match exactly. For other handlers ASCII letters are folded, so two paths
    // that differ just in case count as the same.
    bool caseSensitive = dynamic_cast<LocalFileSystemHandler*>(inner.GetHandler()) != nullptr;
    for (size_t i = 0; i < outerPath.size(); ++i)
    {
        char a = innerPath[i];
        char b = outerPath[i];
        if (!caseSensitive)
        {
            a = (a >= 'A' && a <= 'Z') ? char(a - 'A' + 'a') : a;
            b = (b >= 'A' && b <= 'Z') ? char(b - 'A' + 'a') : b;
        }
        if (a != b)
            return false;
    }
    // The match must end at a name boundary: /a/bc begins with /a/b but lies outside it, while
    // /a/b/c has a slash at that point. The root ends in its own slash, so it needs the separate
    // test.
    return innerPath.size() == outerPath.size() || innerPath[outerPath.size()] == '/' || outerPath == "/";
}

// Room for the longest message with three full paths.
constexpr size_t kMoveMessageCapacity = 3 * kFilePathCapacity + 256;

// The format must hold exactly two %s, filled with the source and then the destination.
void LogMoveError(const char* format, const FileEntry& from, const FileEntry& to)
{
    char message[kMoveMessageCapacity];
    std::snprintf(message, sizeof(message), format, from.GetPath(), to.GetPath());
    ErrorString(message);
}

// dataLocation names where the surviving data lies: the backup's path when Move cannot restore it,
// or the destination when MoveByCopy cannot copy a tree back.
void LogRollbackError(const FileEntry& from, const FileEntry& to, const char* dataLocation)
{
    char message[kMoveMessageCapacity];
    std::snprintf(message, sizeof(message),
                  "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is "
                  "located at '%s'",
                  from.GetPath(), to.GetPath(), dataLocation);
    LogMessageWithSource(message, 0, "", 0, kLogError | 0x10, 0);
}

// Removes the destination with its children. The result is false either way, so a caller can end a
// failed move by returning it; a failed cleanup is just logged.
bool CleanUpFailedMove(FileEntry& from, FileEntry& to)
{
    if (!to.GetHandler() || !to.GetHandler()->DeleteRecursively(to))
        LogMoveError("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", from, to);
    return false;
}
} // namespace

bool FileEntry::Copy(FileEntry& from, FileEntry& to, uint32_t flags)
{
    if (from.GetHandler() == nullptr || to.GetHandler() == nullptr)
        return false;
    // Has to precede the delete below, which would otherwise destroy source data when the
    // destination is the source or lies within it.
    if (IsSameOrInside(to, from))
    {
        to.SetLastError(kFileSystemErrorOther);
        return false;
    }
    // The flags are compared as a whole, so another value, such as the 4 in MoveByCopy's rollback,
    // leaves the destination in place to be written into.
    if (flags == kCopyReplaceDestination)
        to.GetHandler()->DeleteRecursively(to);

    FileSystemHandler* source = from.GetHandler();
    // A link to a directory is not descended into, which keeps a link to a parent folder from
    // recursing without end.
    if (source->IsDirectory(from) && !source->IsSymLink(from))
    {
        to.GetHandler()->CreateAsDir(to);
        FileEntryInfoList children(kMemDynamicArray);
        // Lists one level; the recursion lies in Copy itself, so a folder is created before its
        // contents are copied.
        source->Enumerate(from, children, false, 0);
        for (const FileEntryInfo& item : children)
        {
            // Binding by path asks the registry again, so the choice between a handler's own copy
            // and streaming is made anew for each child.
            FileEntry child(item.path);
            EngineString destinationPath = EngineString(to.GetPath()) + "/" + child.GetName();
            FileEntry destination(destinationPath.c_str());
            // Children replace what is there whatever flags the caller gave. The first failure
            // ends the copy and leaves the earlier children in place.
            if (!Copy(child, destination, kCopyReplaceDestination))
                return false;
        }
        return true;
    }
    if (SameHandlers(from, to))
        return source->Copy(from, to);

    FileAccessor reader;
    FileAccessor writer;
    if (!reader.Open(from, kFileRead) || !writer.Open(to, kFileWrite))
        return false;
    return StreamFileContents(reader, writer);
}

bool FileEntry::Move(FileEntry& from, FileEntry& to, uint32_t flags)
{
    if (from.GetHandler() == nullptr || to.GetHandler() == nullptr)
        return false;
    if (SameHandlers(from, to))
    {
        if (from.GetHandler()->Move(from, to))
            return true;
        // Just this error leads on to copying; after another one the move has failed for good.
        if (from.GetLastError() != kFileSystemErrorOtherDevice)
            return false;
    }
    else
    {
        from.SetLastError(kFileSystemErrorOtherDevice);
    }

    // The low two bits must equal 2, so flags 2 and 6 ask for a backup while 1 and 3 do not.
    bool keepBackup = (flags & 3) == kMoveKeepBackup && to.Exists();
    FileEntry backup;
    if (keepBackup)
    {
        backup.Set(FilePaths::AddPathExtension(to.GetPath(), "bak").c_str());
        // The name with ".bak" may belong to another handler, or be too long and get the refusing
        // one. The move then stops while source and destination are still untouched.
        if (!SameHandlers(backup, to))
        {
            to.SetLastError(kFileSystemErrorOtherDevice);
            return false;
        }
        if (!to.GetHandler()->Move(to, backup))
            return false;
        // Mask 11, value 3: keeps the backup out of device backups.
        backup.GetHandler()->SetFlags(backup, 11, 3);
    }

    if (MoveByCopy(from, to, flags))
    {
        // The data has arrived by now, so a backup that cannot be deleted is logged and the move
        // still succeeds.
        if (keepBackup && !backup.GetHandler()->DeleteRecursively(backup))
            LogMoveError("Unable to delete backup after file move operation from '%s' to '%s'.", from, to);
        return true;
    }
    if (keepBackup)
    {
        bool restored;
        if (!SameHandlers(backup, to))
        {
            backup.SetLastError(kFileSystemErrorOtherDevice);
            restored = false;
        }
        else
        {
            restored = backup.GetHandler()->Move(backup, to);
        }
        if (!restored)
            LogRollbackError(from, to, backup.GetPath());
    }
    return false;
}

bool FileEntry::MoveByCopy(FileEntry& from, FileEntry& to, uint32_t flags)
{
    if (!Copy(from, to, flags))
        return CleanUpFailedMove(from, to);

    FileSystemHandler* source = from.GetHandler();
    if (source->IsDirectory(from))
    {
        FileEntry temporary(FilePaths::AddPathExtension(from.GetPath(), "tmp").c_str());
        // Until the rename below succeeds the source is still whole, so dropping the copy loses
        // nothing.
        if (!SameHandlers(temporary, from))
        {
            from.SetLastError(kFileSystemErrorOtherDevice);
            return CleanUpFailedMove(from, to);
        }
        // A recursive delete can stop halfway. Renaming first, from /d to /d.tmp, keeps
        // half-deleted remains from sitting under the original name.
        if (!source->Move(from, temporary))
            return CleanUpFailedMove(from, to);
        if (temporary.GetHandler()->DeleteRecursively(temporary))
            return true;
        // The source may be partly gone, so the destination now holds the full data: it is copied
        // back rather than cleaned up, and the log points to it if that fails.
        if (!Copy(to, from, 4))
            LogRollbackError(from, to, to.GetPath());
        return false;
    }

    if (source->Delete(from, false))
        return true;
    // The source file could not be deleted, so the copy goes instead, to avoid leaving the data in
    // both places.
    if (!to.GetHandler()->Delete(to, false))
        LogMoveError("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", from, to);
    return false;
}
