#pragma once
// Animation (class ID 111): the legacy animation component. It plays legacy clips on its game object
// and the objects below it: one AnimationState per clip of m_Animations (built on first use), plus
// queued clones. Scripts play, cross-fade, queue and stop states by name; once per frame, or once per
// fixed step when it animates physics, the component advances its enabled states, starts queued plays
// whose time has come, destroys finished clones and samples the states onto the bound properties
// (AnimationSampling.cpp). With renderer-based culling it leaves the update lists while none of its
// renderers is visible and catches up at once when one becomes visible.
//
// Serialized (layout version 3, after Behaviour): m_Animation, m_Animations, m_WrapMode,
// m_PlayAutomatically, m_AnimatePhysics, alignment, m_CullingType. Culling types 2 and 3 read as 1; a
// version-2 layout's m_AnimateOnlyIfVisible gives the culling type when m_CullingType is not stored;
// "m_PlayFixedFrameRate" and "m_AnimateIfVisible" are former names.
//
// Main thread only: the update lists and the states carry no lock.
#include <cstdint>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
class Renderer;
class Transform;
class Animation;

enum AnimationCullingType : int32_t
{
    kAnimationAlwaysAnimate = 0,
    kAnimationBasedOnRenderers = 1,
};

enum AnimationPlayMode : int32_t
{
    kPlayStopSameLayer = 0,
    kPlayQueued = 1,
    kPlayStopAll = 4,
};

enum AnimationQueueMode : int32_t
{
    kQueueCompleteOthers = 0,
    kQueuePlayNow = 2,
};

// Membership of one of the two update lists (circular through a head link without owner).
struct AnimationUpdateLink
{
    AnimationUpdateLink* previous = nullptr;
    AnimationUpdateLink* next = nullptr;
    Animation* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

class Animation : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Animation, Behaviour)

public:
    static constexpr int kLayoutVersion = 3;
    static constexpr int kMaxActiveStates = 32;

    struct QueuedAnimation
    {
        int32_t playMode;
        float fadeLength;
        AnimationState* state;
    };
    typedef dynamic_array<AnimationState*> StateList;

    Animation(MemoryLabel label, ObjectCreationMode mode);
    ~Animation() override;

    int GetClassIDVirtual() const override { return kClassAnimation; }
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;
    void Deactivate(int mode) override;

    // --- Script operations ---
    void BuildAnimationStates();
    AnimationState* GetState(const char* name);
    AnimationState* GetStateByClip(AnimationClip* clip);
    AnimationState* GetStateAtIndex(int index);
    int GetStateCount();
    void PlayByName(const char* name, int playMode);
    void CrossFadeByName(const char* name, float fadeLength, int playMode);
    AnimationState* PlayQueuedByName(const char* name, int queueMode, int playMode, float fadeLength);
    bool PlayDefaultClip(int playMode);
    void PlayState(AnimationState& state, int playMode);
    AnimationState* QueueState(AnimationState& state, int queueMode, int playMode, float fadeLength);
    void CrossFadeState(AnimationState& target, int playMode, bool clearQueue, float fadeLength);
    AnimationState* CloneState(AnimationState& state);
    void Stop();
    bool IsPlaying() const;
    void SetClip(int instanceID) { m_Animation = PPtr<AnimationClip>(instanceID); }
    AnimationClip* GetClip() const;
    void SetCullingType(int type);
    int GetCullingType() const { return m_CullingType; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    void AddSynchronizedLayer(int layer) { m_SyncedLayers.push_back(layer); }
    void SyncLayerTime(int layer);

    // --- Update ---
    void UpdateAnimation(double globalTime);
    void Sample();
    bool IsInUpdateList() const { return m_UpdateLink.IsLinked(); }
    // Which list: 0 none, 1 normal, 2 animate-physics.
    int GetUpdateListMembership() const;

    // --- Members other code reads (sampling, network provider, tests) ---
    const StateList& GetStates() const { return m_States; }
    const dynamic_array<LegacyBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    int32_t GetTransformChangeMask() const { return m_TransformChangeMask; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    const dynamic_array<QueuedAnimation>& GetQueue() const { return m_Queue; }
    const dynamic_array<Renderer*>& GetWatchedRenderers() const { return m_WatchedRenderers; }

    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = kAnimationAlwaysAnimate;
    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations{kMemAnimation};

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    friend struct LegacyAnimationSampler;

    AnimationClip* CheckLegacyClip(AnimationClip* clip);
    void DestroyAnimationStates();
    void ClearBoundCurves();
    bool UpdateQueuedAnimations();
    void ComputeRemainingTimes(int layer, float& all, float& ofLayer) const;
    void RefreshRendererCulling();
    void CollectRenderers(Transform& transform);
    void RecomputeVisibility();
    void RemoveRenderer(Renderer* renderer);
    void UnregisterRendererCallbacks();
    static void OnRendererEvent(void* userData, Object* renderer, int eventKind);
    void ReportStateNotFound(const char* name);
    void ReportStateNotAttached(const char* name);

    bool m_Visible = false;
    dynamic_array<Transform*> m_AnimatedTransforms{kMemAnimation};
    int32_t m_TransformChangeMask = 0;
    dynamic_array<Renderer*> m_WatchedRenderers{kMemAnimation};
    dynamic_array<LegacyBoundCurve> m_BoundCurves{kMemAnimation};
    StateList m_States{kMemAnimation};
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int32_t m_ActiveStateCount = 0;
    uint32_t m_ChangeFlags = 0;
    // The instance-ID map's change sequence when the bound targets were last found alive; odd: never.
    uint32_t m_ValidatedMapSequence = 1;
    AnimationUpdateLink m_UpdateLink;
    dynamic_array<int32_t> m_SyncedLayers{kMemAnimation};
    dynamic_array<QueuedAnimation> m_Queue{kMemAnimation};
};

ZENTU_OBJECT_CLASS_TRAITS(Animation)

// The player loop's legacy-animation hook: the animate-physics list inside a fixed step, else the normal
// list; each member advanced to the time manager's current time.
void UpdateLegacyAnimations();

void AttachAnimationClass();
