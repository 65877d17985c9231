#include "Runtime/Meshes/MeshesModuleClasses.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterMeshesModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleMeshes);
    AttachMeshClass();
    EndClassModuleRegistration();
}
