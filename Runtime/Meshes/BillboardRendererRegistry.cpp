/*
 * Groups renderers by entry number and, on a hand-out, fetches one material per entry and gives it
 * to the whole group.
 */
#include "Runtime/Meshes/BillboardRendererRegistry.h"

#include <algorithm>

#include "Runtime/Meshes/BillboardBatchManager.h"

void BillboardRendererRegistry::Register(int entry, BillboardRenderer& renderer)
{
    if (entry >= 0)
        m_Renderers[entry].push_back(&renderer);
}

void BillboardRendererRegistry::Unregister(int entry, BillboardRenderer& renderer)
{
    auto it = m_Renderers.find(entry);
    if (it == m_Renderers.end())
        return;
    std::vector<BillboardRenderer*>& renderers = it->second;
    // Removes every copy of the pointer, so one call undoes repeated registrations; an emptied
    // list stays until the next hand-out.
    renderers.erase(std::remove(renderers.begin(), renderers.end(), &renderer), renderers.end());
}

void BillboardRendererRegistry::HandOutBatchMaterials(BillboardBatchManager& manager)
{
    for (auto it = m_Renderers.begin(); it != m_Renderers.end();)
    {
        if (it->second.empty())
        {
            // erase returns the next iterator, so this path must skip the ++it below.
            it = m_Renderers.erase(it);
            continue;
        }
        Material* material = manager.GetFirstBatchMaterial(it->first);
        for (BillboardRenderer* renderer : it->second)
            renderer->SetBillboardMaterial(material);
        ++it;
    }
}
