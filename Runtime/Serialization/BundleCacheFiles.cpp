/*
 * Manages the folders and information files of the download cache on disk. Entry folders are named
 * by a hash, temporary ones by a fresh GUID under "Temp", and MoveIntoCache renames a folder to
 * its final place. The writing and reading routines share one line-based "__info" format, so a
 * change to its line order must be made on both sides.
 */
#include "Runtime/Serialization/BundleCacheFiles.h"

#include <openssl/evp.h>

#include <cstring>
#include <ctime>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/PathUtilities.h"

namespace
{
// Mask and value 10: the information files stay out of device backups.
constexpr uint32_t kInfoFileFlags = 10;

bool WriteInfoFile(const char* folder, const EngineString& text)
{
    EngineString path = JoinPath(folder, "__info");
    File file;
    if (!file.Open(path.c_str(), kFileWrite, File::kRetryOpen))
        return false;
    SetFileFlags(path.c_str(), kInfoFileFlags, kInfoFileFlags);
    bool written = file.Write(text.data(), text.size());
    // Close comes first in the condition so that the file is closed even after a failed write;
    // both must succeed.
    return file.Close() && written;
}

// An unreadable file adds no lines, which the readers below treat as missing information.
void ReadInfoLines(const char* folder, EngineStringList& lines)
{
    EngineString text;
    if (ReadStringFromFile(text, JoinPath(folder, "__info").c_str()))
        SplitString(text, '\n', lines);
}

// Numbers in the information files are signed 32-bit decimals.
int32_t ParseInfoNumber(const EngineString& line)
{
    return int32_t(uint32_t(StringToLong(line.c_str())));
}
} // namespace

EngineString GetCacheRootPath()
{
    const char* library = AppGetLibraryPath();
    return library ? JoinPath(library, "ZentuCache") : EngineString();
}

EngineString GetCacheRootSubpath(const char* name, bool create)
{
    EngineString path = JoinPath(GetCacheRootPath(), name);
    if (create && !CreateDirectoryRecursive(path.c_str()))
        return EngineString();
    return path;
}

// Creates the path one component at a time: "mem:/a/b" starts from "mem:/", then makes "mem:/a"
// and "mem:/a/b". A relative path starts from an empty prefix.
bool CreateDirectoryRecursive(const char* path)
{
    EngineString partial;
    const char* cursor = path;
    // A scheme's root ("mem:/") and the file system's root exist already.
    if (const char* scheme = std::strstr(path, ":/"))
    {
        cursor = scheme + 2;
        partial.assign(path, size_t(cursor - path));
    }
    else if (*cursor == '/')
    {
        partial = "/";
        ++cursor;
    }
    EngineStringList components;
    SplitString(cursor, '/', components);
    for (const EngineString& component : components)
    {
        // A root prefix already ends in a slash and must not get a second one.
        if (!partial.empty() && partial.back() != '/')
            partial += '/';
        partial += component;
        FileEntry entry(partial.c_str());
        if (entry.IsDirectoryCreated())
            continue;
        // Something other than a folder in a component's place is a failure; folders created
        // before it stay.
        if (entry.Exists() || !entry.CreateAsDir())
            return false;
    }
    return true;
}

// Gives 40 hex digits, or an empty string when the digest fails.
EngineString Sha1Hex(const void* bytes, size_t count)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes, count, digest, &length, EVP_sha1(), nullptr) != 1)
        return EngineString();
    return BytesToHexString(digest, length);
}

// Hashes the last part of the address without its query, followed by the hash's hex digits unless
// the hash is the default one. For "x/level.bundle?v=2" the key starts with "level.bundle"; the
// directory part plays no role, so equal file names with equal hashes share a folder.
EngineString GetCacheFolderName(const char* address, const Hash128& hash)
{
    EngineString key = GetFileNamePart(address);
    size_t query = key.find('?');
    if (query != EngineString::npos)
        key.resize(query);
    if (!(hash == Hash128()))
        key += Hash128ToHexString(hash);
    return Sha1Hex(key.data(), key.size());
}

