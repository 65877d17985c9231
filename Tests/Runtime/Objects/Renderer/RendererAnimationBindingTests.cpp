#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/Renderer/RendererAnimationBinding.h"
#include "Runtime/Player/IAnimation.h"
#include "Runtime/Player/IEnlighten.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Tests/Runtime/Objects/Renderer/RendererTestSupport.h"

namespace
{
// Keeps the emission updates it receives; the other requests are ignored.
class RecordingLighting : public IEnlighten
{
public:
    bool UpdateInstanceEmission(Object* renderer, const ColorRGBA& color) override
    {
        calls.push_back({renderer, color});
        return true;
    }
    bool RequestAlbedoUpdate(int) override { return false; }
    void LoadSceneGIData(int) override {}
    void SyncGIData(const char*) override {}
    void RequestAlbedoUpdateForAllSystems() override {}
    struct Call
    {
        Object* renderer;
        ColorRGBA color;
    };
    std::vector<Call> calls;
};

// Mirrors the set of current registrations, so an entry left at the end of a test means that its
// removal was missed.
class RecordingAnimation : public IAnimation
{
public:
    void RegisterCustomBinding(int classID, int bindingType, IAnimationBinding* binding) override
    {
        registered.push_back({classID, bindingType, binding});
    }
    void UnregisterCustomBinding(int classID, int bindingType) override
    {
        // Both class and type must match, since the two renderer bindings share a class and differ
        // in type alone.
        std::erase_if(registered, [&](const Entry& e) { return e.classID == classID && e.type == bindingType; });
    }
    struct Entry
    {
        int classID;
        int type;
        IAnimationBinding* binding;
    };
    std::vector<Entry> registered;
};

class RendererAnimationBindingTest : public RendererTest
{
protected:
    // Generates and binds an attribute of the material-property binding for the renderer.
    BoundCurve BindProperty(Renderer& renderer, const char* attribute)
    {
        uint32_t key = 0;
        EXPECT_TRUE(properties.GenerateBinding(attribute, false, key)) << attribute;
        // The bound curve carries the renderer with it, so the get and set calls need no other
        // argument to find their target.
        BoundCurve bound{&renderer, 0};
        EXPECT_EQ(kBoundFloatValue, properties.BindValue(key, bound)) << attribute;
        return bound;
    }

    // Handles attributes of the form m_Materials.Array.data[n], whose values are object
    // references.
    RendererAnimationBinding slots;
    // Handles attributes that start with "material.", whose values are floats.
    RendererMaterialAnimationBinding properties;
};

TEST_F(RendererAnimationBindingTest, MaterialSlotAttributes)
{
    struct Case
    {
        const char* attribute;
        bool objectCurve;
        bool accepted;
        uint32_t slot;
    };
    // The same text is accepted for an object curve and refused for a float curve. An index must
    // be all digits and have its closing bracket, so "-1", "x", an empty index and "data[3" are
    // refused.
    const Case cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2},
        {"m_Materials.Array.data[17]", true, true, 17},
        {"m_Materials.Array.data[2]", false, false, 0},
        {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[x]", true, false, 0},
        {"m_Materials.Array.data[]", true, false, 0},
        {"m_Materials.Array.data[3", true, false, 0},
        {"m_Materials.Array.size", true, false, 0},
        {"material._Color", true, false, 0},
    };
    for (const Case& c : cases)
    {
        // A start value that matches no expected slot, so an accepted attribute has to write the
        // key to pass.
        uint32_t key = 12345;
        EXPECT_EQ(c.accepted, slots.GenerateBinding(c.attribute, c.objectCurve, key)) << c.attribute;
        if (c.accepted)
        {
            EXPECT_EQ(c.slot, key) << c.attribute;
        }
    }
    // The key is the slot number itself and goes through unchanged. No renderer is needed to bind
    // it.
    BoundCurve bound{nullptr, 0};
    EXPECT_EQ(kBoundMaterialReference, slots.BindValue(4, bound));
    EXPECT_EQ(4u, bound.attribute);
}

