// Legacy curve binding: key hashing and the key set, the material attribute grammar, transform and
// game-object bindings, fields bound through the serialized layout, and writes through bound curves.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
// Builds a key that can be inserted or looked up at once. The index is not set here:
// InsertLegacyCurveKey writes it.
LegacyCurveKey MakeBindingKey(const char* path, int classID, const char* attribute, int script = 0)
{
    LegacyCurveKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    key.scriptInstanceID = script;
    // Hashing comes after the assignments because it reads the path and attribute from the key; a
    // key changed later would need hashing again.
    HashLegacyCurveKey(key);
    return key;
}

// Pins exact hash values, so a change to the hash function shows up here even if inserting and
// finding still agree with each other.
TEST(LegacyCurveKeyTest, HashesPathAndAttributeOnly)
{
    // Two empty strings still leave 4. That 4 is not the class ID, since the key for "a" below has
    // class 1 and mixes in the same 4.
    EXPECT_EQ(4u, MakeBindingKey("", kClassTransform, "").hash);
    // Class and script do not enter the hash, so these two keys collide. The set therefore has to
    // compare those fields itself to keep such keys apart.
    EXPECT_EQ(MakeBindingKey("Fin", kClassTransform, "m_LocalPosition").hash,
              MakeBindingKey("Fin", kClassMonoBehaviour, "m_LocalPosition", 7).hash);
    // ELF hash of "a" is 97; bytes above 127 count as negative (unsigned bytes would give 0xF01).
    EXPECT_EQ(97u ^ 4u, MakeBindingKey("a", 1, "").hash);
    // With signed bytes, 0xF0 adds -16 and gives 0xFFFFFFF0; folding the top four bits back in and
    // clearing them leaves 0x0FFFFF00. Shifting by four and adding 1 gives 0xFFFFF001, which folds
    // to 0x0FFFF0F1.
    EXPECT_EQ(0x0FFFF0F1u, ElfHash("\xF0\x01"));
    // Hashes below 2 are reserved for the set's markers.
    EXPECT_GE(MakeBindingKey("", 1, "\x04").hash, 2u);
}

// An index is the number of distinct keys inserted before the key, which lets BindLegacyCurves
// keep its results in a plain array with one entry per key.
TEST(LegacyCurveKeyTest, IndicesFollowFirstInsertion)
{
    LegacyCurveKeySet set;
    InitLegacyCurveKeySet(set, 16);
    LegacyCurveKey keys[] = {
        MakeBindingKey("", kClassTransform, "m_LocalPosition"),
        MakeBindingKey("Fin", kClassTransform, "m_LocalPosition"),
        MakeBindingKey("", kClassTransform, "m_LocalPosition"),
        MakeBindingKey("", kClassMonoBehaviour, "m_LocalPosition", 3),
        MakeBindingKey("", kClassMonoBehaviour, "m_LocalPosition", 4),
    };
    // The third key repeats the first, so it is not new and gets index 0 back. The last two share
    // path, attribute and hash with the first, but differ from it in class and from each other in
    // script, so they become 2 and 3.
    const bool expectedNew[] = {true, true, false, true, true};
    const int32_t expectedIndex[] = {0, 1, 0, 2, 3};
    for (size_t i = 0; i < 5; ++i)
    {
        // The call writes the index into the key passed in, for a duplicate as well, so the caller
        // can use keys[i].index whatever the return value is.
        EXPECT_EQ(expectedNew[i], InsertLegacyCurveKey(set, keys[i])) << i;
        EXPECT_EQ(expectedIndex[i], keys[i].index) << i;
    }
    EXPECT_EQ(4u, set.size());
    // Lookup goes by content: this key is built afresh and was never inserted, yet it finds index
    // 1. A key that is absent gives -1, not an index to use.
    EXPECT_EQ(1, FindLegacyCurveKey(set, MakeBindingKey("Fin", kClassTransform, "m_LocalPosition")));
    EXPECT_EQ(-1, FindLegacyCurveKey(set, MakeBindingKey("Tail", kClassTransform, "m_LocalPosition")));
}

class LegacyCurveBindingTest : public LegacyAnimationTest
{
};

