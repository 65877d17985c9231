/*
 * Finds the bundle, library and caches folders and keeps each answer in static storage, so later
 * queries return a pointer into that storage. Without a kept answer, a query reads the
 * executable's link, or combines an environment variable or home directory with the product folder
 * and creates it. A failed step keeps nothing, so the next query tries again. The setters
 * overwrite the same storage, so pointers handed out earlier see the new text.
 */
#include "Runtime/Core/Files/AppFolders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Runtime/Core/Files/FileSystemTypes.h"

namespace
{
// User attributes are the only namespace an unprivileged process may write.
const char kBackupAttribute[] = "user.com.apple.MobileBackup";
const char kProductFolder[] = "zentu";

// A kept answer: fixed storage, so nothing is allocated or freed around process exit.
struct KeptPath
{
    char path[kFilePathCapacity];
    bool known;

    const char* Get() const { return known ? path : nullptr; }
    void Set(const char* value)
    {
        // The strict comparison leaves room for the terminator. Null or an overlong value clears
        // the answer instead of keeping a truncated path.
        known = value != nullptr && std::strlen(value) < sizeof(path);
        if (known)
            std::strcpy(path, value);
    }
};

KeptPath gBundlePath;
KeptPath gLibraryPath;
KeptPath gCachesPath;

// An unset or empty HOME falls back to the user's password entry; null means neither names a
// folder.
const char* HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir && user->pw_dir[0] ? user->pw_dir : nullptr;
}

// Creates the folder and its missing parents.
bool MakeFolder(const char* path)
{
    char partial[kFilePathCapacity];
    size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof(partial))
        return false;
    std::memcpy(partial, path, length + 1);
    // Starts at 1 so a leading slash is not cut to an empty path. For "/home/u/.cache/zentu" the
    // loop makes "/home", "/home/u" and "/home/u/.cache", and the call after it makes the last
    // folder.
    for (size_t i = 1; i < length; ++i)
    {
        if (partial[i] != '/')
            continue;
        // The result of mkdir is ignored here because existing parents make it fail; the last call
        // decides.
        partial[i] = '\0';
        ::mkdir(partial, 0755);
        partial[i] = '/';
    }
    struct stat status;
    // An existing folder counts as success, an existing plain file does not.
    return ::mkdir(partial, 0755) == 0 || (::stat(partial, &status) == 0 && S_ISDIR(status.st_mode));
}

// $variable/zentu, or the home directory's fallback/zentu; created when missing.
void FindUserFolder(KeptPath& kept, const char* variable, const char* homeFallback)
{
    char folder[kFilePathCapacity];
    const char* base = std::getenv(variable);
    int written;
    // A relative value is treated like an unset one, so the folder never depends on the working
    // directory.
    if (base && base[0] == '/')
    {
        written = std::snprintf(folder, sizeof(folder), "%s/%s", base, kProductFolder);
    }
    else
    {
        const char* home = HomeDirectory();
        if (home == nullptr)
            return;
        written = std::snprintf(folder, sizeof(folder), "%s/%s/%s", home, homeFallback, kProductFolder);
    }
    // snprintf returns the length it needed, so a value of at least the buffer size means the path
    // was cut.
    if (written <= 0 || size_t(written) >= sizeof(folder) || !MakeFolder(folder))
        return;
    kept.Set(folder);
}
} // namespace

const char* AppGetBundlePath()
{
    if (!gBundlePath.known)
    {
        char executable[PATH_MAX];
        // readlink writes no terminator, hence the byte held back for it.
        ssize_t length = ::readlink("/proc/self/exe", executable, sizeof(executable) - 1);
        if (length > 0)
        {
            executable[length] = '\0';
            char* slash = std::strrchr(executable, '/');
            // A program directly in the root keeps its slash: "/game" gives "/", while
            // "/opt/game/run" gives "/opt/game".
            if (slash == executable)
                slash[1] = '\0';
            else if (slash)
                *slash = '\0';
            gBundlePath.Set(executable);
        }
    }
    return gBundlePath.Get();
}

const char* AppGetLibraryPath()
{
    if (!gLibraryPath.known)
        FindUserFolder(gLibraryPath, "XDG_DATA_HOME", ".local/share");
    return gLibraryPath.Get();
}

const char* AppGetCachesPath()
{
    if (!gCachesPath.known)
        FindUserFolder(gCachesPath, "XDG_CACHE_HOME", ".cache");
    return gCachesPath.Get();
}

void AppSetBundlePath(const char* path)
{
    gBundlePath.Set(path);
}

void AppSetLibraryPath(const char* path)
{
    gLibraryPath.Set(path);
}

void AppSetCachesPath(const char* path)
{
    gCachesPath.Set(path);
}

bool SetExcludedFromBackup(const char* path, bool exclude)
{
    if (exclude)
    {
        const unsigned char value = 1;
        // Flags 0 create or replace the attribute, so excluding a path twice succeeds. Removing an
        // absent attribute fails, so including a path that was never excluded answers false.
        return ::setxattr(path, kBackupAttribute, &value, 1, 0) == 0;
    }
    return ::removexattr(path, kBackupAttribute) == 0;
}

bool ApplyBackupFileFlags(const char* path, uint32_t mask, uint32_t value)
{
    // 9 is bit 0 plus bit 3.
    if ((mask & 9) == 0)
        return true;
    return SetExcludedFromBackup(path, (value & 9) != 0);
}
