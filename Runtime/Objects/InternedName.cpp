/*
 * Heap texts keep their count and label in the four bytes before the first character, so a handle
 * is a single pointer. Common strings have no such header, and each path that touches the count
 * first rules them out along with null. Replacing a text acquires the new one before dropping the
 * old.
 */
#include "Runtime/Objects/InternedName.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/CommonStrings.h"

namespace
{
constexpr uint32_t kCountMask = 0xFFFFu;
constexpr uint32_t kMaxReferences = 0xFFFFu;

uint32_t* HeaderOf(const char* text)
{
    return reinterpret_cast<uint32_t*>(const_cast<char*>(text) - 4);
}

const char* AllocateNameBlock(const char* text, size_t length, MemoryLabel label)
{
    // Four header bytes plus the terminator make the 5: "Cube" takes 9 bytes.
    char* block = static_cast<char*>(AllocateWithLabel(length + 5, 16, label));
    if (block == nullptr)
        return nullptr;
    // The count starts at 1 for the handle being set; label 3 gives 0x00030001.
    uint32_t header = 1u | (uint32_t(label) << 16);
    std::memcpy(block, &header, 4);
    std::memcpy(block + 4, text, length);
    block[4 + length] = 0;
    return block + 4;
}

// Adds one reference unless the count is saturated; false then.
bool TryRetain(const char* text)
{
    uint32_t* header = HeaderOf(text);
    uint32_t seen = __atomic_load_n(header, __ATOMIC_SEQ_CST);
    // A failed exchange reloads seen, so the limit is tested again against the current count. A
    // plain increment could pass the limit between test and add.
    while ((seen & kCountMask) < kMaxReferences)
    {
        if (__atomic_compare_exchange_n(header, &seen, seen + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return true;
    }
    return false;
}
} // namespace

bool InternedName::IsCommonString() const
{
    return IsInCommonStringTable(m_Text);
}

int InternedName::GetReferenceCount() const
{
    if (m_Text == nullptr || IsCommonString())
        return 0;
    return int(__atomic_load_n(HeaderOf(m_Text), __ATOMIC_SEQ_CST) & kCountMask);
}

void InternedName::Release()
{
    if (m_Text && !IsCommonString())
    {
        // The decrement returns the new value atomically, so just one thread sees zero and frees.
        // The label comes from that value, not from a second read of a block that may be gone.
        uint32_t header = __atomic_sub_fetch(HeaderOf(m_Text), 1u, __ATOMIC_SEQ_CST);
        if ((header & kCountMask) == 0)
            FreeWithLabel(HeaderOf(m_Text), MemoryLabel(header >> 16));
    }
    m_Text = nullptr;
}

void InternedName::InitEmpty()
{
    Release();
    m_Text = CommonEmptyString();
}

void InternedName::CopyFrom(const InternedName& other)
{
    const char* text = other.m_Text;
    // Sharing the same text already, or both being null, leaves the count as it is.
    if (text == m_Text)
        return;
    if (text && !IsInCommonStringTable(text) && !TryRetain(text))
    {
        MemoryLabel label = MemoryLabel(__atomic_load_n(HeaderOf(text), __ATOMIC_SEQ_CST) >> 16);
        text = AllocateNameBlock(text, std::strlen(text), label);
    }
    Release();
    m_Text = text;
}

void InternNameString(InternedName& name, const char* text, MemoryLabel label)
{
    // The new text is made before the old one is released: text may be the handle's own.
    const char* interned = CommonStringLookup(text);
    // If the allocation fails, the handle ends up null and its old text is still released.
    if (interned == nullptr)
        interned = AllocateNameBlock(text, std::strlen(text), label);
    name.Release();
    name.m_Text = interned;
}
