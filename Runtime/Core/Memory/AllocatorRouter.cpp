/*
 * Sends labelled allocations, reallocations and frees to the allocator behind the label, and
 * searches for the real owner when block and label disagree. All labels start on a fallback heap;
 * the main thread's first ThreadInitialize builds the standard allocators and repoints the labels,
 * and its ThreadCleanup points them back. m_Active marks the time between the two. Temporary
 * memory comes from a stack owned by the calling thread and falls through to the default
 * allocator. The last part formats the memory overview and the out-of-memory report in fixed
 * buffers.
 */
#include "Runtime/Core/Memory/AllocatorRouter.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Memory/ZentuDefaultAllocator.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// Typed static storage: the router and its allocators are built in place and never destroyed, so
// neither creating them nor using them at exit needs a heap.
template <class T>
struct Storage
{
    // Raw aligned bytes; no object exists here until Construct runs, which must happen only once
    // per storage because it builds over whatever is there.
    alignas(T) unsigned char bytes[sizeof(T)];
    template <class... Args>
    T* Construct(Args&&... args)
    {
        return new (bytes) T(static_cast<Args&&>(args)...);
    }
};

typedef ZentuDefaultAllocator<LowLevelAllocator> DefaultAllocator;

struct RouterStorage
{
    Storage<AllocatorRouter> router;
    Storage<DynamicHeapAllocator<LowLevelAllocator>> fallback;
    Storage<DefaultAllocator> defaultAllocator;
    Storage<TLSAllocator<StackAllocator>> tempThread;
    Storage<ThreadsafeLinearAllocator> tempJob;
    Storage<IphoneNewLabelAllocator> newDelete;
    Storage<DefaultAllocator> gameObject;
    Storage<DefaultAllocator> gfx;
    Storage<DefaultAllocator> profiler;
};
// constinit guarantees initialisation before any code runs, so static initialisers in other source
// files can already allocate, whatever their order.
constinit RouterStorage s_Storage{};
constinit AllocatorRouter* s_Router = nullptr;

// Used when ThreadInitialize is given a size of 0: 1 MiB for the call that starts the router, 64
// KiB for the others.
constexpr size_t kMainThreadStackSize = 1048576;
constexpr size_t kWorkerStackSize = 65536;

size_t NormalizeAlignment(size_t alignment)
{
    // Rounds up to a multiple of 16: 8 becomes (7 | 15) + 1 = 16, and 32 stays (31 | 15) + 1 = 32.
    return ((alignment - 1) | 15) + 1;
}
} // namespace

AllocatorRouter& GetAllocatorRouter()
{
    // The first call comes from a static initialiser, before any other thread exists.
    if (s_Router == nullptr)
        s_Router = s_Storage.router.Construct();
    return *s_Router;
}

AllocatorRouter::AllocatorRouter()
{
    m_FallbackAllocator = s_Storage.fallback.Construct(1048576, 0, true, "ALLOC_FALLBACK");
    // An unused slot holds a number from 1 to kCustomSlots instead of a pointer. Lookups treat
    // only values above kCustomSlots as addresses.
    for (int i = 0; i < kCustomSlots; ++i)
        m_CustomSlots[i] = uintptr_t(i + 1);
    PointAllLabelsAt(m_FallbackAllocator);
}

void AllocatorRouter::PointAllLabelsAt(BaseAllocator* allocator)
{
    // This also clears the flags, so no label counts as temporary until its flag is set again.
    for (LabelEntry& entry : m_Labels)
        entry = {allocator, 0};
}

void AllocatorRouter::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators >= kMaxAllocators)
    {
        fputs("Allocator router: out of allocator slots at start-up\n", stderr);
        std::abort();
    }
    // Registration order is also the search order in GetAllocatorContainingPtr, and the reverse of
    // the order of destruction.
    m_Allocators[m_NumAllocators++] = allocator;
}

bool AllocatorRouter::IsTemporaryLabel(MemoryLabel label) const
{
    return label >= 0 && label < kMemLabelCount && (m_Labels[label].flags & kTemporaryFlag) != 0;
}

BaseAllocator* AllocatorRouter::GetAllocator(MemoryLabel label) const
{
    if (label >= 0 && label < kMemLabelCount)
        return m_Labels[label].allocator;
    // Labels from kMemLabelCount upwards name custom slots: kMemLabelCount + 2 reads slot 2. A
    // negative label, one past the last slot or an unused slot ends at the default allocator.
    size_t slot = size_t(label) - kMemLabelCount;
    if (label > 0 && slot < size_t(kCustomSlots) && m_CustomSlots[slot] > uintptr_t(kCustomSlots))
        return reinterpret_cast<BaseAllocator*>(m_CustomSlots[slot]);
    return m_Labels[kMemDefault].allocator;
}

