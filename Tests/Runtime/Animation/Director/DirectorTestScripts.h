#pragma once
// Managed classes of the director's tests, in an image of their own ("DirectorTestScripts.dll") that
// the test scripting manager loads after the engine assembly: a stand-in of the managed playable base
// and of the frame data value, and scripted playables with chosen sets of the four director
// callbacks, which record what reached them.
#include <cstdint>

#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/Registration.h"

ZM_DECLARE_IMAGE(DirectorTestScriptsImage);

namespace DirectorTest
{
// "ZentuEngine.Experimental.Director.FrameData": four 8-byte words.
struct FrameData
{
    ZM_VALUE_TYPE(FrameData, true)
    uint32_t m_FrameID;
    double m_Time;
    double m_LastTime;
    float m_TimeScale;
};

// "ZentuEngine.Experimental.Director.Playable": its first field points at the native playable.
class Playable : public System::Object
{
    ZM_CLASS(Playable, System::Object)
public:
    void* m_Ptr;
};

// All four callbacks.
class RecordingPlayable : public Playable
{
    ZM_CLASS(RecordingPlayable, Playable)
public:
    int32_t prepareCount;
    int32_t processCount;
    int32_t setTimeCount;
    int32_t setPlayStateCount;
    FrameData lastFrame;
    float lastTime;
    int32_t lastPlayState;
    System::Object* lastPlayerData;

    void PrepareFrame(FrameData frame);
    void ProcessFrame(FrameData frame, System::Object* playerData);
    void OnSetTime(float time);
    void OnSetPlayState(int32_t state);
};

// Inherits the four; the lookup must find them below the playable base.
class DerivedRecordingPlayable : public RecordingPlayable
{
    ZM_CLASS(DerivedRecordingPlayable, RecordingPlayable)
};

// A generic playable: its instances share the callback set of their first non-generic base.
extern zm::ClassRecord GenericPlayableDefinition;
template <class T>
class GenericPlayable : public RecordingPlayable
{
    ZM_GENERIC_CLASS(GenericPlayable, RecordingPlayable, GenericPlayableDefinition, T)
public:
    ZM_DESCRIBE
    ZM_END_DESCRIBE
};

// None of the four.
class SilentPlayable : public Playable
{
    ZM_CLASS(SilentPlayable, Playable)
public:
    int32_t unused;
};

// Only "OnSetTime": play states are not passed on below it.
class TimeOnlyPlayable : public Playable
{
    ZM_CLASS(TimeOnlyPlayable, Playable)
public:
    int32_t setTimeCount;
    void OnSetTime(float time);
};

// "PrepareFrame" runs a native hook that a test sets (scripts starting and stopping graphs).
class HookPlayable : public Playable
{
    ZM_CLASS(HookPlayable, Playable)
public:
    static void (*onPrepare)();
    void PrepareFrame(FrameData frame);
};

// "PrepareFrame" waits (up to a few seconds) until WaitingPlayable::Release is called from elsewhere.
class WaitingPlayable : public Playable
{
    ZM_CLASS(WaitingPlayable, Playable)
public:
    int32_t released;
    void PrepareFrame(FrameData frame);
    static void Release();
    static void Reset();
};
} // namespace DirectorTest
