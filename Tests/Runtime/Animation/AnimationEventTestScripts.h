#pragma once
// Script classes of the animation event tests, in the image "AnimationTestScripts". Handlers journal
// what they received ("<method> <value>") into EventJournal.
#include <string>
#include <vector>

#include "Managed/ZentuEngine/Animation.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/String.h"

std::vector<std::string>& EventJournal();

enum class DiveDepth : int32_t
{
    Shallow = 0,
    Deep = 7,
};
ZM_DECLARE_ENUM(DiveDepth);

// Ends after one step, journalling it: shows that a handler's enumerator ran as a coroutine.
class OneStepRoutine : public System::Object
{
    ZM_CLASS(OneStepRoutine, System::Object)
public:
    bool MoveNext();
    System::Object* get_Current() { return nullptr; }
    void Reset() {}
};

class EventReceiver : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(EventReceiver, ZentuEngine::MonoBehaviour)
public:
    void Plain();
    void TakeFloat(float value);
    void TakeInt(int32_t value);
    void TakeText(System::String* value);
    void TakeEvent(ZentuEngine::AnimationEvent* value);
    void TakeObject(ZentuEngine::Object* value);
    void TakeDepth(DiveDepth value);
    void TakeTwo(int32_t a, float b);
    void TakeAnything(System::Object* value);
    void Fail();
    System::Collections::IEnumerator* Routine();
    // Adds the value to s_Tally without journalling: the handler of the dispatch benchmarks.
    void Tally(float value);
    static float s_Tally;
};

// A second behaviour with handlers of the same names, without parameters.
class OtherReceiver : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(OtherReceiver, ZentuEngine::MonoBehaviour)
public:
    void TakeTwo();
    void Fail();
};

// Handlers that reach the firing legacy state through the event, journalling "<method> <event time>":
// Note only journals, Rewind sets the state's time to the event's float parameter, Reverse sets its
// speed to the float parameter.
class StateHandler : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(StateHandler, ZentuEngine::MonoBehaviour)
public:
    void Note(ZentuEngine::AnimationEvent* event);
    void Rewind(ZentuEngine::AnimationEvent* event);
    void Reverse(ZentuEngine::AnimationEvent* event);
};

// A behaviour with fields an animator can drive (two values and a transform reference) and two it
// cannot (an integer, a reference to behaviours).
class AnimatedFieldsScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(AnimatedFieldsScript, ZentuEngine::MonoBehaviour)
public:
    float speed;
    bool sprinting;
    int32_t laps;
    ZentuEngine::Transform* target;
    ZentuEngine::MonoBehaviour* buddy;
};