void AllocatorRouter::CreateStandardAllocators()
{
    if (m_StandardAllocatorsCreated)
        return;
    BaseAllocator* defaultAllocator = s_Storage.defaultAllocator.Construct("ALLOC_DEFAULT");
    RegisterAllocator(defaultAllocator);
    // Has to come before the individual assignments below, since it overwrites every entry. Labels
    // not named there stay on the default allocator.
    PointAllLabelsAt(defaultAllocator);

    m_ThreadStacks = s_Storage.tempThread.Construct("ALLOC_TEMP_THREAD");
    // The thread stacks are not put in the registered list, which is why cleanup, maintenance and
    // owner lookup each handle them separately.
    m_TempAllocator.store(m_ThreadStacks, std::memory_order_release);
    m_Labels[kMemTempAlloc] = {m_ThreadStacks, kTemporaryFlag};

    BaseAllocator* tempJob = s_Storage.tempJob.Construct(262144, 64, "ALLOC_TEMP_JOB");
    RegisterAllocator(tempJob);
    m_Labels[kMemTempJobAlloc] = {tempJob, kTemporaryFlag};
    // Only the flag changes; the memory itself still comes from the default allocator.
    m_Labels[kMemTempOverflow].flags = kTemporaryFlag;

    BaseAllocator* newDelete = s_Storage.newDelete.Construct("IOS new_delete");
    RegisterAllocator(newDelete);
    m_Labels[kMemNewDelete].allocator = newDelete;

    BaseAllocator* gameObject = s_Storage.gameObject.Construct("ALLOC_GAMEOBJECT");
    RegisterAllocator(gameObject);
    m_Labels[kMemBaseObject].allocator = gameObject;

    BaseAllocator* gfx = s_Storage.gfx.Construct("ALLOC_GFX");
    RegisterAllocator(gfx);
    for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                              kMemBatchedGeometry, kMemTexture})
        m_Labels[label].allocator = gfx;

    BaseAllocator* profiler = s_Storage.profiler.Construct("ALLOC_PROFILER");
    RegisterAllocator(profiler);
    for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_Labels[label].allocator = profiler;

    // Set last, so that allocations made while the allocators are being built still go to the
    // fallback heap.
    m_StandardAllocatorsCreated = true;
    m_Active = true;
}

void* AllocatorRouter::AllocateForLabel(size_t size, size_t alignment, MemoryLabel label, int flags,
                                        const char* file, int line)
{
    // A request for zero bytes becomes one byte, so a null result can only mean failure.
    size = size ? size : 1;
    alignment = NormalizeAlignment(alignment);
    if (!m_Active)
        return m_FallbackAllocator->Allocate(size, int(alignment));

    if (label == kMemTempAlloc)
    {
        // The hot path of short-lived memory: straight to this thread's stack.
        if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator())
            if (void* pointer = stack->Allocate(size, int(alignment)))
                return pointer;
        label = kMemDefault; // no temporary stack on this thread, or its overflow failed
    }
    void* pointer = GetAllocator(label)->Allocate(size, int(alignment));
    // A temporary request that fell through is reported under kMemDefault, because label was
    // overwritten above. With kAllocateMayFail the caller gets the null without a report.
    if (pointer == nullptr && (flags & kAllocateMayFail) == 0)
        ReportAllocationFailure(size, alignment, label, line, file);
    return pointer;
}

void AllocatorRouter::FreeForLabel(void* pointer, MemoryLabel label)
{
    if (pointer == nullptr)
        return;
    // Outside the active period the labels say nothing about where a block came from, so the owner
    // is searched for.
    if (!m_Active)
    {
        FreeByOwner(pointer);
        return;
    }
    if (label == kMemTempAlloc)
    {
        StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
        // The stack turns down a block it does not hold, such as one that AllocateForLabel took
        // from the default allocator instead.
        if (stack && stack->TryDeallocate(pointer))
            return;
        FreeByOwner(pointer);
        return;
    }
    // A block freed under a label whose allocator did not hand it out (allocated before start-up,
    // or under Default while the thread had no stack) goes back to its real owner.
    if (!GetAllocator(label)->TryDeallocate(pointer))
        FreeByOwner(pointer);
}

