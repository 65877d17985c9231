#pragma once
// MeshFilter (class ID 33): names the mesh its game object draws. It pushes the mesh reference to the
// game object's MeshRenderer (exactly class 23: a skinned mesh renderer keeps its own mesh) at its
// awake, whenever a component is added and whenever its mesh is set.
//
// Main thread. Serialized: Component's fields, then "m_Mesh" (PPtr<Mesh>); older files' "m_LodMesh"
// reads as m_Mesh. Scripts set the mesh through "ZentuEngine.MeshFilter::set_mesh".
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

namespace System
{
class Object;
}

class MeshFilter : public Component
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(MeshFilter, Component)

public:
    MeshFilter(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassMeshFilter; }
    void Awake(AwakeMode mode) override;

    // Stores the mesh and hands it to the MeshRenderer when there is one.
    void SetMeshInstanceID(int instanceID);
    void SetMesh(Mesh* mesh) { SetMeshInstanceID(mesh != nullptr ? mesh->GetInstanceID() : 0); }
    int GetMeshInstanceID() const { return m_Mesh.GetInstanceID(); }
    Mesh* GetMesh() const { return m_Mesh.Dereference(); }
    // Hands the mesh to the game object's MeshRenderer when its reference differs.
    void PushMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};

ZENTU_OBJECT_CLASS_TRAITS(MeshFilter)

// Attaches the class to the class table (called by RegisterMeshesModuleClasses).
void AttachMeshFilterClass();

// A null or destroyed mesh clears the filter's mesh; a null or destroyed receiver raises
// NullReferenceException.
void MeshFilter_set_mesh(System::Object* self, System::Object* mesh);
// clang-format off
#define ZENTU_MESH_FILTER_NATIVE_CALLS(X) \
    X(MeshFilter_set_mesh, "ZentuEngine.MeshFilter::set_mesh", void, (System::Object * self, System::Object * mesh))
// clang-format on
