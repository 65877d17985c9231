#pragma once
// The temporary strings of one shader parse ("ALLOC_TEMP_STRINGS"): the scanner's copy of the text
// and every identifier, quoted string and bracketed name it hands the parser. Strings come from
// 32 KiB blocks; one larger than a block (a long program text) gets a block of its own, so no size
// of text is refused for the block size. The parser gives each string back once it has used it; a
// block whose strings are all back is reused (the current one) or freed (any other), so what the
// allocator holds stays near the strings still in use, not the size of the whole text.
//
// A budget caps the bytes held; past it, or when the system has no memory left, Allocate answers
// null and the scanner reports a parse error instead of ending the process. One parse, one thread.
#include <cstddef>
#include <cstdint>

class TempStringAllocator
{
public:
    static constexpr size_t kBlockSize = 32768;

    explicit TempStringAllocator(size_t budgetBytes = SIZE_MAX);
    ~TempStringAllocator();
    TempStringAllocator(const TempStringAllocator&) = delete;
    TempStringAllocator& operator=(const TempStringAllocator&) = delete;

    // size bytes (the caller adds room for a terminating zero); null when it cannot be had.
    char* Allocate(size_t size);
    // Gives back a block from Allocate; null is ignored.
    void Deallocate(char* string);

    size_t GetBytesHeld() const { return m_BytesHeld; }

private:
    struct Block;
    Block* NewBlock(size_t capacity);
    void FreeBlock(Block* block);

    Block* m_Current = nullptr;
    Block* m_First = nullptr;
    size_t m_Budget;
    size_t m_BytesHeld = 0;
};