// Records what material curves ask of the material owner.
class RecordingMaterialTarget : public ILegacyMaterialTarget
{
public:
    bool SetFloat(Renderer&, int slot, int propertyID, float value) override
    {
        calls.push_back({11, slot, propertyID, 0, value});
        return true;
    }
    bool SetColorComponent(Renderer&, int slot, int propertyID, int component, float value) override
    {
        calls.push_back({12, slot, propertyID, component, value});
        return true;
    }
    bool SetTextureScaleOffsetComponent(Renderer&, int slot, int propertyID, int component, float value) override
    {
        calls.push_back({13, slot, propertyID, component, value});
        return true;
    }
    struct Call
    {
        // Tells which setter was called: 11 for SetFloat, 12 for SetColorComponent, 13 for
        // SetTextureScaleOffsetComponent.
        int kind;
        int slot;
        int propertyID;
        // A plain float has no component, so SetFloat records 0 here.
        int component;
        float value;
    };
    std::vector<Call> calls;
};

TEST_F(LegacyCurveBindingTest, MaterialAttributeGrammar)
{
    // Components count from 0: x and r are 0, g is 1, b is 2, a and w are 3, while sx, sy, ox and
    // oy run from 0 to 3. Text after x is ignored, but "red" does not pass for r. A slot prefix
    // needs the dot after its bracket: "[2]._Color.a" is slot 2, component 3, and "[2]_Color" does
    // not bind.
    struct
    {
        const char* attribute;
        bool binds;
        uint32_t kind;
        uint32_t component;
        intptr_t slot;
    } cases[] = {
        {"_Glow", true, kLegacyBindingMaterialFloat, 0, 0},
        {"_Color.x", true, kLegacyBindingMaterialVectorComponent, 0, 0},
        {"_Color.xanything", true, kLegacyBindingMaterialVectorComponent, 0, 0},
        {"_Color.r", true, kLegacyBindingMaterialVectorComponent, 0, 0},
        {"_Color.red", false, 0, 0, 0},
        {"_Color.g", true, kLegacyBindingMaterialVectorComponent, 1, 0},
        {"_Color.b", true, kLegacyBindingMaterialVectorComponent, 2, 0},
        {"_Color.a", true, kLegacyBindingMaterialVectorComponent, 3, 0},
        {"_Color.w", true, kLegacyBindingMaterialVectorComponent, 3, 0},
        {"_MainTex.sx", true, kLegacyBindingMaterialScaleOffsetComponent, 0, 0},
        {"_MainTex.sy", true, kLegacyBindingMaterialScaleOffsetComponent, 1, 0},
        {"_MainTex.ox", true, kLegacyBindingMaterialScaleOffsetComponent, 2, 0},
        {"_MainTex.oy", true, kLegacyBindingMaterialScaleOffsetComponent, 3, 0},
        {"[2]._Color.a", true, kLegacyBindingMaterialVectorComponent, 3, 2},
        {"[2]_Color", false, 0, 0, 0},
        {"_Color.q", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Both outputs start with values no case expects, so a refused attribute passes only if
        // the binder resets them to null and 0.
        void* value = reinterpret_cast<void*>(1);
        uint32_t code = 99;
        EXPECT_EQ(c.binds, BindLegacyCurve(GetLegacyCurveBinder(), kClassMaterial, *m_Root, c.attribute, value, code))
            << c.attribute;
        EXPECT_EQ(c.kind, LegacyBindingKindOf(code)) << c.attribute;
        // The component sits in the top four bits of the code, so component 3 appears as
        // 0x30000000 beside the kind.
        EXPECT_EQ(c.component, code >> 28) << c.attribute;
        // For materials the value pointer carries the slot number itself, not an address, and must
        // not be dereferenced.
        EXPECT_EQ(c.slot, reinterpret_cast<intptr_t>(value)) << c.attribute;
    }
}

TEST_F(LegacyCurveBindingTest, BindsTransformsGameObjectsAndLayoutFields)
{
    GameObject& fin = MakeChild("Fin", &RootTransform());
    GameObject& tip = MakeChild("Tip", &fin.GetTransform());
    LegacyCurveKeySet set;
    InitLegacyCurveKeySet(set, 16);
    // The keys are all distinct and go into an empty set in this order, so key i gets index i and
    // its result is bound[i].
    LegacyCurveKey keys[] = {
        MakeBindingKey("Fin", kClassTransform, "m_LocalRotation"),
        MakeBindingKey("Fin/Tip", kClassTransform, "m_LocalScale"),
        MakeBindingKey("", kClassGameObject, "m_IsActive"),
        MakeBindingKey("", kClassTransform, "m_LocalPosition.y"),
        MakeBindingKey("Gone", kClassTransform, "m_LocalPosition"),
        MakeBindingKey("", kClassTransform, "m_NoSuchField"),
        MakeBindingKey("", kClassAnimation, "m_Enabled"),
        MakeBindingKey("", kClassAnimation, "m_WrapMode"),
    };
    for (LegacyCurveKey& key : keys)
        InsertLegacyCurveKey(set, key);
    dynamic_array<LegacyBoundCurve> bound(kMemAnimation);
    dynamic_array<Transform*> animated(kMemAnimation);
    // Starts with every bit set: a binder that only added bits to the caller's mask would leave -1
    // and fail the comparison below.
    int32_t mask = -1;
    BindLegacyCurves(GetLegacyCurveBinder(), set, RootTransform(), bound, animated, mask);

    ASSERT_EQ(8u, bound.size());
    // The missing path, the unknown field and m_WrapMode stay in the array with code 0. Dropping
    // them would shift later entries away from their key indices.
    const uint32_t expected[] = {kLegacyBindingRotation,
                                 kLegacyBindingScale,
                                 kLegacyBindingGameObjectActive,
                                 kLegacyBindingFloat,
                                 0,
                                 0,
                                 kLegacyBindingBool,
                                 0};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], bound[i].code) << i;
    // The bound value is the address of the rotation stored in the transform, so a write through
    // the curve lands there directly.
    EXPECT_EQ(&fin.GetTransform().GetLocalRotation(), bound[0].value);
    EXPECT_EQ(m_Root, bound[2].target);
    // The ".y" suffix binds one float inside the position, which is why its kind is
    // kLegacyBindingFloat while its change still counts as a position change in the mask.
    EXPECT_EQ(&RootTransform().GetLocalPosition().y, bound[3].value);
    EXPECT_EQ(nullptr, bound[4].target);
    // One mask covers all the bound transforms: rotation comes from Fin, scale from Tip and
    // position from the root.
    EXPECT_EQ(kLegacyChangedRotation | kLegacyChangedScale | kLegacyChangedPosition, mask);
    // The root and Fin are marked; Tip lies below Fin and is not listed.
    ASSERT_EQ(1u, animated.size());
    // The list holds the root alone, although curves on Fin and Tip are bound too: both hang below
    // it.
    EXPECT_EQ(&RootTransform(), animated[0]);
    (void)tip;
}

