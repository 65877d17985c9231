/*
 * Tests how terrain nodes are added to a light's shadow caster list. Registering hooks the terrain
 * into the shared shadow caster callbacks; when these are invoked for a light, the installed
 * source is asked for node indices, and the valid ones are appended behind those already in the
 * list. The source and the registration are separate global settings, and both are needed for
 * anything to be added. The tests use a feeder that misbehaves on purpose, to check the limits on
 * what is accepted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/ShadowMaps.h"
#include "Runtime/Terrain/TerrainShadowCasters.h"

namespace
{
// The feeder stands in for the terrain manager: it names terrain nodes 2 and 0, one node the terrain
// list does not hold, and claims more than it had room for when asked to.
bool s_Overclaim = false;
// Shows both whether the feeder was called and for which light; null means it was not asked.
const ShadowedLight* s_AskedFor = nullptr;

size_t FeedTerrainCasters(const ShadowedLight& light, const RendererCullData& terrainNodes, int32_t* indices,
                          size_t capacity)
{
    s_AskedFor = &light;
    // The last index equals the node count, one past the final valid node, so the caller has to
    // drop it.
    const int32_t named[] = {2, 0, int32_t(terrainNodes.count)};
    size_t written = 0;
    for (int32_t index : named)
        if (written < capacity)
            indices[written++] = index;
    // The claim can exceed what was written: for a capacity of 1 it writes one index and returns
    // 6.
    return s_Overclaim ? capacity + 5 : written;
}

class TerrainShadowCastersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // No node has the index -1, so a slot still holding it was never written.
        m_Storage.assign(4, -1);
        m_Light.casterLists[kCullSourceTerrainRenderers] = IndexList{m_Storage.data(), 1, 4};
        m_Storage[0] = 1; // the terrain's own culling already kept node 1
        m_Results.sceneCullParameters.renderers[kCullSourceTerrainRenderers] = RendererCullData{nullptr, nullptr, 3};
        s_Overclaim = false;
        s_AskedFor = nullptr;
    }
    void TearDown() override
    {
        // Both settings are global and would otherwise reach into the next test.
        UnregisterTerrainShadowCasters();
        SetTerrainShadowCasterSource(nullptr);
    }
    const IndexList& TerrainList() const { return m_Light.casterLists[kCullSourceTerrainRenderers]; }

    std::vector<int32_t> m_Storage;
    ShadowedLight m_Light{};
    CullResults m_Results;
};
} // namespace

TEST_F(TerrainShadowCastersTest, TheRegisteredTerrainAppendsItsSourcesValidCasters)
{
    SetTerrainShadowCasterSource(&FeedTerrainCasters);
    RegisterTerrainShadowCasters();
    GetShadowCasterCallbacks().Invoke(m_Light, m_Results);
    EXPECT_EQ(&m_Light, s_AskedFor);
    ASSERT_EQ(3, TerrainList().size) << "node 3 is not in the terrain list of three";
    EXPECT_EQ((std::vector<int32_t>{1, 2, 0}), std::vector<int32_t>(m_Storage.begin(), m_Storage.begin() + 3));

    // The source stays installed here, so the unchanged size comes from the missing registration
    // alone.
    UnregisterTerrainShadowCasters();
    GetShadowCasterCallbacks().Invoke(m_Light, m_Results);
    EXPECT_EQ(3, TerrainList().size) << "unregistered: nothing more";
}

TEST_F(TerrainShadowCastersTest, WithoutASourceOrRoomNothingIsAddedAndOverclaimsStayWithinTheReserve)
{
    RegisterTerrainShadowCasters();
    GetShadowCasterCallbacks().Invoke(m_Light, m_Results);
    EXPECT_EQ(1, TerrainList().size) << "no source: the terrain adds nothing";

    SetTerrainShadowCasterSource(&FeedTerrainCasters);
    s_Overclaim = true;
    // The list already holds one index, so a reserve of 2 leaves a single slot, although the
    // storage behind it has four.
    m_Light.casterLists[kCullSourceTerrainRenderers].reservedSize = 2;
    GetShadowCasterCallbacks().Invoke(m_Light, m_Results);
    EXPECT_EQ(2, TerrainList().size) << "one free slot, however much the source claims";
    EXPECT_EQ(2, m_Storage[1]);
    EXPECT_EQ(-1, m_Storage[2]) << "nothing written past the reserve";

    s_AskedFor = nullptr;
    // Size and reserve are now both 2, so the source is not called and the pointer stays null.
    GetShadowCasterCallbacks().Invoke(m_Light, m_Results);
    EXPECT_EQ(nullptr, s_AskedFor) << "a full list does not ask";
}
