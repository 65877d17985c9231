#pragma once
// AnimationEvent: a named call stored in a clip. At its clip time the method functionName is called
// on every script behaviour of the target game object, with at most one argument taken from the event
// (the parameter's class picks which: float, int, string, the event itself, an object, an enum).
// Legacy animation states fire the events their wrapped time passes; the animator fires them through
// FireAnimationEventsInRange. The firing code assumes a clip's events are in ascending time order.
//
// Stored form ("AnimationEvent"): time ("float"), functionName ("string"), data ("string"),
// objectReferenceParameter ("PPtr<Object>"), floatParameter ("float"), intParameter ("int"),
// messageOptions ("int"); at least 36 stream bytes. The remapping kind visits the object reference.
//
// Main thread only: handlers run synchronously inside the animation update.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
class AnimationState;
class Component;

// What the animator hands along with an event it fires: its state information (opaque here, copied
// unchanged into the script record) and the clip that fired with its blend weight.
struct AnimatorStateInfo
{
    uint8_t bytes[36];
};
struct AnimatorClipInfo
{
    int32_t clipInstanceID;
    float weight;
};

struct AnimationEvent
{
    float time = 0.0f;
    EngineString functionName;
    EngineString data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Set only while the event is being dispatched to a handler.
    AnimationState* stateSender = nullptr;
    const AnimatorStateInfo* animatorStateInfo = nullptr;
    const AnimatorClipInfo* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template <>
struct MinimumStreamedSize<AnimationEvent>
{
    static constexpr size_t kValue = 36;
};

// Calls the event's method on every script behaviour of target's game object (components a handler
// adds are visited too). False when the game object is not active in the hierarchy (nothing called).
// A handler with a parameter list the event cannot serve logs an error naming the behaviour and is
// skipped; a handler's exception is logged; one that returns an enumerator runs on as a coroutine.
bool FireAnimationEvent(AnimationEvent& event, Component& target, AnimationState* state,
                        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);

// Fires the clip's events between two clip times: forward (from, to] or, after a wrap (to <= from),
// (from, end] then [start, to); backward [to, from) or, wrapped, [start, from) then (to, end], walking
// down. An event exactly on the new time after a wrap fires in neither this call nor the next.
void FireAnimationEventsInRange(AnimationClip& clip, Component& target, const AnimatorStateInfo* stateInfo,
                                const AnimatorClipInfo* clipInfo, bool backward, float from, float to);

// The walk FireAnimationEventsInRange makes over a clip's events, calling visit for each event to fire
// in firing order.
void VisitAnimationEventsInRange(AnimationEvent* events, size_t count, bool backward, float from, float to,
                                 void (*visit)(AnimationEvent& event, void* userData), void* userData);
