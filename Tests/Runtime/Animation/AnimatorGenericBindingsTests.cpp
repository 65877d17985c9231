// The animator's bindings to the objects under its root: path lookup, constant optimisation, root
// bindings, deleted targets, default values and property writes.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Runtime/Animation/AnimationBindingTestSupport.h"

namespace
{
// Builds the binding of one transform curve. An empty path gives path 0, which stands for the root
// itself; other paths are stored as their hash. The attribute goes in as the plain kBind number,
// where PropertyCurve hashes a name.
GenericBinding TransformCurve(const char* path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = *path ? AttributeHash(path) : 0;
    binding.attribute = attribute;
    binding.classID = kClassTransform;
    return binding;
}

// Unlike a transform curve, a property is known by the hash of its field name together with its
// class. The class ID is narrowed to 16 bits, so it must fit in a uint16_t.
GenericBinding PropertyCurve(const char* path, int classID, const char* attribute)
{
    GenericBinding binding;
    binding.path = *path ? AttributeHash(path) : 0;
    binding.attribute = AttributeHash(attribute);
    binding.classID = uint16_t(classID);
    return binding;
}
} // namespace

// Holds the clip, binding set and bindings of one Bind at a time. A test that binds again has to
// call Release first, because Bind overwrites m_Set and m_Bindings without freeing what they held.
class AnimatorGenericBindingsTest : public AnimationBindingTest
{
protected:
    void SetUp() override
    {
        // Asked before the cache is created, since afterwards the pointer could no longer tell who
        // made it. TearDown destroys the cache only if this fixture created it.
        m_OwnsCache = GetAnimationBindingCache() == nullptr;
        CreateAnimationBindingCache();
    }
    // Frees the bindings, the set and the clips of the last Bind.
    void Release()
    {
        // Goes in the reverse order of Bind: the bindings were built from the set, and the set
        // from the clips. Both calls need the allocator that made the memory.
        DestroyGenericBindings(m_Bindings, m_Allocator);
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        // Cleared so that the Release in TearDown does not free the same bindings and set again
        // after a test has released them itself.
        m_Bindings = nullptr;
        m_Set = nullptr;
        for (AnimationClip* clip : m_Clips)
            DestroyObjectImmediate(clip);
        m_Clips.clear();
    }
    void TearDown() override
    {
        // Must run before the base fixture's teardown and before the cache goes, so that bindings,
        // set and clips are freed while both still exist.
        Release();
        AnimationBindingTest::TearDown();
        if (m_OwnsCache)
            DestroyAnimationBindingCache();
    }

    // Binds one clip to the hierarchy under root. The sampled argument counts floats, not curves:
    // a position or scale takes 3, a rotation 4, a property 1. Curves past that count take their
    // values from constants, in curve order. With sampled 3 and seven constants, the first
    // position is sampled and the next position (3) and rotation (4) are constant.
    GenericBindings& Bind(std::vector<GenericBinding> curves, uint32_t sampled, std::vector<float> constants,
                          Transform& root, bool optimise = false)
    {
        // Remembered so that Release can destroy the clip after the set made from it.
        m_Clips.push_back(NewBoundClip(curves, sampled, constants));
        const AnimationClip* clips[] = {m_Clips.back()};
        m_Set = CreateAnimationSetBindings(clips, 1, 1, nullptr, m_Allocator);
        EXPECT_NE(nullptr, m_Set);
        m_Bindings = CreateGenericBindings(*m_Set, root, optimise, m_Allocator);
        EXPECT_NE(nullptr, m_Bindings);
        return *m_Bindings;
    }

    // Shared by the set and the bindings, and passed again when they are destroyed.
    kinemot::memory::KinemotAllocator m_Allocator{kMemAnimation};
    std::vector<AnimationClip*> m_Clips;
    AnimationSetBindings* m_Set = nullptr;
    GenericBindings* m_Bindings = nullptr;
    bool m_OwnsCache = false;
};

