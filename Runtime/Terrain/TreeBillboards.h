#pragma once
// TreeBillboards: the distant trees of a terrain drawn as billboards. Each tree prototype with a
// billboard source object (class 226) becomes an entry of the billboard batch manager and a renderer in
// its registry, which hands the prototype its batch material before every camera renders. Draw then
// collects the trees of each batch material into one dynamic batch, so trees of up to four prototypes
// that share a material cost one draw.
//
// Only the billboard part of tree drawing lives here: which trees are far enough to be billboards,
// their scales and their fading are the terrain renderer's, which hands its billboard trees in.
// Main thread only; prototypes are refused while no billboard batch manager exists.
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/BillboardRendererRegistry.h"

struct ShaderGlobalState;

class TreeBillboards
{
public:
    TreeBillboards() = default;
    // Gives every prototype's entry back and leaves the registry.
    ~TreeBillboards();
    TreeBillboards(const TreeBillboards&) = delete;
    TreeBillboards& operator=(const TreeBillboards&) = delete;

    // The prototype's index here, -1 for source ID 0 or without a billboard batch manager.
    int AddPrototype(int sourceInstanceID);
    int GetPrototypeEntry(int prototype) const { return m_Prototypes[size_t(prototype)]->entry; }
    // The batch material the registry last handed the prototype; null before a camera rendered or for
    // a prototype in no batch.
    Material* GetBatchMaterial(int prototype) const { return m_Prototypes[size_t(prototype)]->material; }

    // A tree of the prototype at a world position, scaled width by height (both above 0 to be drawn).
    void AddTree(int prototype, const Vector3f& position, float width, float height);
    void ClearTrees() { m_Trees.clear(); }

    // Per distinct batch material, in prototype order: its first pass applied, the camera's billboard
    // properties on the device and every tree of its prototypes in one batch. Answers the batches
    // drawn.
    int Draw(ShaderGlobalState& state);

private:
    struct Prototype final : BillboardRenderer
    {
        explicit Prototype(int entryIndex) : entry(entryIndex) {}
        void SetBillboardMaterial(Material* batchMaterial) override { material = batchMaterial; }

        int entry;
        Material* material = nullptr;
    };
    struct Tree
    {
        int prototype;
        Vector3f position;
        float width, height;
    };

    bool DrawBatch(Material& material, ShaderGlobalState& state);

    // Owned one by one: the registry keeps their addresses.
    std::vector<std::unique_ptr<Prototype>> m_Prototypes;
    std::vector<Tree> m_Trees;
};
