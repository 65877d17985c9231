// Dispatch of one animation event to the script behaviours of a game object, and the range firing
// the animator uses. The handler's parameter class picks the argument; the order of the tests is
// part of the behaviour (an enum parameter is tested last, so an int takes intParameter first).
#include <cstdio>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationInternalCalls.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// The script record's source: who fired the event.
enum AnimationEventSource : int32_t
{
    kAnimationEventSourceNone = 0,
    kAnimationEventSourceLegacy = 1,
    kAnimationEventSourceAnimator = 2,
};

template <class T>
void SetManagedField(System::Object* object, zm::ClassRecord* klass, const char* name, const T& value)
{
    const zm::FieldRecord* field = zm::FindField(klass, name);
    if (field != nullptr && field->offset != 0)
        std::memcpy(reinterpret_cast<char*>(object) + field->offset, &value, sizeof(T));
}

// A new managed AnimationEvent carrying the event's script record; fields the managed class does not
// declare are left out.
System::Object* CreateManagedAnimationEvent(const AnimationEvent& event, zm::ClassRecord* klass)
{
    System::Object* record = CreateScriptingObject(klass);
    if (record == nullptr)
        return nullptr;
    int32_t source = kAnimationEventSourceNone;
    if (event.stateSender != nullptr)
        source = kAnimationEventSourceLegacy;
    else if (event.animatorClipInfo != nullptr)
        source = kAnimationEventSourceAnimator;
    SetManagedField(record, klass, "time", event.time);
    SetManagedField(record, klass, "functionName", CreateScriptingString(event.functionName.c_str()));
    SetManagedField(record, klass, "stringParameter", CreateScriptingString(event.data.c_str()));
    SetManagedField(record, klass, "objectReferenceParameter",
                    ScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID()));
    SetManagedField(record, klass, "floatParameter", event.floatParameter);
    SetManagedField(record, klass, "intParameter", event.intParameter);
    SetManagedField(record, klass, "messageOptions", event.messageOptions);
    SetManagedField(record, klass, "source", source);
    // A handler of a legacy state reaches that state (its time, speed) through the record.
    SetManagedField(record, klass, "stateSender", GetAnimationStatePeer(event.stateSender));
    if (event.animatorStateInfo != nullptr)
        SetManagedField(record, klass, "animatorStateInfo", *event.animatorStateInfo);
    if (event.animatorClipInfo != nullptr)
    {
        AnimatorClipInfo clipInfo = *event.animatorClipInfo;
        // A clip unloaded since the animator recorded it is reported as none.
        if (PPtr<AnimationClip>(clipInfo.clipInstanceID).Dereference() == nullptr)
            clipInfo.clipInstanceID = 0;
        SetManagedField(record, klass, "animatorClipInfo", clipInfo);
    }
    return record;
}

// What a handler takes from the event, decided by its parameter list once per handler.
enum EventArgument : uint8_t
{
    kEventArgumentNone,
    kEventArgumentFloat,
    kEventArgumentInt,
    kEventArgumentString,
    kEventArgumentRecord,
    kEventArgumentObject,
    kEventArgumentEnum,
    kEventArgumentUnservable,
};

// The classes are tested in this order: an enum parameter last.
EventArgument ClassifyHandler(const zm::MethodRecord& method)
{
    if (method.parameterCount == 0)
        return kEventArgumentNone;
    if (method.parameterCount > 1)
        return kEventArgumentUnservable;
    zm::ClassRecord* parameter = method.parameterTypes[0]->klass;
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    if (parameter == common.systemSingle)
        return kEventArgumentFloat;
    if (parameter == common.systemInt32)
        return kEventArgumentInt;
    if (parameter == common.systemString)
        return kEventArgumentString;
    if (common.animationEvent != nullptr && parameter == common.animationEvent)
        return kEventArgumentRecord;
    if (common.object != nullptr && IsScriptingSubclassOf(parameter, common.object))
        return kEventArgumentObject;
    if (zm::IsEnum(parameter))
        return kEventArgumentEnum;
    return kEventArgumentUnservable;
}

// A handler found by name with what it takes.
struct EventHandler
{
    ScriptingMethodRef method;
    EventArgument argument;
};

EventHandler FindHandler(MonoBehaviour& behaviour, const EngineString& name)
{
    const ScriptingMethodRef method = behaviour.FindScriptMethod(name.c_str());
    return EventHandler{method, method ? ClassifyHandler(*method.method) : kEventArgumentUnservable};
}

