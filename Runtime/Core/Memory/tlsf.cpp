/*
 * Carves one caller-supplied memory range into blocks and finds a fitting free one in constant
 * time. Free blocks hang in lists by size class, 25 first levels of 32 second levels, and two
 * layers of bitmaps show which lists have entries. Allocation takes a block out of its list and
 * gives spare room back; release merges a block with free physical neighbours before listing it. A
 * block's size decides its list, so it must leave the list before the size changes. There is no
 * lock, so the caller must serialize calls on one heap.
 */
#include "Runtime/Core/Memory/tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Layout of a block: the size word sits directly before the data; the previous-block pointer
// overlaps the last 8 bytes of the previous block and is valid only while that block is free; the
// free-list links occupy the first 16 data bytes and exist only while this block is free.
namespace
{
constexpr int kSecondLevelLog2 = 5;
constexpr int kAlignLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignLog2;
constexpr int kFirstLevelMax = 32;
constexpr int kSecondLevelCount = 1 << kSecondLevelLog2;
constexpr int kFirstLevelShift = kSecondLevelLog2 + kAlignLog2;
constexpr int kFirstLevelCount = kFirstLevelMax - kFirstLevelShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;

constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;

struct BlockHeader
{
    BlockHeader* prevPhysical;
    size_t size; // data bytes, plus the two flag bits
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

constexpr size_t kHeaderOverhead = sizeof(size_t);
constexpr size_t kDataOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// 24 bytes: 16 for the two list links and 8 where the next block keeps its prevPhysical while this
// one is free.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFirstLevelMax;

struct Control
{
    // Ends the free lists in place of null, so that linking and unlinking can write through it
    // without a test. Its own links get overwritten along the way; only its address matters.
    BlockHeader nullBlock;
    uint32_t firstLevelBitmap;
    uint32_t secondLevelBitmap[kFirstLevelCount];
    BlockHeader* blocks[kFirstLevelCount][kSecondLevelCount];
};
static_assert(sizeof(Control) == kTlsfControlSize, "control structure layout");
static_assert(kFirstLevelCount == 25 && kBlockSizeMin == 24 && kDataOffset == 16, "heap parameters");

constexpr size_t kPoolOverhead = 2 * kHeaderOverhead;

int FindLastSet(size_t word)
{
    return word ? 63 - __builtin_clzll(word) : -1;
}

int FindFirstSet(uint32_t word)
{
    return word ? __builtin_ctz(word) : -1;
}

size_t BlockSize(const BlockHeader* block)
{
    return block->size & ~(kFreeBit | kPrevFreeBit);
}
// Keeps whatever flag bits the size word already holds, so on fresh memory the caller must set
// both flags afterwards.
void SetSize(BlockHeader* block, size_t size)
{
    block->size = size | (block->size & (kFreeBit | kPrevFreeBit));
}
bool IsLast(const BlockHeader* block)
{
    return BlockSize(block) == 0;
}
bool IsFree(const BlockHeader* block)
{
    return (block->size & kFreeBit) != 0;
}
void SetFree(BlockHeader* block)
{
    block->size |= kFreeBit;
}
void SetUsed(BlockHeader* block)
{
    block->size &= ~kFreeBit;
}
bool IsPrevFree(const BlockHeader* block)
{
    return (block->size & kPrevFreeBit) != 0;
}
void SetPrevFree(BlockHeader* block)
{
    block->size |= kPrevFreeBit;
}
void SetPrevUsed(BlockHeader* block)
{
    block->size &= ~kPrevFreeBit;
}

BlockHeader* FromPointer(const void* pointer)
{
    return reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) - kDataOffset);
}
void* ToPointer(const BlockHeader* block)
{
    return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(block)) + kDataOffset;
}
BlockHeader* OffsetToBlock(const void* pointer, ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) + offset);
}