void* AllocatorRouter::ReallocateForLabel(void* pointer, size_t size, size_t alignment, MemoryLabel label,
                                          int flags, const char* file, int line)
{
    if (pointer == nullptr)
        return AllocateForLabel(size, alignment, label, flags, file, line);
    // Unlike AllocateForLabel, which rounds zero up to one byte, a resize to zero frees the block
    // and returns null.
    if (size == 0)
    {
        FreeForLabel(pointer, label);
        return nullptr;
    }
    alignment = NormalizeAlignment(alignment);
    if (!m_Active)
        return m_FallbackAllocator->Reallocate(pointer, size, int(alignment));

    // For temporary memory this asks the allocator over all thread stacks, not just the current
    // thread's stack.
    BaseAllocator* allocator = label == kMemTempAlloc ? GetThreadTempAllocator() : GetAllocator(label);
    if (allocator->Contains(pointer))
    {
        if (void* moved = allocator->Reallocate(pointer, size, int(alignment)))
            return moved;
        // Retries under kMemDefault. When the block lives in a temporary allocator, that call
        // takes the moving path below: allocate, copy, free by owner. kMemDefault is not
        // temporary, so the recursion ends after one step.
        if (IsTemporaryLabel(label))
            return ReallocateForLabel(pointer, size, alignment, kMemDefault, flags, file, line);
        if ((flags & kAllocateMayFail) == 0)
            ReportAllocationFailure(size, alignment, label, line, file);
        return nullptr;
    }

    // The block came from another allocator: move it to this label's.
    BaseAllocator* owner = GetAllocatorContainingPtr(pointer);
    // The new block is obtained before the old one is touched, so on failure the caller still has
    // its original data.
    void* moved = AllocateForLabel(size, alignment, label, flags, file, line);
    if (moved == nullptr)
        return nullptr;
    size_t oldSize = owner ? owner->GetBlockSize(pointer) : 0;
    // Copies the smaller of the two sizes: going from 100 to 40 bytes copies 40, and going from 40
    // to 100 also copies 40 and leaves the remainder unset.
    std::memcpy(moved, pointer, std::min(oldSize, size));
    FreeByOwner(pointer);
    return moved;
}

// Asks the registered allocators first, then the fallback heap, the custom allocators and last the
// thread stacks. Null means that none of them holds the pointer.
BaseAllocator* AllocatorRouter::GetAllocatorContainingPtr(const void* pointer) const
{
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i]->IsAvailable() && m_Allocators[i]->Contains(pointer))
            return m_Allocators[i];
    if (m_FallbackAllocator->Contains(pointer))
        return m_FallbackAllocator;
    {
        // The lock covers the scan of the slots and the Contains calls, and is released before the
        // thread stacks are asked.
        ScopedMutexLock lock(m_CustomSlotMutex);
        for (uintptr_t slot : m_CustomSlots)
            if (slot > uintptr_t(kCustomSlots) && reinterpret_cast<BaseAllocator*>(slot)->Contains(pointer))
                return reinterpret_cast<BaseAllocator*>(slot);
    }
    if (TLSAllocator<StackAllocator>* temp = GetThreadTempAllocator(); temp && temp->Contains(pointer))
        return temp;
    return nullptr;
}

void AllocatorRouter::FreeByOwner(void* pointer)
{
    // While the router is active, a pointer without an owner is handed to the C library; while it
    // is inactive, such a pointer is left alone.
    if (BaseAllocator* owner = GetAllocatorContainingPtr(pointer))
        owner->Deallocate(pointer);
    else if (m_Active)
        std::free(pointer);
}

void AllocatorRouter::ThreadInitialize(size_t stackSize)
{
    ScopedMutexLock lock(m_ThreadMutex);
    size_t defaultSize = kWorkerStackSize;
    // Only the main thread's first call builds the allocators. This must precede the lines below,
    // which need the temporary allocator and a working kMemManager label.
    if (CurrentThreadIsMainThread() && !m_StandardAllocatorsCreated)
    {
        CreateStandardAllocators();
        defaultSize = kMainThreadStackSize;
    }
    TLSAllocator<StackAllocator>* temp = GetThreadTempAllocator();
    // A thread that starts before the main thread has set up the router gets no stack, and its
    // temporary requests are served by the fallback or default allocator.
    if (temp == nullptr)
        return;
    size_t size = stackSize ? stackSize : defaultSize;
    StackAllocator* stack = ZentuNew<StackAllocator>(kMemManager, size, "ALLOC_TEMP_THREAD");
    if (stack)
        temp->ThreadInitialize(stack);
}

