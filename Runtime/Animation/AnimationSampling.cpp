// Sampling of the legacy Animation component: keeps the bindings up to date (one bound curve per
// distinct curve key over the clips of all states, and in every state the clip curve that drives each
// binding), decides which states contribute, combines them with normalised layered weights, adds the
// additive states and tells the animated transforms once. Main thread, inside the component's update.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Serves two purposes: a state with this weight or less takes no part in sampling, and a total
// this small is not divided by, which keeps the normalising factor finite.
constexpr float kSamplingWeightEpsilon = 1e-4f;
constexpr float kSamplingRotationEpsilon = 1e-5f;
constexpr size_t kExpectedLegacyCurveKeys = 1024;

// Names the clip list a curve came from, since that fixes its concrete type. The states' curve
// tables hold void pointers, and the blend casts them back by binding code alone. Positions and
// scales share one entry because both are Vector3 curves.
enum LegacyClipCurveList
{
    kLegacyRotationCurves,
    kLegacyVectorCurves,
    kLegacyFloatCurves,
};

bool IsTransformCode(uint32_t code)
{
    // The range test needs the position, rotation and scale codes to stay consecutive, with
    // position first and scale last; another code placed between them would be treated as a
    // transform property.
    return code >= kLegacyBindingPosition && code <= kLegacyBindingScale;
}

// Whether a curve of that list can drive a binding of that code: a float curve named like a whole
// transform property would otherwise be read as a vector curve.
bool CurveFitsBinding(LegacyClipCurveList list, uint32_t code)
{
    // An unbound key accepts any curve: the blend loops and the additive pass skip such bindings,
    // so the pointer stored for it is not evaluated.
    if (code == kLegacyBindingNone)
        return true;
    switch (list)
    {
    case kLegacyRotationCurves:
        return code == kLegacyBindingRotation;
    case kLegacyVectorCurves:
        return code == kLegacyBindingPosition || code == kLegacyBindingScale;
    default:
        return !IsTransformCode(code);
    }
}

// Callers pass blend mode 0 for the states that share normalised weights and 1 for those
// ApplyAdditiveStates adds afterwards. The weight test is strict, so a state at exactly the
// epsilon is left out.
bool StateContributes(const AnimationState& state, uint32_t blendMode)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kSamplingWeightEpsilon &&
           state.GetBlendMode() == blendMode;
}

// Inlined: every rotation binding ends in it, and a call returns the quaternion through memory.
[[gnu::always_inline]] inline Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    // When contributions cancel out, the sum has almost no length and no usable direction;
    // dividing by it would give huge or undefined components, so identity is returned.
    const float length = Magnitude(q);
    return length < kSamplingRotationEpsilon ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : q * (1.0f / length);
}

