// The managed Renderer's natives on the test renderer: flags, material slots, world bounds, sorting
// values, the receiver conversion and the module's registration.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Renderer/RendererInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Runtime/Objects/Renderer/RendererTestSupport.h"

namespace
{
// Owns the materials a test makes or causes to be made. Tests call the natives directly with
// managed wrappers and compare the result with the state of the native renderer.
class RendererInternalCalls : public RendererTest
{
protected:
    void TearDown() override
    {
        // Covers copies made by a native as well, provided that the test has added them to this
        // list.
        for (Object* material : m_Materials)
            DeleteObject(material);
        RendererTest::TearDown();
    }
    Object& NewMaterial()
    {
        Object* material = ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault);
        m_Materials.push_back(material);
        return *material;
    }
    // An object keeps one wrapper, so tests can compare wrapper pointers to tell whether two
    // results are the same object.
    static System::Object* Wrap(Object& object) { return GetOrCreateScriptingWrapper(&object); }

    std::vector<Object*> m_Materials;
};

TEST_F(RendererInternalCalls, FlagsAndSortingValuesReadAndWriteTheRenderer)
{
    TestRenderer& renderer = NewRegisteredRenderer("hull");
    System::Object* self = Wrap(renderer);
    EXPECT_TRUE(Renderer_get_enabled(self));
    Renderer_set_enabled(self, false);
    EXPECT_FALSE(Renderer_get_enabled(self));
    EXPECT_FALSE(renderer.ShouldBeInScene()) << "disabling takes the renderer out of the scene";
    Renderer_set_enabled(self, true);
    EXPECT_TRUE(renderer.GetEnabled());

    // The mode starts at 3, a value the boolean setter does not produce, so the 1 that follows
    // must come from the setter. True stores 1 and false stores 0.
    renderer.SetShadowCastingMode(3);
    Renderer_set_castShadows(self, true);
    EXPECT_EQ(1, renderer.GetShadowCastingMode());
    Renderer_set_castShadows(self, false);
    EXPECT_EQ(0, renderer.GetShadowCastingMode());
    Renderer_set_receiveShadows(self, false);
    EXPECT_FALSE(renderer.GetReceiveShadows());

    // Set on the native side and read through the getters; the negative order shows that the sign
    // survives.
    renderer.SetSortingOrder(-3);
    renderer.SetSortingLayerID(0x12345678);
    EXPECT_EQ(-3, Renderer_get_sortingOrder(self));
    EXPECT_EQ(0x12345678, Renderer_get_sortingLayerID(self));
}

TEST_F(RendererInternalCalls, SetMaterialMakesOneSlotWhenThereIsNoneAndReplacesSlotZeroOtherwise)
{
    Object& material = NewMaterial();
    Object& other = NewMaterial();
    struct Case
    {
        int slotsBefore;
        int slotsAfter;
    };
    // A renderer without slots grows to one; with one or three slots the count stays as it was.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}})
    {
        TestRenderer& renderer = AddRenderer(NewGameObject("r"));
        renderer.SetMaterialCount(c.slotsBefore);
        // Another material in the last slot shows that replacing slot 0 leaves the rest alone.
        if (c.slotsBefore == 3)
            renderer.SetMaterialAt(other.GetInstanceID(), 2);
        Renderer_set_material(Wrap(renderer), Wrap(material));
        EXPECT_EQ(c.slotsAfter, renderer.GetMaterialCount()) << c.slotsBefore;
        EXPECT_EQ(material.GetInstanceID(), renderer.GetMaterial(0)) << c.slotsBefore;
        if (c.slotsBefore == 3)
        {
            EXPECT_EQ(other.GetInstanceID(), renderer.GetMaterial(2));
        }
        // The slot itself stays and its material ID becomes 0.
        Renderer_set_material(Wrap(renderer), nullptr);
        EXPECT_EQ(0, renderer.GetMaterial(0)) << "a null material empties the slot";
    }
}

TEST_F(RendererInternalCalls, SharedMaterialsGiveOneWrapperPerSlotAndNullForEmptySlots)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r"));
    System::Object* self = Wrap(renderer);
    renderer.SetMaterialCount(0);
    // Without slots the single getter gives null, while the array getter gives an array of length
    // zero.
    EXPECT_EQ(nullptr, Renderer_get_sharedMaterial(self));
    System::Array* none = Renderer_get_sharedMaterials(self);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, GetScriptingArrayLength(none));

    Object& first = NewMaterial();
    Object& third = NewMaterial();
    // Slot 1 is left unset on purpose, so the array must hold a null in the middle and not close
    // the gap.
    renderer.SetMaterialCount(3);
    renderer.SetMaterialAt(first.GetInstanceID(), 0);
    renderer.SetMaterialAt(third.GetInstanceID(), 2);
    EXPECT_EQ(Wrap(first), Renderer_get_sharedMaterial(self));
    System::Array* materials = Renderer_get_sharedMaterials(self);
    ASSERT_EQ(3, GetScriptingArrayLength(materials));
    EXPECT_EQ(Wrap(first), GetScriptingArrayReferenceElement(materials, 0));
    EXPECT_EQ(nullptr, GetScriptingArrayReferenceElement(materials, 1));
    EXPECT_EQ(Wrap(third), GetScriptingArrayReferenceElement(materials, 2));

    // A slot naming an object that is no material reads as empty.
    GameObject& unrelated = NewGameObject("not a material");
    // The ID belongs to a live object of another class, so the getter has to check the type and
    // not just whether the ID resolves.
    renderer.SetMaterialAt(unrelated.GetInstanceID(), 0);
    EXPECT_EQ(nullptr, Renderer_get_sharedMaterial(self));
}

