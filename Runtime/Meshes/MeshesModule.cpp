/*
 * Ties the mesh code into the engine at start-up. Script natives go to the scripting bridge as one
 * table, command buffers get a function that turns an instance ID into a drawable mesh, and the
 * billboard batch manager gets its create and destroy callbacks.
 */
#include "Runtime/Meshes/MeshesModule.h"

#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshInternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"

namespace
{
const InternalCallEntry kMeshesInternalCalls[] = {ZENTU_MESH_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                  ZENTU_LINE_RENDERER_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                      ZENTU_MESH_FILTER_NATIVE_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};

DrawableMesh* DrawableMeshForCommandBuffer(int instanceID)
{
    // The null test comes first because GetDrawable returns a reference, which cannot stand for a
    // missing mesh.
    Mesh* mesh = CastObjectTo<Mesh>(FindObjectByInstanceIDForCommandBuffer(instanceID));
    return mesh != nullptr ? &mesh->GetDrawable() : nullptr;
}
} // namespace

void RegisterMeshesModule()
{
    RegisterModuleInternalCalls(kMeshesInternalCalls, sizeof(kMeshesInternalCalls) / sizeof(kMeshesInternalCalls[0]));
    SetCommandBufferMeshResolver(&DrawableMeshForCommandBuffer);
    RegisterInitCleanupCallbacks(&CreateBillboardBatchManager, &DestroyBillboardBatchManager, 0, nullptr);
}
