/*
 * Builds, copies and frees the buffers of UTF16String. An owned buffer comes from the converting
 * constructor or from CopyFrom, a borrowed one from AssignBorrowed, and m_Owns alone tells Release
 * whether to free it. CopyFrom overwrites the members without freeing them, so assignment has to
 * call Release first.
 */
#include "Runtime/Core/Utilities/UTF16String.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/TextConversion.h"

UTF16String::UTF16String(const char* utf8)
{
    size_t length = utf8 ? std::strlen(utf8) : 0;
    if (length == 0)
        return;
    // One unit per byte is always enough: the conversion never writes surrogate pairs.
    m_Units = static_cast<uint16_t*>(ZENTU_MALLOC(kMemUTF16String, length * sizeof(uint16_t)));
    if (m_Units == nullptr)
        return;
    m_Owns = true;
    int count = 0;
    // The buffer is sized by bytes, the length by units written: a two-byte character gets room
    // for two units, but m_Length becomes 1.
    ConvertUTF8ToUTF16(utf8, int(length), m_Units, &count);
    m_Length = count;
}

UTF16String::UTF16String(const UTF16String& other)
{
    CopyFrom(other);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Self-assignment must skip Release, which would drop the very units CopyFrom is about to
    // read.
    if (this != &other)
    {
        Release();
        CopyFrom(other);
    }
    return *this;
}

UTF16String::~UTF16String()
{
    Release();
}

void UTF16String::AssignBorrowed(const uint16_t* units, int32_t length)
{
    Release();
    if (units == nullptr || length <= 0)
        return;
    m_Units = const_cast<uint16_t*>(units);
    m_Length = length;
}

void UTF16String::Release()
{
    if (m_Owns)
        ZENTU_FREE(kMemUTF16String, m_Units);
    m_Units = nullptr;
    m_Length = 0;
    m_Owns = false;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    // A copy always owns its units, even of borrowed ones: the managed string may go away first.
    if (other.m_Length == 0)
        return;
    m_Units = static_cast<uint16_t*>(ZENTU_MALLOC(kMemUTF16String, size_t(other.m_Length) * sizeof(uint16_t)));
    if (m_Units == nullptr)
        return;
    std::memcpy(m_Units, other.m_Units, size_t(other.m_Length) * sizeof(uint16_t));
    m_Length = other.m_Length;
    m_Owns = true;
}
