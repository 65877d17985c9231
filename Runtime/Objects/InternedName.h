#pragma once
// InternedName: the handle in which object names are held. It points either into the common-strings
// block (shared, uncounted, free) or at a reference-counted heap copy of the text:
//
//   handle ---------------------------+
//                                     v
//   +--------------+--------------+---------------------+----+
//   | count (16)   | label (16)   | L characters        | \0 |   L + 5 bytes, 16-byte aligned
//   +--------------+--------------+---------------------+----+
//    bits 0-15      bits 16-31 of the 32-bit header
//
// Copies of a handle share one block; interning the same text twice makes two blocks. Handles may be
// copied and released on any thread (the count changes atomically). A block never holds more than
// 65535 references: a copy of a saturated handle gets a block of its own instead of carrying the count
// into the label bits.
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class InternedName
{
public:
    InternedName() = default;
    InternedName(const InternedName& other) { CopyFrom(other); }
    InternedName& operator=(const InternedName& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~InternedName() { Release(); }

    // Releases the current text and points at the block's empty string.
    void InitEmpty();
    // Releases the current text and shares the other handle's.
    void CopyFrom(const InternedName& other);
    // Drops this handle's reference (the block is freed under its recorded label with the last one);
    // the handle becomes null.
    void Release();

    // Null only for a handle never set or released.
    const char* c_str() const { return m_Text; }
    bool IsCommonString() const;
    // The reference count of a heap text; 0 for common or null text.
    int GetReferenceCount() const;

private:
    friend void InternNameString(InternedName& name, const char* text, MemoryLabel label);
    const char* m_Text = nullptr;
};

// Releases the handle's text, then points it at the common block's copy of text when there is one,
// otherwise at a new heap block under label with count 1. text must not be null.
void InternNameString(InternedName& name, const char* text, MemoryLabel label);
