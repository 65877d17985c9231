// Merging the bindings of an animator's clips: one entry per property, constant transform values
// folded after the varying ones, per clip curve maps, animator parameter curves, damaged clips, and
// the layer masks.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Tests/Runtime/Animation/AnimationBindingTestSupport.h"
#include "Tests/Runtime/Animation/AnimationClipTestSupport.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
// Builds small clips from hand-made bindings, merges them into one animation set and checks the
// resulting tables. The key helpers describe single properties, MakeClip turns them into clips,
// and Build hands those to CreateAnimationSetBindings. Most checks concern the maps that lead from
// a merged property to the first curve holding it in a clip. A curve index counts components, so a
// position or scale advances it by three, a rotation by four and a float by one.
GenericBinding TransformKey(uint32_t path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = kClassTransform;
    return binding;
}

GenericBinding FloatKey(uint32_t path, int classID, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = uint16_t(classID);
    binding.customType = customType;
    return binding;
}

// Starts from a float key and marks it as an object reference curve, which moves the property from
// the float bindings to the object bindings.
GenericBinding ObjectKey(uint32_t path, uint32_t attribute)
{
    GenericBinding binding = FloatKey(path, kClassSpriteRenderer, attribute, 23);
    binding.isPPtrCurve = 1;
    return binding;
}

class AnimationSetBindingsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The set goes first because its entries point at the clips. It is released through the
        // allocator that built it.
        DestroyAnimationSetBindings(m_Bindings, m_Allocator);
        for (AnimationClip* clip : m_Clips)
            DestroyObjectImmediate(clip);
    }

    // The second argument counts sampled curves, not bindings; the constants supply the curves
    // that follow them. With a rotation and two positions, 4 sampled curves and six constants, the
    // rotation owns curves 0 to 3 and the positions own 4 to 6 and 7 to 9.
    AnimationClip* MakeClip(std::vector<GenericBinding> bindings, uint32_t sampledCurves, std::vector<float> constants)
    {
        m_Clips.push_back(NewBoundClip(bindings, sampledCurves, constants));
        return m_Clips.back();
    }

    AnimationSetBindings& Build(std::vector<const AnimationClip*> clips, uint32_t layers = 1,
                                const kinemot::ValueArrayConstant* parameters = nullptr)
    {
        // The fixture keeps a single set for TearDown, so a test may call this once.
        m_Bindings = CreateAnimationSetBindings(clips.data(), uint32_t(clips.size()), layers, parameters, m_Allocator);
        EXPECT_NE(nullptr, m_Bindings);
        return *m_Bindings;
    }

    kinemot::memory::KinemotAllocator m_Allocator{kMemAnimation};
    std::vector<AnimationClip*> m_Clips;
    AnimationSetBindings* m_Bindings = nullptr;
};

// Reads a map as unsigned, so the marker for a property the clip lacks, -1, shows as 0xFFFF. A map
// that is null gives -2, which no stored entry can produce.
std::vector<int> CurveMap(const int16_t* map, uint32_t count)
{
    std::vector<int> values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(map ? int(uint16_t(map[i])) : -2);
    return values;
}
} // namespace

