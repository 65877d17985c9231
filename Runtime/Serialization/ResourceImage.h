#pragma once
// The in-memory form of one companion file of a serialized file. A serialized file keeps three; the
// file reader hands them to its streamed readers, but all object bytes are read from the serialized
// file's own stream. Created from a path and a path-only switch: with the switch on only the path is
// kept; with it off the whole file is loaded (16-byte aligned, label Resource) and the path is not
// kept. Owned by its serialized file; used on the thread that reads that file.
#include <cstdint>

class ResourceImage
{
public:
    ResourceImage(const char* path, bool pathOnly);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    // Null when only the path is kept or the file could not be read.
    const uint8_t* GetData() const { return m_Data; }
    uint64_t GetSize() const { return m_Size; }
    // Empty when the data was loaded.
    const char* GetPath() const { return m_Path ? m_Path : ""; }

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    char* m_Path = nullptr;
};
