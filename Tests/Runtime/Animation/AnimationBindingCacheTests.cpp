// Binding animator curves to properties: name hashes, the kinds a class table gives serialized fields,
// the active state, animator parameters, custom bindings, the limits on slots, and writes.
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Runtime/Animation/AnimationBindingTestSupport.h"

namespace
{
GenericBinding FloatBinding(uint32_t path, int classID, const char* attribute)
{
    // Fields not set here keep GenericBinding's defaults, so a test that needs an object reference
    // curve or a custom slot sets isPPtrCurve or customType afterwards. The attribute is stored as
    // a hash, and path 0 stands for the root itself.
    GenericBinding binding;
    binding.path = path;
    binding.classID = uint16_t(classID);
    binding.attribute = AttributeHash(attribute);
    return binding;
}

// Binds key 7 only, storing 40 + key; records the calls that reach it.
class RecordingBinding : public IAnimationBinding
{
public:
    // Returning the attribute shows that later reads use what BindValue stored in the curve: key 7
    // is bound as 47 and reads back as 47.0.
    float GetFloatValue(const BoundCurve& bound) const override { return float(bound.attribute); }
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        written.push_back({bound.targetObject, bound.attribute, value});
    }
    void SetObjectReferenceValue(const BoundCurve&, int) const override {}
    int GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char*, bool, uint32_t&) const override { return false; }
    int BindValue(uint32_t key, BoundCurve& bound) const override
    {
        // A refused key returns 0 before bound is touched, which the refusal test relies on.
        if (key != 7)
            return 0;
        bound.attribute = 40 + key;
        return kBoundTypeFloat;
    }
    struct Write
    {
        Object* target;
        uint32_t attribute;
        float value;
    };
    mutable std::vector<Write> written;
};

// A component of the bound-fields class whose serialized layout differs.
class OtherLayoutComponent : public Component
{
public:
    // GetClassIDVirtual reports the ID of BoundFieldsComponent, so the cache meets two different
    // sets of fields under one ID.
    OtherLayoutComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ZENTU_DECLARE_OBJECT_TRANSFERS(OtherLayoutComponent, Component)
    int GetClassIDVirtual() const override { return kBoundFieldsClassID; }
    float m_Other = 0.0f;
};
template <class TransferFunction> void OtherLayoutComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Other, "m_Other");
}
} // namespace
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(OtherLayoutComponent)

class AnimationBindingCacheTest : public AnimationBindingTest
{
protected:
    // gtest builds a new fixture for each test, so what one test registers or binds first does not
    // carry over through this member.
    AnimationBindingCache m_Cache;
};

TEST(AnimationNameHashTest, HashesAreTheStandardCrc32)
{
    EXPECT_EQ(0x7C5A22F6u, kinemot::HashName("m_IsActive"));
    EXPECT_EQ(0x7D7FBE84u, kinemot::HashName("GravityWeight"));
    EXPECT_EQ(0x7D7FBE84u, kinemot::KnownNameHash(kinemot::kKnownNameGravityWeight));
    // A root child's path starts without "/"; deeper ones join with it; the root is 0.
    const uint32_t fin = kinemot::AppendPathToCRC32(Crc32Begin(), "Fin");
    // fin is still an unfinished CRC: finishing it gives the hash of "Fin", while the running
    // value can be extended with a child's name to give "Fin/Tip" without hashing the parent
    // again.
    EXPECT_EQ(kinemot::HashName("Fin"), Crc32Finish(fin));
    EXPECT_EQ(kinemot::HashName("Fin/Tip"), Crc32Finish(kinemot::AppendPathToCRC32(fin, "Tip")));
    // With no text fed in, the CRC finishes as 0, which is why the bindings below use path 0 for
    // the root.
    EXPECT_EQ(0u, Crc32Finish(Crc32Begin()));
}