TEST_F(AnimationSetBindingsTest, SameFloatInThreeClipsIsOneValueWithAMapPerClip)
{
    const GenericBinding speed = FloatKey(5, kClassLight, 77);
    const AnimationClip* a = MakeClip({speed}, 1, {});
    const AnimationClip* b = MakeClip({FloatKey(5, kClassLight, 78), speed}, 2, {});
    const AnimationClip* c = MakeClip({TransformKey(5, kBindTransformScale), speed}, 4, {});
    AnimationSetBindings& set = Build({a, b, c});

    ASSERT_EQ(2u, set.floatBindingCount);
    EXPECT_EQ(77u, set.floatBindings[0].attribute);
    const kinemot::AnimationSet& animation = *set.animationSet;
    // Attribute 77 is merged entry 0 and 78 is entry 1. The first clip has 77 at curve 0 and lacks
    // 78; the second stores them the other way round, hence 1 and 0.
    EXPECT_EQ((std::vector<int>{0, 0xFFFF}), CurveMap(animation.m_ClipEntries[0].m_FloatBindings, 2));
    EXPECT_EQ((std::vector<int>{1, 0}), CurveMap(animation.m_ClipEntries[1].m_FloatBindings, 2));
    // The scale occupies curves 0 to 2 of the third clip, so its float starts at 3 and the total
    // is 4.
    EXPECT_EQ((std::vector<int>{3, 0xFFFF}), CurveMap(animation.m_ClipEntries[2].m_FloatBindings, 2));
    EXPECT_EQ((std::vector<int>{0}), CurveMap(animation.m_ClipEntries[2].m_ScaleBindings, 1));
    EXPECT_EQ(4, animation.m_ClipEntries[2].m_TotalCurveCount);

    // Floats, then transforms; each value numbered within its type.
    const kinemot::ValueArrayConstant& values = *animation.m_ValueArrayConstant;
    ASSERT_EQ(3u, values.m_Count);
    const kinemot::ValueConstant* v = values.m_ValueArray.Get();
    EXPECT_EQ(77u, v[0].m_ID);
    EXPECT_EQ(uint32_t(kinemot::kValueTypeFloat), v[1].m_Type);
    EXPECT_EQ(1u, v[1].m_Index);
    // A transform value is identified by its path, here 5, while the float values above carry
    // their attribute.
    EXPECT_EQ(5u, v[2].m_ID);
    EXPECT_EQ(uint32_t(kinemot::kValueTypeScale), v[2].m_Type);
    EXPECT_EQ(0u, v[2].m_Index);
}

TEST_F(AnimationSetBindingsTest, ConstantTransformsFoldAfterTheVaryingOnes)
{
    const GenericBinding held = TransformKey(9, kBindTransformPosition);   // (1, 2, 3) wherever it appears
    const GenericBinding moved = TransformKey(4, kBindTransformPosition);  // (1, 2, 3), then (1, 2, 4)
    const GenericBinding turned = TransformKey(3, kBindTransformRotation); // sampled
    // Clip c lacks the held position altogether. That does not stop it from being folded, since
    // the clips that do have it agree.
    const AnimationClip* a = MakeClip({turned, held, moved}, 4, {1, 2, 3, 1, 2, 3});
    const AnimationClip* b = MakeClip({held, moved}, 0, {1, 2, 3, 1, 2, 4});
    const AnimationClip* c = MakeClip({turned}, 4, {});
    AnimationSetBindings& set = Build({a, b, c});

    ASSERT_EQ(3u, set.transformBindingCount);
    EXPECT_EQ(2u, set.firstConstantIndex);
    // Varying in binding order (position before rotation), then the constant one.
    EXPECT_EQ(4u, set.transformBindings[0].path);
    EXPECT_EQ(3u, set.transformBindings[1].path);
    EXPECT_EQ(9u, set.transformBindings[2].path);
    // Only the held position is stored, as three components. The moved one is constant within each
    // clip but differs between them, so it has to stay a varying value.
    ASSERT_EQ(3u, set.constantValueCount);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(set.constantValues, set.constantValues + 3));

    // The constant still has a value slot and each clip's curve for it; clip a need only evaluate its
    // sampled rotation and the varying position behind the constant one.
    const kinemot::AnimationSet& animation = *set.animationSet;
    // Position entries are the moved one, then the held one. In clip a the held position follows
    // the four rotation curves at 4 and the moved one comes at 7, ending at 10.
    EXPECT_EQ((std::vector<int>{7, 4}), CurveMap(animation.m_ClipEntries[0].m_PositionBindings, 2));
    EXPECT_EQ(10, animation.m_ClipEntries[0].m_TotalCurveCount);
    EXPECT_EQ(6, animation.m_ClipEntries[1].m_TotalCurveCount);
    EXPECT_EQ((std::vector<int>{0xFFFF, 0xFFFF}), CurveMap(animation.m_ClipEntries[2].m_PositionBindings, 2));
}

