/*
 * Serializes the list of assets and bundle names a scene needs beforehand, and hands the assets
 * out as instance IDs.
 */
#include "Runtime/SceneLoading/PreloadData.h"

#include "Runtime/Objects/ClassTable.h"

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    // A remapping pass is concerned with object references; the dependencies are plain strings, so
    // it skips them.
    if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(m_Dependencies, "m_Dependencies");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(PreloadData)

void PreloadData::AppendAssetInstanceIDs(dynamic_array<int32_t>& out) const
{
    for (const PPtr<Object>& asset : m_Assets)
        out.push_back(asset.GetInstanceID());
}

void AttachPreloadDataClass()
{
    AttachClassImplementation(kClassPreloadData,
                              {&ProduceClassInstance<PreloadData>, int(sizeof(PreloadData)), nullptr, nullptr, nullptr});
}
