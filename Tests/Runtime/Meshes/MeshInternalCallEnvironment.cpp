// The mesh natives' test program: the natives environment with the mesh classes and the meshes
// module's natives.
#include "Runtime/Meshes/MeshesModule.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_MeshNativesEnvironment =
    AddNativesTestEnvironment({&RegisterMeshesModuleClasses, &RegisterMeshesModule, nullptr, nullptr});
} // namespace