TEST_F(AnimationSetBindingsTest, ConstantOutsideTheClipDataVaries)
{
    const GenericBinding held = TransformKey(9, kBindTransformPosition);
    const AnimationClip* a = MakeClip({held}, 0, {1, 2}); // one component short
    AnimationSetBindings& set = Build({a});
    // With two of three components present the position cannot be read as a constant. It counts as
    // varying, so the first constant index equals the binding count and no value is stored.
    EXPECT_EQ(1u, set.firstConstantIndex);
    EXPECT_EQ(0u, set.constantValueCount);
}

TEST_F(AnimationSetBindingsTest, AnimatorOwnCurvesTakeNoSlotButAdvanceTheCurveIndex)
{
    // The curves are numbered 0 to 3 in this order. The first has custom type 8 and gets no slot,
    // while the second, of the same class with custom type 0, gets one.
    const AnimationClip* a = MakeClip({FloatKey(0, kClassAnimator, 11, 8), FloatKey(0, kClassAnimator, 12),
                                       ObjectKey(6, 0), FloatKey(0, kClassLight, 13)},
                                      4, {});
    AnimationSetBindings& set = Build({a});
    ASSERT_EQ(2u, set.floatBindingCount);
    EXPECT_EQ(12u, set.floatBindings[0].attribute);
    ASSERT_EQ(1u, set.objectBindingCount);
    const kinemot::AnimationSetClip& clip = set.animationSet->m_ClipEntries[0];
    // The floats 12 and 13 sit at curves 1 and 3: the slotless animator curve and the object curve
    // between them still use up 0 and 2.
    EXPECT_EQ((std::vector<int>{1, 3}), CurveMap(clip.m_FloatBindings, 2));
    EXPECT_EQ((std::vector<int>{2}), CurveMap(clip.m_IntegerBindings, 1));
    EXPECT_EQ(3u, set.animationSet->m_ValueArrayConstant->m_Count);
    EXPECT_EQ(uint32_t(kinemot::kValueTypeInt), set.animationSet->m_ValueArrayConstant->m_ValueArray.Get()[2].m_Type);
}

TEST_F(AnimationSetBindingsTest, ClipsWithoutConstantContributeNothing)
{
    AnimationClip* bare = NewClip();
    m_Clips.push_back(bare);
    // The binding is there but the clip has no muscle constant, so this property must not show up
    // in the merged floats.
    bare->m_ClipBindingConstant.genericBindings.push_back(FloatKey(0, kClassLight, 1));
    const AnimationClip* a = MakeClip({FloatKey(0, kClassLight, 2)}, 1, {});
    AnimationSetBindings& set = Build({bare, nullptr, a});
    // Every input keeps its entry, even a null clip, so entry indices match the order of the clips
    // passed in.
    ASSERT_EQ(3u, set.animationSet->m_ClipCount);
    const kinemot::AnimationSetClip& entry = set.animationSet->m_ClipEntries[0];
    EXPECT_EQ(bare, entry.m_Clip);
    EXPECT_EQ(nullptr, entry.m_FloatBindings);
    EXPECT_EQ(nullptr, entry.m_ObjectTable);
    EXPECT_EQ(nullptr, set.animationSet->m_ClipEntries[1].m_Clip);
    EXPECT_EQ(1u, set.floatBindingCount);
}

