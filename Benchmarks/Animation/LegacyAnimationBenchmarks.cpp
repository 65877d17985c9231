// The legacy Animation component's costs beside a peer doing the same work in the same run:
// - One frame of 100 components, each playing 2 states (a cross-fade at weights 0.5 and 0.5) of clips
//   with 40 bound curves (position and rotation of 20 transforms: the root and a chain of 19): state
//   advance, weights, evaluation at the wrapped times, blending, writes and one change announcement
//   per component. Peer: the same 80 curves per component evaluated at the same times, blended with
//   the same weights and written to the same transforms directly, with the same announcement. Goal:
//   at most 1.2x.
// - A binding rebuild of the same 100 components (keys, hierarchy look-ups, state curve tables) with
//   the sample that follows it, beside the sample alone.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerModuleClasses.h"

namespace
{
constexpr int kLegacyComponents = 100;
constexpr int kLegacyBones = 20;

template <class T> void LegacyBenchmarkKeys(AnimationCurveTpl<T>& curve, const T& v0, const T& v1, const T& v2)
{
    KeyframeTpl<T> keys[3] = {KeyframeTpl<T>(0.0f, v0), KeyframeTpl<T>(1.0f, v1), KeyframeTpl<T>(2.0f, v2)};
    curve.Assign(keys, keys + 3);
}

std::string BonePath(int bone)
{
    std::string path;
    for (int i = 1; i <= bone; ++i)
        path += (i == 1 ? "" : "/") + std::string("b") + std::to_string(i);
    return path;
}

AnimationClip* MakeBenchmarkClip(const char* name, float phase)
{
    AnimationClip* clip =
        static_cast<AnimationClip*>(ProduceObject(kClassAnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->m_Legacy = true;
    clip->m_WrapMode = 2;
    for (int bone = 0; bone < kLegacyBones; ++bone)
    {
        const float a = phase + 0.01f * float(bone);
        clip->m_PositionCurves.emplace_back();
        clip->m_PositionCurves.back().path = BonePath(bone).c_str();
        LegacyBenchmarkKeys(clip->m_PositionCurves.back().curve, Vector3f(a, 0, 0), Vector3f(a, 1, 0),
                            Vector3f(a, 0, 1));
        clip->m_RotationCurves.emplace_back();
        clip->m_RotationCurves.back().path = BonePath(bone).c_str();
        LegacyBenchmarkKeys(clip->m_RotationCurves.back().curve, Quaternionf(0, 0, 0, 1),
                            Normalize(Quaternionf(0, a, 0, 1)), Normalize(Quaternionf(a, 0, 0, 1)));
    }
    clip->Awake(kAwakeDefault);
    return clip;
}

struct LegacyBenchmarkScene
{
    AnimationClip* clips[2];
    std::vector<Animation*> components;
    std::vector<std::vector<Transform*>> bones;
};

LegacyBenchmarkScene& Scene()
{
    static LegacyBenchmarkScene* scene = nullptr;
    if (scene != nullptr)
        return *scene;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAnimationModuleClasses});
    CreateManagerFromCode(kTimeManagerSlot);
    scene = new LegacyBenchmarkScene;
    scene->clips[0] = MakeBenchmarkClip("Swim", 0.0f);
    scene->clips[1] = MakeBenchmarkClip("Turn", 0.5f);
    for (int c = 0; c < kLegacyComponents; ++c)
    {
        GameObject& root = CreateGameObject("Fish", "Transform", "Animation", nullptr);
        std::vector<Transform*> chain{&root.GetTransform()};
        for (int bone = 1; bone < kLegacyBones; ++bone)
        {
            GameObject& child = CreateGameObject(("b" + std::to_string(bone)).c_str(), "Transform", nullptr);
            child.GetTransform().SetParent(chain.back(), Transform::kLocalPositionStays);
            chain.push_back(&child.GetTransform());
        }
        Animation* animation = static_cast<Animation*>(root.FindComponentDerivedFrom(kClassAnimation));
        animation->m_Animations.push_back(PPtr<AnimationClip>(scene->clips[0]->GetInstanceID()));
        animation->m_Animations.push_back(PPtr<AnimationClip>(scene->clips[1]->GetInstanceID()));
        for (int s = 0; s < 2; ++s)
        {
            AnimationState& state = *animation->GetStateAtIndex(s);
            state.SetEnabled(true);
            state.SetWeight(0.5f);
        }
        animation->UpdateAnimation(0.0);
        scene->components.push_back(animation);
        scene->bones.push_back(chain);
    }
    return *scene;
}

void LegacyAnimationFrame(benchmark::State& state)
{
    LegacyBenchmarkScene& scene = Scene();
    double time = 0.0;
    for (auto _ : state)
    {
        time += 0.02;
        for (Animation* animation : scene.components)
            animation->UpdateAnimation(time);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLegacyComponents * kLegacyBones * 2);
}
BENCHMARK(LegacyAnimationFrame)->Unit(benchmark::kMicrosecond);

// The same curves evaluated at the same wrapped times, blended at 0.5 and 0.5 and written directly.
void DirectCurveWritesPeer(benchmark::State& state)
{
    LegacyBenchmarkScene& scene = Scene();
    double time = 0.0;
    for (auto _ : state)
    {
        time += 0.02;
        const float wrapped = float(time - 2.0 * std::floor(time / 2.0));
        for (size_t c = 0; c < scene.components.size(); ++c)
        {
            std::vector<Transform*>& chain = scene.bones[c];
            for (int bone = 0; bone < kLegacyBones; ++bone)
            {
                Vector3f position = scene.clips[0]->m_PositionCurves[size_t(bone)].curve.EvaluateClamp(wrapped) * 0.5f +
                                    scene.clips[1]->m_PositionCurves[size_t(bone)].curve.EvaluateClamp(wrapped) * 0.5f;
                Quaternionf a = scene.clips[0]->m_RotationCurves[size_t(bone)].curve.EvaluateClamp(wrapped);
                Quaternionf b = scene.clips[1]->m_RotationCurves[size_t(bone)].curve.EvaluateClamp(wrapped);
                if (Dot(a, b) < 0.0f)
                    b = -b;
                Quaternionf rotation = Normalize(a * 0.5f + b * 0.5f);
                chain[size_t(bone)]->SetLocalPositionWithoutNotification(position);
                chain[size_t(bone)]->SetLocalRotationWithoutNotification(rotation);
            }
            chain[0]->SendTransformChanged(Transform::kPositionChanged | Transform::kRotationChanged);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLegacyComponents * kLegacyBones * 2);
}
BENCHMARK(DirectCurveWritesPeer)->Unit(benchmark::kMicrosecond);

// Awaking the clips asks every state for a rebuild, which the next update carries out.
void LegacyBindingRebuild(benchmark::State& state)
{
    LegacyBenchmarkScene& scene = Scene();
    double time = 100.0;
    for (auto _ : state)
    {
        time += 0.02;
        scene.clips[0]->Awake(kAwakeDefault);
        for (Animation* animation : scene.components)
            animation->UpdateAnimation(time);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLegacyComponents);
}
BENCHMARK(LegacyBindingRebuild)->Unit(benchmark::kMicrosecond);
} // namespace