// Layer weights of n states in list order where contributes[k] says which take part: groups end at
// every change of layer between neighbours, earlier (higher) groups take their share first, and the
// result sums to 1 or is all 0.
void ComputeLegacyLayerWeights(AnimationState* const* states, int n, const bool* contributes, float* weights,
                               float* groupSums, int* groups)
{
    // The first state's layer is read next, so an empty list has to leave here.
    if (n == 0)
        return;
    int group = 0;
    int previousLayer = states[0]->GetLayer();
    groupSums[0] = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        const int layer = states[k]->GetLayer();
        if (contributes[k])
        {
            if (layer != previousLayer)
            {
                ++group;
                groupSums[group] = 0.0f;
            }
            groupSums[group] += states[k]->GetWeight();
            weights[k] = states[k]->GetWeight();
            groups[k] = group;
        }
        else
        {
            // The closing loops read the weight and group of every state, so these entries are
            // filled too; weight 0 makes the group number irrelevant.
            weights[k] = 0.0f;
            groups[k] = 0;
        }
        previousLayer = layer;
    }
    // Each group takes its share of what the groups before it left over. Take three contributing
    // states in layers 1, 0, 0 with weights 0.25, 1, 1. The group sums are 0.25 and 2. The first
    // group has scale 1 and leaves 0.75; the second has scale 0.75 / 2 = 0.375. The final weights
    // are 0.25, 0.375 and 0.375.
    float remaining = 1.0f;
    for (int i = 0; i <= group; ++i)
    {
        const float sum = std::max(groupSums[i], 1.0f);
        const float scale = sum > kSamplingWeightEpsilon ? remaining * (1.0f / sum) : 0.0f;
        // The unclamped sum is used here, so a group whose weights exceed 1 drives the remainder
        // negative. The check that follows turns this, and a NaN, into 0, which leaves nothing for
        // lower groups.
        remaining = remaining - groupSums[i] * remaining;
        if (!(remaining > 0.0f))
            remaining = 0.0f;
        // From here the array holds scales instead of sums; the sum has been used for the last
        // time above.
        groupSums[i] = scale;
    }
    float total = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        weights[k] *= groupSums[groups[k]];
        total += weights[k];
    }
    // Stretches the weights to a total of 1. A lone state of weight 0.5 gets 0.5 from the loop
    // above and 0.5 * 2 = 1 here, so a state fading in by itself is applied in full.
    const float normalise = total > kSamplingWeightEpsilon ? 1.0f / total : 0.0f;
    for (int k = 0; k < n; ++k)
        weights[k] *= normalise;
}

// Scratch of one weight computation: on the stack up to the active-list limit, else temporary.
struct LegacyWeightScratch
{
    // Nothing is initialised beyond the pointers: the caller fills contributes, and
    // ComputeLegacyLayerWeights fills the rest. The pointers refer to the object's own arrays, so
    // a copy would still point into the original.
    explicit LegacyWeightScratch(size_t n)
    {
        if (n > size_t(Animation::kMaxActiveStates))
        {
            heapWeights.resize_uninitialized(n);
            heapSums.resize_uninitialized(n + 1);
            heapGroups.resize_uninitialized(n);
            heapContributes.resize_uninitialized(n);
            weights = heapWeights.data();
            sums = heapSums.data();
            groups = heapGroups.data();
            contributes = heapContributes.data();
        }
    }
    float stackWeights[Animation::kMaxActiveStates];
    float stackSums[Animation::kMaxActiveStates + 1];
    int stackGroups[Animation::kMaxActiveStates];
    bool stackContributes[Animation::kMaxActiveStates];
    float* weights = stackWeights;
    float* sums = stackSums;
    int* groups = stackGroups;
    bool* contributes = stackContributes;
    dynamic_array<float> heapWeights{kMemTempAlloc};
    dynamic_array<float> heapSums{kMemTempAlloc};
    dynamic_array<int> heapGroups{kMemTempAlloc};
    dynamic_array<bool> heapContributes{kMemTempAlloc};
};

// The awake rule for plain fields: a component whose fields were written re-reads them once.
struct LegacyFieldAwakener
{
    // Object whose fields were written last and which has not been awakened yet. Only runs of
    // bindings on the same target are merged: for writes to A, A, B, the write to B awakens A, and
    // Finish awakens B.
    Object* pending = nullptr;
    void Wrote(const LegacyBoundCurve& bound)
    {
        // Only plain float and bool fields need the awake; other codes leave the pending object as
        // it is.
        const uint32_t code = bound.code;
        if (code != kLegacyBindingFloat && code != kLegacyBindingBool)
            return;
        if (pending != nullptr && pending != bound.target)
            pending->Awake(kAwakeDefault);
        pending = bound.target;
    }
    void Finish()
    {
        // The last object has no later write to trigger its awake, so every blend pass has to end
        // with this call.
        if (pending != nullptr)
            pending->Awake(kAwakeDefault);
        pending = nullptr;
    }
};

