/*
 * Allocates two managed float arrays up front, holds each through a GC handle, and hands them out
 * again while the requested length matches. Init fills the pointers, handles and lengths under
 * both locks, and Cleanup frees and zeroes them under the same two. A separate scope object keeps
 * the calling thread attached to the managed runtime while script code runs.
 */
#include "Runtime/Audio/ScriptSampleBuffers.h"

#include <algorithm>
#include <cstring>

#include "Platform/ManagedRuntime/Array.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingThreadAttach.h"

namespace
{
bool AudioIsDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->m_DisableAudio;
}

System::Array* NewFloatArray(int length)
{
    return zm::Array<float>::New(length)->AsArray();
}

// A new array of length that starts with the standing array's values.
System::Array* ArrayOfLength(System::Array* standing, int standingLength, int length)
{
    if (standing != nullptr && length == standingLength)
        return standing;
    if (GetScriptingDomain() == nullptr || length < 0)
        return nullptr;
    System::Array* array = NewFloatArray(length);
    // Copies the shorter of the two lengths: a request for 1024 takes the first 1024 of 4096
    // floats, one for 8192 takes all 4096.
    if (standing != nullptr)
        std::memcpy(array->Elements(), standing->Elements(), sizeof(float) * size_t(std::min(length, standingLength)));
    return array;
}
} // namespace

ScriptSampleBuffers::ScriptSampleBuffers()
    : m_ReaderArray(nullptr), m_ReaderHandle(0), m_ReaderArrayLength(0), m_FilterArray(nullptr), m_FilterHandle(0),
      m_FilterArrayLength(0), m_Domain(nullptr)
{
    Init();
}

ScriptSampleBuffers::~ScriptSampleBuffers()
{
    Cleanup();
}

void ScriptSampleBuffers::Init()
{
    if (AudioIsDisabled())
        return;
    ScopedMutexLock filterLock(m_FilterLock);
    ScopedMutexLock readerLock(m_ReaderLock);
    unsigned bufferLength = 0;
    int outputChannels = 0;
    int inputChannels = 0;
    if (FMOD::System* system = GetFMODSystem())
    {
        system->getDSPBufferSize(&bufferLength, nullptr);
        system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr);
    }
    m_Domain = GetScriptingDomain();
    if (m_Domain == nullptr)
        return;
    m_ReaderArrayLength = kReaderArrayLength;
    m_ReaderArray = NewFloatArray(m_ReaderArrayLength);
    m_ReaderHandle = CreateScriptingGCHandle(m_ReaderArray);
    // Sized for the wider format: 1024 frames with 2 output and 6 input channels give 6144 floats.
    // Without a sound system the counts stay 0 and the array is empty.
    m_FilterArrayLength = int(bufferLength) * std::max(outputChannels, inputChannels);
    m_FilterArray = NewFloatArray(m_FilterArrayLength);
    m_FilterHandle = CreateScriptingGCHandle(m_FilterArray);
}

void ScriptSampleBuffers::Cleanup()
{
    // Locks in Init's order, so that the two cannot block each other.
    ScopedMutexLock filterLock(m_FilterLock);
    ScopedMutexLock readerLock(m_ReaderLock);
    if (m_ReaderHandle != 0)
        FreeScriptingGCHandle(m_ReaderHandle);
    if (m_FilterHandle != 0)
        FreeScriptingGCHandle(m_FilterHandle);
    // Zeroed handles let Cleanup run again, as in Reinit and then the destructor, without freeing
    // one twice.
    m_ReaderHandle = m_FilterHandle = 0;
    m_ReaderArray = m_FilterArray = nullptr;
    m_ReaderArrayLength = m_FilterArrayLength = 0;
}

void ScriptSampleBuffers::Reinit()
{
    // Init overwrites the handles without freeing them, so the old ones must go first.
    Cleanup();
    Init();
}

System::Array* ScriptSampleBuffers::GetReaderArray(int length)
{
    return ArrayOfLength(m_ReaderArray, m_ReaderArrayLength, length);
}

System::Array* ScriptSampleBuffers::GetFilterArray(int length)
{
    return ArrayOfLength(m_FilterArray, m_FilterArrayLength, length);
}

ScopedAudioThreadAttach::ScopedAudioThreadAttach() : m_Attached(true), m_Detach(false)
{
    // The main thread counts as attached and is not detached at the end of the scope: m_Attached
    // stays true and m_Detach false.
    if (CurrentThreadIsMainThread())
        return;
    zm::DomainRecord* domain = GetScriptingDomain();
    m_Detach = domain != nullptr && AttachThreadIfNeeded(domain) != nullptr;
    m_Attached = m_Detach;
}

ScopedAudioThreadAttach::~ScopedAudioThreadAttach()
{
    if (m_Detach)
        DetachThreadIfAttached();
}
