#pragma once
// The seeds of the cooked-mesh fuzz target (zentu-data-builder --cooked-meshes FOLDER): the physics
// pile's meshes cooked as the engine cooks a mesh collider's mesh, each as a triangle mesh and as a
// convex mesh, one file each ("<mesh>.triangles", "<mesh>.convex", spaces as dashes). The files kept under
// Tests/Fixtures/Fuzz/CookedMesh are this output; the pile's run test checks that they still are.
// Main thread, with the builder's engine started.
#include <string>

// False with the reason in error when a mesh cannot be built or cooked or a file cannot be written.
bool WriteCookedMeshSeeds(const std::string& folder, std::string& error);