// The weighted sum of one binding over the states that animate it, one loop per kind of value so the
// inner loops carry no dispatch. visit(i, add) calls add(curve, wrapped time, weight) when state i
// contributes.
template <class Visit>
void BlendLegacyBinding(const LegacyBoundCurve& bound, int count, Visit visit, LegacyFieldAwakener& awakener)
{
    switch (bound.code)
    {
    case kLegacyBindingPosition:
    case kLegacyBindingScale:
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
            visit(i,
                  [&](void* curve, float time, float weight)
                  { sum += static_cast<AnimationCurveVector3*>(curve)->EvaluateClamp(time) * weight; });
        *static_cast<Vector3f*>(bound.value) = sum;
        // The scale was written straight through the value pointer, so the transform has to work
        // out its scale type again from the new numbers.
        if (bound.code == kLegacyBindingScale)
            static_cast<Transform*>(bound.target)->RecomputeScaleType();
        break;
    }
    case kLegacyBindingRotation:
    {
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
            visit(i,
                  [&](void* curve, float time, float weight)
                  {
                      Quaternionf v = static_cast<AnimationCurveQuaternion*>(curve)->EvaluateClamp(time);
                      // A quaternion and its negative are the same rotation, but summing them with
                      // opposite signs would cancel them. Each value is therefore flipped to the
                      // side of the running sum; the first one meets a zero sum, whose dot product
                      // is 0, and is kept as it is.
                      if (Dot(v, sum) < 0.0f)
                          v = -v;
                      sum = sum + v * weight;
                  });
        *static_cast<Quaternionf*>(bound.value) = NormalizeOrIdentity(sum);
        break;
    }
    default:
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            visit(i, [&](void* curve, float time, float weight)
                  { sum += static_cast<AnimationCurve*>(curve)->EvaluateClamp(time) * weight; });
        // All codes other than the three transform ones arrive here. The callers have already
        // skipped kLegacyBindingNone, so there is a target to write to.
        SetLegacyBoundFloat(bound, sum);
        awakener.Wrote(bound);
        break;
    }
    }
}
} // namespace

// The stages of Animation::Sample as static functions. The sampler has no data of its own:
// bindings, active list, masks and change flags live in the Animation and carry over from one
// sample to the next.
struct LegacyAnimationSampler
{
    static void ValidateBoundTargets(Animation& animation)
    {
        // A target can only have gone when an entry left the map: while the map is as it was at the
        // last check, the lookups would all answer the same.
        const uint32_t sequence = GetInstanceIDToObjectMap().ChangeSequence();
        // An odd sequence never takes this shortcut. RebuildBindings relies on that: it stores 1,
        // so the next sample checks all targets in full.
        if (sequence == animation.m_ValidatedMapSequence && (sequence & 1u) == 0)
            return;
        // Most targets carry several curves (a transform's position and rotation): each instance ID is
        // looked up once, remembered in a small direct-mapped table of IDs found alive.
        int32_t checked[64] = {};
        for (const LegacyBoundCurve& bound : animation.m_BoundCurves)
        {
            // The shift keeps the top 6 bits of the product, which gives a slot from 0 to 63. Two
            // IDs sharing a slot only cost a repeated lookup. ID 0 is excluded because it is also
            // the mark of an empty slot.
            int32_t& slot = checked[(uint32_t(bound.targetInstanceID) * 2654435761u) >> 26];
            if (bound.targetInstanceID != 0 && slot == bound.targetInstanceID)
                continue;
            slot = bound.targetInstanceID;
            // Comparing the pointer as well catches an ID that now leads to a different object,
            // not just one that is gone.
            if (FindObjectInMap(bound.targetInstanceID) != bound.target)
            {
                // One lost target drops all bindings; the flag makes Sample rebuild them right
                // after this check, before any stored pointer is written through.
                animation.ClearBoundCurves();
                animation.m_ChangeFlags |= AnimationState::kRebuildBindings;
                return;
            }
        }
        animation.m_ValidatedMapSequence = sequence;
    }