TEST_F(RendererInternalCalls, BoundsAreTheWorldBoxOfTheFirstRendererOrAllZero)
{
    TestRenderer& renderer = NewRegisteredRenderer("hull", Vector3f(1, 2, 3));
    // Filled with values that fit no expected result, so the native has to write both centre and
    // extent.
    AABB bounds(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    Renderer_INTERNAL_get_bounds(Wrap(renderer), &bounds);
    EXPECT_EQ(Vector3f(1, 2, 3), bounds.m_Center);
    // The extent is half the size: 0.5 each way from (1, 2, 3) gives a box from (0.5, 1.5, 2.5) to
    // (1.5, 2.5, 3.5).
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), bounds.m_Extent);

    // A renderer scaled flat: zero extents give the all-zero box, centre included.
    TestRenderer& flat = NewRegisteredRenderer("flat", Vector3f(4, 5, 6));
    flat.GetGameObject().GetTransform().SetLocalScale(Vector3f::zero);
    // The box still holds the first renderer's values, so zeros here prove that it was
    // overwritten.
    Renderer_INTERNAL_get_bounds(Wrap(flat), &bounds);
    EXPECT_EQ(Vector3f::zero, bounds.m_Center);
    EXPECT_EQ(Vector3f::zero, bounds.m_Extent);
}

TEST_F(RendererInternalCalls, ANullOrDestroyedRendererRaisesNullReference)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r"));
    // The wrapper is taken while the renderer is alive and outlives it, which gives a managed
    // object with no native one behind it.
    System::Object* stale = Wrap(renderer);
    DeleteRenderer(renderer);
    // The cast gives both list elements the same type, which the loop's initializer list needs.
    for (System::Object* receiver : {static_cast<System::Object*>(nullptr), stale})
    {
        // Nothing follows the colon because the exception carries no message. The three calls
        // cover a getter, a setter and a native that returns an array.
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Renderer_get_enabled(receiver); }));
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Renderer_set_material(receiver, nullptr); }));
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Renderer_get_sharedMaterials(receiver); }));
    }
}

TEST_F(RendererInternalCalls, MaterialIsTheRenderersOwnCopyMadeOnceAndStoredInSlotZero)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r"));
    System::Object* self = Wrap(renderer);
    Object& shared = NewMaterial();
    shared.SetName("Kelp");
    renderer.SetMaterialCount(2);
    renderer.SetMaterialAt(shared.GetInstanceID(), 0);

    // Reading this property changes the renderer: the first call clones the material in slot 0 and
    // stores the clone there.
    System::Object* own = Renderer_get_material(self);
    Object* copy = GetNativeObjectFromWrapper(own);
    ASSERT_NE(nullptr, copy);
    // The native made this copy, so it is handed to the fixture for deletion along with the
    // materials made by the test.
    m_Materials.push_back(copy);
    EXPECT_NE(&shared, copy);
    EXPECT_STREQ("Kelp (Instance)", copy->GetName());
    EXPECT_EQ(copy->GetInstanceID(), renderer.GetMaterial(0)) << "the copy replaces the shared material";
    EXPECT_EQ(2, renderer.GetMaterialCount());
    // The material in slot 0 is now the renderer's own, so it is returned as it is and not cloned
    // again.
    EXPECT_EQ(own, Renderer_get_material(self)) << "a second call gives the same copy";
    EXPECT_EQ(own, Renderer_get_sharedMaterial(self));
    EXPECT_STREQ("Kelp", shared.GetName()) << "the shared material is untouched";

    // A second renderer sharing the material gets a copy of its own.
    TestRenderer& other = AddRenderer(NewGameObject("o"));
    // The setter stores the shared material itself. The copy is made by the getter on the next
    // line.
    Renderer_set_material(Wrap(other), Wrap(shared));
    Object* otherCopy = GetNativeObjectFromWrapper(Renderer_get_material(Wrap(other)));
    m_Materials.push_back(otherCopy);
    EXPECT_NE(copy, otherCopy);
}

TEST(RendererModule, RegistrationBindsEveryRendererKey)
{
    // Needs no fixture, as it reads the keys that the program's environment has already bound.
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    // The set merges repeated keys, so the count below is of distinct ones.
    std::set<std::string> keys(bound.begin(), bound.end());
    // The engine API's Renderer has 11 internal calls.
    EXPECT_EQ(11u, keys.size());
}
} // namespace