TEST_F(RendererAnimationBindingTest, MaterialSlotValuesStayWithinTheMaterialCount)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    renderer.SetMaterialCount(2);
    renderer.SetMaterialAt(-30, 1);
    BoundCurve second{&renderer, 1};
    // Slot 2 is one past the end of a renderer with two slots, so writing to it must not add a
    // slot and reading it gives 0.
    BoundCurve third{&renderer, 2};
    EXPECT_EQ(-30, slots.GetObjectReferenceValue(second));
    slots.SetObjectReferenceValue(second, -40);
    EXPECT_EQ(-40, renderer.GetMaterial(1));
    slots.SetObjectReferenceValue(third, -50);
    EXPECT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(0, slots.GetObjectReferenceValue(third));
    // Slots hold references, so a float read gives zero even for a slot that is filled.
    EXPECT_EQ(0.0f, slots.GetFloatValue(second));
}

TEST_F(RendererAnimationBindingTest, MaterialPropertyAttributes)
{
    struct Case
    {
        const char* attribute;
        bool objectCurve;
        bool accepted;
        const char* name;
        uint32_t kind;
        uint32_t component;
    };
    // The letter after the last dot picks the component, and its family picks the kind: ".a" is
    // component 3 of a colour, ".z" is component 2 of a vector, and no suffix means a plain float.
    // An unknown letter, two letters or an empty suffix is refused.
    const Case cases[] = {
        {"material._Color.a", false, true, "_Color", kMaterialPropertyColor, 3},
        {"material._Color.g", false, true, "_Color", kMaterialPropertyColor, 1},
        {"material._MainTex_ST.z", false, true, "_MainTex_ST", kMaterialPropertyVector, 2},
        {"material._Glossiness", false, true, "_Glossiness", kMaterialPropertyFloat, 0},
        {"material._Color.q", false, false, "", 0, 0},
        {"material._Color.ab", false, false, "", 0, 0},
        {"material._Color.", false, false, "", 0, 0},
        {"material.", false, false, "", 0, 0},
        {"material._Color.a", true, false, "", 0, 0},
        {"materials._Color", false, false, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t key = 0;
        ASSERT_EQ(c.accepted, properties.GenerateBinding(c.attribute, c.objectCurve, key)) << c.attribute;
        if (!c.accepted)
            continue;
        // The key packs three fields: the name's hash under the mask, two bits of component, and
        // the kind in the bits above.
        EXPECT_EQ(PropertyNameHash(c.name) & kMaterialPropertyMask, key & kMaterialPropertyMask) << c.attribute;
        EXPECT_EQ(c.component, (key >> kMaterialPropertyComponentShift) & 3u) << c.attribute;
        EXPECT_EQ(c.kind, key >> kMaterialPropertyKindShift) << c.attribute;

        // Generating entered the name, so binding finds its id.
        BoundCurve bound{nullptr, 0};
        ASSERT_EQ(kBoundFloatValue, properties.BindValue(key, bound)) << c.attribute;
        // Binding replaces the hash with the property's id and leaves the component and kind bits
        // as they were.
        EXPECT_EQ(uint32_t(FastPropertyName::NameToID(c.name)), bound.attribute & kMaterialPropertyMask);
        EXPECT_EQ(key & ~kMaterialPropertyMask, bound.attribute & ~kMaterialPropertyMask);
    }
    // A hash alone cannot be turned back into a name, so a name that was not entered before cannot
    // be bound, and the result is 0.
    BoundCurve bound{nullptr, 0};
    EXPECT_EQ(0, properties.BindValue(PropertyNameHash("_NeverRegisteredName") & kMaterialPropertyMask, bound));
}

TEST_F(RendererAnimationBindingTest, ValuesGoToTheRenderersOverrides)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    const BoundCurve gloss = BindProperty(renderer, "material._Glossiness");
    const BoundCurve offsetZ = BindProperty(renderer, "material._MainTex_ST.z");
    const BoundCurve alpha = BindProperty(renderer, "material._Color.a");
    // Reading must not create the override block, as the null check after it confirms.
    EXPECT_EQ(0.0f, properties.GetFloatValue(gloss)); // no overrides yet
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());

    // The first write creates the block.
    properties.SetFloatValue(gloss, 0.25f);
    properties.SetFloatValue(offsetZ, 3.0f);
    properties.SetFloatValue(alpha, 0.5f);
    ASSERT_NE(nullptr, renderer.GetCustomProperties());
    EXPECT_EQ(0.25f, properties.GetFloatValue(gloss));
    EXPECT_EQ(3.0f, properties.GetFloatValue(offsetZ));
    EXPECT_EQ(0.5f, properties.GetFloatValue(alpha));
    FastPropertyName name;
    name.Init("_MainTex_ST");
    // The z curve addresses one float of a four-part vector, so its value must turn up at index 2.
    const float* vector = renderer.GetCustomProperties()->GetVector(name);
    ASSERT_NE(nullptr, vector);
    EXPECT_EQ(3.0f, vector[2]);

    // The block's hash has to follow its values; changing gloss from 0.25 to 0.75 must give a
    // different one.
    const uint32_t hash = renderer.GetCustomProperties()->GetHash();
    properties.SetFloatValue(gloss, 0.75f);
    EXPECT_NE(hash, renderer.GetCustomProperties()->GetHash());
}

