// Dispatch of one animation event to the script behaviours of a game object, and the range firing
// the animator uses. The handler's parameter class picks the argument; the order of the tests is
// part of the behaviour (an enum parameter is tested last, so an int takes intParameter first).
#include <cstdio>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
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

// Adds the argument a parameter of this class takes; false for a class no event argument fits.
bool AddArgumentForParameter(ScriptingInvocation& invocation, const AnimationEvent& event, zm::ClassRecord* parameter)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    if (parameter == common.systemSingle)
        invocation.AddFloatArgument(event.floatParameter);
    else if (parameter == common.systemInt32)
        invocation.AddIntArgument(event.intParameter);
    else if (parameter == common.systemString)
        invocation.AddStringArgument(event.data.c_str());
    else if (common.animationEvent != nullptr && parameter == common.animationEvent)
        invocation.AddObjectArgument(CreateManagedAnimationEvent(event, parameter));
    else if (common.object != nullptr && IsScriptingSubclassOf(parameter, common.object))
        invocation.AddObjectArgument(ScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID()));
    else if (zm::IsEnum(parameter))
        invocation.AddEnumArgument(event.intParameter);
    else
        return false;
    return true;
}

// Adds the argument the handlers one parameter takes; false (with the error logged) when the
// parameter list is none the event can serve.
bool AddEventArgument(ScriptingInvocation& invocation, const AnimationEvent& event, MonoBehaviour& behaviour)
{
    const zm::MethodRecord& method = *invocation.method.method;
    if (method.parameterCount == 0)
        return true;
    if (method.parameterCount == 1 && AddArgumentForParameter(invocation, event, method.parameterTypes[0]->klass))
        return true;
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                  "and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                  event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
    ErrorString(message, behaviour.GetInstanceID());
    return false;
}

void CallHandler(AnimationEvent& event, MonoBehaviour& behaviour, ScriptingMethodRef method)
{
    ScriptingInvocation invocation(method);
    invocation.object = behaviour.GetInstance();
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    if (!AddEventArgument(invocation, event, behaviour))
        return;
    const bool wasDisallowed = IsImmediateDestroyDisallowed();
    SetDisallowImmediateDestroy(true);
    System::Exception* exception = nullptr;
    System::Object* result = invocation.Invoke(&exception);
    SetDisallowImmediateDestroy(wasDisallowed);
    if (result != nullptr)
        TryStartCoroutineFromMethod(behaviour, method, result);
}

struct RangeFiring
{
    Component* target;
    const AnimatorStateInfo* stateInfo;
    const AnimatorClipInfo* clipInfo;
};

void FireFromRange(AnimationEvent& event, void* userData)
{
    RangeFiring& firing = *static_cast<RangeFiring*>(userData);
    FireAnimationEvent(event, *firing.target, nullptr, firing.stateInfo, firing.clipInfo);
}
} // namespace

bool FireAnimationEvent(AnimationEvent& event, Component& target, AnimationState* state,
                        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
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
        ScriptingMethodRef method = behaviour.FindScriptMethod(event.functionName.c_str());
        if (!method)
            continue;
        event.stateSender = state;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
        CallHandler(event, behaviour, method);
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
    }
    return true;
}

void FireAnimationEventsInRange(AnimationClip& clip, Component& target, const AnimatorStateInfo* stateInfo,
                                const AnimatorClipInfo* clipInfo, bool backward, float from, float to)
{
    RangeFiring firing{&target, stateInfo, clipInfo};
    VisitAnimationEventsInRange(clip.m_Events.data(), clip.m_Events.size(), backward, from, to, &FireFromRange,
                                &firing);
}
