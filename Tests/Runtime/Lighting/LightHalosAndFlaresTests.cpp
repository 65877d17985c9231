/*
 * Checks the entries that lights keep in the halo manager and the flare manager. A halo depends on
 * the light's option, its enabled state and the render settings that the fixture installs. A flare
 * also needs a resolver that turns the flare's ID into an asset, so the flare test installs one
 * and takes it away again. Halo handles are looked up by value, while a flare handle is an index
 * into the entry list.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/FlareManager.h"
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
        // Removing the lights comes before the check, which thereby also covers lights deleted
        // with their halo on. The settings stay in the slot until then.
        LightTest::TearDown();
        EXPECT_TRUE(GetHaloManagerPtr()->GetHalos().empty());
        SetManagerInSlot(kRenderSettingsSlot, nullptr);
        DeleteObject(m_Settings);
    }
    const HaloEntry* EntryOf(const Light& light) const
    {
        // Null means that the light holds no halo, which the tests rely on after switching it on
        // or off.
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
    const PackedColorRGBA expected(uint8_t(k * 255.0f + 0.5f), uint8_t(0.5f * k * 255.0f + 0.5f), 0,
                                   uint8_t(k * 255.0f + 0.5f));
    EXPECT_EQ(expected, PackedColorRGBA::FromUInt32(entry->color));
    // The strength 0.5 times the range 8.
    EXPECT_EQ(4.0f, entry->size);
    EXPECT_EQ(Vector3f(1, 2, 3), entry->position);
    EXPECT_EQ(1u << 4, entry->layerMask);

    light.GetGameObject().GetTransform().SetPosition(Vector3f(7, 8, 9));
    EXPECT_EQ(Vector3f(7, 8, 9), EntryOf(light)->position);
    m_Settings->SetHaloStrength(1.0f);
    m_Settings->RefreshAllLights();
    EXPECT_EQ(8.0f, EntryOf(light)->size);

    // Disabling gives the handle back, and enabling makes a new entry without another call to
    // SetDrawHalo.
    light.SetEnabled(false);
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_TRUE(GetHaloManagerPtr()->GetHalos().empty());
    light.SetEnabled(true);
    EXPECT_NE(nullptr, EntryOf(light));
    light.SetDrawHalo(false);
    EXPECT_TRUE(GetHaloManagerPtr()->GetHalos().empty());
    light.SetDrawHalo(true); // deleted with its halo on: the fixture checks the entry goes too
}

// The engine has no flare class: these tests give the manager a flare of their own.
constexpr int32_t kTestFlareID = 0x7F00F1B;
FlareAsset s_TestFlare;
// Knows a single ID and answers null for others, which leaves a light without an entry.
FlareAsset* ResolveTestFlare(int32_t instanceID)
{
    return instanceID == kTestFlareID ? &s_TestFlare : nullptr;
}

TEST_F(LightHaloTest, ALightWithAResolvingFlareHoldsAnEntryWhileEnabled)
{
    // Looking along -x: the flare holds the light's forward direction.
    Light& sun = NewLight(kLightDirectional, Vector3f(1, 2, 3), Quaternionf(0.0f, -0.70710677f, 0.0f, 0.70710677f));
    sun.SetFlare(PPtr<Flare>(kTestFlareID));
    EXPECT_EQ(-1, sun.GetFlareHandle()) << "nothing resolves the flare yet";

    SetFlareAssetResolver(&ResolveTestFlare);
    sun.GetGameObject().SetLayer(3);
    // SetFlare is not called again: the light must pick up its entry from what happens after the
    // resolver is set.
    sun.SetIntensity(2.0f);
    ASSERT_NE(-1, sun.GetFlareHandle());
    const FlareEntry& entry = GetFlareManager().GetEntries()[size_t(sun.GetFlareHandle())];
    EXPECT_TRUE(entry.active);
    EXPECT_TRUE(entry.directional);
    // A directional light stores its direction in the position field, so its place (1, 2, 3) does
    // not appear.
    EXPECT_NEAR(-1.0f, entry.position.x, 1e-6f);
    EXPECT_NEAR(0.0f, entry.position.z, 1e-6f);
    EXPECT_EQ(kTestFlareID, entry.flare);
    // The intensity 2 scales the white colour in all four channels, alpha included, and nothing is
    // clamped to 1.
    EXPECT_EQ(ColorRGBA(2, 2, 2, 2), entry.color);
    EXPECT_EQ(1 << 3, entry.layers);
    // 6 has bits 1 and 2 set, so two layers are ignored, whatever layer the light is on.
    EXPECT_EQ(6, entry.ignoreLayers);
    EXPECT_EQ(m_Settings->GetFlareStrength(), entry.brightness);
    EXPECT_EQ(m_Settings->GetFlareFadeSpeed(), entry.fadeSpeed);

    Light& lamp = NewLight(kLightPoint, Vector3f(4, 5, 6));
    lamp.SetFlare(PPtr<Flare>(kTestFlareID));
    const FlareEntry& point = GetFlareManager().GetEntries()[size_t(lamp.GetFlareHandle())];
    EXPECT_FALSE(point.directional);
    EXPECT_EQ(Vector3f(4, 5, 6), point.position);

    // Disabling resets the light's handle to -1, so the index is saved first. The slot stays in
    // the list and is only marked inactive.
    const int index = sun.GetFlareHandle();
    sun.SetEnabled(false);
    EXPECT_EQ(-1, sun.GetFlareHandle());
    EXPECT_FALSE(GetFlareManager().GetEntries()[size_t(index)].active);
    SetFlareAssetResolver(nullptr);
    // The lamp is told to look its flare up again; with no resolver left it gives up its entry
    // although it is still enabled.
    lamp.UpdateFlare();
    EXPECT_EQ(-1, lamp.GetFlareHandle());
}
} // namespace
