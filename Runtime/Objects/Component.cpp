/*
 * Implements a component's link to its game object: naming, message sending and the owner's
 * instance ID go through the owner when there is one and have a fixed fallback while detached. The
 * transfer carries the owner reference, and the consistency check then makes sure that the owner
 * lists the component in return.
 */
#include "Runtime/Objects/Component.h"

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"

Component::Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr)
{
}

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

int Component::GetGameObjectInstanceID() const
{
    return m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
}

void Component::CheckConsistency()
{
    // The link is held on both sides. Only an owner whose list lacks this component needs repair,
    // so a detached or properly listed component leaves here.
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) >= 0)
        return;
    ScratchString text = FormatToScratchString("CheckConsistency: GameObject does not reference component %s. Fixing.",
                                               GetClassName());
    ErrorString(text.c_str(), m_GameObject->GetInstanceID());
    m_GameObject->AddComponentInternal(this);
}

void Component::SendMessageToGameObject(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageToComponents(message, data);
}

// The meta flags of the owner reference are part of the stored type trees.
constexpr TransferMetaFlags kGameObjectReferenceMetaFlags = 0x10041;

template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Copying the reference while cloning would leave the copy pointing at the source's owner.
    if ((transfer.GetFlags() & kTransferCloning) == 0)
        transfer.Transfer(m_GameObject, "m_GameObject", kGameObjectReferenceMetaFlags);
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Component)

void AttachComponentClass()
{
    AttachClassImplementation(kClassComponent,
                              {&ProduceClassInstance<Component>, int(sizeof(Component)), nullptr, nullptr, nullptr});
}
