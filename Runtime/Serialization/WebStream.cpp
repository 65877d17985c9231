#include "Runtime/Serialization/WebStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/RegisteredStatic.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Serialization/CompressedFileStream.h"
#include "Runtime/Serialization/LzmaDecoder.h"
#include "Runtime/Serialization/UncompressedFileStream.h"

namespace
{
constexpr std::chrono::milliseconds kPollInterval(50);
constexpr int kMaxSpareBuffers = 4;

// Streams in order of creation; a stream leaves when all its levels are done or it is destroyed.
// The lock also guards every reference count and the creation and replacement of file streams.
Mutex g_RegistryMutex;
dynamic_array<WebStream*> g_Registry(kMemFile);

// Spare receive buffers, the most recently returned one reused first. It lives between the engine's
// start-up and shut-down callbacks; outside them buffers come straight from the heap and go back to it.
struct ReceiveBufferPool
{
    ~ReceiveBufferPool()
    {
        for (uint8_t* buffer : spare)
            FreeWithLabel(buffer, kMemFile);
    }

    Mutex mutex;
    dynamic_array<uint8_t*> spare{kMemFile};
};
RegisteredStatic<ReceiveBufferPool> s_ReceiveBufferPool("CacheDownloadBuffer", "", 0, kMemFile);

void Unlist(WebStream* stream)
{
    ScopedMutexLock lock(g_RegistryMutex);
    WebStream** found = std::find(g_Registry.begin(), g_Registry.end(), stream);
    if (found != g_Registry.end())
        g_Registry.erase(found);
}
} // namespace

// ---- Creation and references ----

WebStream::WebStream(const char* cacheName, const Hash128& hash, uint32_t expectedCrc)
    : m_CacheName(cacheName ? cacheName : ""), m_Hash(hash), m_ExpectedCrc(expectedCrc)
{
    m_Cached = !m_CacheName.empty();
}

WebStream* WebStream::Start(const char* cacheName, const Hash128& hash, uint32_t expectedCrc)
{
    // A memory download needs the memory file system: mount it here, on the caller's thread, so the
    // decompression thread only ever looks it up.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->MountMemoryFileSystem();
    // Made and destroyed only here and in Release: the registry and the references own it.
    void* memory = NewWithLabel(sizeof(WebStream), kMemFile, 16, __FILE__, __LINE__);
    WebStream* stream = new (memory) WebStream(cacheName, hash, expectedCrc);
    stream->m_Thread.SetName("WebStreamDecompression");
    if (!stream->m_Thread.Run(DecompressionThread, stream))
    {
        stream->Fail("Invalid Zentu Web File (Decompression Failure).");
        stream->MarkThreadEnded();
    }
    ScopedMutexLock lock(g_RegistryMutex);
    g_Registry.push_back(stream);
    stream->m_Listed = true;
    return stream;
}

WebStream* StartDecompressionThread(const char* cacheName, uint64_t hashLow, uint64_t hashHigh, uint32_t expectedCrc)
{
    Hash128 hash;
    hash.u64[0] = hashLow;
    hash.u64[1] = hashHigh;
    return WebStream::Start(cacheName, hash, expectedCrc);
}

WebStream* StartWebStreamDecompression(const char* cacheName, uint64_t hashLow, uint64_t hashHigh,
                                       uint32_t expectedCrc)
{
    return StartDecompressionThread(cacheName, hashLow, hashHigh, expectedCrc);
}

void WebStream::Retain()
{
    ScopedMutexLock lock(g_RegistryMutex);
    ++m_ReferenceCount;
}

void WebStream::Release()
{
    g_RegistryMutex.Lock();
    if (--m_ReferenceCount > 0)
    {
        g_RegistryMutex.Unlock();
        return;
    }
    if (m_Listed)
    {
        Unlist(this);
        m_Listed = false;
    }
    g_RegistryMutex.Unlock();
    this->~WebStream();
    DeleteWithLabel(this, kMemFile);
}

WebStream::~WebStream()
{
    m_StopRequested = true;
    Notify(true);
    m_Thread.WaitForExit(true);
    DestroyFileStream();
    for (const PendingBuffer& pending : m_Pending)
        ReleaseReceiveBuffer(pending.bytes);
}

// ---- Receiving ----