// Two siblings share the name Fin, so the path alone is ambiguous and the first child has to win.
// Hand hangs under that first Fin, which shows that longer paths go through the same choice.
TEST_F(AnimatorGenericBindingsTest, PathsFindTheFirstTransformDepthFirst)
{
    GameObject& root = MakeObject("Root", nullptr, false);
    GameObject& arm = MakeObject("Arm", &root, false);
    GameObject& first = MakeObject("Fin", &arm, false);
    MakeObject("Fin", &arm, false);
    GameObject& hand = MakeObject("Hand", &first, false);
    // The three sampled curves take 3 + 4 + 3 = 10 floats.
    GenericBindings& bindings =
        Bind({TransformCurve("Arm/Fin", kBindTransformPosition), TransformCurve("Arm/Fin/Hand", kBindTransformRotation),
              TransformCurve("Gone", kBindTransformScale)},
             10, {}, root.GetTransform());
    // The curve whose path matches nothing still takes a binding slot. Its target is null, so the
    // slots and values of the others keep their places.
    ASSERT_EQ(3u, bindings.transformBindingCount);
    EXPECT_EQ(&first.GetTransform(), bindings.transformBindings[0].targetObject);
    EXPECT_EQ(&hand.GetTransform(), bindings.transformBindings[1].targetObject);
    EXPECT_EQ(nullptr, bindings.transformBindings[2].targetObject);
    // The scale bit is missing because the only scale curve found no target; unresolved bindings
    // add nothing to the mask.
    EXPECT_EQ(uint32_t(Transform::kPositionChanged | Transform::kRotationChanged), bindings.channelMask);
    // None of the curves has path 0, so there is no root position and the index stays at -1.
    EXPECT_EQ(-1, bindings.rootPositionIndex);
}

// Constants are dropped from the end of the bindings, and only while they match the scene. The
// four cases change one thing at a time: both match, the last differs, the first differs, and
// optimisation is off.
TEST_F(AnimatorGenericBindingsTest, ConstantsEqualToTheSceneAreDropped)
{
    GameObject& root = MakeObject("Root", nullptr, false);
    GameObject& fin = MakeObject("Fin", &root, false);
    fin.GetTransform().SetLocalPosition(Vector3f(1, 2, 3));
    const std::vector<GenericBinding> curves = {TransformCurve("", kBindTransformPosition),
                                                TransformCurve("Fin", kBindTransformPosition),
                                                TransformCurve("Fin", kBindTransformRotation)};
    // Root position sampled; Fin's position equal to the scene but for 5e-6; Fin's rotation the
    // identity or its negation.
    GenericBindings& same = Bind(curves, 3, {1, 2, 3.000005f, 0, 0, 0, 1}, root.GetTransform(), true);
    // Only the sampled root position is left of the three curves, as both constants match within
    // the tolerance.
    EXPECT_EQ(1u, same.transformBindingCount);
    EXPECT_TRUE(same.constantsDropped);
    // The layout has its own value description, two entries shorter; the one in the set still
    // counts the dropped values. Code that sizes arrays for these bindings has to use the
    // layout's.
    EXPECT_EQ(m_Set->animationSet->m_ValueArrayConstant->m_Count - 2, same.layout.valueConstant->m_Count);
    EXPECT_EQ(0, same.rootPositionIndex);
    Release();

    // The quaternion (0, 0, 0, -1) turns nothing, just like the scene's identity, but it does not
    // count as equal here because its w differs in sign.
    GenericBindings& negated = Bind(curves, 3, {1, 2, 3, 0, 0, 0, -1}, root.GetTransform(), true);
    // Fin's position matches the scene exactly and yet stays, because the rotation behind it is
    // kept and the dropping starts at the end.
    EXPECT_EQ(3u, negated.transformBindingCount);
    EXPECT_FALSE(negated.constantsDropped);
    Release();

    // A difference of about 1e-4 in z is beyond the tolerance that accepted 5e-6, so the position
    // is kept while the rotation after it is dropped.
    GenericBindings& moved = Bind(curves, 3, {1, 2, 3.0001f, 0, 0, 0, 1}, root.GetTransform(), true);
    EXPECT_EQ(2u, moved.transformBindingCount) << "the trailing rotation still goes";
    Release();

    // With optimise false the same matching constants stay bound.
    GenericBindings& kept = Bind(curves, 3, {1, 2, 3, 0, 0, 0, 1}, root.GetTransform(), false);
    EXPECT_EQ(3u, kept.transformBindingCount);
    EXPECT_FALSE(kept.constantsDropped);
}