// The next header starts 8 bytes before this block's data ends. For a header at 0 with 24 data
// bytes, the data starts at 16 and the next header at 16 + 24 - 8 = 32.
BlockHeader* Next(const BlockHeader* block)
{
    return OffsetToBlock(ToPointer(block), ptrdiff_t(BlockSize(block)) - ptrdiff_t(kHeaderOverhead));
}
// Writes into the last 8 bytes of the block's data area, so those bytes must not hold user data.
BlockHeader* LinkNext(BlockHeader* block)
{
    BlockHeader* next = Next(block);
    next->prevPhysical = block;
    return next;
}
void MarkAsFree(BlockHeader* block)
{
    SetPrevFree(LinkNext(block));
    SetFree(block);
}
void MarkAsUsed(BlockHeader* block)
{
    // From here on the last 8 data bytes belong to the user, and the cleared flag keeps the next
    // block from reading them as prevPhysical.
    SetPrevUsed(Next(block));
    SetUsed(block);
}

size_t AlignUp(size_t x, size_t alignment)
{
    return (x + (alignment - 1)) & ~(alignment - 1);
}
size_t AlignDown(size_t x, size_t alignment)
{
    return x - (x & (alignment - 1));
}
uint8_t* AlignPointer(const void* pointer, size_t alignment)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    return reinterpret_cast<uint8_t*>((address + (alignment - 1)) & ~(alignment - 1));
}

// A size of 0 or one that cannot be mapped cannot be allocated.
size_t AdjustRequestSize(size_t size, size_t alignment)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    // 30 becomes 32; 1 becomes 8 and is then raised to 24, so that the block can hold its links
    // once freed.
    size_t aligned = AlignUp(size, alignment);
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// Sizes below 256 get classes 8 bytes wide; above that each power of two is cut into 32 steps.
// Size 1000 has its top bit at 9, so the second level is (1000 >> 4) ^ 32 = 30 and the first is 9
// - 7 = 2, the class of 992 to 1007.
void MappingInsert(size_t size, int* firstLevel, int* secondLevel)
{
    if (size < kSmallBlockSize)
    {
        *firstLevel = 0;
        *secondLevel = int(size / (kSmallBlockSize / kSecondLevelCount));
        return;
    }
    int fl = FindLastSet(size);
    *secondLevel = int(size >> (fl - kSecondLevelLog2)) ^ (1 << kSecondLevelLog2);
    *firstLevel = fl - (kFirstLevelShift - 1);
}

// Rounds up to the next class boundary first, so any block of the class found fits the request.
void MappingSearch(size_t size, int* firstLevel, int* secondLevel)
{
    // 1000 becomes 1015 and lands in second level 31, which starts at 1008; level 30 could have
    // offered a block of 992.
    if (size >= (size_t(1) << kSecondLevelLog2))
        size += (size_t(1) << (FindLastSet(size) - kSecondLevelLog2)) - 1;
    MappingInsert(size, firstLevel, secondLevel);
}

BlockHeader* SearchSuitableBlock(Control* control, int* firstLevel, int* secondLevel)
{
    int fl = *firstLevel;
    // Masks off the classes too small on this level. If none is left, the lowest larger level with
    // entries is taken, where any class is big enough.
    uint32_t secondMap = control->secondLevelBitmap[fl] & (~0u << *secondLevel);
    if (!secondMap)
    {
        uint32_t firstMap = fl + 1 < 32 ? control->firstLevelBitmap & (~0u << (fl + 1)) : 0;
        if (!firstMap)
            return nullptr;
        fl = FindFirstSet(firstMap);
        *firstLevel = fl;
        secondMap = control->secondLevelBitmap[fl];
    }
    *secondLevel = FindFirstSet(secondMap);
    return control->blocks[fl][*secondLevel];
}

void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* previous = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = previous;
    previous->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        // The list is now empty and its bits must follow, or a search would end at nullBlock.
        if (next == &control->nullBlock)
        {
            control->secondLevelBitmap[fl] &= ~(1u << sl);
            if (!control->secondLevelBitmap[fl])
                control->firstLevelBitmap &= ~(1u << fl);
        }
    }
}

