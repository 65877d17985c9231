#pragma once
// BillboardRendererRegistry: the renderers that draw tree prototypes as billboards, by the prototype's
// entry in the BillboardBatchManager. Batch materials are rebuilt lazily and a prototype may move to
// another batch whenever its source changes, so before every camera renders the registry hands each
// renderer the current first batch material of its entry. The manager owns the registry and runs it
// from its camera pre-render.
//
// Main thread only. A renderer unregisters before it goes; keys left without renderers are dropped at
// the next hand-out.
#include <cstddef>
#include <map>
#include <vector>

class BillboardBatchManager;
class Material;

// Something that draws a prototype's billboards with the material it is handed (null: none to draw
// with).
class BillboardRenderer
{
public:
    virtual void SetBillboardMaterial(Material* material) = 0;

protected:
    ~BillboardRenderer() = default;
};

class BillboardRendererRegistry
{
public:
    void Register(int entry, BillboardRenderer& renderer);
    void Unregister(int entry, BillboardRenderer& renderer);
    // Every registered renderer gets its entry's first batch material; keys without renderers go.
    void HandOutBatchMaterials(BillboardBatchManager& manager);
    size_t GetEntryCount() const { return m_Renderers.size(); }

private:
    std::map<int, std::vector<BillboardRenderer*>> m_Renderers;
};
