#include "Runtime/Shaders/Fragscape/TempStringAllocator.h"

#include "Runtime/Core/Memory/Memory.h"

// Each block keeps its neighbours and a count of strings still out; each string is preceded by the
// address of its block, so giving it back needs no search.
struct TempStringAllocator::Block
{
    Block* previous;
    Block* next;
    size_t capacity; // bytes of string space after the header
    size_t used;
    size_t live;
};

namespace
{
constexpr size_t kStringHeader = 16; // the owning block's address, padded to keep strings 16-aligned
constexpr size_t kBlockHeader = 48; // the block record, rounded up to 16
static_assert(kBlockHeader >= 5 * sizeof(size_t), "block header holds the block record");

size_t RoundUp16(size_t size)
{
    return (size + 15) & ~size_t(15);
}
} // namespace

TempStringAllocator::TempStringAllocator(size_t budgetBytes) : m_Budget(budgetBytes) {}

TempStringAllocator::~TempStringAllocator()
{
    while (m_First != nullptr)
        FreeBlock(m_First);
}

TempStringAllocator::Block* TempStringAllocator::NewBlock(size_t capacity)
{
    size_t bytes = kBlockHeader + capacity;
    if (bytes < capacity || bytes > m_Budget - m_BytesHeld || m_BytesHeld > m_Budget)
        return nullptr;
    void* memory = AllocateWithLabel(bytes, 16, kMemShader, kAllocateMayFail, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    *block = Block{nullptr, m_First, capacity, 0, 0};
    if (m_First != nullptr)
        m_First->previous = block;
    m_First = block;
    m_BytesHeld += bytes;
    return block;
}

void TempStringAllocator::FreeBlock(Block* block)
{
    if (block->previous != nullptr)
        block->previous->next = block->next;
    else
        m_First = block->next;
    if (block->next != nullptr)
        block->next->previous = block->previous;
    if (block == m_Current)
        m_Current = nullptr;
    m_BytesHeld -= kBlockHeader + block->capacity;
    FreeWithLabel(block, kMemShader);
}

char* TempStringAllocator::Allocate(size_t size)
{
    if (size > SIZE_MAX / 2)
        return nullptr;
    size_t needed = kStringHeader + RoundUp16(size == 0 ? 1 : size);
    Block* block = m_Current;
    if (block == nullptr || block->capacity - block->used < needed)
    {
        if (needed > kBlockSize - kBlockHeader)
        {
            // Too big for a standard block: a block of its own, leaving the current one in use.
            block = NewBlock(needed);
        }
        else
        {
            block = NewBlock(kBlockSize - kBlockHeader);
            if (block != nullptr)
            {
                Block* previous = m_Current;
                m_Current = block;
                if (previous != nullptr && previous->live == 0)
                    FreeBlock(previous);
            }
        }
        if (block == nullptr)
            return nullptr;
    }
    uint8_t* base = reinterpret_cast<uint8_t*>(block) + kBlockHeader + block->used;
    *reinterpret_cast<Block**>(base) = block;
    block->used += needed;
    ++block->live;
    return reinterpret_cast<char*>(base + kStringHeader);
}

void TempStringAllocator::Deallocate(char* string)
{
    if (string == nullptr)
        return;
    Block* block = *reinterpret_cast<Block**>(reinterpret_cast<uint8_t*>(string) - kStringHeader);
    if (--block->live != 0)
        return;
    if (block == m_Current)
        block->used = 0;
    else
        FreeBlock(block);
}
