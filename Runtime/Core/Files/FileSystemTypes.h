#pragma once
// Small value types shared by every file-system handler and their callers: open modes, seek origins,
// the error codes an entry keeps, time stamps and the records an enumeration produces.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

// Every path buffer of the file-system layer: at most kFilePathCapacity - 1 characters and the NUL.
inline constexpr size_t kFilePathCapacity = 1040;

// Open modes. The underlying type is fixed so that any number can be passed and refused.
enum FileOpenMode : int
{
    kFileRead = 0,
    kFileWrite = 1,     // creates or truncates
    kFileReadWrite = 2, // creates when missing
    kFileAppend = 3
};

enum FileOrigin : int
{
    kFileOriginBegin = 1,
    kFileOriginCurrent = 2,
    kFileOriginEnd = 3
};

// What the last failed operation on an entry left behind. The local handler maps the C library's
// error numbers onto these (FileSystemErrorFromErrno).
enum FileSystemError : uint32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorOtherDevice = 10, // also: a copy or move crosses handlers
    kFileSystemErrorOther = 14
};

FileSystemError FileSystemErrorFromErrno(int errorNumber);

// Seconds since 1 January 1970 in three words: bits 32..47, a word that stays 0, bits 0..31. All zero
// means no time is known.
struct DateTime
{
    uint16_t highSeconds = 0;
    uint16_t reserved = 0;
    uint32_t lowSeconds = 0;

    void Clear() { *this = DateTime(); }
    bool IsKnown() const { return highSeconds != 0 || lowSeconds != 0; }
    uint64_t GetSeconds() const { return (uint64_t(highSeconds) << 32) | lowSeconds; }
    static DateTime FromSeconds(uint64_t seconds)
    {
        DateTime time;
        time.highSeconds = uint16_t(seconds >> 32);
        time.lowSeconds = uint32_t(seconds);
        return time;
    }
};
static_assert(sizeof(DateTime) == 8, "DateTime is an 8-byte stamp");

// Filters of an enumeration; 0 lists everything.
enum FileEnumerateFlags : uint32_t
{
    kEnumerateSkipHiddenFiles = 2,
    kEnumerateSkipHiddenDirectories = 4,
    kEnumerateSkipFiles = 8,        // files whose name does not begin with "."
    kEnumerateSkipDirectories = 16, // directories whose name does not begin with "."
    kEnumerateSkipDotNames = 32     // everything whose name begins with "."
};

// One item of an enumeration: the full path of the item and what its status said.
struct FileEntryInfo
{
    char path[kFilePathCapacity];
    DateTime lastModified;
    uint8_t isDirectory;
    uint8_t isSymLink;
    uint8_t isHidden; // the name begins with "."
};

typedef dynamic_array<FileEntryInfo> FileEntryInfoList; // kMemDynamicArray

// True when an enumeration with these flags leaves out an item. isHidden is what the handler knows
// of hidden names (the memory file system knows none); flag 32 looks at the name itself.
bool IsFilteredOutOfEnumeration(uint32_t flags, bool isDirectory, bool isHidden, const char* name);

// The part of a path after its last "/", else after its last "\", else the whole path.
const char* FindFileNameInPath(const char* path);