TEST_F(LegacyCurveBindingTest, WritesThroughBoundFloatsByKind)
{
    float field = 0.0f;
    uint8_t flag = 0;
    // These curves are filled in by hand without the binder. For plain floats and bools, value and
    // code are enough, and no target is set.
    LegacyBoundCurve floatCurve;
    floatCurve.value = &field;
    floatCurve.code = kLegacyBindingFloat;
    EXPECT_TRUE(SetLegacyBoundFloat(floatCurve, 0.75f));
    EXPECT_EQ(0.75f, field);

    LegacyBoundCurve boolCurve;
    boolCurve.value = &flag;
    boolCurve.code = kLegacyBindingBool;
    // The sign does not matter, only the distance from zero: 0.002 and -0.002 both store 1, while
    // 0.001 below stores 0.
    for (float v : {0.002f, -0.002f})
    {
        flag = 0;
        EXPECT_TRUE(SetLegacyBoundFloat(boolCurve, v));
        EXPECT_EQ(1, flag) << v;
    }
    EXPECT_TRUE(SetLegacyBoundFloat(boolCurve, 0.001f));
    // The flag was still 1 from the last pass of the loop, so the 0 was really written.
    EXPECT_EQ(0, flag);

    GameObject& fin = MakeChild("Fin", nullptr);
    LegacyBoundCurve active;
    active.target = &fin;
    active.value = &fin;
    active.code = kLegacyBindingGameObjectActive;
    EXPECT_TRUE(SetLegacyBoundFloat(active, 0.0f));
    EXPECT_FALSE(fin.IsActive());

    LegacyBoundCurve reference;
    reference.value = &field;
    // Reference kinds refuse a float and leave the memory alone: the field keeps the 0.75 written
    // at the start.
    for (uint32_t code : {uint32_t(kLegacyBindingMaterialReference), uint32_t(kLegacyBindingSpriteReference)})
    {
        reference.code = code;
        EXPECT_FALSE(SetLegacyBoundFloat(reference, 5.0f));
        EXPECT_EQ(0.75f, field);
    }
}
} // namespace

