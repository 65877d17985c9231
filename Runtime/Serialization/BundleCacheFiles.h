#pragma once
// The on-disk layout of the download cache and the small files that describe it. Below the
// Library folder:
//
//   ZentuCache/                     the cache root
//     Shared/                       the current cache folder
//       __info                      cache information: expiry, 1, oldest entry's last use
//       <40 hex digits>/            one cached download: its files at their archive paths
//         __info                    entry information: -1, last use, file count, file names
//     Temp/
//       <32 hex digits>/            one download in progress, "__lock" held by its writer
//
// Entry folders are named by the SHA-1 of the download's file name and hash, so the same download
// always lands in the same folder. Stateless helpers for the cache (BundleDiskCache.h) and the
// disk-cache file streams; any thread. Times are seconds since 1970.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

// Library folder joined with "ZentuCache"; empty when the platform has no Library folder, which
// makes every cache path relative.
EngineString GetCacheRootPath();
// The root joined with name. With create the folder and its parents are made, and an empty string
// comes back when that fails.
EngineString GetCacheRootSubpath(const char* name, bool create);

// Creates a folder and every missing parent, parents first, through whichever file system serves
// the path ("mem:/" folders too). True for an empty path and an existing folder; false when a plain
// file stands in the way or a creation fails.
bool CreateDirectoryRecursive(const char* path);

// The SHA-1 digest as 40 lower-case hexadecimal digits.
EngineString Sha1Hex(const void* bytes, size_t count);
// The entry folder name of a download: SHA-1 of the address's file name (after the last "/", cut
// before the first "?"), followed by the hash's 32 hexadecimal digits when the hash is not zero.
EngineString GetCacheFolderName(const char* address, const Hash128& hash);

// A fresh folder "Temp/<32 digits>" below the root, created; empty when creating failed.
EngineString NewTempCacheFolder();
// Deletes every folder under "Temp" except those whose "__lock" another writer holds: downloads
// interrupted by an earlier run disappear.
void CleanTempCacheFolders();
// Moves a finished download's folder to its place; false when the destination's parent folder is
// missing or a folder already stands at the destination. The moved folder is again included in
// device backups.
bool MoveIntoCache(const char* from, const char* to);

// Writes a folder's entry information file; its size in bytes, 0 when it could not be written.
size_t WriteEntryInfo(const char* folder, const EngineStringList& fileNames, int64_t time);
size_t WriteEntryInfoNow(const char* folder, const EngineStringList& fileNames);
// Reads a folder's entry information file. time and fileNames may be null; with fileNames, true
// only when every listed name is present.
bool ReadCacheInfoFile(const char* folder, int64_t* time, EngineStringList* fileNames);
// Reads a cache folder's information file: its first line, when there is one, replaces expiry.
// True when the file was complete.
bool ReadCacheIndexInfo(const char* folder, int64_t& expiry);

// Total size of every file below a folder; 0 for a path that is not a folder.
uint64_t GetFolderSize(const char* path);
