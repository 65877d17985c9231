#pragma once
// The animator's bindings of its merged clip bindings to the objects under its root transform: every
// transform binding to the transform at its path (the first one met, depth first), every float and
// object-reference binding through the animation binding cache, with the value layout the animator
// evaluates into and the default values read from the scene when the bindings are made. Bound targets
// are watched: a deleted target leaves a hole (kind 0, no target) that the writes skip.
//
// With constant optimisation allowed, constant transform bindings at the end of the list whose
// constants equal the scene's values (within 1e-5, component-wise, so -q is not q) are dropped: they
// would only write what is already there.
//
// Creation, destruction and the property writes (ApplyBound...) run on the main thread; the
// transform writes may run in the animator's job, touching only its own transforms' values and
// pending changes.
#include <cstdint>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationSetBindings.h"

class Transform;

// The layout the animator evaluates into: the animation set's value constant, less the dropped
// transform bindings, and the default values read at bind time.
struct AnimatorValueLayout
{
    kinemot::ValueArrayConstant* valueConstant = nullptr;
    kinemot::ValueArray* defaultValues = nullptr;
    const AnimationSetBindings* setBindings = nullptr;
};

struct GenericBindings
{
    // Kind = the transform attribute (1 position, 2 rotation, 3 scale); target = the transform or null.
    uint32_t transformBindingCount = 0;
    GenericBoundCurve* transformBindings = nullptr;
    uint32_t floatBindingCount = 0;
    GenericBoundCurve* floatBindings = nullptr;
    uint32_t objectBindingCount = 0;
    GenericBoundCurve* objectBindings = nullptr;
    uint32_t channelMask = 0;      // Transform change bits any bound transform binding writes
    bool hasRectTransform = false; // the root or a bound transform is a RectTransform
    AnimatorValueLayout layout;
    bool constantsDropped = false;
    // Positions among the bindings of their kind of the root's own bindings, -1 when none.
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
};

// Null when the allocator failed.
GenericBindings* CreateGenericBindings(const AnimationSetBindings& setBindings, Transform& root,
                                       bool allowConstantOptimization, kinemot::memory::Allocator& allocator);
void DestroyGenericBindings(GenericBindings* bindings, kinemot::memory::Allocator& allocator);

// Writes the float (object-reference) values through the bound curves; targets whose value changed are
// told (a RectTransform also gets a pending position change, so that layout follows).
void ApplyBoundFloatValues(const GenericBindings& bindings, const kinemot::ValueArray& values);
void ApplyBoundObjectReferenceValues(const GenericBindings& bindings, const kinemot::ValueArray& values);

// Whether the root has values to write: only a scale binding counts when root motion is applied.
bool RootTransformHasAnimatedValues(const GenericBindings& bindings, bool rootMotionApplied);
// The root's own values (scale only under root motion), then the root's pending changes are announced.
void WriteAnimatedRootTransformValues(const GenericBindings& bindings, const kinemot::ValueArray& values,
                                      Transform& root, bool rootMotionApplied);
// Every bound transform but skip, stored with pending changes and not announced.
void WriteAnimatedTransformValues(const GenericBindings& bindings, const kinemot::ValueArray& values,
                                  const Transform* skip);
