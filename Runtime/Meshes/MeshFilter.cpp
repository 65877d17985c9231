/*
 * Keeps a game object's MeshRenderer pointed at the mesh its filter references. The awake, the
 * component-added message and the setter each end in the same lookup of the renderer among the
 * object's components, followed by a SetMeshInstanceID on it. Meshes travel as instance IDs, so
 * nothing here dereferences one. AttachMeshFilterClass enters the class in the class table with
 * InitializeMeshFilterClass as its set-up step.
 */
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/FieldRenameTable.h"

namespace
{
constexpr TransferMetaFlags kMeshFilterMeshMetaFlags = 0x800;

// Covers a renderer added after the filter awoke, which would otherwise have no mesh until the
// next set or awake.
void HandleMeshFilterComponentAdded(void* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->PushMeshToRenderer();
}

void InitializeMeshFilterClass()
{
    RegisterMessageHandler(kClassMeshFilter, kOnDidAddComponent, &HandleMeshFilterComponentAdded, kClassComponent);
    RegisterRenamedField("MeshFilter", "m_LodMesh", "m_Mesh");
}

// The first match in component order wins. Null means no game object or no such renderer, and both
// callers then leave the mesh stored in the filter alone.
MeshRenderer* FindMeshRendererOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // Exactly class 23: a skinned mesh renderer keeps the mesh it was given.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (gameObject->GetComponentClassIDAtIndex(i) == kClassMeshRenderer)
            return static_cast<MeshRenderer*>(&gameObject->GetComponentAtIndex(i));
    return nullptr;
}
} // namespace

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshFilterMeshMetaFlags);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(MeshFilter)

void MeshFilter::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    PushMeshToRenderer();
}

void MeshFilter::SetMeshInstanceID(int instanceID)
{
    // Stored before the lookup, so the value survives without a renderer and a later push can
    // deliver it.
    m_Mesh = PPtr<Mesh>(instanceID);
    if (MeshRenderer* renderer = FindMeshRendererOf(*this))
        renderer->SetMeshInstanceID(instanceID);
}

void MeshFilter::PushMeshToRenderer()
{
    MeshRenderer* renderer = FindMeshRendererOf(*this);
    // Equal IDs skip the call, so adding an unrelated component does not disturb a renderer that
    // already has this mesh.
    if (renderer != nullptr && renderer->GetMeshInstanceID() != m_Mesh.GetInstanceID())
        renderer->SetMeshInstanceID(m_Mesh.GetInstanceID());
}

void AttachMeshFilterClass()
{
    AttachClassImplementation(kClassMeshFilter, {&ProduceClassInstance<MeshFilter>, int(sizeof(MeshFilter)),
                                                 &InitializeMeshFilterClass, nullptr, nullptr});
}

void MeshFilter_set_mesh(System::Object* self, System::Object* mesh)
{
    ScriptingObjectToNative<MeshFilter>(self).SetMesh(ScriptingArgumentToNative<Mesh>(mesh));
}