TEST_F(AnimationBindingCacheTest, SerializedFieldsBindByKind)
{
    GameObject& root = MakeObject("Root", nullptr);
    BoundFieldsComponent& fields = Fields(root);
    const struct
    {
        const char* attribute;
        int type;
        int32_t kind;
        void* address;
    } kCases[] = {
        {"m_Speed", kBoundTypeFloat, kBindingFloat, &fields.m_Speed},
        {"m_Part.m_Weight", kBoundTypeFloat, kBindingFloat, &fields.m_Part.m_Weight},
        {"m_Part.m_Flag", kBoundTypeBool, kBindingBool, &fields.m_Part.m_Flag},
        {"m_Toggle", kBoundTypeBool, kBindingBool, &fields.m_Toggle},
        {"m_Count", kBoundTypeNone, kBindingUnbound, nullptr},    // a byte not shown as a check box
        {"m_Internal", kBoundTypeNone, kBindingUnbound, nullptr}, // excluded from animation
        {"m_Mode", kBoundTypeNone, kBindingUnbound, nullptr},
        {"m_Weight", kBoundTypeNone, kBindingUnbound, nullptr}, // a member only by its full path
        {"m_Part", kBoundTypeNone, kBindingUnbound, nullptr},
    };
    for (const auto& c : kCases)
    {
        // A new curve for each case, so an unbound result cannot be hidden by what an earlier case
        // bound.
        GenericBoundCurve bound;
        EXPECT_EQ(c.type, BindFloatCurve(m_Cache, FloatBinding(0, kBoundFieldsClassID, c.attribute),
                                         root.GetTransform(), bound))
            << c.attribute;
        EXPECT_EQ(c.kind, bound.kind) << c.attribute;
        EXPECT_EQ(c.address, bound.valueAddress) << c.attribute;
        EXPECT_EQ(c.address != nullptr ? &fields : nullptr, bound.targetObject) << c.attribute;
    }
}

TEST_F(AnimationBindingCacheTest, CurveTypeMustMatchTheFieldKind)
{
    GameObject& root = MakeObject("Root", nullptr);
    GenericBinding binding = FloatBinding(0, kBoundFieldsClassID, "m_Speed");
    // m_Speed binds as a float in the test above; only this flag differs, so the refusal comes
    // from the curve's type and not from the field.
    binding.isPPtrCurve = 1;
    GenericBoundCurve bound;
    EXPECT_EQ(kBoundTypeNone, BindFloatCurve(m_Cache, binding, root.GetTransform(), bound));
    EXPECT_EQ(kBindingUnbound, bound.kind);
    EXPECT_EQ(nullptr, bound.valueAddress);
    EXPECT_EQ(nullptr, bound.targetObject);
    // Built-in components take object references only through custom bindings.
    EXPECT_EQ(kBoundTypeNone, BindObjectReferenceCurve(m_Cache, binding, root.GetTransform(), bound));
    // No component of the class under the path.
    GameObject& bare = MakeObject("Bare", nullptr, false);
    EXPECT_EQ(kBoundTypeNone,
              BindFloatCurve(m_Cache, FloatBinding(0, kBoundFieldsClassID, "m_Speed"), bare.GetTransform(), bound));
}

TEST_F(AnimationBindingCacheTest, ActiveStateBindsBelowTheRootOnly)
{
    GameObject& root = MakeObject("Root", nullptr, false);
    GameObject& child = MakeObject("Child", &root, false);
    GenericBoundCurve onRoot;
    EXPECT_EQ(kBoundTypeNone,
              BindFloatCurve(m_Cache, FloatBinding(0, kClassGameObject, "m_IsActive"), root.GetTransform(), onRoot));
    EXPECT_EQ(kBindingUnbound, onRoot.kind);

    GenericBoundCurve bound;
    // Child hangs directly under the root, so its path is just its name.
    const uint32_t childPath = AttributeHash("Child");
    EXPECT_EQ(kBoundTypeNone, BindFloatCurve(m_Cache, FloatBinding(childPath, kClassGameObject, "m_Name"),
                                             child.GetTransform(), bound));
    ASSERT_EQ(kBoundTypeBool, BindFloatCurve(m_Cache, FloatBinding(childPath, kClassGameObject, "m_IsActive"),
                                             child.GetTransform(), bound));
    EXPECT_EQ(kBindingGameObjectActive, bound.kind);
    EXPECT_EQ(&child, bound.targetObject);
    EXPECT_EQ(nullptr, bound.valueAddress);

    EXPECT_EQ(1.0f, GetBoundFloatValue(bound));
    // 0.0005 counts as off and the child is deactivated, yet the call returns false: for this kind
    // the result does not tell whether the state changed.
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.0005f));
    EXPECT_FALSE(child.IsActive());
    EXPECT_EQ(0.0f, GetBoundFloatValue(bound));
    // The size of the value decides and not its sign, so -0.002 switches the child on again.
    SetBoundFloatValue(bound, -0.002f);
    EXPECT_TRUE(child.IsActive());
}

