/*
 * Follows a light's halo from the light's own settings to the entry in the halo manager. The
 * fixture puts render settings in their manager slot before a test makes lights, because the halo
 * strength comes from there. A light's handle leads to its entry, and 0 means it has none.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
class LightHaloTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        m_Settings = static_cast<RenderSettings*>(
            ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        SetManagerInSlot(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        // The lights go first, while the settings are still in their slot. Only then can the halo
        // list be expected empty, and the settings leave the slot before they are deleted.
        LightTest::TearDown();
        EXPECT_TRUE(GetHaloManagerPtr()->GetHalos().empty());
        SetManagerInSlot(kRenderSettingsSlot, nullptr);
        DeleteObject(m_Settings);
    }
    const HaloEntry* EntryOf(const Light& light) const
    {
        // The tests search again after each change instead of keeping an older pointer.
        for (const HaloEntry& entry : GetHaloManagerPtr()->GetHalos())
            if (entry.handle == light.GetHaloHandle())
                return &entry;
        return nullptr;
    }

    RenderSettings* m_Settings = nullptr;
};

TEST_F(LightHaloTest, ALightWithItsHaloOptionGlowsWithTheScenesHaloStrength)
{
    Light& light = NewLight(kLightPoint, Vector3f(1, 2, 3), Quaternionf::identity(), 8.0f);
    EXPECT_EQ(0, light.GetHaloHandle());
    light.GetGameObject().SetLayer(4);
    light.SetColor(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    light.SetDrawHalo(true);
    const HaloEntry* entry = EntryOf(light);
    ASSERT_NE(nullptr, entry);
    // Colour x intensity x the strength 0.5 in gamma space; size strength x range.
    const float k = LinearToGammaValue(0.5f);
    // Adding 0.5 before the cast rounds to the nearest byte. Alpha goes through the same scaling
    // as the colour.
    const PackedColorRGBA expected(uint8_t(k * 255.0f + 0.5f), uint8_t(0.5f * k * 255.0f + 0.5f), 0,
                                   uint8_t(k * 255.0f + 0.5f));
    EXPECT_EQ(expected, PackedColorRGBA::FromUInt32(entry->color));
    EXPECT_EQ(4.0f, entry->size);
    EXPECT_EQ(Vector3f(1, 2, 3), entry->position);
    EXPECT_EQ(1u << 4, entry->layerMask);

    light.GetGameObject().GetTransform().SetPosition(Vector3f(7, 8, 9));
    EXPECT_EQ(Vector3f(7, 8, 9), EntryOf(light)->position);
    m_Settings->SetHaloStrength(1.0f);
    // The new strength reaches existing halos through this refresh; the size becomes 1 × 8.
    m_Settings->RefreshAllLights();
    EXPECT_EQ(8.0f, EntryOf(light)->size);

    light.SetEnabled(false);
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_TRUE(GetHaloManagerPtr()->GetHalos().empty());
    light.SetEnabled(true);
    EXPECT_NE(nullptr, EntryOf(light));
    light.SetDrawHalo(false);
    EXPECT_TRUE(GetHaloManagerPtr()->GetHalos().empty());
    light.SetDrawHalo(true); // deleted with its halo on: the fixture checks the entry goes too
}

TEST_F(LightHaloTest, WithoutAResolvingFlareALightHoldsNoFlareEntry)
{
    Light& light = NewLight(kLightDirectional);
    // No flare is written as -1, unlike the 0 of a missing halo.
    EXPECT_EQ(-1, light.GetFlareHandle());
}
} // namespace