// Adds the argument; false (with the error logged, naming the behaviour) for a handler the event
// cannot serve.
bool AddEventArgument(ScriptingInvocation& invocation, const AnimationEvent& event, EventArgument argument,
                      MonoBehaviour& behaviour)
{
    switch (argument)
    {
    case kEventArgumentNone:
        return true;
    case kEventArgumentFloat:
        invocation.AddFloatArgument(event.floatParameter);
        return true;
    case kEventArgumentInt:
        invocation.AddIntArgument(event.intParameter);
        return true;
    case kEventArgumentString:
        invocation.AddStringArgument(event.data.c_str());
        return true;
    case kEventArgumentRecord:
        invocation.AddObjectArgument(
            CreateManagedAnimationEvent(event, invocation.method.method->parameterTypes[0]->klass));
        return true;
    case kEventArgumentObject:
        invocation.AddObjectArgument(ScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID()));
        return true;
    case kEventArgumentEnum:
        invocation.AddEnumArgument(event.intParameter);
        return true;
    case kEventArgumentUnservable:
        break;
    }
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                  "and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                  event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
    ErrorString(message, behaviour.GetInstanceID());
    return false;
}

void CallHandler(AnimationEvent& event, MonoBehaviour& behaviour, const EventHandler& handler)
{
    ScriptingInvocation invocation(handler.method);
    invocation.object = behaviour.GetInstance();
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    if (!AddEventArgument(invocation, event, handler.argument, behaviour))
        return;
    const bool wasDisallowed = IsImmediateDestroyDisallowed();
    SetDisallowImmediateDestroy(true);
    System::Exception* exception = nullptr;
    System::Object* result = invocation.Invoke(&exception);
    SetDisallowImmediateDestroy(wasDisallowed);
    if (result != nullptr)
        TryStartCoroutineFromMethod(behaviour, handler.method, result);
}

// The handlers found by name for the behaviour classes of one range firing. A frame's events mostly
// call the same few methods on the same behaviours, and a lookup by name walks the class's methods;
// the events of the clip stay put during the firing, so their names can be kept by address.
class HandlerLookup
{
public:
    EventHandler Find(MonoBehaviour& behaviour, const EngineString& name)
    {
        zm::ClassRecord* klass = behaviour.GetClass();
        for (const Entry& entry : m_Entries)
            if (entry.klass == klass && entry.name != nullptr && (entry.name == &name || *entry.name == name))
                return entry.handler;
        const EventHandler handler = FindHandler(behaviour, name);
        m_Entries[m_Next] = Entry{klass, &name, handler};
        m_Next = (m_Next + 1) % kEntries;
        return handler;
    }

private:
    static constexpr int kEntries = 4;
    struct Entry
    {
        zm::ClassRecord* klass;
        const EngineString* name;
        EventHandler handler;
    };
    Entry m_Entries[kEntries] = {};
    int m_Next = 0;
};

bool DispatchEvent(AnimationEvent& event, Component& target, AnimationState* state, const AnimatorStateInfo* stateInfo,
                   const AnimatorClipInfo* clipInfo, HandlerLookup* lookup)
{
    GameObject& gameObject = target.GetGameObject();
    if (!gameObject.IsActiveInHierarchy())
        return false;
    // The count is read again after every call: components a handler adds hear the event too.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsScriptBehaviour())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (behaviour.GetInstance() == nullptr)
            continue;
        const EventHandler handler =
            lookup ? lookup->Find(behaviour, event.functionName) : FindHandler(behaviour, event.functionName);
        if (!handler.method)
            continue;
        event.stateSender = state;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
        CallHandler(event, behaviour, handler);
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
    }
    return true;
}

struct RangeFiring
{
    Component* target;
    const AnimatorStateInfo* stateInfo;
    const AnimatorClipInfo* clipInfo;
    HandlerLookup lookup;
};

void FireFromRange(AnimationEvent& event, void* userData)
{
    RangeFiring& firing = *static_cast<RangeFiring*>(userData);
    DispatchEvent(event, *firing.target, nullptr, firing.stateInfo, firing.clipInfo, &firing.lookup);
}
} // namespace

bool FireAnimationEvent(AnimationEvent& event, Component& target, AnimationState* state,
                        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    return DispatchEvent(event, target, state, stateInfo, clipInfo, nullptr);
}

void FireAnimationEventsInRange(AnimationClip& clip, Component& target, const AnimatorStateInfo* stateInfo,
                                const AnimatorClipInfo* clipInfo, bool backward, float from, float to)
{
    RangeFiring firing{&target, stateInfo, clipInfo, HandlerLookup()};
    VisitAnimationEventsInRange(clip.m_Events.data(), clip.m_Events.size(), backward, from, to, &FireFromRange,
                                &firing);
}
