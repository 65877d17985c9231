#pragma once
// Behaviour: the component that can be switched on and off. An enabled behaviour whose game object
// is active in the hierarchy is "registered": it has announced itself to the per-frame service its
// class uses (the update managers for script behaviours, a subsystem's own list for cameras, lights and
// the like). Subclasses say how with RegisterWithUpdateManager and UnregisterFromUpdateManager; this
// class decides when, so the registered flag always equals "enabled and active at the last decision".
//
// Main thread only. Serialized: m_Enabled ("UInt8"), then alignment to 4.
#include <cstdint>

#include "Runtime/Objects/Component.h"

class Behaviour : public Component
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Behaviour, Component)

public:
    Behaviour(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassBehaviour; }
    // Registers when enabled and the game object is active in the hierarchy (creation, loading,
    // AddComponent, cloning and activation all end here).
    void Awake(AwakeMode mode) override;
    // The game object went inactive or the component is destroyed: unregisters, m_Enabled stays.
    // Subclasses that override it call this first.
    void Deactivate(int mode) override;

    // The per-frame operations the update managers call; empty here.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    // The managed "enabled" setter. Storing the value it already has does nothing, even when the
    // behaviour is unregistered because its game object is inactive.
    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled != 0; }
    // The managed "isActiveAndEnabled".
    bool IsAddedToManager() const { return m_IsRegistered; }

    // The registration decision for the given activity of the game object.
    void UpdateManagerRegistration(bool active);

protected:
    // Called after the registered flag was set or cleared.
    virtual void RegisterWithUpdateManager() = 0;
    virtual void UnregisterFromUpdateManager() = 0;

private:
    bool IsGameObjectActive();

    uint8_t m_Enabled;
    bool m_IsRegistered;
};

ZENTU_OBJECT_CLASS_TRAITS(Behaviour)

// Attaches the class's size and its initialise and clean-up callbacks (which create and delete the
// four update managers) to the class table.
void AttachBehaviourClass();
