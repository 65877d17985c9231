#include "Runtime/Core/Threads/CommandStream.h"

#include <algorithm>
#include <cassert>
#include <ctime>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/SpinWait.h"

namespace
{
const uint32_t kChunkTrailer = 1234;

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Turns the sleeping flag from 1 to 0 and signals; only the side that lowers the flag signals, so
// every sleep is matched by exactly one signal.
void WakeSide(int* sleeping, Semaphore* semaphore)
{
    int expected = 1;
    if (__atomic_load_n(sleeping, __ATOMIC_SEQ_CST) == 1 &&
        __atomic_compare_exchange_n(sleeping, &expected, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
        semaphore->Signal();
}

// The spin-then-sleep wait both sides share. limitReached re-reads the other side's total; poll may
// restart the spin count; sleep announces the sleep and blocks on the side's semaphore.
template <class LimitReached, class Poll, class Sleep>
void SpinThenSleep(uint32_t spinCount, LimitReached limitReached, Poll poll, Sleep sleep)
{
    uint32_t spins = 0;
    while (!limitReached())
    {
        if (poll())
            spins = 0;
        else if (spins < spinCount)
        {
            ++spins;
            CpuRelax();
        }
        else
            sleep();
    }
}
} // namespace

void CommandStream::Create(Mode mode, uint32_t size)
{
    Destroy();
    m_Mode = mode;
    if (size > 0)
        m_Buffer = static_cast<char*>(AllocateWithLabel(size, 64, kMemUtility, kAllocateNone, __FILE__, __LINE__));
    m_Capacity = m_Buffer ? size : 0;
    m_Reader = Cursor();
    m_Writer = Cursor();
    m_Writer.limit = m_Capacity;
    m_PublishedReadTotal = 0;
    m_PublishedWriteTotal = 0;
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = ZentuNew<Semaphore>(kMemUtility);
        m_ReaderSemaphore = ZentuNew<Semaphore>(kMemUtility);
    }
}

void CommandStream::Destroy()
{
    if (m_Buffer != nullptr && m_Mode != kModeView)
        FreeWithLabel(m_Buffer, kMemUtility);
    ZentuDelete(m_WriterSemaphore, kMemUtility);
    ZentuDelete(m_ReaderSemaphore, kMemUtility);
    m_Mode = kModeView;
    m_Buffer = nullptr;
    m_Capacity = 0;
    m_GrowthMinimum = 8192;
    m_SpinCount = 10000;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterSleeping = 0;
    m_ReaderSleeping = 0;
    m_ReaderWaitTime = 0;
    m_WriterWaitTime = 0;
    m_ReaderWaitHook = nullptr;
    m_WriterWaitHook = nullptr;
    m_ReaderPollHook = nullptr;
    m_PublishedReadTotal = 0;
    m_PublishedWriteTotal = 0;
    m_Reader = Cursor();
    m_Writer = Cursor();
}

void CommandStream::InitOverBuffer(const void* data, uint32_t size)
{
    Destroy();
    m_Buffer = static_cast<char*>(const_cast<void*>(data));
    m_Capacity = size;
    m_Reader.limit = size;
    m_PublishedWriteTotal = size;
}

void CommandStream::ResetCursors()
{
    m_Reader = Cursor();
    m_Writer = Cursor();
    m_Writer.limit = m_Capacity;
}

// The reader may go up to what the writer published in the reader's lap. Totals wrap at 4 GB; their
// difference, taken as a signed 32-bit value, stays right because the ring is far smaller.
uint32_t CommandStream::ComputeReadLimit(uint32_t writeTotal) const
{
    int64_t available = static_cast<int32_t>(writeTotal - m_Reader.lapBase);
    return static_cast<uint32_t>(std::clamp<int64_t>(available, 0, m_Capacity));
}

// The writer may go up to where the reader is, one lap behind.
uint32_t CommandStream::ComputeWriteLimit(uint32_t readTotal) const
{
    int64_t room = int64_t(m_Capacity) + static_cast<int32_t>(readTotal - m_Writer.lapBase);
    return static_cast<uint32_t>(std::clamp<int64_t>(room, 0, m_Capacity));
}

void CommandStream::WaitForReadData(uint32_t& start, uint32_t& end)
{
    // A writer waiting for room must see what this side consumed before this side waits for data,
    // or both would wait for each other.
    if (m_Mode == kModeThreaded)
        PublishReads();
    if (end > m_Capacity)
    {
        end -= start;
        start = 0;
        m_Reader.position = 0;
        m_Reader.lapBase += m_Capacity;
    }
    uint32_t seenTotal = __atomic_load_n(&m_PublishedWriteTotal, __ATOMIC_ACQUIRE);
    m_Reader.limit = ComputeReadLimit(seenTotal);
    if (end <= m_Reader.limit)
        return;

    // Views and recordings hold all their data already: reading past it is a caller error.
    assert(m_Mode == kModeThreaded && "read past the end of a command stream that has no writer");
    assert(end - start <= m_Capacity && "a value larger than the ring can never arrive whole");
    SpinThenSleep(
        m_SpinCount,
        [&] {
            seenTotal = __atomic_load_n(&m_PublishedWriteTotal, __ATOMIC_ACQUIRE);
            m_Reader.limit = ComputeReadLimit(seenTotal);
            return end <= m_Reader.limit;
        },
        [&] { return m_ReaderPollHook != nullptr && m_ReaderPollHook(); },
        [&] { SleepUntilWoken(true, seenTotal); });
}

void CommandStream::WaitForWriteSpace(uint32_t& start, uint32_t& end)
{
    assert(m_Mode != kModeView && "a view over recorded data cannot be written");
    if (m_Mode == kModeGrowable)
    {
        uint32_t capacity = m_Capacity + std::max(end - start, m_GrowthMinimum);
        // An aligned start may lie past the old capacity; growing by the value's size alone would
        // then leave its end outside the buffer.
        capacity = std::max(capacity, end);
        m_Buffer = static_cast<char*>(
            ReallocateWithLabel(m_Buffer, capacity, 64, kMemUtility, kAllocateNone, __FILE__, __LINE__));
        m_Capacity = capacity;
        m_Writer.limit = capacity;
        return;
    }

    assert(end - start <= m_Capacity && "a value larger than the ring waits forever: write it chunked");
    // The reader may be waiting for data this side wrote but has not published yet.
    PublishWrites();
    if (end > m_Capacity)
    {
        end -= start;
        start = 0;
        m_Writer.position = 0;
        m_Writer.lapBase += m_Capacity;
    }
    uint32_t seenTotal = __atomic_load_n(&m_PublishedReadTotal, __ATOMIC_ACQUIRE);
    m_Writer.limit = ComputeWriteLimit(seenTotal);
    if (end <= m_Writer.limit)
        return;

    SpinThenSleep(
        m_SpinCount,
        [&] {
            seenTotal = __atomic_load_n(&m_PublishedReadTotal, __ATOMIC_ACQUIRE);
            m_Writer.limit = ComputeWriteLimit(seenTotal);
            return end <= m_Writer.limit;
        },
        [] { return false; },
        [&] { SleepUntilWoken(false, seenTotal); });
}

// A side sleeps only after raising its flag; the other side lowers it and signals after publishing.
void CommandStream::SleepUntilWoken(bool reader, uint32_t seenTotal)
{
    int* sleeping = reader ? &m_ReaderSleeping : &m_WriterSleeping;
    Semaphore* semaphore = reader ? m_ReaderSemaphore : m_WriterSemaphore;
    WaitHook* hook = reader ? m_ReaderWaitHook : m_WriterWaitHook;
    const uint32_t* otherTotal = reader ? &m_PublishedWriteTotal : &m_PublishedReadTotal;

    __atomic_add_fetch(sleeping, 1, __ATOMIC_SEQ_CST);
    // What the other side published after our last look found the flag still down: wake ourselves.
    if (__atomic_load_n(otherTotal, __ATOMIC_SEQ_CST) != seenTotal)
        WakeSide(sleeping, semaphore);
    // The other side may be asleep waiting for us; both must never sleep at once.
    if (reader)
        WakeWriter();
    else
        WakeReader();
    if (hook)
        hook(1);
    double began = MonotonicSeconds();
    semaphore->WaitForSignal();
    (reader ? m_ReaderWaitTime : m_WriterWaitTime) += MonotonicSeconds() - began;
    if (hook)
        hook(0);
}

void CommandStream::PublishWrites()
{
    // A sequentially consistent exchange orders the store before the look at the reader's flag,
    // against the reader's "flag up, then look at the total".
    __atomic_exchange_n(&m_PublishedWriteTotal, m_Writer.lapBase + m_Writer.position, __ATOMIC_SEQ_CST);
    WakeReader();
}

void CommandStream::PublishReads()
{
    __atomic_exchange_n(&m_PublishedReadTotal, m_Reader.lapBase + m_Reader.position, __ATOMIC_SEQ_CST);
    WakeWriter();
}

void CommandStream::WakeReader()
{
    if (m_ReaderSemaphore != nullptr)
        WakeSide(&m_ReaderSleeping, m_ReaderSemaphore);
}

void CommandStream::WakeWriter()
{
    if (m_WriterSemaphore != nullptr)
        WakeSide(&m_WriterSleeping, m_WriterSemaphore);
}

void CommandStream::WriteChunked(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    assert(chunkSize > 0);
    WriteValue(size);
    const char* bytes = static_cast<const char*>(data);
    uint32_t unit = std::max<uint32_t>(4, alignment);
    for (uint32_t sent = 0; sent < size;)
    {
        uint32_t length = std::min(chunkSize, size - sent);
        void* chunk = ReserveWrite((length + unit - 1) / unit * unit, alignment);
        std::memcpy(chunk, bytes + sent, length);
        WriteValue(kChunkTrailer);
        PublishWrites();
        sent += length;
    }
    PublishWrites();
}

void CommandStream::ReadChunked(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    assert(chunkSize > 0);
    ReserveRead(sizeof(uint32_t));
    char* bytes = static_cast<char*>(destination);
    uint32_t unit = std::max<uint32_t>(4, alignment);
    for (uint32_t received = 0; received < size;)
    {
        uint32_t length = std::min(chunkSize, size - received);
        const void* chunk = ReserveRead((length + unit - 1) / unit * unit, alignment);
        if (bytes != nullptr)
            std::memcpy(bytes + received, chunk, length);
        ReserveRead(sizeof(uint32_t));
        PublishReads();
        received += length;
    }
}
