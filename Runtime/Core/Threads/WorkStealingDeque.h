#pragma once
// A work-stealing deque of pointers (Chase and Lev's, in the C11 form of Le, Pop, Cohen and Zappa
// Nardelli). One thread owns it and pushes and pops at the bottom, last in first out, which keeps
// its own recent work hot in its cache; any other thread steals from the top, oldest first, which
// hands thieves the work the owner will reach last.
//
// Who calls it: the job system, one deque per worker and one per thread that schedules jobs.
// Cost: push is plain loads and stores, pop one full barrier; a compare-and-swap only when pop races
// a thief for the last item, and in every steal. Growing doubles the buffer;
// old buffers are kept until the deque is destroyed, because a thief may still be reading one, so
// after warm-up nothing is allocated.
//
// Every access is a C++ atomic (no stand-alone fences), so ThreadSanitizer follows it exactly.
#include <atomic>
#include <cstdint>

class WorkStealingDeque
{
public:
    WorkStealingDeque();
    ~WorkStealingDeque();
    WorkStealingDeque(const WorkStealingDeque&) = delete;
    WorkStealingDeque& operator=(const WorkStealingDeque&) = delete;

    // Owner only.
    void Push(void* item);
    void* Pop();
    // The item Pop would return, or null; owner only. A thief may still take it before the Pop.
    void* PeekBottom() const;

    // Any thread. Null when the deque looked empty or another thief won the race.
    void* Steal();
    // A hint for idle threads; any thread. Exact for the owner when it says empty. Sequentially
    // consistent loads (plain loads on x86), so that a worker's last look before it sleeps, after
    // it left the searchers with a read-modify-write, cannot read older values than that.
    bool LooksEmpty() const
    {
        return m_Top.load(std::memory_order_seq_cst) >= m_Bottom.load(std::memory_order_seq_cst);
    }

private:
    struct Buffer
    {
        int64_t mask;
        Buffer* retired; // the smaller buffer this one replaced
        std::atomic<void*> items[1];
    };
    static Buffer* CreateBuffer(int64_t capacity, Buffer* retired);
    Buffer* Grow(Buffer* buffer, int64_t top, int64_t bottom);

    // Thieves write the top and the owner the bottom: separate lines, so they do not bounce.
    alignas(64) std::atomic<int64_t> m_Top;
    alignas(64) std::atomic<int64_t> m_Bottom;
    std::atomic<Buffer*> m_Buffer;
    // The owner's last reading of the top, which only grows: while the buffer has room by this
    // reading it has room, so a push does not read the line that every steal writes.
    int64_t m_KnownTop;
};