TEST_F(RendererAnimationBindingTest, EmissionReachesTheLightingOnlyForDynamicLightmapsOnBlue)
{
    RecordingLighting lighting;
    SetEnlightenInterface(&lighting);
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    const BoundCurve red = BindProperty(renderer, "material._EmissionColor.r");
    const BoundCurve blue = BindProperty(renderer, "material._EmissionColor.b");
    const BoundCurve otherBlue = BindProperty(renderer, "material._TintColor.b");

    // Each step below changes one condition. Here property and component are right, but the
    // renderer has no dynamic lightmap.
    properties.SetFloatValue(blue, 1.0f); // no dynamic lightmap
    EXPECT_TRUE(lighting.calls.empty());

    renderer.SetLightmapIndexChecked(3, kDynamicLightmap);
    // With the lightmap set, red of the right property and blue of another one must both stay
    // silent.
    properties.SetFloatValue(red, 0.5f);
    properties.SetFloatValue(otherBlue, 0.5f);
    EXPECT_TRUE(lighting.calls.empty());
    // Blue of _EmissionColor on a dynamic lightmap meets all the conditions, so exactly one call
    // goes out.
    properties.SetFloatValue(blue, 0.25f);
    ASSERT_EQ(1u, lighting.calls.size());
    EXPECT_EQ(&renderer, lighting.calls[0].renderer);
    EXPECT_EQ(0.25f, lighting.calls[0].color.b);

    // Index 0xFFFE does not count as a usable dynamic lightmap, so the call count stays at one.
    renderer.SetLightmapIndexChecked(0xFFFE, kDynamicLightmap);
    properties.SetFloatValue(blue, 0.5f);
    EXPECT_EQ(1u, lighting.calls.size());
    SetEnlightenInterface(nullptr);
}

TEST_F(RendererAnimationBindingTest, BothBindingsRegisterWithTheAnimationModuleForRenderer)
{
    RecordingAnimation animation;
    SetAnimationInterface(&animation);
    RegisterRendererAnimationBindings();
    // Entries are checked by position, so the order of registration matters here: slots first as
    // type 21, properties second as type 22.
    ASSERT_EQ(2u, animation.registered.size());
    EXPECT_EQ(kClassRenderer, animation.registered[0].classID);
    EXPECT_EQ(21, animation.registered[0].type);
    EXPECT_NE(nullptr, dynamic_cast<RendererAnimationBinding*>(animation.registered[0].binding));
    EXPECT_EQ(22, animation.registered[1].type);
    EXPECT_NE(nullptr, dynamic_cast<RendererMaterialAnimationBinding*>(animation.registered[1].binding));
    UnregisterRendererAnimationBindings();
    EXPECT_TRUE(animation.registered.empty());
    SetAnimationInterface(nullptr);
}
} // namespace
