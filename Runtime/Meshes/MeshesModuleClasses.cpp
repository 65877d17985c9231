#include "Runtime/Meshes/MeshesModuleClasses.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterMeshesModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleMeshes);
    AttachMeshClass();
    AttachMeshFilterClass();
    AttachMeshRendererClass();
    EndClassModuleRegistration();
}
