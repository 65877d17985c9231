// The managed Light on real lights: colour and intensity through the natives and through the managed
// wrapper, the intensity clamp, null receivers, and the module's registration under the full keys; the
// scene fog, the skybox material and the projector values through their managed classes.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Light.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/Renderer.h"
#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Lighting/LightInternalCalls.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
// Adds nothing to the light fixture; the type only gives these tests a suite name of their own.
class LightInternalCalls : public LightTest
{
};

// The colour passes through pointers and the intensity by value, and each is written on one side
// and read on the other.
TEST_F(LightInternalCalls, ColourAndIntensityReachTheLightBothWays)
{
    Light& light = NewLight(kLightPoint);
    // The wrapper is the managed object that stands for this light. The natives take it as their
    // receiver, and the cast below uses the same object as a managed Light.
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
    // The setter accepts 12 and the light stores 8, so the getter shows the clamped value and not
    // the one passed in.
    EXPECT_EQ(8.0f, managed->get_intensity());
    managed->set_color(ZentuEngine::Color{0.0f, 0.25f, 1.0f, 1.0f});
    EXPECT_EQ(ColorRGBA(0.0f, 0.25f, 1.0f, 1.0f), light.GetColor());
    EXPECT_EQ(1.0f, managed->get_color().b);
}

TEST_F(LightInternalCalls, ANullOrDestroyedLightRaisesNullReference)
{
    // The text is the exception's type, a colon and the message, which is empty here.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Light_get_intensity(nullptr); }));
    Light& light = NewLight(kLightDirectional);
    System::Object* self = GetOrCreateScriptingWrapper(&light);
    // The managed object outlives the native light. A later call must notice that its light is
    // gone and raise the same exception as for a null receiver.
    DeleteLight(light);
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Light_set_intensity(self, 1.0f); }));
}

TEST_F(LightInternalCalls, ScriptsChangeTheSceneFogAndReadTheSkyAndProjectorMaterials)
{
    // Without render settings the fog setters change nothing.
    ZentuEngine::RenderSettings::set_fogDensity(0.5f);
    // The settings are created only after the first fog call, which therefore ran with nothing to
    // write to.
    auto* settings =
        static_cast<RenderSettings*>(ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    // The static fog setters take no receiver and find the settings through this slot, so the
    // calls that follow take effect.
    SetManagerInSlot(kRenderSettingsSlot, settings);
    ZentuEngine::RenderSettings::set_fogDensity(0.25f);
    ZentuEngine::RenderSettings::set_fogColor(ZentuEngine::Color{0.1f, 0.2f, 0.3f, 1.0f});
    EXPECT_EQ(0.25f, settings->GetFogDensity());
    EXPECT_EQ(ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f), settings->GetFogColor());

    Material* material = Material::CreateWithShader(nullptr, 0);
    GameObject& holder = NewGameObject("Sky");
    auto* skybox = static_cast<Skybox*>(ProduceObject(kClassSkybox, 0, kMemBaseObject, kCreateObjectDefault));
    auto* projector = static_cast<Projector*>(ProduceObject(kClassProjector, 0, kMemBaseObject, kCreateObjectDefault));
    skybox->Reset();
    projector->Reset();
    // Both components are reset before they join the game object, so they start from their default
    // values.
    holder.AddComponentInternal(skybox);
    holder.AddComponentInternal(projector);
    auto* managedSkybox = static_cast<ZentuEngine::Skybox*>(GetOrCreateScriptingWrapper(skybox));
    // An empty native reference arrives as a null managed object, not as a wrapper around nothing.
    EXPECT_EQ(nullptr, managedSkybox->get_material());
    managedSkybox->set_material(static_cast<ZentuEngine::Material*>(GetOrCreateScriptingWrapper(material)));
    EXPECT_EQ(material, skybox->GetMaterial());
    // The getter must return the wrapper the material already has. A second one would make two
    // references to the same material compare as different.
    EXPECT_EQ(GetOrCreateScriptingWrapper(material), static_cast<System::Object*>(managedSkybox->get_material()));
    // Null is a valid argument and clears the material.
    managedSkybox->set_material(nullptr);
    EXPECT_EQ(nullptr, skybox->GetMaterial());

    projector->SetMaterial(material);
    projector->SetOrthographicSize(3.5f);
    auto* managedProjector = static_cast<ZentuEngine::Projector*>(GetOrCreateScriptingWrapper(projector));
    // The values were set on the native projector, so this checks the reading direction alone.
    EXPECT_EQ(3.5f, managedProjector->get_orthographicSize());
    EXPECT_EQ(GetOrCreateScriptingWrapper(material), static_cast<System::Object*>(managedProjector->get_material()));

    // The projector is deleted while its managed object is kept, to show that these natives check
    // for a lost native side as the light's do.
    DeleteObject(projector);
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Projector_get_orthographicSize(managedProjector); }));
    DeleteObject(skybox);
    // The material goes after the skybox and the projector, which were both given it.
    DeleteObject(material);
    // The slot is emptied before the settings are deleted, so it does not point at a deleted
    // object.
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DeleteObject(settings);
}

// Needs no light and so no fixture: the test program's environment has bound the natives before
// the tests start.
TEST(LightingModule, RegistrationBindsTheLightingKeys)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    // The set drops repeated keys, so this counts 10 distinct ones. Adding or removing a native of
    // the module changes the number.
    EXPECT_EQ(10u, std::set<std::string>(bound.begin(), bound.end()).size());
    // These keys are the class and method name alone.
    for (const char* key : {"ZentuEngine.RenderSettings::set_fogDensity", "ZentuEngine.Skybox::set_material",
                            "ZentuEngine.Projector::get_material"})
        EXPECT_NE(nullptr, zm::ResolveInternalCall(key)) << key;
    // The Light keys also carry the parameter types, with & for a reference, and must resolve in
    // this full form.
    for (const char* key : {"ZentuEngine.Light::INTERNAL_get_color(ZentuEngine.Color&)",
                            "ZentuEngine.Light::set_intensity(System.Single)"})
        EXPECT_NE(nullptr, zm::ResolveInternalCall(key)) << key;
}
} // namespace
