/*
 * Builds three meshes of the physics pile, cooks each one twice and writes each result to a file
 * of its own. WriteCookedMeshSeeds makes the meshes and owns them, CookMeshSeeds cooks the two
 * forms, and WriteSeedFile stores the bytes. The first failure in cooking or writing ends the work
 * but not the cleanup.
 */
#include "Tools/DataBuilder/CookedMeshSeeds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SamplePhysicsPileScene.h"

namespace
{
// Opens in binary mode so that no byte is translated, and replaces a file that already exists.
bool WriteSeedFile(const std::filesystem::path& path, const MemoryStream& cooked, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr &&
                   std::fwrite(cooked.GetBuffer(), 1, cooked.GetBytesWritten(), file) == cooked.GetBytesWritten();
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write. It is called before written is tested, so that the file is closed after a short write
    // too.
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written)
        error = "cannot write " + path.string();
    return written;
}

bool CookMeshSeeds(Mesh& mesh, const std::filesystem::path& folder, std::string& error)
{
    // The triangle form comes first; if it fails, the convex form is not tried.
    for (const bool convex : {false, true})
    {
        MemoryStream cooked(4096);
        if (!CookCollisionMeshData(mesh, convex, Matrix4x4f::identity, 0, cooked))
        {
            error = std::string("the mesh ") + mesh.GetName() + " cannot be cooked";
            return false;
        }
        // File names without spaces are easier on the shell scripts that pass them around.
        std::string name = std::string(mesh.GetName()) + (convex ? ".convex" : ".triangles");
        std::replace(name.begin(), name.end(), ' ', '-');
        if (!WriteSeedFile(folder / name, cooked, error))
            return false;
    }
    return true;
}
} // namespace

bool WriteCookedMeshSeeds(const std::string& folder, std::string& error)
{
    // Owns the objects made through produce, the meshes included, until they are deleted at the
    // end.
    std::vector<Object*> produced;
    const ProduceBuiltinObject produce = [&produced](int classID)
    {
        Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (object != nullptr)
        {
            object->Reset();
            produced.push_back(object);
        }
        return object;
    };
    // The mesh builders take a writer, but nothing here writes its contents out; only the meshes
    // they return are used.
    AssetFileWriter unused;
    Mesh* meshes[] = {BuildPileFloorMesh(produce, unused, error), BuildPileRockMesh(produce, unused, error),
                      BuildPileCapsuleMesh(produce, unused, error)};
    std::error_code created;
    std::filesystem::create_directories(folder, created);
    bool written = !created;
    if (created)
        error = "cannot create " + folder + ": " + created.message();
    // Once written is false the remaining meshes are skipped, so a later mesh cannot overwrite the
    // reason. A null mesh has its reason from its builder.
    for (Mesh* mesh : meshes)
        written = written && mesh != nullptr && CookMeshSeeds(*mesh, folder, error);
    // Runs on success and failure alike, and only after the last use of the meshes.
    for (Object* object : produced)
        DeleteObject(object);
    return written;
}
