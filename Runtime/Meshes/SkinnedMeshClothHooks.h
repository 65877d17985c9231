#pragma once
// How the skinning pass reaches a Cloth that simulates a skinned mesh renderer: the physics
// integration installs these operations at start-up (it ranks above the meshes) and removes them at
// shutdown. While nothing is installed, the cloth pass skins but hands the vertices to no one.
//
// Main thread.
class Object;
struct MinMaxAABB;

struct SkinnedMeshClothHooks
{
    // The freshly skinned vertices of the renderer's cloth (normals and tangents null when the stream
    // has none); immediate when the cloth asked for them outside the pass.
    void (*updateCloth)(Object& cloth, const void* positions, const void* normals, const void* tangents, int stride,
                        bool immediate);
    // The simulated vertices' world bounds.
    bool (*getWorldBounds)(Object& cloth, MinMaxAABB& bounds);
};

void SetSkinnedMeshClothHooks(const SkinnedMeshClothHooks* hooks);
const SkinnedMeshClothHooks* GetSkinnedMeshClothHooks();
