/*
 * Attaches the implementations of the mesh, the mesh filter and the renderer classes to the class
 * table, inside one begin and end pair that files them under kClassModuleMeshes.
 */
#include "Runtime/Meshes/MeshesModuleClasses.h"

#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterMeshesModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleMeshes);
    AttachMeshClass();
    AttachMeshFilterClass();
    AttachMeshRendererClass();
    AttachLineRendererClass();
    AttachTrailRendererClass();
    AttachSpriteRendererClass();
    AttachSkinnedMeshRendererClass();
    EndClassModuleRegistration();
}
