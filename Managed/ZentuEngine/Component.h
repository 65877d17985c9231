#pragma once
// The managed wrappers of the engine's component classes that scripts derive from or receive:
// ZentuEngine.Component (a part of a game object), ZentuEngine.Behaviour (a component that can be
// enabled), ZentuEngine.MonoBehaviour (the base of every script behaviour: its wrapper is the script
// instance itself) and ZentuEngine.ScriptableObject (the base of script assets that live apart from
// game objects). Their members that reach the engine arrive with the managed API's internal calls.
#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/SendMessageOptions.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/List.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class GameObject;
class Transform;

class Component : public Object
{
    ZM_CLASS(Component, Object)
public:
    void ctor() { Object::ctor(); }

    // Null when the component belongs to no game object.
    GameObject* get_gameObject();
    // ZentuException "The component is not attached to any game object!" without a game object.
    Transform* get_transform();
    System::String* get_tag();
    void set_tag(System::String* value);

    // The queries of the component's game object (NullReferenceException when it has none).
    Component* GetComponent(System::Type* type);
    Component* GetComponentInChildren(System::Type* type);
    Component* GetComponentInParent(System::Type* type);
    // The first component of type T on the game object through the fast path: the engine writes the
    // result straight into the caller's slot, no cast follows.
    template <class T> T* GetComponent()
    {
        System::Object* slot[2] = {nullptr, nullptr};
        GetComponentFastPath(TypeOf<T>(), &slot[1]);
        return static_cast<T*>(slot[0]);
    }
    template <class T> T* GetComponentInChildren() { return CheckedCast<T>(GetComponentInChildren(TypeOf<T>())); }
    template <class T> T* GetComponentInParent() { return CheckedCast<T>(GetComponentInParent(TypeOf<T>())); }
    // The components of type T on the game object itself, inactive ones included, written into results
    // (its count, version and the storage behind the count all updated).
    template <class T> void GetComponents(System::Collections::Generic::List<T*>* results)
    {
        GetComponentsForListInternal(TypeOf<T>(), results);
    }

    void SendMessage(System::String* methodName);
    void SendMessage(System::String* methodName, System::Object* value);
    void SendMessage(System::String* methodName, SendMessageOptions options);
    void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessageUpwards(System::String* methodName, SendMessageOptions options);
    void SendMessageUpwards(System::String* methodName, System::Object* value, SendMessageOptions options);

    void GetComponentFastPath(System::Type* type, void* addressBehindResult);
    void GetComponentsForListInternal(System::Type* type, System::Object* results);
};

class Behaviour : public Component
{
    ZM_CLASS(Behaviour, Component)
public:
    void ctor() { Component::ctor(); }

    bool get_enabled();
    void set_enabled(bool value);
    bool get_isActiveAndEnabled();
};

class Coroutine;

// Delayed calls by name and coroutines, scheduled by the scripting bridge for this behaviour
// (MonoBehaviour.cpp). Main thread.
class MonoBehaviour : public Behaviour
{
    ZM_CLASS(MonoBehaviour, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }

    // Calls the named method of this script once, time seconds of game time from now.
    void Invoke(System::String* methodName, float time);
    // The first call after time seconds, then every repeatRate seconds; a rate that is neither 0 nor
    // above 0.00001 raises ZentuException and queues nothing.
    void InvokeRepeating(System::String* methodName, float time, float repeatRate);
    // Removes this behaviour's pending invokes of that exact name, or all of them.
    void CancelInvoke(System::String* methodName);
    void CancelInvoke();

    // Runs the enumerator's first step at once; null when the coroutine ended in that step (or could
    // not start: inactive game object, logged).
    Coroutine* StartCoroutine(System::Collections::IEnumerator* routine);
    Coroutine* StartCoroutine_Auto(System::Collections::IEnumerator* routine);
    // Calls the named method (with value when it takes an argument) and starts what it returns.
    Coroutine* StartCoroutine(System::String* methodName, System::Object* value);
    Coroutine* StartCoroutine(System::String* methodName);
    void StopCoroutine(System::Collections::IEnumerator* routine);
    void StopCoroutine(Coroutine* routine);

    // Debug.Log of the message.
    static void print(System::Object* message);
};

// A script object that belongs to no game object. Made with CreateInstance; made with the
// constructor alone it warns and is bound to a new engine object anyway.
class ScriptableObject : public Object
{
    ZM_CLASS(ScriptableObject, Object)
public:
    void ctor();

    // The script object of the script class of that name; null (logged) when there is none.
    static ScriptableObject* CreateInstance(System::String* className);
    // The same for a type object; null when the type has no class.
    static ScriptableObject* CreateInstance(System::Type* type);
    template <class T> static T* CreateInstance() { return CheckedCast<T>(CreateInstance(TypeOf<T>())); }
};

// The base of scripts that animator state machines call. The engine looks their state messages up
// only in the classes below this one.
class StateMachineBehaviour : public ScriptableObject
{
    ZM_CLASS(StateMachineBehaviour, ScriptableObject)
public:
    void ctor() { ScriptableObject::ctor(); }
};
} // namespace ZentuEngine