namespace
{
TEST_F(LegacyCurveBindingTest, MaterialCurvesReachTheMaterialOwnerOnlyForSlotsTheRendererHas)
{
    GameObject& body = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
    m_Created.push_back(body.GetInstanceID());
    Renderer& renderer = *static_cast<Renderer*>(body.FindComponentDerivedFrom(kClassRenderer));
    // Two materials make slots 0 and 1 valid, so 2 and -1 below are the nearest slots outside the
    // range on either side.
    renderer.SetMaterialCount(2);
    RecordingMaterialTarget target;

    LegacyBoundCurve bound;
    bound.target = &renderer;
    void* slot = nullptr;
    // "[1]._Tint.b" yields slot 1 in the pointer and component 2 in the code, the two numbers the
    // recorder must receive.
    ASSERT_TRUE(BindLegacyCurve(GetLegacyCurveBinder(), kClassMaterial, renderer, "[1]._Tint.b", slot, bound.code));
    bound.value = slot;
    EXPECT_FALSE(SetLegacyBoundFloat(bound, 0.5f)) << "no material owner installed";
    // The target is installed globally, not per curve, so the same bound curve that just failed
    // now succeeds without being bound again.
    SetLegacyMaterialTarget(&target);
    EXPECT_TRUE(SetLegacyBoundFloat(bound, 0.5f));
    ASSERT_EQ(1u, target.calls.size());
    EXPECT_EQ(12, target.calls[0].kind);
    EXPECT_EQ(1, target.calls[0].slot);
    EXPECT_EQ(2, target.calls[0].component);
    EXPECT_EQ(0.5f, target.calls[0].value);

    for (intptr_t outside : {intptr_t(2), intptr_t(-1)})
    {
        bound.value = reinterpret_cast<void*>(outside);
        EXPECT_FALSE(SetLegacyBoundFloat(bound, 0.25f)) << outside;
    }
    // Still the one call from before: slots out of range are turned away before the material owner
    // is asked.
    EXPECT_EQ(1u, target.calls.size());
    // The recorder lives on this test's stack, so the global pointer has to be cleared before the
    // test returns.
    SetLegacyMaterialTarget(nullptr);
}

TEST_F(LegacyCurveBindingTest, MaterialKeysBindToTheFirstRendererOfTheirObject)
{
    GameObject& body = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
    m_Created.push_back(body.GetInstanceID());
    // The path "Body" is resolved from the root, so the object must hang below it before binding.
    body.GetTransform().SetParent(&RootTransform(), Transform::kLocalPositionStays);
    LegacyCurveKeySet set;
    InitLegacyCurveKeySet(set, 4);
    LegacyCurveKey onBody = MakeBindingKey("Body", kClassMaterial, "_Glow");
    LegacyCurveKey onRoot = MakeBindingKey("", kClassMaterial, "_Glow");
    InsertLegacyCurveKey(set, onBody);
    InsertLegacyCurveKey(set, onRoot);
    dynamic_array<LegacyBoundCurve> bound(kMemAnimation);
    dynamic_array<Transform*> animated(kMemAnimation);
    int32_t mask = 0;
    BindLegacyCurves(GetLegacyCurveBinder(), set, RootTransform(), bound, animated, mask);
    // The key names the material class, but the target is the renderer component, since the
    // material is reached through its slots.
    EXPECT_EQ(body.FindComponentDerivedFrom(kClassRenderer), bound[size_t(onBody.index)].target);
    EXPECT_EQ(kLegacyBindingMaterialFloat, LegacyBindingKindOf(bound[size_t(onBody.index)].code));
    // Body's renderer does not serve a key on its parent: the root's own entry stays unbound.
    EXPECT_EQ(0u, bound[size_t(onRoot.index)].code);
    // Material curves change no transform, so they add nothing to the animated list or the change
    // mask.
    EXPECT_TRUE(animated.empty());
    EXPECT_EQ(0, mask);
}
} // namespace
