/*
 * Holds either a copy of the path or the whole file's bytes, never both; a file that cannot be
 * opened, is empty or is read short leaves the data null and the size 0, with no error reported.
 */
#include "Runtime/Serialization/ResourceImage.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"

ResourceImage::ResourceImage(const char* path, bool pathOnly)
{
    if (pathOnly)
    {
        size_t length = std::strlen(path) + 1;
        m_Path = static_cast<char*>(ZENTU_MALLOC(kMemResource, length));
        std::memcpy(m_Path, path, length);
        return;
    }

    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return;
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        long length = std::ftell(file);
        // ftell returns -1 on failure, so this test turns away both that and an empty file.
        if (length > 0 && std::fseek(file, 0, SEEK_SET) == 0)
        {
            m_Data = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemResource, size_t(length), 16));
            if (std::fread(m_Data, 1, size_t(length), file) == size_t(length))
            {
                // Set only after a full read, so a non-zero size means the data is there.
                m_Size = uint64_t(length);
            }
            else
            {
                // A short read leaves no half-filled image behind.
                ZENTU_FREE(kMemResource, m_Data);
                m_Data = nullptr;
            }
        }
    }
    std::fclose(file);
}

ResourceImage::~ResourceImage()
{
    ZENTU_FREE(kMemResource, m_Data);
    ZENTU_FREE(kMemResource, m_Path);
}
