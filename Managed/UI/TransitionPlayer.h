#pragma once
// Value transitions of the UI (a dropdown's alpha fade, a graphic's colour cross-fade), played one at a
// time as a coroutine on a host behaviour. Playing a new transition stops the one running; on a host
// whose game object is inactive the end value is delivered at once and no coroutine starts; without a
// live host a warning is logged and nothing changes.
//
// A transition sends each interpolated value to its target event (nothing when it has none). Main
// thread only.
#include "Managed/UI/UIImage.h"
#include "Managed/ZentuEngine/Color.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Mathf.h"
#include "Managed/ZentuEngine/Time.h"
#include "Managed/ZentuEngine/ZentuEvent.h"
#include "Platform/ManagedRuntime/Interfaces.h"

namespace ZentuEngine::UI
{
extern zm::ClassRecord TransitionPlayerDefinition;
extern zm::ClassRecord TransitionRoutineDefinition;

struct FloatTransition
{
    ZM_VALUE_TYPE(FloatTransition, false)
    Events::ZentuEventOf<float>* target;
    float startValue;
    float endValue;
    float duration; // seconds
    bool ignoreTimeScale;

    bool HasTarget() const { return target != nullptr; }
    void ApplyAt(float percentage) const
    {
        if (target != nullptr)
            target->Invoke(Mathf::Lerp(startValue, endValue, percentage));
    }
};

// Which channels of a colour transition move; the others keep the start colour's.
enum class ColorChannels : int32_t
{
    All = 0,
    RGB = 1,
    Alpha = 2,
};
ZM_DECLARE_ENUM(ColorChannels);

struct ColorTransition
{
    ZM_VALUE_TYPE(ColorTransition, false)
    Events::ZentuEventOf<Color>* target;
    Color startColor;
    Color endColor;
    ColorChannels channels;
    float duration; // seconds
    bool ignoreTimeScale;

    bool HasTarget() const { return target != nullptr; }
    void ApplyAt(float percentage) const;
};

// The coroutine of one transition, over its own copy of the record.
template <class T> class TransitionRoutine : public System::Object
{
    ZM_GENERIC_CLASS(TransitionRoutine, System::Object, TransitionRoutineDefinition, T)
public:
    T transition;
    float elapsed;
    bool started;

    bool MoveNext()
    {
        if (!started)
        {
            started = true;
            if (!transition.HasTarget())
                return false;
            elapsed = 0.0f;
        }
        if (elapsed >= transition.duration)
        {
            transition.ApplyAt(1.0f);
            return false;
        }
        elapsed += transition.ignoreTimeScale ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
        transition.ApplyAt(Mathf::Clamp01(elapsed / transition.duration));
        return true;
    }
    System::Object* get_Current() { return nullptr; }
    void Reset() {}

    ZM_DESCRIBE
        ZM_IMPLEMENTS(System::Collections::IEnumerator)
        ZM_FIELD(transition, zm::FieldAttr::Private)
        ZM_FIELD(elapsed, zm::FieldAttr::Private)
        ZM_FIELD(started, zm::FieldAttr::Private)
        ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
        ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
        ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_END_DESCRIBE
};

// The warning of a player without a live host; one text for both record types.
System::String* NoHostMessage();

template <class T> class TransitionPlayer : public System::Object
{
    ZM_GENERIC_CLASS(TransitionPlayer, System::Object, TransitionPlayerDefinition, T)
public:
    MonoBehaviour* host;
    System::Object* runningEnumerator; // the routine now playing, kept after it ends until the next

    void ctor() {}
    void Init(MonoBehaviour* value) { host = value; }

    void PlayTransition(T transition)
    {
        if (ZentuEngine::Object::Equal(host, nullptr))
        {
            Debug::LogWarning(NoHostMessage());
            return;
        }
        if (runningEnumerator != nullptr)
        {
            host->StopCoroutine(AsEnumerator(runningEnumerator));
            runningEnumerator = nullptr;
        }
        if (!zm::NotNull(host->get_gameObject())->get_activeInHierarchy())
        {
            transition.ApplyAt(1.0f);
            return;
        }
        runningEnumerator = Start(transition);
        host->StartCoroutine(AsEnumerator(runningEnumerator));
    }

    // A new routine over a copy of the transition.
    static System::Object* Start(T transition)
    {
        auto* routine = zm::New<TransitionRoutine<T>>();
        routine->transition = transition;
        return routine;
    }

    ZM_DESCRIBE
        ZM_FIELD(host, zm::FieldAttr::Private)
        ZM_FIELD(runningEnumerator, zm::FieldAttr::Private)
        ZM_CTOR(ctor)
        ZM_METHOD(Init, zm::MethodAttr::Public)
        ZM_METHOD(PlayTransition, zm::MethodAttr::Public)
        ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_END_DESCRIBE

private:
    static System::Collections::IEnumerator* AsEnumerator(System::Object* routine)
    {
        return reinterpret_cast<System::Collections::IEnumerator*>(routine);
    }
};
} // namespace ZentuEngine::UI
