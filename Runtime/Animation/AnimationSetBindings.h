#pragma once
// The merged bindings of all clips one animator plays: one entry per distinct animated property,
// classified as transform, float or object-reference binding, each given a slot in one value array
// constant, with per clip the maps from value slots to the clip's curves. Transform values that are
// the same constant in every clip that has them are folded into a list of constants, so that they
// are written once at binding time instead of evaluated every frame. Owned by the controller (or by
// the animator for a plain clip list); immutable after creation. The animator's bindings bind the
// lists to real objects.
//
// Every list and record comes from the caller's kinemot allocator. A clip's curve index is 16 bits
// wide (0xFFFF marks a value the clip has no curve for), so a clip of more than 65,534 curves is
// refused: the whole set is not created and an error is logged.
#include <cstdint>

#include "Runtime/Animation/AnimationSet.h"
#include "Runtime/Animation/ClipBindings.h"

class AnimationClip;

struct AnimationTransformBinding
{
    uint32_t path;
    uint32_t attribute; // TransformBindingAttribute
};

struct AnimationSetBindings
{
    uint32_t floatBindingCount = 0;
    GenericBinding* floatBindings = nullptr;
    uint32_t objectBindingCount = 0;
    GenericBinding* objectBindings = nullptr;
    // The varying transform bindings come first; this many of them.
    uint32_t firstConstantIndex = 0;
    uint32_t transformBindingCount = 0;
    AnimationTransformBinding* transformBindings = nullptr;
    // For each constant transform binding in list order, its 3 or 4 components.
    uint32_t constantValueCount = 0;
    float* constantValues = nullptr;
    kinemot::AnimationSet* animationSet = nullptr;
};

// The 16-bit curve index of a value the clip does not animate.
inline constexpr uint16_t kNoClipCurve = 0xFFFF;
inline constexpr uint32_t kMaxClipCurveCount = 0xFFFE;

// clips may hold nulls. layerCount value masks are reserved (all null); controllerValues, when given,
// are the controller's parameters, which get the float binding driving each of them. Null when a clip
// has too many curves or the allocator failed.
AnimationSetBindings* CreateAnimationSetBindings(const AnimationClip* const* clips, uint32_t clipCount,
                                                 uint32_t layerCount,
                                                 const kinemot::ValueArrayConstant* controllerValues,
                                                 kinemot::memory::Allocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, kinemot::memory::Allocator& allocator);

// One bone path a controller layer's skeleton mask lets through, with its weight.
struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

// Creates the value mask of one layer (below the set's mask count) and sets what the layer may write:
// everything with an empty skeleton mask; otherwise every float, and a transform or object value only
// when an element of positive weight names its path (the root, path 0, when any element has positive
// weight). False when the layer is out of range or the allocator failed.
bool CreateLayerValueMask(AnimationSetBindings& bindings, uint32_t layer, const SkeletonMaskElement* elements,
                          uint32_t elementCount, kinemot::memory::Allocator& allocator);