void WebStream::ReceiveData(const uint8_t* bytes, size_t count, bool allReceived)
{
    // A stored archive that arrives whole needs no thread: it is processed here and is finished
    // when this call returns. Only a first call qualifies; later bytes belong behind queued ones.
    if (allReceived && !m_AnyDataReceived)
    {
        WebArchiveHeader header;
        if (ParseWebArchiveHeader(header, bytes, bytes + count) == kWebArchiveHeaderComplete && !header.compressed)
        {
            m_AnyDataReceived = true;
            m_ProcessedOnCaller.store(true, std::memory_order_release);
            m_AllDataReceived.store(true, std::memory_order_release);
            Notify(true);
            ProcessBuffer(bytes, count);
            if (CheckLength())
                FinishStream();
            return;
        }
    }
    m_AnyDataReceived = true;

    while (count > 0)
    {
        PendingBuffer buffer = {0, nullptr};
        {
            ScopedMutexLock lock(m_PendingMutex);
            if (!m_Pending.empty() && m_Pending.back().used < kReceiveBufferSize)
            {
                buffer = m_Pending.back();
                m_Pending.pop_back();
            }
        }
        if (buffer.bytes == nullptr)
        {
            buffer.bytes = AcquireReceiveBuffer();
            if (buffer.bytes == nullptr)
                break;
        }
        size_t copied = std::min(count, kReceiveBufferSize - buffer.used);
        std::memcpy(buffer.bytes + buffer.used, bytes, copied);
        buffer.used += copied;
        bytes += copied;
        count -= copied;
        {
            ScopedMutexLock lock(m_PendingMutex);
            m_Pending.push_back(buffer);
        }
        // The thread takes only full buffers while bytes are still arriving.
        if (buffer.used == kReceiveBufferSize)
            Notify(true);
    }
    if (allReceived)
    {
        m_AllDataReceived.store(true, std::memory_order_release);
        Notify(true);
    }
}

uint8_t* WebStream::AcquireReceiveBuffer()
{
    while (++m_BuffersInUse > kMaxBuffersInUse)
    {
        --m_BuffersInUse;
        std::unique_lock<std::mutex> lock(m_WaitMutex);
        // Nothing gives a buffer back to a failed stream, or once its thread has ended (bytes sent
        // after the last ones): stop queuing instead of waiting for ever.
        auto hopeless = [this] { return HasFailed() || m_ThreadEnded; };
        if (hopeless())
            return nullptr;
        m_StateChanged.wait_for(lock, kPollInterval,
                                [&] { return m_BuffersInUse.load() < kMaxBuffersInUse || hopeless(); });
    }
    if (ReceiveBufferPool* pool = s_ReceiveBufferPool.Get())
    {
        ScopedMutexLock lock(pool->mutex);
        if (!pool->spare.empty())
        {
            uint8_t* buffer = pool->spare.back();
            pool->spare.pop_back();
            return buffer;
        }
    }
    return static_cast<uint8_t*>(AllocateWithLabel(kReceiveBufferSize, 16, kMemFile, kAllocateNone, __FILE__, __LINE__));
}

void WebStream::ReleaseReceiveBuffer(uint8_t* buffer)
{
    ReceiveBufferPool* pool = s_ReceiveBufferPool.Get();
    if (pool != nullptr)
    {
        ScopedMutexLock lock(pool->mutex);
        if (int(pool->spare.size()) < kMaxSpareBuffers)
        {
            pool->spare.push_back(buffer);
            buffer = nullptr;
        }
    }
    if (buffer != nullptr)
        FreeWithLabel(buffer, kMemFile);
    --m_BuffersInUse;
    Notify(false);
}

int GetSpareReceiveBufferCount()
{
    ReceiveBufferPool* pool = s_ReceiveBufferPool.Get();
    if (pool == nullptr)
        return 0;
    ScopedMutexLock lock(pool->mutex);
    return int(pool->spare.size());
}

// ---- Decompression thread ----

void* WebStream::DecompressionThread(void* stream)
{
    static_cast<WebStream*>(stream)->RunDecompression();
    static_cast<WebStream*>(stream)->MarkThreadEnded();
    return nullptr;
}

void WebStream::WaitForData()
{
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    m_ThreadIdle = true;
    m_StateChanged.notify_all();
    m_StateChanged.wait_for(lock, kPollInterval, [this] { return m_WakeThread; });
    m_WakeThread = false;
    m_ThreadIdle = false;
}

