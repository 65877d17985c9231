/*
 * Keeps one entry of the halo manager in step with a component. Registration obtains a handle,
 * RefreshEntry pushes position, colour, size and layer under it, and unregistration gives it back.
 * A handle of 0 turns RefreshEntry into a no-op, so waking up and transform messages may come
 * before registration or after its end.
 */
#include "Runtime/Camera/Halo.h"

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/GradientTransfer.h"

namespace
{
void HandleHaloTransformChangedMessage(void* receiver, int, MessageData&)
{
    static_cast<Halo*>(receiver)->OnTransformChanged();
}

void InitializeHaloClass()
{
    RegisterMessageHandler(kClassHalo, kOnTransformChanged, &HandleHaloTransformChangedMessage,
                           MessageIdentifier::kParameterInt);
}
} // namespace

Halo::Halo(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Color(128, 128, 128, 255), m_Size(5.0f), m_Handle(0)
{
}

template <class TransferFunction> void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Size, "m_Size");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Halo)

void Halo::Reset()
{
    Behaviour::Reset();
    m_Color = PackedColorRGBA(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::Awake(AwakeMode mode)
{
    Behaviour::Awake(mode);
    if ((mode & 1) == 0)
        RefreshEntry();
    GetHaloMaterial();
}

void Halo::CleanupBeforeDelete()
{
    Behaviour::CleanupBeforeDelete();
    // Harmless if the component is already unregistered: its handle is then 0, which matches no
    // entry because handles start at 1.
    UnregisterFromUpdateManager();
}

void Halo::OnTransformChanged()
{
    RefreshEntry();
}

void Halo::RegisterWithUpdateManager()
{
    HaloManager* manager = GetHaloManagerPtr();
    if (manager == nullptr)
        return;
    // The new entry holds only placeholder values, so it is filled at once. Without a manager the
    // handle stays 0.
    m_Handle = manager->AddHalo();
    RefreshEntry();
}

void Halo::UnregisterFromUpdateManager()
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->RemoveHalo(m_Handle);
    m_Handle = 0;
}

void Halo::RefreshEntry()
{
    HaloManager* manager = GetHaloManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Handle == 0 || manager == nullptr || gameObject == nullptr)
        return;
    // The mask keeps the shift inside 32 bits: layer 5 gives 1 << 5 = 32, and a layer of 33 would
    // wrap to bit 1.
    manager->UpdateHalo(m_Handle, gameObject->GetTransform().GetPosition(), m_Color.GetUInt32(), m_Size,
                        1u << (gameObject->GetLayer() & 31));
}

void AttachHaloClass()
{
    AttachClassImplementation(kClassHalo, {&ProduceClassInstance<Halo>, int(sizeof(Halo)), &InitializeHaloClass,
                                           nullptr, nullptr});
}
