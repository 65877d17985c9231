#pragma once
// GfxDeviceWorker: owns the real graphics device behind a GfxDeviceClient and executes the commands
// the client encodes (GfxCommands.h) on it.
//
// Threaded: the render thread "ZentuGfxDeviceWorker" owns the graphics context and loops over the
// client's ring until the quit command. Direct: there is no thread; the main thread uses the worker
// only to play display lists against the real device.
//
// Waiting: the client blocks on one of three semaphores (reply, present, fence); each is signalled by
// the render thread after the command that answers it. A stream the worker cannot decode (an unknown
// id, a display list nested deeper than the playback stack) is stopped with one logged error: a
// display list ends there; the main ring is drained unread from then on, and every wait of the client
// returns at once, so that neither thread blocks on the other.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPropertyValues.h"

class CommandStream;
class GfxThreadableDevice;
class ThreadedDisplayList;

// Per-draw property values rebuilt from a command, kept to be reused by the next one.
class StreamPropertyValues : public ShaderPropertyValues
{
public:
    StreamPropertyValues() : ShaderPropertyValues(kMemGfxThread) {}
    void Assign(const ShaderPropertyEntry* entries, int entryCount, const float* words, int wordCount);
};

class GfxDeviceWorker
{
public:
    enum Wait
    {
        kWaitPresent = 0,
    };

    // playbackCapacity: how deep display lists may nest. mainStream: the client's ring (threaded) or
    // null (direct).
    GfxDeviceWorker(int playbackCapacity, CommandStream* mainStream);
    // Joins the render thread (which has executed the quit command) and destroys the real device on
    // the calling thread.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Logs "Gfx command not handled: %d (Last command: %d)".
    virtual void ReportUnhandledCommand(int lastCommand, int command);
    // Any processor, normal priority.
    virtual int GetThreadProcessor() const { return -1; }
    virtual int GetThreadPriority() const { return kNormalPriority; }
    // Executes the current stream until the quit command (render thread).
    virtual void RenderThreadLoop();

    // Makes the real device for the renderer and registers it (SetRealGfxDevice); null when the
    // backend cannot start. Threaded: hands the context to a new render thread.
    GfxThreadableDevice* CreateRealDevice(GfxRenderer renderer, bool threaded);
    // Uses a device made elsewhere (tests); same registration and thread start as CreateRealDevice.
    GfxThreadableDevice* AdoptRealDevice(GfxThreadableDevice* device, bool threaded);

    // Executes exactly one command of the current stream.
    void ExecuteNextGfxCommand();
    // Plays a whole display list now on the calling thread (direct mode).
    void CallDisplayList(ThreadedDisplayList* list);

    // The client's side of the waiting commands; each returns at once once the worker has stopped.
    void WaitForReply();
    void WaitOnSemaphore(Wait which);
    void WaitOnCPUFence(uint32_t fence);
    void GetLastFrameStats(GfxDeviceStats& out);

    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    const Thread* GetThread() const { return m_Thread; }
    uint32_t GetCompletedFences() const { return __atomic_load_n(&m_CompletedFences, __ATOMIC_ACQUIRE); }
    bool IsStopped() const { return __atomic_load_n(&m_Stopped, __ATOMIC_ACQUIRE); }
    int GetPlaybackDepth() const { return m_Depth; }
    uint32_t GetLastPresented() const { return m_LastPresented; }
    // Ends the drain of a stopped ring (client destructor).
    void RequestQuit() { __atomic_store_n(&m_Quit, true, __ATOMIC_RELEASE); }

private:
    static void* RenderThreadEntry(void* worker);
    CommandStream& Current();
    // A data block of length bytes: inline in the stream (used in place), or in pieces into the
    // scratch array when it is larger than half the ring.
    const uint8_t* ReadDataBlock(CommandStream& stream, uint32_t length);
    const char* ReadLabel(CommandStream& stream, uint32_t lengthWithNul);
    void PushDisplayList(ThreadedDisplayList* list, bool referenceHeld);
    void PopDisplayList();
    void StopCurrentStream();
    void Execute(uint32_t command, CommandStream& stream);

    GfxThreadableDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    CommandStream* m_MainStream;
    CommandStream* m_Playback;
    ThreadedDisplayList** m_PlaybackLists;
    int m_PlaybackCapacity;
    int m_Depth = 0;
    // The chunk record of the last dynamic-buffer chunk; freed when the next one arrives.
    struct ThreadedChunkRecord* m_LastChunkRecord = nullptr;
    dynamic_array<uint8_t> m_Scratch;
    StreamPropertyValues m_PropertyBlock;
    uint32_t m_BatchStride = 0; // of the open dynamic batch: the size of a mesh's vertices
    Semaphore m_ReplySemaphore;
    Semaphore m_PresentSemaphore;
    Semaphore m_FenceSemaphore;
    uint32_t m_CompletedFences = 0;
    uint32_t m_LastPresented = 0;
    bool m_Quit = false;
    bool m_Stopped = false;
    Mutex m_StatsMutex;
    GfxDeviceStats m_PublishedStats;
};