void AllocatorRouter::ThreadCleanup()
{
    ScopedMutexLock lock(m_ThreadMutex);
    // Each thread gives up its own per-thread state here; only the main thread goes on to shut
    // down the router.
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (m_ThreadStacks)
        m_ThreadStacks->ThreadCleanup();
    if (!CurrentThreadIsMainThread())
        return;

    m_TempAllocator.store(nullptr, std::memory_order_release);
    // Cleared before the allocators are destroyed, so that later requests go to the fallback heap.
    // The labels are read without this mutex, so other threads must have stopped allocating by
    // now.
    m_Active = false;
    // The objects live in static storage, so their destructors are called directly and no memory
    // is released for the objects themselves. m_StandardAllocatorsCreated stays true, so a later
    // ThreadInitialize does not build them again.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
        m_Allocators[i]->~BaseAllocator();
    m_NumAllocators = 0;
    PointAllLabelsAt(m_FallbackAllocator);
}

void AllocatorRouter::FrameMaintenance(bool cleanup)
{
    if (TLSAllocator<StackAllocator>* temp = GetThreadTempAllocator())
        temp->FrameMaintenance(cleanup);
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void AllocatorRouter::ThreadFrameMaintenance()
{
    // Reaches only the temporary stacks and never asks for a cleanup, unlike FrameMaintenance,
    // which also visits the registered allocators.
    if (TLSAllocator<StackAllocator>* temp = GetThreadTempAllocator())
        temp->FrameMaintenance(false);
}

void AllocatorRouter::SetTempAllocatorSize(size_t size)
{
    // Affects the calling thread's stack only, and does nothing on a thread without one.
    if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator())
        stack->SetBufferSize(size);
}

// ---------------------------------------------------------------------------------------------------
// Failure report

namespace
{
constexpr size_t kReportCapacity = 30720;
// Static, so that writing the report needs neither heap nor much stack when memory has run out.
// s_Reporting keeps it to one writer at a time; a failure on a second thread meanwhile goes
// unreported.
char s_ReportBuffer[kReportCapacity];
std::atomic<bool> s_Reporting{false};

struct ReportWriter
{
    char* buffer;
    size_t capacity;
    size_t length;

    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (length >= capacity)
            return;
        va_list arguments;
        va_start(arguments, format);
        int written = vsnprintf(buffer + length, capacity - length, format, arguments);
        va_end(arguments);
        // vsnprintf returns the length it wanted, not what fitted. With capacity 100, length 90
        // and a 25-character text, length becomes min(99, 115) = 99, which is the terminator's
        // position. A negative result leaves length unchanged.
        if (written > 0)
            length = std::min(capacity - 1, length + size_t(written));
    }
};

void AppendMemoryOverview(ReportWriter& writer)
{
    AllocatorRouter& router = GetAllocatorRouter();
    writer.Append("Memory overview\n\n");
    // Lists registered allocators only, so the fallback heap and the thread stacks have no line
    // here.
    for (int i = 0; i < router.GetRegisteredAllocatorCount(); ++i)
    {
        BaseAllocator* allocator = router.GetRegisteredAllocator(i);
        writer.Append("[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                      allocator->GetAllocatedBytes(), allocator->GetPeakAllocatedBytes(),
                      allocator->GetReservedBytes());
    }
}
} // namespace

void PrintMemoryOverview(ScratchString& text)
{
    // An overview longer than 4095 characters is cut off at the end of this buffer.
    char buffer[4096];
    ReportWriter writer = {buffer, sizeof(buffer), 0};
    buffer[0] = '\0';
    AppendMemoryOverview(writer);
    text.append(buffer, writer.length);
}

void ReportAllocationFailure(size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    // A failure while reporting (the console or the log allocating) must not report again.
    if (s_Reporting.exchange(true))
        return;
    ReportWriter writer = {s_ReportBuffer, kReportCapacity, 0};
    s_ReportBuffer[0] = '\0';
    writer.Append("Could not allocate memory: System out of memory!\n");
    writer.Append("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, int(alignment),
                  GetMemoryLabelName(label));
    writer.Append("Allocation happend at: Line:%d in %s\n", line, file ? file : "");
    AppendMemoryOverview(writer);
    // Passed through "%s" so that a percent sign in a file path or allocator name is not read as a
    // format.
    PrintToConsole("%s", s_ReportBuffer);
    LogMessageWithSource(s_ReportBuffer, 0, "", 0, 0x8011, 0);
    s_Reporting.store(false);
}

FreeLabelledBlock::~FreeLabelledBlock()
{
    // Runs at scope exit, so the block is also returned on an early return. The label must be the
    // one the block should be freed under.
    FreeWithLabel(pointer, label);
}