TEST_F(AnimationBindingCacheTest, AnimatorParametersBindAsFloatsWithNowhereToWrite)
{
    GameObject& root = MakeObject("Root", nullptr, false);
    GenericBoundCurve bound;
    // The object has no Animator component, yet the bind gives a float type. The kind stays
    // kBindingUnbound, so a type other than kBoundTypeNone does not by itself mean there is a
    // target to write to.
    EXPECT_EQ(kBoundTypeFloat,
              BindFloatCurve(m_Cache, FloatBinding(0, kClassAnimator, "Speed"), root.GetTransform(), bound));
    EXPECT_EQ(kBindingUnbound, bound.kind);
}

TEST_F(AnimationBindingCacheTest, SlotsBeyondTheTablesBindNothing)
{
    GameObject& root = MakeObject("Root", nullptr);
    RecordingBinding custom;
    // Slots run from 0 to kCustomBindingSlotCount - 1, so the count itself is the first index out
    // of range.
    EXPECT_FALSE(m_Cache.RegisterCustomBinding(kBoundFieldsClassID, kCustomBindingSlotCount, &custom));
    EXPECT_EQ(nullptr, m_Cache.GetCustomBinding(kCustomBindingSlotCount));

    GenericBoundCurve bound;
    // The first ID past the table, and the largest that the uint16_t cast in FloatBinding lets
    // through.
    for (int classID : {kBindingClassSlotCount, 0xFFFF})
        EXPECT_EQ(kBoundTypeNone,
                  BindFloatCurve(m_Cache, FloatBinding(0, classID, "m_Speed"), root.GetTransform(), bound));
    GenericBinding binding = FloatBinding(0, kBoundFieldsClassID, "m_Speed");
    // 7 is the key RecordingBinding accepts, so a call that reached it would bind and fail the
    // test.
    binding.attribute = 7;
    for (int customType : {kCustomBindingSlotCount, 255})
    {
        binding.customType = uint8_t(customType);
        EXPECT_EQ(kBoundTypeNone, BindFloatCurve(m_Cache, binding, root.GetTransform(), bound));
    }
    EXPECT_EQ(kBindingUnbound, bound.kind);
}

TEST_F(AnimationBindingCacheTest, CustomBindingsReadAndWriteThroughTheirSlot)
{
    GameObject& root = MakeObject("Root", nullptr);
    RecordingBinding custom;
    GenericBinding binding = FloatBinding(0, kBoundFieldsClassID, "");
    binding.customType = 20;
    binding.attribute = 7;
    GenericBoundCurve bound;
    EXPECT_EQ(kBoundTypeNone, BindFloatCurve(m_Cache, binding, root.GetTransform(), bound)) << "nothing registered";

    ASSERT_TRUE(m_Cache.RegisterCustomBinding(kBoundFieldsClassID, 20, &custom));
    binding.attribute = 8;
    // 99 is a marker: if it survives, the refused bind wrote nothing to kind.
    bound.kind = 99;
    EXPECT_EQ(kBoundTypeNone, BindFloatCurve(m_Cache, binding, root.GetTransform(), bound)) << "refused";
    EXPECT_EQ(99, bound.kind) << "a refused bind leaves the curve alone";

    binding.attribute = 7;
    bound = GenericBoundCurve();
    ASSERT_EQ(kBoundTypeFloat, BindFloatCurve(m_Cache, binding, root.GetTransform(), bound));
    // For a custom binding the kind is the binding's customType, here 20.
    EXPECT_EQ(20, bound.kind);
    EXPECT_EQ(&custom, bound.customBinding);
    EXPECT_EQ(&Fields(root), bound.targetObject);
    EXPECT_EQ(47.0f, GetBoundFloatValue(bound));
    // The write reaches the binding, as the record shows, but the result is false, so it says
    // nothing about a change here either.
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.25f));
    ASSERT_EQ(1u, custom.written.size());
    EXPECT_EQ(47u, custom.written[0].attribute);
    EXPECT_EQ(0.25f, custom.written[0].value);

    // The cache holds a pointer to a local of this test, and the fixture outlives the test body,
    // so the slot is emptied before custom goes out of scope.
    m_Cache.UnregisterCustomBinding(20);
    EXPECT_EQ(nullptr, m_Cache.GetCustomBinding(20));
}