    template <class Curve>
    static void CollectKey(LegacyCurveKeySet& keys, Curve& curve, int32_t classID, const char* attribute,
                           int32_t script)
    {
        LegacyCurveKey key;
        key.path = curve.path.c_str();
        key.classID = classID;
        key.attribute = attribute;
        key.scriptInstanceID = script;
        // The hash is computed once and kept in the curve, with 0 meaning not computed yet. Code
        // that changes a curve's path, class, attribute or script therefore has to reset the hash
        // to 0.
        if (curve.hash == 0)
        {
            HashLegacyCurveKey(key);
            curve.hash = key.hash;
        }
        key.hash = curve.hash;
        InsertLegacyCurveKey(keys, key);
    }

    static void CollectCurveBindings(LegacyCurveKeySet& keys, AnimationClip& clip)
    {
        // The class, attribute and script given for each list have to match those RebuildBindings
        // passes to BindStateCurve; otherwise the lookup misses and the curve drives nothing.
        for (QuaternionCurve& curve : clip.m_RotationCurves)
            CollectKey(keys, curve, kClassTransform, "m_LocalRotation", 0);
        for (Vector3Curve& curve : clip.m_PositionCurves)
            CollectKey(keys, curve, kClassTransform, "m_LocalPosition", 0);
        for (Vector3Curve& curve : clip.m_ScaleCurves)
            CollectKey(keys, curve, kClassTransform, "m_LocalScale", 0);
        for (FloatCurve& curve : clip.m_FloatCurves)
            CollectKey(keys, curve, curve.classID, curve.attribute.c_str(), curve.script.GetInstanceID());
    }

    template <class Curve>
    static void BindStateCurve(Animation& animation, const LegacyCurveKeySet& keys, Curve& curve, int32_t classID,
                               const char* attribute, int32_t script, LegacyClipCurveList list, AnimationState& state)
    {
        // An empty curve never enters a state's table. The additive pass depends on this, as it
        // reads key 0 without checking the key count.
        if (curve.curve.GetKeyCount() == 0)
            return;
        LegacyCurveKey key;
        key.path = curve.path.c_str();
        key.classID = classID;
        key.attribute = attribute;
        key.scriptInstanceID = script;
        // Taken from the curve without recomputing, so CollectKey must have run on this curve
        // first.
        key.hash = curve.hash;
        const int32_t index = FindLegacyCurveKey(keys, key);
        if (index < 0)
            return;
        const LegacyBoundCurve& bound = animation.m_BoundCurves[size_t(index)];
        if (!CurveFitsBinding(list, bound.code))
            return;
        // States can be limited to some of the transforms; a rejected one leaves the slot unset,
        // and the state has no share in that binding's weights.
        if (IsTransformCode(bound.code) && !state.ShouldMixTransform(*static_cast<Transform*>(bound.target)))
            return;
        // The table points at the curve inside the clip and does not own it. If the clip's curve
        // lists are reallocated, the bindings have to be rebuilt before the next blend.
        state.SetCurve(size_t(index), &curve.curve);
    }

    // Works in two passes over the states: the first gathers the keys of all clips, the second
    // fills each state's table. The second cannot start earlier, because a slot number is the
    // key's index in the finished set and also the index into m_BoundCurves.
    static void RebuildBindings(Animation& animation)
    {
        LegacyCurveKeySet keys;
        InitLegacyCurveKeySet(keys, kExpectedLegacyCurveKeys);
        for (AnimationState* state : animation.m_States)
            if (state->GetClip() != nullptr)
                CollectCurveBindings(keys, *state->GetClip());
        BindLegacyCurves(GetLegacyCurveBinder(), keys, animation.GetGameObject().GetTransform(),
                         animation.m_BoundCurves, animation.m_AnimatedTransforms, animation.m_TransformChangeMask);
        CompactBoundCurves(keys, animation.m_BoundCurves);

        for (AnimationState* state : animation.m_States)
        {
            // The old table is sized and numbered for the previous key set, so it is replaced even
            // for a state without a clip.
            state->FreeCurves();
            state->AllocateCurves(keys.size());
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            for (QuaternionCurve& curve : clip->m_RotationCurves)
                BindStateCurve(animation, keys, curve, kClassTransform, "m_LocalRotation", 0, kLegacyRotationCurves,
                               *state);
            for (Vector3Curve& curve : clip->m_PositionCurves)
                BindStateCurve(animation, keys, curve, kClassTransform, "m_LocalPosition", 0, kLegacyVectorCurves,
                               *state);
            for (Vector3Curve& curve : clip->m_ScaleCurves)
                BindStateCurve(animation, keys, curve, kClassTransform, "m_LocalScale", 0, kLegacyVectorCurves, *state);
            for (FloatCurve& curve : clip->m_FloatCurves)
                BindStateCurve(animation, keys, curve, curve.classID, curve.attribute.c_str(),
                               curve.script.GetInstanceID(), kLegacyFloatCurves, *state);
        }
        // The active states may be the same as before while their tables are new. A count of 0
        // makes BuildActiveStateList see a difference and compute the state masks again.
        animation.m_ActiveStateCount = 0;
        animation.m_ValidatedMapSequence = 1;
        animation.m_ChangeFlags &= ~uint32_t(AnimationState::kRebuildBindings);
    }

