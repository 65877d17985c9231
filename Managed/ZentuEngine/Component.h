#pragma once
// The managed wrappers of the engine's component classes that scripts derive from or receive:
// ZentuEngine.Component (a part of a game object), ZentuEngine.Behaviour (a component that can be
// enabled), ZentuEngine.MonoBehaviour (the base of every script behaviour: its wrapper is the script
// instance itself) and ZentuEngine.ScriptableObject (the base of script assets that live apart from
// game objects). Their members that reach the engine arrive with the managed API's internal calls.
#include "Managed/ZentuEngine/Object.h"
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

    GameObject* get_gameObject();
    Transform* get_transform();
    // The first component of the type on this component's game object, through the fast path.
    Component* GetComponent(System::Type* type);
    void SendMessage(System::String* methodName, System::Object* value);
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

class MonoBehaviour : public Behaviour
{
    ZM_CLASS(MonoBehaviour, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }
};

class ScriptableObject : public Object
{
    ZM_CLASS(ScriptableObject, Object)
public:
    void ctor() { Object::ctor(); }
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