TEST_F(AnimationBindingCacheTest, WritesReportChanges)
{
    GameObject& root = MakeObject("Root", nullptr);
    GenericBoundCurve flag;
    GenericBoundCurve speed;
    ASSERT_EQ(kBoundTypeBool,
              BindFloatCurve(m_Cache, FloatBinding(0, kBoundFieldsClassID, "m_Toggle"), root.GetTransform(), flag));
    ASSERT_EQ(kBoundTypeFloat,
              BindFloatCurve(m_Cache, FloatBinding(0, kBoundFieldsClassID, "m_Speed"), root.GetTransform(), speed));
    // The writes run in order, each starting from the byte the one before left, beginning with 0.
    // The size of the value decides: 0.0005 and 0.001 store 0, while -0.002, 0.5 and 2.0 store 1.
    // A change is judged by the stored byte, so 2.0 after 0.5 reports none although the floats
    // differ.
    const struct
    {
        float value;
        uint8_t stored;
        bool changed;
    } kBoolWrites[] = {{0.0005f, 0, false}, {-0.002f, 1, true}, {0.001f, 0, true}, {0.5f, 1, true}, {2.0f, 1, false}};
    for (const auto& w : kBoolWrites)
    {
        EXPECT_EQ(w.changed, SetBoundFloatValue(flag, w.value)) << w.value;
        EXPECT_EQ(w.stored, Fields(root).m_Toggle) << w.value;
        EXPECT_EQ(float(w.stored), GetBoundFloatValue(flag));
    }

    EXPECT_TRUE(SetBoundFloatValue(speed, 1.5f));
    EXPECT_FALSE(SetBoundFloatValue(speed, 1.5f));
    EXPECT_EQ(1.5f, GetBoundFloatValue(speed));
    // NaN is unequal to itself, so each write of it counts as a change, even when NaN is already
    // stored.
    EXPECT_TRUE(SetBoundFloatValue(speed, NAN));
    EXPECT_TRUE(SetBoundFloatValue(speed, NAN));
    EXPECT_TRUE(std::isnan(Fields(root).m_Speed));
}

TEST_F(AnimationBindingCacheTest, FirstLayoutOfAClassStandsForAll)
{
    GameObject& other = MakeObject("Other", nullptr, false);
    // The factory attached to this class ID makes BoundFieldsComponent, so this instance is made
    // directly by its type, then given its instance ID and added to the object by hand.
    auto* otherFields = static_cast<OtherLayoutComponent*>(
        ProduceClassInstance<OtherLayoutComponent>(kMemBaseObject, kCreateObjectDefault));
    TakeNextRuntimeInstanceID(*otherFields);
    other.AddComponentInternal(otherFields);
    GameObject& root = MakeObject("Root", nullptr);

    GenericBoundCurve bound;
    // This must be the first bind of the class in this cache: it fixes the layout kept for the ID,
    // the one that has m_Other.
    ASSERT_EQ(kBoundTypeFloat,
              BindFloatCurve(m_Cache, FloatBinding(0, kBoundFieldsClassID, "m_Other"), other.GetTransform(), bound));
    EXPECT_EQ(&otherFields->m_Other, bound.valueAddress);
    // Root's component does have m_Speed, and the same bind succeeds in the tests above, but the
    // lookup goes by class ID and finds the first layout, which has no such field.
    EXPECT_EQ(kBoundTypeNone,
              BindFloatCurve(m_Cache, FloatBinding(0, kBoundFieldsClassID, "m_Speed"), root.GetTransform(), bound));
}