void WebStream::Notify(bool wakeThread)
{
    {
        // Changing the flag, and passing through the lock at all, orders this call after a waiter's
        // check of its condition: the notification cannot fall between the check and the wait.
        std::lock_guard<std::mutex> lock(m_WaitMutex);
        if (wakeThread)
            m_WakeThread = true;
    }
    m_StateChanged.notify_all();
}

void WebStream::MarkThreadEnded()
{
    {
        std::lock_guard<std::mutex> lock(m_WaitMutex);
        m_ThreadEnded = true;
    }
    m_StateChanged.notify_all();
}

void WebStream::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    m_StateChanged.wait(lock, [this] { return m_ThreadEnded || (m_ThreadIdle && !m_WakeThread); });
}

void WebStream::RunDecompression()
{
    while (!m_StopRequested.load(std::memory_order_acquire))
    {
        bool allReceived = m_AllDataReceived.load(std::memory_order_acquire);
        if (allReceived && m_ProcessedOnCaller.load(std::memory_order_acquire))
            return;
        PendingBuffer buffer = {0, nullptr};
        {
            ScopedMutexLock lock(m_PendingMutex);
            // While bytes are still arriving only full buffers are taken.
            if (!m_Pending.empty() && (allReceived || m_Pending[0].used == kReceiveBufferSize))
            {
                buffer = m_Pending[0];
                m_Pending.erase(m_Pending.begin());
            }
        }
        if (buffer.bytes == nullptr)
        {
            bool nothingPending;
            {
                ScopedMutexLock lock(m_PendingMutex);
                nothingPending = m_Pending.empty();
            }
            if (allReceived && nothingPending)
            {
                if (CheckLength())
                    FinishStream();
                return;
            }
            WaitForData();
            continue;
        }
        bool keepGoing = ProcessBuffer(buffer.bytes, buffer.used);
        ReleaseReceiveBuffer(buffer.bytes);
        if (!keepGoing)
            return;
    }
    if (m_FileStream)
        m_FileStream->Abort();
}

bool WebStream::ProcessBuffer(const uint8_t* bytes, size_t count)
{
    if (!m_HeaderSkipped)
    {
        // The whole header must lie in the first receive buffer.
        if (ParseWebArchiveHeader(m_Header, bytes, bytes + count) != kWebArchiveHeaderComplete)
        {
            m_StopRequested = true;
            Fail("Invalid Zentu Web File (Can't parse header).");
            return false;
        }
        bytes += m_Header.headerSize;
        count -= m_Header.headerSize;
        m_HeaderSkipped = true;
    }
    bool createdHere = m_FileStream == nullptr;
    if (createdHere)
        CreateFileStream();
    m_FileStream->Write(bytes, count);
    if (!m_FileStream->HasError())
        return true;

    // A download whose cache folder cannot be prepared goes on in memory, without an error.
    if (createdHere && m_Cached.load(std::memory_order_relaxed))
    {
        DestroyFileStream();
        {
            ScopedMutexLock lock(g_RegistryMutex);
            m_CacheName.clear();
            m_Cached = false;
        }
        CreateFileStream();
        m_FileStream->Write(bytes, count);
        if (!m_FileStream->HasError())
            return true;
    }
    Fail(m_FileStream->GetError().c_str());
    m_FileStream->Abort();
    return false;
}

void WebStream::CreateFileStream()
{
    if (!m_Header.completed)
        return;
    ScopedMutexLock lock(g_RegistryMutex);
    bool cached = m_Cached.load(std::memory_order_relaxed);
    if (m_Header.compressed)
    {
        if (cached)
            m_FileStream = ZentuNew<CompressedFileStreamDiskCache>(kMemFile, m_CacheName.c_str(), m_Hash);
        else
            m_FileStream = ZentuNew<CompressedFileStreamMemory>(kMemFile);
    }
    else
    {
        UncompressedFileStream* stored;
        if (cached)
            stored = ZentuNew<UncompressedFileStreamDiskCache>(kMemFile, m_CacheName.c_str(), m_Hash);
        else
            stored = ZentuNew<UncompressedFileStream>(kMemFile);
        // Payload length, in unsigned 32-bit arithmetic like the fields it comes from.
        if (m_Header.HasCompleteFileSize())
            stored->SetExpectedSize(uint32_t(m_Header.completeFileSize - m_Header.headerSize));
        else
            stored->SetExpectedSizeUnknown();
        m_FileStream = stored;
    }
    m_FileStream->SetExpectedCrc(m_ExpectedCrc);
}

