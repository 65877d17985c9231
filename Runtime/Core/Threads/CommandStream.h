#pragma once
// A byte stream of values from one writer thread to one reader thread through one buffer, without
// locks (the asset loader's deletion thread, a recording graphics client). The writer reserves room
// at its cursor, stores the value and publishes how far it got; the reader mirrors it. A side that
// finds no room or no data first publishes its own progress (so the two never wait for each other),
// spins (10000 rounds by default) and then sleeps on a semaphore until the other side publishes. There are no wrap markers: both sides reserve the same sequence of sizes and
// alignments, so they wrap at the same values.
//
// The same class is a growable recording buffer filled by one thread (kModeGrowable) and a read-only
// view over recorded bytes (kModeView, the state after default construction).
//
// Values are stored whole: every value is a multiple of 4 bytes, one with an alignment above 4
// starts at a multiple of it. In the shared ring a single value must fit in the ring, or it would
// wait forever for room that cannot appear; payloads that may be larger go through WriteChunked with
// GetHalfCapacity() as the chunk size. Reserving a larger value asserts.
//
// Cost: a reserve is a few arithmetic operations unless it waits; a publish is a release store, a
// full barrier and a load (one compare-and-swap more when the other side sleeps). Nothing locks; only
// a growable buffer allocates, when it grows.
#include <cstdint>
#include <cstring>

class Semaphore;

class CommandStream
{
public:
    enum Mode
    {
        kModeThreaded = 0, // ring shared by a writer and a reader thread
        kModeView = 1,     // over a buffer the stream does not own
        kModeGrowable = 2  // buffer owned and grown by the stream, filled by one thread
    };

    typedef void WaitHook(int sleeping);
    typedef bool PollHook();

    CommandStream() = default;
    CommandStream(Mode mode, uint32_t size) { Create(mode, size); }
    ~CommandStream() { Destroy(); }
    CommandStream(const CommandStream&) = delete;
    CommandStream& operator=(const CommandStream&) = delete;

    // The buffer (size bytes, 64-byte aligned, label Utility) and, for kModeThreaded, the semaphores.
    void Create(Mode mode, uint32_t size);
    void Destroy();
    // A view over data the caller keeps: all of it is readable at once.
    void InitOverBuffer(const void* data, uint32_t size);
    // Both cursors back to the start; the published totals stay as they are.
    void ResetCursors();

    Mode GetMode() const { return static_cast<Mode>(m_Mode); }
    // Bytes written for a growable buffer, else the capacity.
    uint32_t GetDataSize() const { return m_Mode == kModeGrowable ? m_Writer.position : m_Capacity; }
    void* GetBuffer() const { return m_Buffer; }
    uint32_t GetCapacity() const { return m_Capacity; }
    // The chunk size writers use for payloads that may not fit in the ring.
    uint32_t GetHalfCapacity() const { return m_Capacity / 2; }

    // Writer side.
    void* ReserveWrite(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t start = AlignUp(m_Writer.position, alignment);
        uint32_t end = start + size;
        if (end > m_Writer.limit)
            WaitForWriteSpace(start, end);
        m_Writer.position = end;
        return m_Buffer + start;
    }
    template <class T>
    void WriteValue(const T& value)
    {
        static_assert(sizeof(T) % 4 == 0, "stream values are multiples of 4 bytes");
        std::memcpy(ReserveWrite(sizeof(T), alignof(T)), &value, sizeof(T));
    }
    // Makes everything written so far visible to the reader; call it after each command.
    void PublishWrites();
    // Sends size bytes as a header and chunks of at most chunkSize bytes, publishing after each.
    void WriteChunked(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Reader side.
    const void* ReserveRead(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t start = AlignUp(m_Reader.position, alignment);
        uint32_t end = start + size;
        if (end > m_Reader.limit)
            WaitForReadData(start, end);
        m_Reader.position = end;
        return m_Buffer + start;
    }
    template <class T>
    T ReadValue()
    {
        static_assert(sizeof(T) % 4 == 0, "stream values are multiples of 4 bytes");
        T value;
        std::memcpy(&value, ReserveRead(sizeof(T), alignof(T)), sizeof(T));
        return value;
    }
    // Hands the bytes read so far back to the writer.
    void PublishReads();
    // Receives a payload sent with WriteChunked (same size, alignment and chunk size) into
    // destination, or skips it when destination is null.
    void ReadChunked(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Called with 1 before a side goes to sleep and with 0 after it wakes.
    void SetReaderWaitHook(WaitHook* hook) { m_ReaderWaitHook = hook; }
    void SetWriterWaitHook(WaitHook* hook) { m_WriterWaitHook = hook; }
    // Called while the reader spins; answering true restarts the spin count.
    void SetReaderPollHook(PollHook* hook) { m_ReaderPollHook = hook; }
    void SetSpinCount(uint32_t spins) { m_SpinCount = spins; }
    void SetGrowthMinimum(uint32_t bytes) { m_GrowthMinimum = bytes; }

    // Seconds each side has slept so far; read them from that side's thread.
    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    double GetWriterWaitTime() const { return m_WriterWaitTime; }

private:
    struct Cursor
    {
        uint32_t position = 0;
        uint32_t limit = 0;   // how far this side may go without waiting
        uint32_t lapBase = 0; // capacity times the completed laps
    };

    static uint32_t AlignUp(uint32_t position, uint32_t alignment)
    {
        return alignment > 4 ? (position + alignment - 1) & ~(alignment - 1) : position;
    }

    void WaitForReadData(uint32_t& start, uint32_t& end);
    void WaitForWriteSpace(uint32_t& start, uint32_t& end);
    uint32_t ComputeReadLimit(uint32_t writeTotal) const;
    uint32_t ComputeWriteLimit(uint32_t readTotal) const;
    void SleepUntilWoken(bool reader, uint32_t seenTotal);
    void WakeReader();
    void WakeWriter();

    int m_Mode = kModeView;
    char* m_Buffer = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_GrowthMinimum = 8192;
    uint32_t m_SpinCount = 10000;
    Semaphore* m_WriterSemaphore = nullptr;
    Semaphore* m_ReaderSemaphore = nullptr;
    int m_WriterSleeping = 0;
    int m_ReaderSleeping = 0;
    double m_ReaderWaitTime = 0;
    double m_WriterWaitTime = 0;
    WaitHook* m_ReaderWaitHook = nullptr;
    WaitHook* m_WriterWaitHook = nullptr;
    PollHook* m_ReaderPollHook = nullptr;

    // Each side writes its own lines only; the other side just reads the published total.
    alignas(64) uint32_t m_PublishedReadTotal = 0;
    alignas(64) uint32_t m_PublishedWriteTotal = 0;
    alignas(64) Cursor m_Reader;
    alignas(64) Cursor m_Writer;
};
