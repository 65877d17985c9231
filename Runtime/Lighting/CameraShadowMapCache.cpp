/*
 * Keeps shadow map records by light instance ID until a release returns their textures to the pool
 * and empties the table.
 */
#include "Runtime/Lighting/CameraShadowMapCache.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

CameraShadowMapCache* CameraShadowMapCache::Create() { return ZentuNew<CameraShadowMapCache>(kMemShadow); }

void CameraShadowMapCache::Destroy(CameraShadowMapCache* cache)
{
    if (cache != nullptr)
        ZentuDelete(cache, kMemShadow);
}

const ShadowMapResult* CameraShadowMapCache::FindCachedShadowMap(int32_t lightInstanceID) const
{
    // Map nodes do not move, so the pointer survives later insertions, until the release.
    const auto found = m_Maps.find(lightInstanceID);
    return found != m_Maps.end() ? &found->second : nullptr;
}

void CameraShadowMapCache::CacheShadowMapForLight(const ShadowMapResult& result, int32_t lightInstanceID)
{
    m_Maps.emplace(lightInstanceID, result);
}

void CameraShadowMapCache::ReleaseCachedShadowMaps()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (const Entry& entry : m_Maps)
    {
        // Records without a texture are skipped; without a pool they are just forgotten.
        if (entry.second.shadowMap != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(entry.second.shadowMap);
    }
    m_Maps.clear();
}