void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* current = control->blocks[fl][sl];
    block->nextFree = current;
    block->prevFree = &control->nullBlock;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->firstLevelBitmap |= 1u << fl;
    control->secondLevelBitmap[fl] |= 1u << sl;
}

// Derives the class from the block's present size, so it must run before that size is changed.
void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

// The remainder loses 8 bytes to its own size word and must still hold the minimum of 24, hence
// the 32.
bool CanSplit(const BlockHeader* block, size_t size)
{
    return BlockSize(block) >= sizeof(BlockHeader) + size;
}

// Cuts a block of 256 at 104 into 104 and 256 - 112 = 144. The remainder's size word may hold
// stale bits, so its previous-free flag must be set or cleared by the caller, as all three callers
// do.
BlockHeader* Split(BlockHeader* block, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(ToPointer(block), ptrdiff_t(size) - ptrdiff_t(kHeaderOverhead));
    size_t remainingSize = BlockSize(block) - (size + kHeaderOverhead);
    SetSize(remaining, remainingSize);
    SetSize(block, size);
    MarkAsFree(remaining);
    return remaining;
}

BlockHeader* Absorb(BlockHeader* previous, BlockHeader* block)
{
    // The added amount is a multiple of 8, so the flags of previous survive. The extra 8 bytes are
    // the size word of the block that vanishes.
    previous->size += BlockSize(block) + kHeaderOverhead;
    LinkNext(previous);
    return previous;
}

BlockHeader* MergePrevious(Control* control, BlockHeader* block)
{
    if (IsPrevFree(block))
    {
        BlockHeader* previous = block->prevPhysical;
        BlockRemove(control, previous);
        block = Absorb(previous, block);
    }
    return block;
}

BlockHeader* MergeNext(Control* control, BlockHeader* block)
{
    BlockHeader* next = Next(block);
    if (IsFree(next))
    {
        BlockRemove(control, next);
        block = Absorb(block, next);
    }
    return block;
}

void TrimFree(Control* control, BlockHeader* block, size_t size)
{
    if (CanSplit(block, size))
    {
        BlockHeader* remaining = Split(block, size);
        LinkNext(block);
        SetPrevFree(remaining);
        BlockInsert(control, remaining);
    }
}

