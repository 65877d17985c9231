#pragma once
// ScriptSampleBuffers: the two managed float arrays that script callbacks on the kit's mixer thread
// receive their samples in: the reader array (4096 floats, for clips fed by a script) and the filter
// array (DSP buffer length x the larger of the output and maximum input channel counts, for
// OnAudioFilterRead). Reusing them keeps the common block free of managed allocation; a block of
// another length costs one temporary array per call.
//
// The audio manager owns one (AudioManager::GetScriptSampleBuffers). Init, Cleanup and Reinit run on
// the main thread; the Get*Array calls run on the mixer thread under the lock of their kind, which the
// caller holds (Init takes the filter lock before the reader lock; callbacks take only their own).
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"

namespace System
{
class Array;
}
namespace zm
{
struct DomainRecord;
}

class ScriptSampleBuffers
{
public:
    static constexpr int kReaderArrayLength = 4096;

    ScriptSampleBuffers();
    ~ScriptSampleBuffers();
    ScriptSampleBuffers(const ScriptSampleBuffers&) = delete;
    ScriptSampleBuffers& operator=(const ScriptSampleBuffers&) = delete;

    // Creates both standing arrays when audio is enabled and scripting runs; otherwise leaves them null.
    void Init();
    void Cleanup();
    void Reinit();

    // The standing array when length matches it, else a new array of length holding the standing
    // array's first values (zero beyond them). Null while scripting does not run.
    System::Array* GetReaderArray(int length);
    System::Array* GetFilterArray(int length);

    System::Array* GetStandingReaderArray() const { return m_ReaderArray; }
    System::Array* GetStandingFilterArray() const { return m_FilterArray; }
    int GetFilterArrayLength() const { return m_FilterArrayLength; }

    Mutex& GetFilterLock() { return m_FilterLock; }
    Mutex& GetReaderLock() { return m_ReaderLock; }

private:
    System::Array* m_ReaderArray;
    uint32_t m_ReaderHandle;
    int m_ReaderArrayLength;
    System::Array* m_FilterArray;
    uint32_t m_FilterHandle;
    int m_FilterArrayLength;
    zm::DomainRecord* m_Domain;
    Mutex m_FilterLock;
    Mutex m_ReaderLock;
};

// Attaches a thread other than the main thread to the managed runtime for one script callback and
// detaches it again at the end of the scope: the mixer thread is registered with the collector only
// while it runs managed code, so a collection never waits for a mixer thread that sits in the kit.
// attached() is false when the runtime has no domain or no free attach slot; managed code must not run
// then.
class ScopedAudioThreadAttach
{
public:
    ScopedAudioThreadAttach();
    ~ScopedAudioThreadAttach();
    ScopedAudioThreadAttach(const ScopedAudioThreadAttach&) = delete;
    ScopedAudioThreadAttach& operator=(const ScopedAudioThreadAttach&) = delete;
    bool attached() const { return m_Attached; }

private:
    bool m_Attached;
    bool m_Detach;
};
