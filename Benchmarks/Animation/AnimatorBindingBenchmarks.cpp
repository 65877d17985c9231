// The animator binding costs beside peers doing the same work in the same run:
// - Path hashes of 1,000 bone paths (12 to 60 characters) through the animation name hash. Peer:
//   zlib's crc32 over the same strings. Goal: at most 1.2x.
// - SetBoundFloatValue through 10,000 float bindings (change detection included). Peer: plain float
//   stores through the same pointers. Goal: at most 1.2x.
// - Merging an animation set of 20 clips of 300 bindings each (100 shared float bindings, 100
//   transform bindings with varying and constant values, 100 bindings of the clip's own), with
//   nothing to compare against but itself.
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"

namespace
{
// The set benchmark has three kinds of binding, so kSetBindingsPerKind = 100 makes 300 per clip
// and 6,000 over the 20 clips.
constexpr int kPathCount = 1000;
constexpr int kBindingCount = 10000;
constexpr int kSetClips = 20;
constexpr int kSetBindingsPerKind = 100;

// Builds the paths once, so that both hash benchmarks walk the same strings in the same order and
// neither times their construction.
const std::vector<std::string>& BonePaths()
{
    static const std::vector<std::string> paths = []
    {
        std::vector<std::string> result;
        for (int i = 0; i < kPathCount; ++i)
        {
            std::string path = "Armature";
            // Depth runs from one to six levels. For i = 8 the path is
            // "Armature/Bone56/Bone57/Bone58". The step of 7 is larger than the greatest depth
            // index, 5, so no bone number occurs in two paths. Lengths go from 14 characters (i =
            // 0) to 62 (six levels with four-digit numbers).
            for (int depth = 0; depth <= i % 6; ++depth)
                path += "/Bone" + std::to_string(i * 7 + depth);
            result.push_back(path);
        }
        return result;
    }();
    return paths;
}

void PathHashes(benchmark::State& state)
{
    const std::vector<std::string>& paths = BonePaths();
    // Each hash goes to DoNotOptimize, since a result that nobody uses could let the compiler drop
    // the call.
    for (auto _ : state)
        for (const std::string& path : paths)
            benchmark::DoNotOptimize(kinemot::HashName(path.data(), path.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPathCount);
}
BENCHMARK(PathHashes);

void ZlibCrc32Peer(benchmark::State& state)
{
    const std::vector<std::string>& paths = BonePaths();
    // Zero is the starting value of a new zlib checksum, so every path is hashed on its own rather
    // than continuing the one before.
    for (auto _ : state)
        for (const std::string& path : paths)
            benchmark::DoNotOptimize(crc32_z(0, reinterpret_cast<const Bytef*>(path.data()), path.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPathCount);
}
BENCHMARK(ZlibCrc32Peer);

// The curves hold raw addresses into storage, so storage must not be resized, and a copy of this
// struct would still point into the original. All three vectors get their full size before the
// constructor body takes any address.
struct BoundFloats
{
    std::vector<float> storage = std::vector<float>(kBindingCount, 0.0f);
    std::vector<float> values = std::vector<float>(kBindingCount);
    std::vector<GenericBoundCurve> curves = std::vector<GenericBoundCurve>(kBindingCount);
    BoundFloats()
    {
        for (int i = 0; i < kBindingCount; ++i)
        {
            // The kind tells that the address refers to a plain float, which the peer's cast also
            // depends on.
            curves[size_t(i)].kind = kBindingFloat;
            curves[size_t(i)].valueAddress = &storage[size_t(i)];
            values[size_t(i)] = float(i) * 0.25f;
        }
    }
};

// One instance serves both benchmarks and every repeated run, so storage starts a run with
// whatever the previous one left there.
BoundFloats& Floats()
{
    static BoundFloats floats;
    return floats;
}

void SetBoundFloatValues(benchmark::State& state)
{
    BoundFloats& floats = Floats();
    float step = 0.0f;
    for (auto _ : state)
    {
        // Moves every target by 1 per iteration, so within a run each write differs from the
        // stored value and change detection finds a change. Binding 4 has the base value 1.0 and
        // receives 2.0, then 3.0.
        step += 1.0f;
        int changed = 0;
        for (int i = 0; i < kBindingCount; ++i)
            changed += SetBoundFloatValue(floats.curves[size_t(i)], floats.values[size_t(i)] + step);
        benchmark::DoNotOptimize(changed);
        // Makes the compiler treat the stored floats as observed, so it can't merge or skip the
        // stores of successive iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBindingCount);
}
BENCHMARK(SetBoundFloatValues);

void PlainFloatStoresPeer(benchmark::State& state)
{
    BoundFloats& floats = Floats();
    float step = 0.0f;
    for (auto _ : state)
    {
        step += 1.0f;
        // Loads the address from the same curve record as the measured call, so both loops touch
        // the same memory and differ only in the work around the store.
        for (int i = 0; i < kBindingCount; ++i)
            *static_cast<float*>(floats.curves[size_t(i)].valueAddress) = floats.values[size_t(i)] + step;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBindingCount);
}
BENCHMARK(PlainFloatStoresPeer);

// Makes a clip with just what the merge needs: a binding list, a count of sampled curves and an
// array of constants. Each clip has 100 + 100 + 50 * 3 = 350 sampled values and 50 * 3 = 150
// constants.
AnimationClip* MakeSetClip(int clipIndex)
{
    auto* clip =
        static_cast<AnimationClip*>(ProduceObject(kClassAnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<float> constants;
    uint32_t sampled = 0;
    for (int i = 0; i < kSetBindingsPerKind; ++i)
    {
        GenericBinding shared;
        shared.classID = kClassMeshRenderer;
        // Path and attribute depend only on i, so all clips carry identical bindings here and the
        // merge can fold them together.
        shared.path = uint32_t(i * 31);
        shared.attribute = uint32_t(i);
        clip->m_ClipBindingConstant.genericBindings.push_back(shared);
        ++sampled;
    }
    for (int i = 0; i < kSetBindingsPerKind; ++i)
    {
        GenericBinding own;
        own.classID = kClassAnimator;
        // Unique to the clip, because i stays below 1,000: clip 3 uses 3000 to 3099. Over 20 clips
        // this adds 2,000 distinct bindings.
        own.attribute = uint32_t(clipIndex * 1000 + i);
        clip->m_ClipBindingConstant.genericBindings.push_back(own);
        ++sampled;
    }
    // Transform bindings last: the first half sampled, the second half constant (equal in every clip
    // for even bindings, differing per clip for odd ones).
    for (int i = 0; i < kSetBindingsPerKind; ++i)
    {
        GenericBinding transform;
        transform.classID = kClassTransform;
        transform.path = uint32_t(i * 17 + 5);
        transform.attribute = kBindTransformPosition;
        clip->m_ClipBindingConstant.genericBindings.push_back(transform);
        // A position takes three values, whether sampled or constant. Binding 50 adds 0, 1, 2 in
        // every clip; binding 51 adds 4, 5, 6 in clip 4. The constants are appended in binding
        // order, so those of binding 51 start at index 3.
        if (i < kSetBindingsPerKind / 2)
            sampled += 3;
        else
            for (int c = 0; c < 3; ++c)
                constants.push_back(i % 2 == 0 ? float(c) : float(clipIndex + c));
    }
    // The muscle constant, its curves and the constant data all come from the clip's own
    // allocator, so nothing is freed separately here.
    kinemot::memory::Allocator& allocator = clip->GetClipAllocator();
    clip->m_MuscleClip = kinemot::CreateClipMuscleConstant(allocator);
    clip->m_MuscleClipSize = 1;
    // Allocate returns raw memory, so placement new is needed to run the constructor before any
    // field is set.
    kinemot::Clip* curves = new (allocator.Allocate(sizeof(kinemot::Clip), alignof(kinemot::Clip))) kinemot::Clip();
    // Only the count is filled in, with no key data behind it: these clips are for merging
    // bindings, not for sampling.
    curves->m_StreamedClip.curveCount = sampled;
    float* data = static_cast<float*>(allocator.Allocate(constants.size() * sizeof(float), alignof(float)));
    std::copy(constants.begin(), constants.end(), data);
    curves->m_ConstantClip.m_DataCount = uint32_t(constants.size());
    curves->m_ConstantClip.m_Data.Set(data);
    clip->m_MuscleClip->m_Clip.Set(curves);
    return clip;
}

const std::vector<const AnimationClip*>& SetClips()
{
    static std::vector<const AnimationClip*> clips;
    // An empty list marks the first call, so the object model is started and the clips are made
    // only once. The registrations must come before MakeSetClip, which produces AnimationClip
    // objects.
    if (clips.empty())
    {
        StartObjectModel(
            {&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAnimationModuleClasses});
        for (int i = 0; i < kSetClips; ++i)
            clips.push_back(MakeSetClip(i));
    }
    return clips;
}

void AnimationSetOf20ClipsBy300Bindings(benchmark::State& state)
{
    const std::vector<const AnimationClip*>& clips = SetClips();
    // Separate from the allocators of the clips and alive across all iterations; each set is
    // created from it and given back to it.
    kinemot::memory::KinemotAllocator allocator(kMemAnimation);
    for (auto _ : state)
    {
        AnimationSetBindings* set =
            CreateAnimationSetBindings(clips.data(), uint32_t(clips.size()), 1, nullptr, allocator);
        benchmark::DoNotOptimize(set->floatBindingCount);
        // Destroyed inside the loop with the allocator that made it, so memory doesn't grow with
        // the iteration count; the timing covers creation and destruction.
        DestroyAnimationSetBindings(set, allocator);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSetClips * kSetBindingsPerKind * 3);
}
BENCHMARK(AnimationSetOf20ClipsBy300Bindings)->Unit(benchmark::kMicrosecond);
} // namespace