EngineString NewTempCacheFolder()
{
    EngineString name = JoinPath("Temp", GUIDToString(GenerateGUID()));
    return GetCacheRootSubpath(name.c_str(), true);
}

void CleanTempCacheFolders()
{
    EngineString temp = GetCacheRootSubpath("Temp", false);
    if (!IsDirectoryCreated(temp.c_str()))
        return;
    FolderContents children;
    GetFolderContentsAtPath(temp.c_str(), children);
    for (const EngineString& child : children)
    {
        bool heldByWriter = FileExists(JoinPath(child, "__lock").c_str()) && IsFileLocked(child.c_str());
        if (!heldByWriter)
            DeleteFileOrDirectory(child.c_str());
    }
}

// Never replaces an existing destination, and does not create the parent folder: a named parent
// must already be there.
bool MoveIntoCache(const char* from, const char* to)
{
    EngineString parent = GetParentDirectory(to);
    if (!parent.empty() && !IsDirectoryCreated(parent.c_str()))
        return false;
    FileEntry source(from);
    FileEntry destination(to);
    if (destination.Exists() || !FileEntry::Move(source, destination, 0))
        return false;
    SetFileFlags(to, 1, 0);
    return true;
}

// Returns the number of bytes written, or 0 on failure. Files "a" and "b" at time 1000 give the
// lines -1, 1000, 2, a, b, which make 14 bytes with their newlines.
size_t WriteEntryInfo(const char* folder, const EngineStringList& fileNames, int64_t time)
{
    EngineString text = FormatString("-1\n%d\n%d\n", int32_t(time), int(fileNames.size()));
    for (const EngineString& name : fileNames)
    {
        text += name;
        text += '\n';
    }
    return WriteInfoFile(folder, text) ? text.size() : 0;
}

size_t WriteEntryInfoNow(const char* folder, const EngineStringList& fileNames)
{
    return WriteEntryInfo(folder, fileNames, int64_t(std::time(nullptr)));
}

// Both outputs are optional. The time may already be set when the result is false, so callers must
// check the result before using it.
bool ReadCacheInfoFile(const char* folder, int64_t* time, EngineStringList* fileNames)
{
    EngineStringList lines;
    ReadInfoLines(folder, lines);
    // The first line is negative in every entry file; a cache information file starts with a
    // time, which keeps the two apart.
    if (lines.empty() || ParseInfoNumber(lines[0]) >= 0 || lines.size() < 2)
        return false;
    if (time)
        *time = ParseInfoNumber(lines[1]);
    if (lines.size() < 3)
        return false;
    if (fileNames == nullptr)
        return true;
    int32_t count = ParseInfoNumber(lines[2]);
    if (count < 0 || lines.size() < 4)
        return false;
    fileNames->clear();
    // Stops at the stated count, so lines after the last name are ignored; too few names make the
    // read fail.
    for (size_t i = 3; i < lines.size() && fileNames->size() < size_t(count); ++i)
        fileNames->push_back(lines[i]);
    return fileNames->size() == size_t(count);
}

bool ReadCacheIndexInfo(const char* folder, int64_t& expiry)
{
    EngineStringList lines;
    ReadInfoLines(folder, lines);
    if (lines.empty())
        return false;
    // The expiry is stored before the remaining lines are checked, so it can change even when the
    // result is false.
    expiry = ParseInfoNumber(lines[0]);
    return lines.size() >= 3 && ParseInfoNumber(lines[1]) >= 1;
}

// Adds up file lengths recursively; folders themselves count nothing, and a path that is not an
// existing folder gives 0.
uint64_t GetFolderSize(const char* path)
{
    if (!IsDirectoryCreated(path))
        return 0;
    FolderContents children;
    GetFolderContentsAtPath(path, children);
    uint64_t total = 0;
    for (const EngineString& child : children)
        total += IsDirectoryCreated(child.c_str()) ? GetFolderSize(child.c_str()) : GetFileLength(child.c_str());
    return total;
}
