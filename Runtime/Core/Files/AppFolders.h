#pragma once
// The folders the engine's files are rooted in, and the marking of files as excluded from device
// backups. The local file system asks for them; the download cache and the procedural-material
// cache use them directly.
//
// On this platform the bundle is the folder of the running program unless AppSetBundlePath names
// another; the library and caches folders are "zentu" under $XDG_DATA_HOME and $XDG_CACHE_HOME
// (~/.local/share and ~/.cache when unset), created when first asked for. Each answer is worked out
// once and kept for the life of the process (null, and asked again next time, when there is none).
// The first calls happen during start-up on the main thread; later calls from any thread only read.

#include <cstdint>

// The application bundle, the per-user library folder and the caches folder.
const char* AppGetBundlePath();
const char* AppGetLibraryPath();
const char* AppGetCachesPath();

// Replace the kept answer (the player's bundle option, tests' temporary folders); null forgets it so
// the next query works it out again. Main thread, before other threads use the paths.
void AppSetBundlePath(const char* path);
void AppSetLibraryPath(const char* path);
void AppSetCachesPath(const char* path);

// With exclude set, gives the path the one-byte backup-exclusion attribute (value 1); with it clear,
// removes the attribute. True when the system call succeeded: a missing path, or a file system that
// keeps no user attributes, answers false.
bool SetExcludedFromBackup(const char* path, bool exclude);
// The local file system's file flags: when mask has bit 0 or bit 3, excludes the path when value has
// one of them and includes it otherwise, and answers that result; other masks change nothing (true).
bool ApplyBackupFileFlags(const char* path, uint32_t mask, uint32_t value);
