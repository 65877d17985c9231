#pragma once
// A named platform thread with an engine priority. Its entry wraps the body with the per-thread
// memory set-up (a 64 KB temporary stack) and releases it after the body returns. The owner starts it
// with Run and must WaitForExit before destroying or rerunning it; the destructor neither joins nor
// detaches.
#include <pthread.h>

enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread() = default;
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread. Stack size 0 is the platform default; the processor mask has no effect on
    // this platform. Returns false, leaving the thread not running, when the platform refuses.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processorMask = -1);
    // Joins the thread (asking it to quit first when signalQuit is set). Returns at once when it
    // was never run.
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();
    bool IsRunning() const { return __atomic_load_n(&m_Running, __ATOMIC_SEQ_CST); }
    bool IsQuitSignaled() const { return __atomic_load_n(&m_QuitRequested, __ATOMIC_SEQ_CST); }

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    // The full name is kept; the system, which allows 15 characters, gets a shortened copy.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    static void Sleep(double seconds);

private:
    static void* ThreadEntry(void* thread);
    void ApplyPriority();

    pthread_t m_Handle = 0;
    bool m_HasHandle = false;
    int m_DefaultPriority = 0; // the platform priority read back right after creation
    int m_ProcessorMask = -1;
    void* m_UserData = nullptr;
    EntryFunction m_Entry = nullptr;
    bool m_Running = false;
    bool m_QuitRequested = false;
    int m_Priority = kNormalPriority;
    const char* m_Name = nullptr;
};

// Names the calling thread after the given one (shortened to the system's limit).
void SetCurrentThreadName(const Thread& thread);
