/*
 * Forwards each file operation to the accessor handler bound to the accessor's own copy of a
 * FileEntry. Open or OpenPath has to come first, because they store that entry and set m_Opened,
 * which Close and the destructor consult. The same entry goes back to the handler on each call, so
 * the handler finds its open object there.
 */
#include "Runtime/Core/Files/FileAccessor.h"

#include "Runtime/Core/Files/FileSystemHandler.h"

FileAccessor::~FileAccessor()
{
    if (m_Opened)
        Close();
}

bool FileAccessor::Open(const FileEntry& entry, FileOpenMode mode)
{
    // Reopening would drop the handle of the file still open here.
    if (m_Opened)
        Close();
    // Assignment takes the path and the handlers but not the handle, so what the handler opens
    // belongs to this copy and not to the caller's entry.
    m_Entry = entry;
    m_Opened = true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler && handler->Open(m_Entry, mode);
}

bool FileAccessor::OpenPath(const FileEntry& pathEntry, FileOpenMode mode)
{
    if (m_Opened)
        Close();
    // Set asks the registry again, so a handler mounted or unmounted since pathEntry was bound is
    // taken into account.
    m_Entry.Set(pathEntry.GetPath());
    m_Opened = true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler && handler->Open(m_Entry, mode);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    // Without a handler outCount keeps the value the caller gave it, so callers start it at zero.
    return handler && handler->ReadAt(m_Entry, position, size, buffer, outCount);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* outCount)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler && handler->Read(m_Entry, size, buffer, outCount);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler && handler->WriteAt(m_Entry, position, size, buffer, outCount);
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* outCount)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler && handler->Write(m_Entry, size, buffer, outCount);
}

bool FileAccessor::Seek(int64_t offset, FileOrigin origin)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler && handler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::GetSize()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler ? handler->GetSize(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    if (!m_Opened)
        return true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    // m_Opened stays set, so the destructor reaches the handler again with the same entry after an
    // explicit Close; handlers have to accept that.
    return handler && handler->Close(m_Entry);
}
