/*
 * Holds the stateless helpers that handlers share for error numbers, enumeration filters and file
 * names.
 */
#include "Runtime/Core/Files/FileSystemTypes.h"

#include <cerrno>
#include <cstring>

FileSystemError FileSystemErrorFromErrno(int errorNumber)
{
    switch (errorNumber)
    {
    case 0:
        return kFileSystemErrorNone;
    case EPERM:
    case EACCES:
        return kFileSystemErrorAccessDenied;
    case ENOENT:
        return kFileSystemErrorNotFound;
    case EXDEV:
        return kFileSystemErrorOtherDevice;
    default:
        return kFileSystemErrorOther;
    }
}

bool IsFilteredOutOfEnumeration(uint32_t flags, bool isDirectory, bool isHidden, const char* name)
{
    if (flags == 0)
        return false;
    uint32_t kindFlag;
    // One kind flag applies per item. With flags 8 a file ".a" is tested against flag 2 and stays
    // listed; flags 40 drop it through the name test.
    if (isDirectory)
        kindFlag = isHidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipDirectories;
    else
        kindFlag = isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles;
    return (flags & kindFlag) != 0 || ((flags & kEnumerateSkipDotNames) != 0 && name[0] == '.');
}

const char* FindFileNameInPath(const char* path)
{
    // A "/" wins even over a later "\": "a/b\c" gives "b\c". A path ending in "/" gives an empty
    // name.
    const char* slash = std::strrchr(path, '/');
    if (slash)
        return slash + 1;
    const char* backslash = std::strrchr(path, '\\');
    return backslash ? backslash + 1 : path;
}
