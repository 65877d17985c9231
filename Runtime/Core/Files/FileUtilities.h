#pragma once
// One-call answers about paths for the asset loader, the web-archive streams, the download cache and
// the texture code. Each call binds its own entries and closes what it opened, so nothing stays open
// after a failure. No locks; any thread.
#include <cstddef>
#include <cstdint>
#include <set>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"

EngineString GetAbsolutePath(const char* path);
bool IsAbsoluteFilePath(const char* path);

// These make the path absolute first.
bool FileExists(const char* path); // false for a directory
bool IsDirectoryCreated(const char* path);
// True when the directory exists or was created; prints "CreateDirectory '%s' failed: %s\n" when it
// could not be created.
bool CreateDirectory(const char* path);

// These use the path as given.
bool DeleteFileOrDirectory(const char* path); // recursive
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t value);
bool IsFileLocked(const char* path);
bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size);
// The whole file; false (leaving out as it was) when it cannot be opened, false and empty when it
// could not be read completely.
bool ReadStringFromFile(EngineString& out, const char* path);
// Creates or truncates the file. False when anything, closing included, failed.
bool WriteBytesToFile(const void* data, size_t size, const char* path);

typedef std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemFile>> FolderContents;
// Inserts the full path of every item of the folder; a missing folder lists nothing. Always true.
bool GetFolderContentsAtPath(const char* path, FolderContents& out);

void SetCurrentDirectory(const char* path);
void ResetCurrentDirectory();