void WebStream::DestroyFileStream()
{
    ScopedMutexLock lock(g_RegistryMutex);
    if (m_FileStream)
        m_FileStream->Abort();
    ZentuDelete(m_FileStream, kMemFile);
    m_FileStream = nullptr;
}

bool WebStream::CheckLength()
{
    if (HasFailed() || (m_FileStream && m_FileStream->GetProcessedSize() == m_FileStream->GetTotalSize()))
        return true;
    Fail("Bad file length.");
    m_Finished.store(true, std::memory_order_release);
    if (m_FileStream)
        m_FileStream->Abort();
    return false;
}

void WebStream::FinishStream()
{
    if (m_FileStream)
    {
        m_FileStream->Finish();
        if (m_FileStream->HasError())
            Fail(m_FileStream->GetError().c_str());
    }
    m_Finished.store(true, std::memory_order_release);
}

void WebStream::Fail(const char* message)
{
    if (HasFailed())
        return;
    m_Error = message;
    m_Failed.store(true, std::memory_order_release);
    // A receiver waiting for a buffer gives up on a failed stream.
    Notify(false);
}

// ---- Main thread ----

bool WebStream::IsDone() const
{
    if (HasFailed())
        return true;
    if (m_ExpectedCrc != 0 && !IsFinished())
        return false;
    return m_ReadyToStream;
}

void WebStream::StopAndFinish()
{
    m_Thread.WaitForExit(false);
    Update();
}

void WebStream::Update()
{
    ScopedMutexLock lock(g_RegistryMutex);
    if (HasFailed() || m_FileStream == nullptr)
        return;
    int levelCount = int(m_Header.levels.size());
    bool finished = IsFinished();
    int levelsDone = m_LevelsDone;
    if (levelCount == 0)
    {
        // Nothing to count: the archive is ready once it is complete.
        if (!finished || m_ReadyToStream)
            return;
    }
    else
    {
        if (m_LevelsDone >= levelCount)
            return;
        // Unsigned, so payload ends of 2 GiB and more are reached like any other.
        uint64_t processed = m_FileStream->GetProcessedSize();
        while (levelsDone < levelCount && processed >= m_Header.levels[levelsDone].payloadEnd)
            ++levelsDone;
        if (levelsDone == m_LevelsDone)
            return;
        // A disk-cached download counts its levels only once it is in the cache.
        int kind = m_FileStream->GetKind();
        bool memory = kind == kFileStreamCompressedMemory || kind == kFileStreamUncompressedMemory;
        if (!memory && !finished)
            return;
    }
    m_LevelsDone = levelsDone;
    m_ReadyToStream = uint32_t(m_LevelsDone) >= m_Header.levelsBeforeStreaming;
    if (m_LevelsDone >= levelCount && m_Listed)
    {
        Unlist(this);
        m_Listed = false;
    }
}

void UpdateAllWebStreams()
{
    ScopedMutexLock lock(g_RegistryMutex);
    for (size_t i = 0; i < g_Registry.size();)
    {
        WebStream* stream = g_Registry[i];
        stream->Update();
        // An update may have taken the stream out of the list.
        if (i < g_Registry.size() && g_Registry[i] == stream)
            ++i;
    }
}

void CleanupWebStreams()
{
    // The threads are waited for outside the lock: a thread may be about to take it to create its
    // file stream.
    dynamic_array<WebStream*> stopping(kMemTempAlloc);
    {
        ScopedMutexLock lock(g_RegistryMutex);
        stopping = g_Registry;
        for (WebStream* stream : g_Registry)
        {
            stream->m_StopRequested = true;
            stream->m_Listed = false;
            stream->Notify(true);
        }
        g_Registry.ClearAndDeallocate();
    }
    for (WebStream* stream : stopping)
        stream->m_Thread.WaitForExit(true);
    if (ReceiveBufferPool* pool = s_ReceiveBufferPool.Get())
    {
        ScopedMutexLock lock(pool->mutex);
        for (uint8_t* buffer : pool->spare)
            FreeWithLabel(buffer, kMemFile);
        pool->spare.ClearAndDeallocate();
    }
    FreeLzmaCachedBlock();
}

namespace
{
void CleanupWebStreamsCallback(void*)
{
    CleanupWebStreams();
}
InitCleanupRegistration g_WebStreamCleanup(nullptr, CleanupWebStreamsCallback);
} // namespace