// Covers the root's own curves, which are written by a separate function and whose position gives
// way to root motion.
TEST_F(AnimatorGenericBindingsTest, RootValuesAndRootMotion)
{
    GameObject& root = MakeObject("Root", nullptr, false);
    MakeObject("Fin", &root, false);
    GenericBindings& bindings =
        Bind({TransformCurve("Fin", kBindTransformPosition), TransformCurve("", kBindTransformPosition),
              TransformCurve("", kBindTransformScale)},
             9, {}, root.GetTransform());
    EXPECT_EQ(0, bindings.rootPositionIndex) << "path 0 sorts first";
    EXPECT_EQ(-1, bindings.rootRotationIndex);
    // The root indices count within their own value type. Position and scale are therefore both 0,
    // one into m_PositionValues and the other into m_ScaleValues.
    EXPECT_EQ(0, bindings.rootScaleIndex);
    EXPECT_TRUE(RootTransformHasAnimatedValues(bindings, true));

    kinemot::ValueArray& values = *bindings.layout.defaultValues;
    values.m_PositionValues[0] = kinemot::float4(5, 6, 7, 0);
    values.m_ScaleValues[0] = kinemot::float4(2, 2, 2, 1);
    // The last argument says that root motion is applied. The position is then left alone, while
    // the scale is written in either mode.
    WriteAnimatedRootTransformValues(bindings, values, root.GetTransform(), true);
    EXPECT_EQ(Vector3f(0, 0, 0), root.GetTransform().GetLocalPosition()) << "root motion moves the root";
    EXPECT_EQ(Vector3f(2, 2, 2), root.GetTransform().GetLocalScale());
    WriteAnimatedRootTransformValues(bindings, values, root.GetTransform(), false);
    EXPECT_EQ(Vector3f(5, 6, 7), root.GetTransform().GetLocalPosition());
    // Writing the root leaves no pending change on it, unlike the child writes in the next test.
    EXPECT_EQ(0, root.GetTransform().GetPendingChanges());

    // With nothing but a root position bound, root motion leaves no value to write, so the answer
    // depends on the flag alone.
    GenericBindings none;
    none.rootPositionIndex = 0;
    EXPECT_FALSE(RootTransformHasAnimatedValues(none, true));
    EXPECT_TRUE(RootTransformHasAnimatedValues(none, false));
}

// Deletes one bound child between binding and writing, then checks that its slot becomes a hole
// instead of shifting the later values.
TEST_F(AnimatorGenericBindingsTest, TransformWritesSkipTheRootAndHoles)
{
    GameObject& root = MakeObject("Root", nullptr, false);
    GameObject& a = MakeObject("A", &root, false);
    GameObject& b = MakeObject("B", &root, false);
    GenericBindings& bindings =
        Bind({TransformCurve("", kBindTransformPosition), TransformCurve("A", kBindTransformPosition),
              TransformCurve("B", kBindTransformPosition)},
             9, {}, root.GetTransform());
    kinemot::ValueArray& values = *bindings.layout.defaultValues;
    // Slot i gets x = i + 1, so the x of a written object tells which slot it was read from.
    for (uint32_t i = 0; i < 3; ++i)
        values.m_PositionValues[i] = kinemot::float4(float(i + 1), 0, 0, 0);
    // Children sort by path hash; whichever comes first, the other's value must not move.
    const uint32_t aIndex = bindings.transformBindings[1].targetObject == &a.GetTransform() ? 1 : 2;
    DestroyObjectImmediate(&a);
    WriteAnimatedTransformValues(bindings, values, &root.GetTransform());
    EXPECT_EQ(nullptr, bindings.transformBindings[aIndex].targetObject);
    // Child b has the slot that a does not: if a is in slot 1, b is in slot 2 and gets 3 = 4 - 1;
    // if a is in slot 2, b is in slot 1 and gets 2 = 4 - 2.
    EXPECT_EQ(Vector3f(float(4 - aIndex), 0, 0), b.GetTransform().GetLocalPosition());
    // Slot 0 held x = 1 for the root, but this function skips the transform passed as root.
    EXPECT_EQ(Vector3f(0, 0, 0), root.GetTransform().GetLocalPosition());
    // The change is left pending on the child for a later dispatch, so a caller must not take the
    // write for a finished notification.
    EXPECT_EQ(Transform::kPositionChanged, b.GetTransform().GetPendingChanges());
}