    // A state comes first when its layer is higher, then when its name is greater.
    static bool CompareStates(const AnimationState* a, const AnimationState* b)
    {
        // Higher layers come first because ComputeLegacyLayerWeights hands out shares in list
        // order. Within a layer, "walk" precedes "run".
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        // The strict comparison gives false for equal names, as std::sort requires.
        return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) > 0;
    }

    // Collects the contributing mode 0 states into the fixed array and refreshes the bindings'
    // masks only if that list differs from the last one. Returns false when the array filled up
    // before all states were examined; Sample then blends from the full list instead.
    static bool BuildActiveStateList(Animation& animation)
    {
        Animation::StateList& states = animation.m_States;
        int count = 0;
        bool changed = false;
        size_t i = 0;
        for (; i < states.size() && count < Animation::kMaxActiveStates; ++i)
        {
            AnimationState* state = states[i];
            if (!StateContributes(*state, 0))
                continue;
            // Only slots up to the new count are compared; a list that merely became shorter is
            // caught by the count test below.
            changed = changed || animation.m_ActiveStates[count] != state;
            animation.m_ActiveStates[count++] = state;
        }
        if (i < states.size())
        {
            // The slots no longer match their masks: the next list is rebuilt whatever it holds.
            animation.m_ActiveStateCount = 0;
            return false;
        }
        if (!changed && count == animation.m_ActiveStateCount)
            return true;
        animation.m_ActiveStateCount = count;
        for (LegacyBoundCurve& bound : animation.m_BoundCurves)
        {
            // The position in m_BoundCurves is also the slot number in each state's curve table.
            const size_t index = size_t(&bound - animation.m_BoundCurves.data());
            uint32_t mask = 0;
            // Bit k stands for active slot k, not for a fixed state, so any reordering of the list
            // makes the masks stale. With slots 0 and 2 animating a binding, the mask is binary
            // 101. The 32-bit mask also caps the number of active states at 32.
            for (int k = 0; k < count; ++k)
                if (animation.m_ActiveStates[k]->GetCurves()[index] != nullptr)
                    mask |= 1u << k;
            bound.stateMask = mask;
        }
        return true;
    }

    // Blends through the masks, so it may only run after BuildActiveStateList has returned true.
    // That also bounds n by the size of the local arrays.
    static void BlendActiveStates(Animation& animation)
    {
        const int n = animation.m_ActiveStateCount;
        AnimationState* const* active = animation.m_ActiveStates;
        LegacyWeightScratch scratch{size_t(n)};
        uint32_t weightsMask = 0;
        // A separate flag is needed because 0 is a possible mask and could not mark the weights as
        // missing.
        bool weightsValid = false;
        LegacyFieldAwakener awakener;
        // Each state's curve table and time, read once rather than once per binding.
        void** tables[Animation::kMaxActiveStates];
        float times[Animation::kMaxActiveStates];
        for (int k = 0; k < n; ++k)
        {
            tables[k] = active[k]->GetCurves();
            times[k] = active[k]->GetWrappedTime();
        }
        for (size_t j = 0; j < animation.m_BoundCurves.size(); ++j)
        {
            const LegacyBoundCurve& bound = animation.m_BoundCurves[j];
            const uint32_t mask = bound.stateMask;
            // Bindings with the same mask have the same contributors and thus the same weights. A
            // run of them, common when one clip drives a whole skeleton, costs a single
            // computation.
            if (!weightsValid || mask != weightsMask)
            {
                for (int k = 0; k < n; ++k)
                    scratch.contributes[k] = (mask & (1u << k)) != 0;
                ComputeLegacyLayerWeights(active, n, scratch.contributes, scratch.weights, scratch.sums,
                                          scratch.groups);
                weightsMask = mask;
                weightsValid = true;
            }
            // With no contributing state the property is skipped and keeps its present value;
            // blending would overwrite it with a zero sum.
            if (mask == 0 || bound.code == kLegacyBindingNone)
                continue;
            BlendLegacyBinding(
                bound, n,
                [&](int k, auto&& add)
                {
                    if ((mask & (1u << k)) != 0)
                        add(tables[k][j], times[k], scratch.weights[k]);
                },
                awakener);
        }
        awakener.Finish();
    }

    // The fallback for more states than the active array holds. It finds the contributors anew for
    // each binding and ignores the masks, which are not up to date in this case.
    static void BlendAllStates(Animation& animation)
    {
        Animation::StateList& states = animation.m_States;
        const int n = int(states.size());
        LegacyWeightScratch scratch{size_t(n)};
        LegacyFieldAwakener awakener;
        for (size_t j = 0; j < animation.m_BoundCurves.size(); ++j)
        {
            const LegacyBoundCurve& bound = animation.m_BoundCurves[j];
            if (bound.code == kLegacyBindingNone)
                continue;
            bool any = false;
            for (int k = 0; k < n; ++k)
            {
                // StateContributes is tested first, so the curve table is read only for states
                // that have a clip and take part.
                scratch.contributes[k] =
                    StateContributes(*states[size_t(k)], 0) && states[size_t(k)]->GetCurves()[j] != nullptr;
                any = any || scratch.contributes[k];
            }
            if (!any)
                continue;
            ComputeLegacyLayerWeights(states.data(), n, scratch.contributes, scratch.weights, scratch.sums,
                                      scratch.groups);
            BlendLegacyBinding(
                bound, n,
                [&](int k, auto&& add)
                {
                    if (scratch.contributes[k])
                        add(states[size_t(k)]->GetCurves()[j], states[size_t(k)]->GetWrappedTime(), scratch.weights[k]);
                },
                awakener);
        }
        awakener.Finish();
    }

    // Runs after the blend and changes the values in place, each by the curve's difference from
    // its own first key. Additive states take no part in the layer weights; their own weight,
    // limited to 0 to 1, scales the difference. Only transform properties are affected. Since
    // m_States is sorted, rotations, whose result depends on order, are applied in a repeatable
    // sequence.
    static void ApplyAdditiveStates(Animation& animation)
    {
        dynamic_array<AnimationState*> additive(kMemTempAlloc);
        for (AnimationState* state : animation.m_States)
            if (StateContributes(*state, 1))
                additive.push_back(state);
        if (additive.empty())
            return;
        for (size_t j = 0; j < animation.m_BoundCurves.size(); ++j)
        {
            const LegacyBoundCurve& bound = animation.m_BoundCurves[j];
            if (!IsTransformCode(bound.code))
                continue;
            bool any = false;
            for (AnimationState* state : additive)
            {
                void* curve = state->GetCurves()[j];
                if (curve == nullptr)
                    continue;
                any = true;
                const float amount = std::clamp(state->GetWeight(), 0.0f, 1.0f);
                const float time = state->GetWrappedTime();
                if (bound.code == kLegacyBindingRotation)
                {
                    AnimationCurveQuaternion& rotationCurve = *static_cast<AnimationCurveQuaternion*>(curve);
                    const Quaternionf reference = rotationCurve.GetKey(0).value;
                    // Dividing the conjugate by the squared length gives the true inverse even if
                    // the key is not of unit length.
                    const Quaternionf inverse = Conjugate(reference) / Dot(reference, reference);
                    Quaternionf delta = inverse * rotationCurve.EvaluateClamp(time);
                    // Of the two signs for the same rotation, the one with non-negative w is
                    // nearer to identity, so the partial step below takes the short way round.
                    if (delta.w < 0.0f)
                        delta = -delta;
                    // Interpolates from identity (0, 0, 0, 1) to the delta. With amount 0.5 and
                    // delta.w 0.8, w becomes 1 + 0.5 * (0.8 - 1) = 0.9 and x, y, z are halved. The
                    // result is not of unit length, hence the normalisation when it is applied.
                    delta = Quaternionf(delta.x * amount, delta.y * amount, delta.z * amount,
                                        1.0f + amount * (delta.w - 1.0f));
                    Quaternionf& rotation = *static_cast<Quaternionf*>(bound.value);
                    rotation = rotation * NormalizeOrIdentity(delta);
                }
                else
                {
                    AnimationCurveVector3& vectorCurve = *static_cast<AnimationCurveVector3*>(curve);
                    Vector3f& value = *static_cast<Vector3f*>(bound.value);
                    // If the first key is 2, the current value 5 and the amount 0.5, this adds
                    // 1.5.
                    value += (vectorCurve.EvaluateClamp(time) - vectorCurve.GetKey(0).value) * amount;
                }
            }
            if (!any)
                continue;
            if (bound.code == kLegacyBindingRotation)
            {
                // Repeated products let the length drift, so the result is normalised once after
                // all states have been added.
                Quaternionf& rotation = *static_cast<Quaternionf*>(bound.value);
                rotation = NormalizeOrIdentity(rotation);
            }
            else if (bound.code == kLegacyBindingScale)
                static_cast<Transform*>(bound.target)->RecomputeScaleType();
        }
    }

    // The sampler writes through raw value pointers, so the transforms are told here, once each,
    // after blending and additive states are finished. All of them receive the same mask,
    // whichever of their properties changed.
    static void NotifyAnimatedTransforms(Animation& animation)
    {
        const uint32_t mask = uint32_t(animation.m_TransformChangeMask) | (animation.m_AnimatePhysics ? 0x10u : 0u);
        for (Transform* transform : animation.m_AnimatedTransforms)
            transform->SendTransformChanged(mask);
    }
};

