#pragma once
// Component: the base of everything attached to a game object (transforms, behaviours, renderers,
// colliders, ...). It adds the owning game object and four notices through which the game object
// talks to its components: the message-interest query and its change, the will-destroy notice and
// deactivation. Components are created detached; GameObject attaches them (GameObject.h) and they stay
// with that game object until they are removed before deletion.
//
// Main thread only.
#include <cstdint>

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"

class GameObject;
ZENTU_OBJECT_CLASS_TRAITS(GameObject)
struct MessageData;
struct MessageIdentifier;

class Component : public EditorExtension
{
    // Serialized: m_GameObject ("PPtr<GameObject>"), left out of transfers that copy an object whole
    // (flag 0x4000), where the owner is set by whoever builds the copy.
    ZENTU_DECLARE_OBJECT_TRANSFERS(Component, EditorExtension)

public:
    Component(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassComponent; }
    // The owner's name; the class name while detached.
    const char* GetName() const override;
    // Renames the owner; nothing while detached.
    void SetName(const char* name) override;
    // After loading: a component its owner does not list is appended to the owner's list (logged).
    void CheckConsistency() override;

    // Bits of the message kinds this component wants its game object to track (Transform: 0x08 while a
    // component handles the transform-changed message). The game object ORs them into one mask.
    virtual uint32_t GetMessageInterest() const { return 0; }
    // The game object's new combined mask, whenever it changes.
    virtual void SetMessageInterest(uint32_t /*mask*/) {}
    // Before the component or its game object is destroyed.
    virtual void WillDestroy() {}
    // The game object stopped being active in the hierarchy; mode is the deactivation's.
    virtual void Deactivate(int /*mode*/) {}

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // 0 while detached.
    int GetGameObjectInstanceID() const;
    // Sets the owner pointer and nothing else (attaching, activation and load repair use it).
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    // Sends to every component of the owner; nothing while detached.
    void SendMessageToGameObject(const MessageIdentifier& message, MessageData& data);

private:
    ImmediatePtr<GameObject> m_GameObject;
};

ZENTU_OBJECT_CLASS_TRAITS(Component)

void AttachComponentClass();
