#pragma once
// Private to the file systems: the streaming copy that the local handler's Copy and the
// cross-handler FileEntry::Copy share.
class FileAccessor;

// Streams the source's length from source to destination (both open) through a TempAlloc buffer of
// at most 64 KiB, then closes the destination. False when a read fails or comes back empty before
// the length is reached (the source shrank while being copied), when a write fails, or when closing
// the destination fails.
bool StreamFileContents(FileAccessor& source, FileAccessor& destination);