// The order of the steps matters: checking targets can request a rebuild, the rebuild replaces the
// curve tables, and sorting decides the slots the masks refer to. All three come before the active
// list is built.
void Animation::Sample()
{
    LegacyAnimationSampler::ValidateBoundTargets(*this);
    if ((m_ChangeFlags & AnimationState::kRebuildBindings) != 0)
        LegacyAnimationSampler::RebuildBindings(*this);
    if ((m_ChangeFlags & AnimationState::kStateListChanged) != 0)
    {
        std::sort(m_States.begin(), m_States.end(), &LegacyAnimationSampler::CompareStates);
        m_ChangeFlags &= ~uint32_t(AnimationState::kStateListChanged);
        // Sorting can move states to other slots, so the count is reset and the masks are computed
        // anew.
        m_ActiveStateCount = 0;
    }
    // Without bindings there is nothing to write, but pending rebuild and sort requests have been
    // dealt with by now.
    if (m_BoundCurves.empty())
        return;
    if (!LegacyAnimationSampler::BuildActiveStateList(*this))
        LegacyAnimationSampler::BlendAllStates(*this);
    else if (m_ActiveStateCount > 0)
        LegacyAnimationSampler::BlendActiveStates(*this);
    // Reached even when no mode 0 state is active, so additive states also work by themselves.
    LegacyAnimationSampler::ApplyAdditiveStates(*this);
    LegacyAnimationSampler::NotifyAnimatedTransforms(*this);
}
