/*
 * Supplies the fallback answers for path operations that a handler need not support. Apart from
 * DeleteRecursively, each one refuses with false, null or an unknown time and leaves the entry
 * untouched, its stored error included.
 */
#include "Runtime/Core/Files/FileSystemHandler.h"

#include "Runtime/Core/Files/FileEntry.h"

bool FileSystemHandler::GetParentDirectory(const char*, EngineString&)
{
    return false;
}

const char* FileSystemHandler::GetFileName(const char*)
{
    return nullptr;
}

bool FileSystemHandler::IsSymLink(FileEntry&)
{
    return false;
}

DateTime FileSystemHandler::GetLastModified(FileEntry&)
{
    return DateTime();
}

bool FileSystemHandler::IsLocked(FileEntry&)
{
    return false;
}

bool FileSystemHandler::SetFlags(FileEntry&, uint32_t, uint32_t)
{
    return false;
}

bool FileSystemHandler::CreateAsFile(FileEntry&)
{
    return false;
}

bool FileSystemHandler::DeleteRecursively(FileEntry& entry)
{
    // The call is virtual, so the deriving handler's Delete runs. Its result is dropped here.
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::GetTarget(FileEntry&, FileEntry&)
{
    return false;
}

bool FileSystemHandler::Copy(FileEntry&, FileEntry&)
{
    return false;
}

bool FileSystemHandler::Move(FileEntry&, FileEntry&)
{
    return false;
}
