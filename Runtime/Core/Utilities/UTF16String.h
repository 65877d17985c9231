#pragma once
// A UTF-16 text that either owns its buffer (label UTF16String) or borrows the characters of a
// managed string, which the scripting bridge keeps alive while the holder uses them. Made from engine
// (UTF-8) text for text layout and from managed strings for the scripting API. Not thread-safe.
#include <cstdint>

class UTF16String
{
public:
    UTF16String() = default;
    // Converts UTF-8 text. Empty text gives the empty state (no buffer); text that is not valid
    // UTF-8 gives an owned buffer of length 0.
    explicit UTF16String(const char* utf8);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    // Frees an owned buffer, then borrows the units of a managed string; null or empty units give
    // the empty state.
    void AssignBorrowed(const uint16_t* units, int32_t length);

    const uint16_t* GetUnits() const { return m_Units; }
    int32_t GetLength() const { return m_Length; }
    bool OwnsBuffer() const { return m_Owns; }

private:
    void Release();
    void CopyFrom(const UTF16String& other);

    uint16_t* m_Units = nullptr;
    int32_t m_Length = 0;
    bool m_Owns = false;
};