void TrimUsed(Control* control, BlockHeader* block, size_t size)
{
    if (CanSplit(block, size))
    {
        BlockHeader* remaining = Split(block, size);
        SetPrevUsed(remaining);
        // The block after the tail may itself be free, and two free neighbours must not stay
        // apart.
        remaining = MergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

BlockHeader* TrimFreeLeading(Control* control, BlockHeader* block, size_t size)
{
    BlockHeader* remaining = block;
    if (CanSplit(block, size))
    {
        // The front piece gets 8 bytes less than the gap, since the size word of the aligned block
        // takes them. A gap of 48 leaves a free block of 40 and puts the returned block's data
        // exactly 48 bytes further on.
        remaining = Split(block, size - kHeaderOverhead);
        SetPrevFree(remaining);
        LinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

BlockHeader* LocateFree(Control* control, size_t size)
{
    if (size == 0)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(size, &fl, &sl);
    // Rounding up in the search can push sizes just under 4 GiB to level 25, past the tables.
    if (fl >= kFirstLevelCount)
        return nullptr;
    BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
    if (block == nullptr || block == &control->nullBlock)
        return nullptr;
    RemoveFreeBlock(control, block, fl, sl);
    return block;
}

void* PrepareUsed(Control* control, BlockHeader* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    TrimFree(control, block, size);
    MarkAsUsed(block);
    return ToPointer(block);
}

void* PoolStart(tlsf_t tlsf)
{
    return static_cast<uint8_t*>(tlsf) + sizeof(Control);
}

void PrintBlock(void* pointer, size_t size, int used, void*)
{
    printf("\t%p %s size: %x (%p)\n", pointer, used ? "used" : "free", unsigned(size), (void*)FromPointer(pointer));
}
} // namespace

tlsf_t tlsf_create(void* memory, size_t bytes)
{
    // The test avoids wrap-around. Of 10000 bytes, 6536 go to the control structure and 16 to the
    // overhead, leaving 3448.
    size_t poolBytes = bytes >= sizeof(Control) + kPoolOverhead
                           ? AlignDown(bytes - sizeof(Control) - kPoolOverhead, kAlignSize)
                           : 0;
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", int(kTlsfMinimumPoolSize));
        return nullptr;
    }

    Control* control = static_cast<Control*>(memory);
    control->nullBlock.nextFree = &control->nullBlock;
    control->nullBlock.prevFree = &control->nullBlock;
    control->firstLevelBitmap = 0;
    for (int fl = 0; fl < kFirstLevelCount; ++fl)
    {
        control->secondLevelBitmap[fl] = 0;
        for (int sl = 0; sl < kSecondLevelCount; ++sl)
            control->blocks[fl][sl] = &control->nullBlock;
    }

    // The first block's previous-block field overlaps the end of the control structure; it is never
    // read because the block is flagged previous-used.
    BlockHeader* block = OffsetToBlock(PoolStart(control), -ptrdiff_t(kHeaderOverhead));
    block->size = poolBytes;
    SetFree(block);
    SetPrevUsed(block);
    BlockInsert(control, block);

    // A used block of size 0 closes the pool: it stops walks and merges without a bounds check.
    BlockHeader* sentinel = LinkNext(block);
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPrevFree(sentinel);
    return memory;
}

// The heap's state lies wholly in the caller's memory, so there is nothing to give back.
void tlsf_shutdown(tlsf_t)
{
}

void* tlsf_allocate_aligned(tlsf_t tlsf, size_t alignment, size_t size)
{
    Control* control = static_cast<Control*>(tlsf);
    size_t adjusted = AdjustRequestSize(size, kAlignSize);
    // A leading gap must be able to hold a free block of its own, hence room for a whole header.
    constexpr size_t kGapMinimum = sizeof(BlockHeader);
    size_t sizeWithGap = AdjustRequestSize(adjusted + alignment + kGapMinimum, alignment);
    // A failed adjustment must stay 0 here, or the added gap would turn it into a valid size.
    size_t searchSize = (adjusted && alignment > kAlignSize) ? sizeWithGap : adjusted;

    BlockHeader* block = LocateFree(control, searchSize);
    if (block && alignment > kAlignSize)
    {
        uint8_t* pointer = static_cast<uint8_t*>(ToPointer(block));
        uint8_t* aligned = AlignPointer(pointer, alignment);
        size_t gap = size_t(aligned - pointer);
        // A gap under 32 cannot become a block, so a later boundary is taken. Data at 1000 with
        // alignment 64 first gives 1024, a gap of 24; adding 64 gives 1088, a gap of 88.
        if (gap && gap < kGapMinimum)
        {
            size_t gapRemain = kGapMinimum - gap;
            size_t offset = gapRemain > alignment ? gapRemain : alignment;
            aligned = AlignPointer(aligned + offset, alignment);
            gap = size_t(aligned - pointer);
        }
        if (gap)
            block = TrimFreeLeading(control, block, gap);
    }
    return PrepareUsed(control, block, adjusted);
}

void tlsf_release(tlsf_t tlsf, void* pointer)
{
    if (pointer == nullptr)
        return;
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = FromPointer(pointer);
    // Merging both ways before the insert keeps free blocks from lying side by side, which
    // tlsf_verify checks.
    MarkAsFree(block);
    block = MergePrevious(control, block);
    block = MergeNext(control, block);
    BlockInsert(control, block);
}

void* tlsf_resize(tlsf_t tlsf, void* pointer, size_t alignment, size_t size)
{
    if (pointer == nullptr)
        return tlsf_allocate_aligned(tlsf, alignment, size);
    if (size == 0)
    {
        tlsf_release(tlsf, pointer);
        return nullptr;
    }

    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = FromPointer(pointer);
    BlockHeader* next = Next(block);
    size_t current = BlockSize(block);
    // 48 bytes followed by a free block of 64 make 120, as the neighbour's size word becomes data.
    size_t combined = current + BlockSize(next) + kHeaderOverhead;
    size_t adjusted = AdjustRequestSize(size, kAlignSize);
    bool aligned = (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;

    if (adjusted != 0 && aligned && (adjusted <= current || (IsFree(next) && adjusted <= combined)))
    {
        if (adjusted > current)
        {
            MergeNext(control, block);
            // The block after the absorbed one still has its previous-free flag set; this clears
            // it.
            MarkAsUsed(block);
        }
        TrimUsed(control, block, adjusted);
        return pointer;
    }

    // The old block is released only once the copy is made; on failure it stays valid and null is
    // returned.
    void* moved = tlsf_allocate_aligned(tlsf, alignment, size);
    if (moved)
    {
        std::memcpy(moved, pointer, current < size ? current : size);
        tlsf_release(tlsf, pointer);
    }
    return moved;
}

size_t tlsf_usable_size(const void* pointer)
{
    return pointer ? BlockSize(FromPointer(pointer)) : 0;
}

void tlsf_walk(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    if (walker == nullptr)
        walker = PrintBlock;
    BlockHeader* block = OffsetToBlock(PoolStart(tlsf), -ptrdiff_t(kHeaderOverhead));
    while (block && !IsLast(block))
    {
        // Next is read after the callback, so the walker must not release or resize blocks.
        walker(ToPointer(block), BlockSize(block), !IsFree(block), user);
        block = Next(block);
    }
}

// Returns 0 when all checks hold, otherwise minus the number that failed.
int tlsf_verify(tlsf_t tlsf)
{
    Control* control = static_cast<Control*>(tlsf);
    int status = 0;
    auto insist = [&status](bool condition) {
        if (!condition)
            --status;
    };

    // Physical walk: each block's previous-free flag mirrors the block before it.
    bool previousFree = false;
    BlockHeader* block = OffsetToBlock(PoolStart(tlsf), -ptrdiff_t(kHeaderOverhead));
    while (!IsLast(block))
    {
        insist(IsPrevFree(block) == previousFree);
        previousFree = IsFree(block);
        block = Next(block);
    }

    for (int fl = 0; fl < kFirstLevelCount; ++fl)
    {
        for (int sl = 0; sl < kSecondLevelCount; ++sl)
        {
            bool firstBit = (control->firstLevelBitmap & (1u << fl)) != 0;
            uint32_t secondList = control->secondLevelBitmap[fl];
            bool secondBit = (secondList & (1u << sl)) != 0;
            BlockHeader* listed = control->blocks[fl][sl];
            if (!firstBit)
                insist(!secondBit);
            if (!secondBit)
            {
                insist(listed == &control->nullBlock);
                continue;
            }
            insist(secondList != 0);
            insist(listed != &control->nullBlock);
            for (; listed != &control->nullBlock; listed = listed->nextFree)
            {
                insist(IsFree(listed));
                // A listed block must have used neighbours on both sides, since release merges
                // free ones.
                insist(!IsPrevFree(listed));
                insist(!IsFree(Next(listed)));
                insist(IsPrevFree(Next(listed)));
                insist(BlockSize(listed) >= kBlockSizeMin);
                int mappedFl, mappedSl;
                MappingInsert(BlockSize(listed), &mappedFl, &mappedSl);
                insist(mappedFl == fl && mappedSl == sl);
            }
        }
    }
    return status;
}
