// The managed Light on real lights: colour and intensity through the natives and through the managed
// wrapper, the intensity clamp, null receivers, and the module's registration under the full keys.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Light.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Lighting/LightInternalCalls.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
class LightInternalCalls : public LightTest
{
};

TEST_F(LightInternalCalls, ColourAndIntensityReachTheLightBothWays)
{
    Light& light = NewLight(kLightPoint);
    System::Object* self = GetOrCreateScriptingWrapper(&light);
    const ColorRGBA coral(1.0f, 0.5f, 0.3f, 1.0f);
    Light_INTERNAL_set_color(self, &coral);
    Light_set_intensity(self, 2.5f);
    EXPECT_EQ(coral, light.GetColor());
    EXPECT_EQ(2.5f, Light_get_intensity(self));
    ColorRGBA read;
    Light_INTERNAL_get_color(self, &read);
    EXPECT_EQ(coral, read);

    // The managed wrapper takes the same way; the engine clamps the intensity.
    auto* managed = static_cast<ZentuEngine::Light*>(self);
    managed->set_intensity(12.0f);
    EXPECT_EQ(8.0f, managed->get_intensity());
    managed->set_color(ZentuEngine::Color{0.0f, 0.25f, 1.0f, 1.0f});
    EXPECT_EQ(ColorRGBA(0.0f, 0.25f, 1.0f, 1.0f), light.GetColor());
    EXPECT_EQ(1.0f, managed->get_color().b);
}

TEST_F(LightInternalCalls, ANullOrDestroyedLightRaisesNullReference)
{
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Light_get_intensity(nullptr); }));
    Light& light = NewLight(kLightDirectional);
    System::Object* self = GetOrCreateScriptingWrapper(&light);
    DeleteLight(light);
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Light_set_intensity(self, 1.0f); }));
}

TEST(LightingModule, RegistrationBindsTheLightKeysWithTheirParameterLists)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    EXPECT_EQ(4u, std::set<std::string>(bound.begin(), bound.end()).size());
    for (const char* key : {"ZentuEngine.Light::INTERNAL_get_color(ZentuEngine.Color&)",
                            "ZentuEngine.Light::set_intensity(System.Single)"})
        EXPECT_NE(nullptr, zm::ResolveInternalCall(key)) << key;
}
} // namespace
