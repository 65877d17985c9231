#pragma once
// A WebStream carries one downloaded web archive from the network code to a file stream. The web
// request creates it (StartDecompressionThread) once the archive header has arrived and hands it
// every batch of received bytes; the stream copies them once, into 128 KiB receive buffers, and its
// thread "WebStreamDecompression" takes full buffers, skips the archive header, creates the file
// stream that fits (compressed or stored, memory or download cache) and feeds it. When all bytes are
// in, the thread checks the payload length and finishes the file stream. Once per frame the player
// loop runs UpdateAllWebStreams, which advances each stream's count of complete levels; the web
// request learns from IsDone whether the archive can be used. The extracted files stay in their
// memory or cache folder.
//
// Threads: the main thread calls ReceiveData, IsDone, Retain, Release, StopAndFinish and the
// per-frame update; each stream's own thread does the decompression. A stored archive that arrives
// in one call is processed on the caller's thread instead. Memory: a stream holds at most nine
// receive buffers (1152 KiB), so a fast download waits for the thread instead of growing; up to
// four spare buffers stay in a process-wide pool for the next download.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialization/WebArchive.h"

class FileStream;

class WebStream
{
public:
    static constexpr size_t kReceiveBufferSize = 128 * 1024;
    static constexpr int kMaxBuffersInUse = 9;

    // The stream and its started thread, listed in the registry with no reference: the caller sets
    // the thread's priority to its own and retains it. cacheName (null or empty for a memory
    // download) is the download's address; with the hash it names the download cache folder. An
    // expected CRC of 0 checks nothing.
    static WebStream* Start(const char* cacheName, const Hash128& hash, uint32_t expectedCrc);

    // References are counted under the registry lock; the last Release destroys the stream (its
    // thread stopped, a memory download's files removed).
    void Retain();
    void Release();

    // The bytes received since the previous call; allReceived with the last ones. While the stream
    // holds its nine buffers it waits for the thread to give one back (checking at least every
    // 50 ms); it stops queuing, dropping the rest, once the stream has failed or its thread ended.
    void ReceiveData(const uint8_t* bytes, size_t count, bool allReceived);
    // Failed, or ready to stream (and, with an expected CRC, finished).
    bool IsDone() const;
    // Waits for the thread to end, then runs the update once.
    void StopAndFinish();
    // Blocks until the thread has processed every buffer it may take now (every full one; every
    // one once all data is in) and waits for more, or has ended. For a caller that needs the effect
    // of the bytes it handed over before it goes on, such as a loader that reads the files as soon
    // as they are written.
    void WaitUntilIdle();
    // The per-frame step for this stream (main thread).
    void Update();

    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    // Valid once HasFailed answers true.
    const EngineString& GetError() const { return m_Error; }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    bool IsReadyToStream() const { return m_ReadyToStream; }
    int GetLevelsDone() const { return m_LevelsDone; }
    // Whether the download goes to the download cache (false after falling back to memory).
    bool IsCached() const { return m_Cached.load(std::memory_order_acquire); }
    Thread& GetThread() { return m_Thread; }
    // The file stream, null before the first payload bytes; for inspection under the registry lock.
    FileStream* GetFileStream() { return m_FileStream; }

private:
    struct PendingBuffer
    {
        size_t used;
        uint8_t* bytes;
    };

    WebStream(const char* cacheName, const Hash128& hash, uint32_t expectedCrc);
    ~WebStream();

    static void* DecompressionThread(void* stream);
    void RunDecompression();
    bool ProcessBuffer(const uint8_t* bytes, size_t count);
    void CreateFileStream();
    void DestroyFileStream();
    bool CheckLength();
    void FinishStream();
    void Fail(const char* message);
    // The thread's wait for more data: up to one poll interval, cut short by Notify(true).
    void WaitForData();
    // Tells waiters that the state changed; wakeThread also ends the thread's wait for data.
    void Notify(bool wakeThread);
    void MarkThreadEnded();
    uint8_t* AcquireReceiveBuffer();
    void ReleaseReceiveBuffer(uint8_t* buffer);

    std::atomic<int> m_BuffersInUse{0};
    EngineString m_CacheName;
    Hash128 m_Hash;
    int m_LevelsDone = 0;
    int m_ReferenceCount = 0;
    uint32_t m_ExpectedCrc;
    bool m_ReadyToStream = false;
    bool m_HeaderSkipped = false;
    bool m_AnyDataReceived = false;
    bool m_Listed = false;
    std::atomic<bool> m_Cached{false};
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_AllDataReceived{false};
    // Set before m_AllDataReceived when the receiving thread processes the whole archive itself:
    // the decompression thread then neither checks the length nor finishes the stream.
    std::atomic<bool> m_ProcessedOnCaller{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_Failed{false};
    EngineString m_Error;
    WebArchiveHeader m_Header;
    Thread m_Thread;
    FileStream* m_FileStream = nullptr; // kMemFile
    dynamic_array<PendingBuffer> m_Pending ZENTU_GUARDED_BY(m_PendingMutex){kMemFile};
    Mutex m_PendingMutex;

    // The waits between the threads: the decompression thread for data, the receiver for a free
    // buffer, WaitUntilIdle for the thread. Each wait also ends after the poll interval, so a missed
    // wake-up costs at most that.
    std::mutex m_WaitMutex;
    std::condition_variable m_StateChanged;
    bool m_WakeThread = false;  // data or a stop arrived since the thread last looked
    bool m_ThreadIdle = false;  // the thread is waiting for data
    bool m_ThreadEnded = false; // the thread has returned (or never ran)

    friend void UpdateAllWebStreams();
    friend void CleanupWebStreams();
};

// The same entry under the names the web request uses.
WebStream* StartDecompressionThread(const char* cacheName, uint64_t hashLow, uint64_t hashHigh, uint32_t expectedCrc);
WebStream* StartWebStreamDecompression(const char* cacheName, uint64_t hashLow, uint64_t hashHigh,
                                       uint32_t expectedCrc);

// Once per frame from the player loop, on the main thread.
void UpdateAllWebStreams();
// Engine shutdown: stops every listed stream's thread and empties the registry, then frees the
// spare receive buffers and the decoder's cached block.
void CleanupWebStreams();
// Spare receive buffers kept by the pool (at most four).
int GetSpareReceiveBufferCount();
