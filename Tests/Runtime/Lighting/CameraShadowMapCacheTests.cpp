/*
 * Checks that the shadow map cache keeps one record per light number and that the maps it holds go
 * back to the temporary texture pool. The fixture creates the pool before a test and destroys it
 * afterwards. The tests take real buffers from it, so the pool's in-use and free counts show
 * whether the cache gave its maps back.
 */
#include <gtest/gtest.h>

#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Textures/RenderTextureTestSupport.h"

namespace
{
class CameraShadowMapCacheTest : public ::testing::Test
{
protected:
    // The device member is built before SetUp and destroyed after TearDown, so it covers the
    // pool's whole life.
    void SetUp() override { CreateTempRenderTexturePool(); }
    void TearDown() override { DestroyTempRenderTexturePool(); }
    ShadowMapResult Result(RenderTexture* map, int cascades)
    {
        ShadowMapResult result{};
        result.shadowMap = map;
        result.cascadeCount = cascades;
        return result;
    }
    TempRenderTexturePool& Pool() { return *GetTempRenderTexturePool(); }
    ScopedRenderTargetDevice m_Device;
};
} // namespace

TEST_F(CameraShadowMapCacheTest, TheFirstRecordOfALightStays)
{
    CameraShadowMapCache* cache = CameraShadowMapCache::Create();
    RenderTexture* first = Pool().GetTempBuffer(64, 64, 1, 1, 0, 1, 1);
    RenderTexture* second = Pool().GetTempBuffer(64, 64, 1, 1, 0, 1, 1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, cache->FindCachedShadowMap(5));
    cache->CacheShadowMapForLight(Result(first, 1), 5);
    cache->CacheShadowMapForLight(Result(second, 4), 5);
    const ShadowMapResult* found = cache->FindCachedShadowMap(5);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(first, found->shadowMap);
    EXPECT_EQ(1, found->cascadeCount);
    EXPECT_EQ(found, cache->FindCachedShadowMap(5)) << "looked up twice, the same record";
    // The cache refused this buffer because light 5 already had a record, so the test still holds
    // it and returns it itself.
    Pool().ReleaseTempBuffer(second);
    CameraShadowMapCache::Destroy(cache);
}

TEST_F(CameraShadowMapCacheTest, ReleasingGivesEveryMapBackToThePool)
{
    CameraShadowMapCache* cache = CameraShadowMapCache::Create();
    cache->CacheShadowMapForLight(Result(Pool().GetTempBuffer(64, 64, 1, 1, 0, 1, 1), 1), 3);
    cache->CacheShadowMapForLight(Result(Pool().GetTempBuffer(32, 32, 1, 1, 0, 1, 1), 1), 4);
    // A result without a map adds nothing to the in-use count of 2, and the release below must
    // cope with its null pointer.
    cache->CacheShadowMapForLight(Result(nullptr, 1), 0);
    EXPECT_EQ(2, Pool().GetInUseCount());
    cache->ReleaseCachedShadowMaps();
    EXPECT_EQ(0, Pool().GetInUseCount());
    EXPECT_EQ(2, Pool().GetFreeCount());
    EXPECT_EQ(nullptr, cache->FindCachedShadowMap(3));
    EXPECT_EQ(0u, cache->GetCount());
    CameraShadowMapCache::Destroy(cache);
}
