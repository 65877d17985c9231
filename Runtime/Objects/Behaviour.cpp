/*
 * Turns the enabled flag and the game object's activity into paired calls of the subclass's
 * register and unregister hooks. Awake and SetEnabled share one decision,
 * UpdateManagerRegistration, while Deactivate unregisters without consulting either condition. The
 * registered flag is the memory between calls: it keeps a hook from being called twice in a row
 * for the same state.
 */
#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"

Behaviour::Behaviour(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Enabled(1), m_IsRegistered(false)
{
}

bool Behaviour::IsGameObjectActive()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void Behaviour::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    UpdateManagerRegistration(IsGameObjectActive());
}

void Behaviour::Deactivate(int mode)
{
    Super::Deactivate(mode);
    if (!m_IsRegistered)
        return;
    m_IsRegistered = false;
    UnregisterFromUpdateManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    // Compares truth values, not bytes: a loaded m_Enabled of 2 counts as enabled, so
    // SetEnabled(true) returns here and leaves the 2.
    if (GetEnabled() == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateManagerRegistration(IsGameObjectActive());
}

void Behaviour::UpdateManagerRegistration(bool active)
{
    bool enabled = GetEnabled();
    if (active && enabled)
    {
        if (m_IsRegistered)
            return;
        // Set before the hook runs, so a nested decision inside the hook finds the behaviour
        // registered and does not register it again.
        m_IsRegistered = true;
        RegisterWithUpdateManager();
        return;
    }
    if (!m_IsRegistered)
        return;
    m_IsRegistered = false;
    UnregisterFromUpdateManager();
}

// The meta flags of m_Enabled are part of the stored type trees.
constexpr TransferMetaFlags kEnabledMetaFlags = 0x101;

template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Behaviour)

void AttachBehaviourClass()
{
    AttachClassImplementation(kClassBehaviour, {nullptr, int(sizeof(Behaviour)), &CreateBehaviourManagers, nullptr,
                                                &DestroyBehaviourManagers});
}