// Follows float properties from binding to deletion: defaults are read from the live objects,
// applying writes them back, and a destroyed target unbinds its slot without disturbing the
// others.
TEST_F(AnimatorGenericBindingsTest, PropertiesReadDefaultsWriteAndForgetDeletedTargets)
{
    GameObject& root = MakeObject("Root", nullptr);
    GameObject& child = MakeObject("Child", &root);
    Fields(root).m_Speed = 4.0f;
    Fields(child).m_Toggle = 1;
    GenericBindings& bindings = Bind({PropertyCurve("", kBoundFieldsClassID, "m_Speed"),
                                      PropertyCurve("Child", kBoundFieldsClassID, "m_Toggle"),
                                      PropertyCurve("Nowhere", kBoundFieldsClassID, "m_Speed")},
                                     3, {}, root.GetTransform());
    ASSERT_EQ(3u, bindings.floatBindingCount);
    kinemot::ValueArray& values = *bindings.layout.defaultValues;
    // Float bindings in binding order: path 0 first, then the two paths by hash.
    const uint32_t child_index = AttributeHash("Child") < AttributeHash("Nowhere") ? 1 : 2;
    // Bind filled these defaults from the fields set above; the toggle of 1 is read as the float
    // 1.0.
    EXPECT_EQ(4.0f, values.m_FloatValues[0]);
    EXPECT_EQ(1.0f, values.m_FloatValues[child_index]);
    EXPECT_EQ(kBindingUnbound, bindings.floatBindings[3 - child_index].kind);

    values.m_FloatValues[0] = 6.0f;
    values.m_FloatValues[child_index] = 0.0f;
    ApplyBoundFloatValues(bindings, values);
    EXPECT_EQ(6.0f, Fields(root).m_Speed);
    EXPECT_EQ(0, Fields(child).m_Toggle);

    DestroyObjectImmediate(&child);
    // Checked before another apply, so it is the destruction itself that unbinds the slot and
    // clears its target.
    EXPECT_EQ(kBindingUnbound, bindings.floatBindings[child_index].kind);
    EXPECT_EQ(nullptr, bindings.floatBindings[child_index].targetObject);
    values.m_FloatValues[0] = 7.0f;
    // The hole is passed over and the root's speed is still written from slot 0.
    ApplyBoundFloatValues(bindings, values);
    EXPECT_EQ(7.0f, Fields(root).m_Speed);
}

// A single float written to a RectTransform must reach its layout in the same apply, although the
// binding is a plain float and not a transform binding.
TEST_F(AnimatorGenericBindingsTest, FloatChangeOnARectTransformMovesItsLayout)
{
    GameObject& root = MakeObject("Root", nullptr, false);
    GameObject& panel = CreateGameObject("Panel", "RectTransform", nullptr);
    panel.GetTransform().SetParent(&root.GetTransform(), Transform::kLocalPositionStays);
    GenericBindings& bindings =
        Bind({PropertyCurve("Panel", kClassRectTransform, "m_AnchoredPosition.x")}, 1, {}, root.GetTransform());
    ASSERT_EQ(kBindingFloat, bindings.floatBindings[0].kind);
    EXPECT_TRUE(bindings.hasRectTransform == false) << "no transform binding reaches the panel";
    // The cast holds because the panel was created with a RectTransform as its transform.
    RectTransform& rect = static_cast<RectTransform&>(panel.GetTransform());
    kinemot::ValueArray& values = *bindings.layout.defaultValues;
    values.m_FloatValues[0] = 12.0f;
    ApplyBoundFloatValues(bindings, values);
    EXPECT_EQ(12.0f, rect.GetAnchoredPosition().x);
    // The panel is told of the change, so its layout follows and nothing stays pending.
    EXPECT_EQ(12.0f, rect.GetLocalPosition().x);
    EXPECT_EQ(0, rect.GetPendingChanges());
}