TEST_F(AnimationSetBindingsTest, ParametersGravityWeightAndRootCurves)
{
    const uint32_t gravity = kinemot::KnownNameHash(kinemot::kKnownNameGravityWeight);
    AnimationClip* a = MakeClip({FloatKey(0, kClassAnimator, 21), FloatKey(0, kClassAnimator, gravity)}, 2, {});
    // A root curve index that is set is what makes the set report motion curves.
    a->m_MuscleClip->m_IndexArray[kinemot::kRootCurveStart] = 1;
    kinemot::ValueArrayConstant* parameters =
        kinemot::CreateValueArrayConstant(kinemot::kValueTypeFloat, 3, m_Allocator);
    // Parameter 0 names a curve the clip lacks and parameter 1 keeps the id it was created with.
    // Both must map to -1, while parameter 2 finds float 21.
    parameters->m_ValueArray.Get()[0].m_ID = 99;
    parameters->m_ValueArray.Get()[2].m_ID = 21;
    AnimationSetBindings& set = Build({a}, 1, parameters);
    const kinemot::AnimationSet& animation = *set.animationSet;
    ASSERT_EQ(3u, animation.m_IntegerRemapCount);
    EXPECT_EQ(-1, animation.m_IntegerRemap[0]);
    EXPECT_EQ(-1, animation.m_IntegerRemap[1]);
    EXPECT_EQ(0, animation.m_IntegerRemap[2]) << "21 sorts before the gravity weight's hash";
    EXPECT_EQ(1, animation.m_GravityWeightIndex);
    EXPECT_TRUE(animation.m_HasMotionCurves);
    // The array stays the test's own and is freed while the set still exists.
    kinemot::DestroyValueArrayConstant(parameters, m_Allocator);
}

TEST_F(AnimationSetBindingsTest, TooManyCurvesAreRefused)
{
    // One rotation more than fits. With the limit of 65534 named in the message, 65534 / 4 + 1 is
    // 16384 rotations, or 65536 curves. Larger indices would run into 0xFFFF, the marker for a
    // missing curve.
    std::vector<GenericBinding> bindings(kMaxClipCurveCount / 4 + 1, TransformKey(1, kBindTransformRotation));
    // Each binding needs its own path, or they would all describe the same property.
    for (size_t i = 0; i < bindings.size(); ++i)
        bindings[i].path = uint32_t(i);
    const AnimationClip* a = MakeClip(bindings, uint32_t(bindings.size() * 4), {});
    const AnimationClip* clips[] = {a};
    LegacyLogCapture log;
    // Called directly because Build expects a set. The fixture's pointer stays null, and TearDown
    // passes that on.
    EXPECT_EQ(nullptr, CreateAnimationSetBindings(clips, 1, 1, nullptr, m_Allocator));
    EXPECT_TRUE(log.Contains("has more than 65534 curves"));
}

TEST_F(AnimationSetBindingsTest, LayerMasksFollowTheSkeletonMask)
{
    const AnimationClip* a = MakeClip(
        {TransformKey(0, kBindTransformPosition), TransformKey(7, kBindTransformRotation), FloatKey(7, kClassLight, 1)},
        8, {});
    AnimationSetBindings& set = Build({a}, 3);
    const SkeletonMaskElement zeroWeight[] = {{7, 0.0f}};
    const SkeletonMaskElement arm[] = {{7, 1.0f}};
    ASSERT_TRUE(CreateLayerValueMask(set, 0, nullptr, 0, m_Allocator));
    ASSERT_TRUE(CreateLayerValueMask(set, 1, zeroWeight, 1, m_Allocator));
    ASSERT_TRUE(CreateLayerValueMask(set, 2, arm, 1, m_Allocator));
    // The set was built for three layers, so layer 3 is out of range and is refused.
    EXPECT_FALSE(CreateLayerValueMask(set, 3, arm, 1, m_Allocator));
    const struct
    {
        uint8_t position, rotation, value;
    } kExpected[] = {{1, 1, 1}, {0, 0, 1}, {1, 1, 1}};
    // No mask enables everything. A zero weight for path 7 turns off its rotation and also the
    // position at path 0, which the mask does not list; weight 1 enables both. The float on path 7
    // stays enabled throughout, as these masks affect transforms only.
    for (uint32_t layer = 0; layer < 3; ++layer)
    {
        const kinemot::ValueArrayMask& mask = *set.animationSet->m_ValueMasks[layer];
        EXPECT_EQ(kExpected[layer].position, mask.m_PositionValues[0]) << layer;
        EXPECT_EQ(kExpected[layer].rotation, mask.m_QuaternionValues[0]) << layer;
        EXPECT_EQ(kExpected[layer].value, mask.m_FloatValues[0]) << layer;
    }
}
