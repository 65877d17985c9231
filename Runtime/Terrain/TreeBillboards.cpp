/*
 * Turns tree prototypes into batch manager entries and draws the stored trees as dynamic billboard
 * batches, grouped by material. AddPrototype has to come before AddTree, which drops trees whose
 * prototype index is unknown. The registry sets a material on a prototype through
 * SetBillboardMaterial, and Draw compares those pointers, skipping prototypes that have none.
 * Trees stay stored from one draw to the next until ClearTrees.
 */
#include "Runtime/Terrain/TreeBillboards.h"

#include <algorithm>

#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

TreeBillboards::~TreeBillboards()
{
    BillboardBatchManager* manager = GetBillboardBatchManager();
    if (manager == nullptr)
        return;
    for (const std::unique_ptr<Prototype>& prototype : m_Prototypes)
    {
        // Unregistering must come while the prototype is alive: the registry holds its address,
        // and the unique_ptr frees it after this body ends.
        manager->GetRendererRegistry().Unregister(prototype->entry, *prototype);
        manager->ReleaseTreePrototype(prototype->entry);
    }
}

int TreeBillboards::AddPrototype(int sourceInstanceID)
{
    BillboardBatchManager* manager = GetBillboardBatchManager();
    if (manager == nullptr)
        return -1;
    const int entry = manager->AddTreePrototype(sourceInstanceID);
    if (entry < 0)
        return -1;
    m_Prototypes.push_back(std::make_unique<Prototype>(entry));
    manager->GetRendererRegistry().Register(entry, *m_Prototypes.back());
    return int(m_Prototypes.size()) - 1;
}

void TreeBillboards::AddTree(int prototype, const Vector3f& position, float width, float height)
{
    // Dropping bad indices here lets DrawBatch index m_Prototypes unchecked; prototypes are not
    // removed one by one, so a stored index stays valid.
    if (prototype >= 0 && size_t(prototype) < m_Prototypes.size())
        m_Trees.push_back(Tree{prototype, position, width, height});
}

int TreeBillboards::Draw(ShaderGlobalState& state)
{
    if (GetBillboardBatchManager() == nullptr)
        return 0;
    std::vector<Material*> drawn;
    int batches = 0;
    for (const std::unique_ptr<Prototype>& prototype : m_Prototypes)
    {
        Material* material = prototype->material;
        // With materials A, A, B the second A is skipped, because the first DrawBatch for A
        // already gathered the trees of both prototypes.
        if (material == nullptr || std::find(drawn.begin(), drawn.end(), material) != drawn.end())
            continue;
        drawn.push_back(material);
        if (DrawBatch(*material, state))
            ++batches;
    }
    return batches;
}

bool TreeBillboards::DrawBatch(Material& material, ShaderGlobalState& state)
{
    BillboardBatchManager& manager = *GetBillboardBatchManager();
    const Shader* shader = material.GetShader();
    if (shader == nullptr)
        return false;
    const VertexChannelBindings* bindings = material.ApplyPass(0, state, shader->GetActiveSubShaderIndex());
    if (bindings == nullptr)
        return false;
    manager.ApplyProperties(nullptr);
    if (!manager.BeginBatchForMaterial(&material, *bindings))
        return false;
    bool added = false;
    for (const Tree& tree : m_Trees)
    {
        const Prototype& prototype = *m_Prototypes[size_t(tree.prototype)];
        if (prototype.material == &material)
            added |= manager.AddToBatch(prototype.entry, tree.position.x, tree.position.y, tree.position.z, tree.width,
                                        tree.height, 0.0f, 0.0f);
    }
    manager.FlushBatch();
    return added;
}
