#pragma once
// Where the kinemot runtime's memory comes from. Its constant records and runtime state are laid out
// by the runtime itself and take every block from one Allocator, which the owner (a clip, a controller,
// an audio mixer) chooses; the engine's implementation allocates under a memory label so that the
// blocks show up in that owner's statistics. Blocks are returned with the allocator they came from.
#include <cstddef>

#include "Runtime/Core/Memory/MemoryLabel.h"

namespace kinemot::memory
{
class Allocator
{
public:
    virtual ~Allocator() = default;
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* block) = 0;
};

// Allocates and frees under the label it was made with. A failed allocation is reported by the memory
// manager as out of memory (never silently) and answers null.
class KinemotAllocator final : public Allocator
{
public:
    explicit KinemotAllocator(MemoryLabel label) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};
} // namespace kinemot::memory
