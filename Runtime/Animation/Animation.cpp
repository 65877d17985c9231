/*
 * Plays legacy animation clips on a game object: states are built from the clip list on first use,
 * faded against one another, advanced and sampled. Play, cross-fade and queue requests end in
 * CrossFadeState, at once or later through m_Queue, which UpdateAnimation checks after advancing
 * the states. UpdateLegacyAnimations walks one of two intrusive lists, and
 * RegisterWithUpdateManager decides whether a component belongs in one. Renderer events feed
 * SetVisible, which repeats that decision. m_States owns the states and m_Queue merely points at
 * them, so no queue entry may outlive its state.
 */
#include "Runtime/Animation/Animation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationStateNetworkProviderImpl.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Renderer/Renderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Serialization/SafeReader.h"

namespace
{
// The two update lists: 0 normal, 1 animate-physics. Heads without owner.
AnimationUpdateLink s_AnimationUpdateLists[2];

constexpr TransferMetaFlags kAnimationClipReferenceMetaFlags = 0x800;
constexpr float kAnimationWeightEpsilon = 1e-4f;
// A fade must be longer than this to be gradual; a length of exactly 0.001 still switches at once.
constexpr float kAnimationImmediateFade = 0.001f;

void InitAnimationUpdateList(AnimationUpdateLink& head)
{
    head.previous = head.next = &head;
}

// Moves the link to the tail from whatever list holds it. Unlinking comes first because the
// assignments after it overwrite the pointers to its old neighbours.
void PushBackAnimationUpdateLink(AnimationUpdateLink& head, AnimationUpdateLink& link)
{
    link.Unlink();
    link.previous = head.previous;
    link.next = &head;
    head.previous->next = &link;
    head.previous = &link;
}

// Looking at one head is enough, since both are set up and cleared together.
bool AnimationUpdateListsExist()
{
    return s_AnimationUpdateLists[0].next != nullptr;
}

void InitializeAnimationClass()
{
    SetAnimationClipStateCallback(&AnimationState::OnAnimationClipChanged);
    InitAnimationUpdateList(s_AnimationUpdateLists[0]);
    InitAnimationUpdateList(s_AnimationUpdateLists[1]);
    GetPlayerLoopCallbacks().legacyAnimationUpdate = &UpdateLegacyAnimations;
    CreateAnimationStateNetworkProvider();
    RegisterRenamedField("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterRenamedField("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

// Leaves the heads null rather than self-linked, which makes AnimationUpdateListsExist false, so a
// later registration or update finds no list and returns.
void CleanupAnimationClass()
{
    SetAnimationClipStateCallback(nullptr);
    for (AnimationUpdateLink& head : s_AnimationUpdateLists)
    {
        while (head.next != nullptr && head.next != &head)
            head.next->Unlink();
        head.previous = head.next = nullptr;
    }
    if (GetPlayerLoopCallbacks().legacyAnimationUpdate == &UpdateLegacyAnimations)
        GetPlayerLoopCallbacks().legacyAnimationUpdate = nullptr;
    DestroyAnimationStateNetworkProvider();
}
} // namespace

// Does nothing on a link that is in no list, so callers may unlink without asking first.
void AnimationUpdateLink::Unlink()
{
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    next = previous = nullptr;
}

Animation::Animation(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_UpdateLink.owner = this;
}

// The renderers hold this object as callback data and the update list holds its link, so both ties
// are cut before the memory goes.
Animation::~Animation()
{
    UnregisterRendererCallbacks();
    DestroyAnimationStates();
    m_BoundCurves.ClearAndDeallocate();
    m_UpdateLink.Unlink();
}

void Animation::CleanupBeforeDelete()
{
    m_UpdateLink.Unlink();
    for (AnimationState* state : m_States)
        state->DetachFromClip();
    Super::CleanupBeforeDelete();
}

template <class TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Animation, "m_Animation", kAnimationClipReferenceMetaFlags);
    transfer.Transfer(m_Animations, "m_Animations", kAnimationClipReferenceMetaFlags);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kAnimationClipReferenceMetaFlags);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    // The old flag is read before m_CullingType so that a stored m_CullingType, transferred next,
    // has the last word. Version 2 data with m_AnimateOnlyIfVisible true and no m_CullingType
    // gives kAnimationBasedOnRenderers.
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        if (transfer.FileVersionEquals(2))
        {
            bool animateOnlyIfVisible = false;
            transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = animateOnlyIfVisible ? kAnimationBasedOnRenderers : kAnimationAlwaysAnimate;
        }
    }
    transfer.Transfer(m_CullingType, "m_CullingType");
    // Types 2 and 3 were finer kinds of renderer culling; renderer culling is what remains of them.
    if constexpr (TransferFunction::kIsReading)
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = kAnimationBasedOnRenderers;
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Animation)

// --- States ---

AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr || clip->IsLegacy())
        return clip;
    char message[512];
    std::snprintf(message, sizeof(message),
                  "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                  clip->GetName(), GetName());
    WarningString(message, clip->GetInstanceID());
    return nullptr;
}

// Builds the states on first need; the state getters and CloneState call it, so they work before
// anything has played. Once a state exists the call returns at once, and later changes to
// m_Animations are not picked up here.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    const double now = GetTimeManager().GetCurTime();
    for (size_t i = 0; i < m_Animations.size(); ++i)
    {
        AnimationClip* clip = CheckLegacyClip(m_Animations[i].Dereference());
        if (clip == nullptr)
            continue;
        AnimationState* state = ZentuNew<AnimationState>(kMemAnimation);
        // The clip's own wrap mode wins unless it is 0. Clip 0 with component 2 gives 2; clip 1
        // with component 2 gives 1.
        state->Init(clip->GetName(), clip, clip->m_WrapMode != 0 ? uint32_t(clip->m_WrapMode) : uint32_t(m_WrapMode),
                    now);
        m_States.push_back(state);
    }
    // Awake skips the renderer search while there are no states, so it is made up for here.
    if (m_CullingType == kAnimationBasedOnRenderers)
        RefreshRendererCulling();
    m_ChangeFlags |= AnimationState::kRebuildBindings;
    // Must follow the loop, because registration refuses a component without states.
    RegisterWithUpdateManager();
}

// Queue entries and m_ActiveStates hold raw pointers to the states deleted here, so the queue and
// the active count are reset along with the list.
void Animation::DestroyAnimationStates()
{
    for (AnimationState* state : m_States)
        ZentuDelete(state, kMemAnimation);
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

// The first match in list order wins. Clones are appended, so a state built from a clip is found
// before a clone of the same name.
AnimationState* Animation::GetState(const char* name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (std::strcmp(state->GetName().c_str(), name) == 0)
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateByClip(AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    if (index < 0 || size_t(index) >= m_States.size())
        return nullptr;
    return m_States[size_t(index)];
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return int(m_States.size());
}

AnimationClip* Animation::GetClip() const
{
    return m_Animation.Dereference();
}

void Animation::ReportStateNotFound(const char* name)
{
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "The animation state %s could not be played because it couldn't be found!\nPlease attach an "
                  "animation clip with the name '%s' or call this function only for existing animations.",
                  name, name);
    ErrorString(message, GetInstanceID());
}

void Animation::ReportStateNotAttached(const char* name)
{
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "The animation state %s could not be played because it is not attached to the animation "
                  "component!\nYou have to provide an animation state that is attached to the same animation "
                  "component.",
                  name);
    ErrorString(message, GetInstanceID());
}

void Animation::PlayByName(const char* name, int playMode)
{
    if (playMode == kPlayQueued)
        PlayQueuedByName(name, kQueueCompleteOthers, kPlayStopSameLayer, 0.0f);
    else
        CrossFadeByName(name, 0.0f, playMode);
}

void Animation::PlayState(AnimationState& state, int playMode)
{
    if (playMode == kPlayQueued)
        QueueState(state, kQueueCompleteOthers, kPlayStopSameLayer, 0.0f);
    else
        CrossFadeState(state, playMode, true, 0.0f);
}

void Animation::CrossFadeByName(const char* name, float fadeLength, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportStateNotFound(name);
        return;
    }
    CrossFadeState(*state, playMode, true, fadeLength);
}

AnimationState* Animation::PlayQueuedByName(const char* name, int queueMode, int playMode, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportStateNotFound(name);
        return nullptr;
    }
    return QueueState(*state, queueMode, playMode, fadeLength);
}

bool Animation::PlayDefaultClip(int playMode)
{
    AnimationClip* clip = m_Animation.Dereference();
    if (clip == nullptr)
        return false;
    AnimationState* state = GetStateByClip(clip);
    if (state == nullptr)
    {
        LogString("Default clip could not be found in attached animations list.", GetInstanceID());
        return false;
    }
    PlayState(*state, playMode);
    return true;
}

// Brings target to full weight and fades or stops the others on its layer, or on all layers with
// kPlayStopAll. playMode is tested as a bit: 4 & 4 selects all layers, 0 & 4 just the target's.
void Animation::CrossFadeState(AnimationState& target, int playMode, bool clearQueue, float fadeLength)
{
    const bool allLayers = (playMode & kPlayStopAll) != 0;
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            found = true;
            state->SetEnabled(true);
            if (fadeLength > kAnimationImmediateFade)
                state->SetWeightTarget(false, 1.0f, fadeLength);
            else
                state->SetWeightImmediate(false, 1.0f);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > kAnimationImmediateFade)
            state->SetWeightTarget(true, 0.0f, fadeLength);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // UpdateQueuedAnimations passes false: it is walking m_Queue itself, and the plays behind the
    // one it starts must keep waiting.
    if (clearQueue)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* queued = m_Queue[i].state;
            if (allLayers || queued->GetLayer() == target.GetLayer())
            {
                // A dropped clone is merely marked here. It stays in m_States, and so stays a
                // valid object, until the next UpdateAnimation deletes it.
                queued->Stop();
                queued->SetFlag(AnimationState::kDestroyWhenStopped, true);
                queued->SetFlag(AnimationState::kMarkedForDestruction, true);
                m_Queue.erase(m_Queue.begin() + i);
            }
            else
                ++i;
        }
    }
    if (!found)
        ReportStateNotAttached(target.GetName().c_str());
}

AnimationState* Animation::CloneState(AnimationState& state)
{
    BuildAnimationStates();
    bool owned = false;
    for (AnimationState* candidate : m_States)
        owned = owned || candidate == &state;
    if (!owned)
        return nullptr;
    AnimationState* clone = ZentuNew<AnimationState>(kMemAnimation);
    clone->InitAsClone(state, GetTimeManager().GetCurTime());
    m_States.push_back(clone);
    m_ChangeFlags |= AnimationState::kStateListChanged;
    return clone;
}

// Queues a clone rather than the state itself, so one state can wait several times or wait while
// it is playing. Any queueMode other than kQueueCompleteOthers starts the clone at once.
AnimationState* Animation::QueueState(AnimationState& state, int queueMode, int playMode, float fadeLength)
{
    AnimationState* clone = CloneState(state);
    if (clone == nullptr)
    {
        ReportStateNotAttached(state.GetName().c_str());
        return nullptr;
    }
    clone->SetFlag(AnimationState::kDestroyWhenStopped, true);
    // In this branch the clone is not in m_Queue, so the queue clearing in CrossFadeState cannot
    // mark it for destruction.
    if (queueMode != kQueueCompleteOthers)
        CrossFadeState(*clone, playMode, true, fadeLength);
    else
        m_Queue.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

// Frees nothing itself; the clones marked below are deleted by the next UpdateAnimation.
void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // A clone still waiting in the queue would never play nor be destroyed: it goes with the queue.
    for (QueuedAnimation& queued : m_Queue)
        queued.state->SetFlag(AnimationState::kMarkedForDestruction, true);
    m_Queue.clear();
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled())
            return true;
    return false;
}

// --- Update ---

void Animation::SyncLayerTime(int layer)
{
    // The enabled states of the layer are brought to one weighted mean position and pace. Take
    // lengths 2 and 4, both at time 1 with speed 1, and weights 0.75 and 0.25: the mean position
    // is 0.75 * 0.5 + 0.25 * 0.25 = 0.4375, so the times become 0.875 and 1.75. The speeds come
    // out as 0.875 and 1.75 too, which keeps both in step as they advance.
    double weightSum = 0.0;
    double speedSum = 0.0;
    double timeSum = 0.0;
    for (AnimationState* state : m_States)
    {
        // A state of no length has no normalised time to contribute.
        if (!state->IsEnabled() || state->GetLayer() != layer || !(state->GetLength() > 0.0f))
            continue;
        const double weight = state->GetWeight() > 0.0f ? state->GetWeight() : 0.0f;
        const double length = state->GetLength();
        weightSum += weight;
        speedSum += weight * state->GetSpeed() / length;
        timeSum += weight * (state->GetTime() / length);
    }
    if (!(weightSum > kAnimationWeightEpsilon))
        return;
    // States of weight 0 are moved too, so one that starts to fade in is already in step.
    for (AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer || !(state->GetLength() > 0.0f))
            continue;
        const double length = state->GetLength();
        state->SetUpdateSpeed(float(speedSum / weightSum * length));
        state->SetTime(float(timeSum / weightSum * length));
    }
}

// Gives the longest time left among enabled states, over all layers and on one layer. Length 2 at
// time 1.5 that plays once leaves 0.5, while a looping state leaves infinity, which no finite fade
// length reaches. Both results begin at 0 and so are never negative, which lets
// UpdateQueuedAnimations use -1 for not yet computed.
void Animation::ComputeRemainingTimes(int layer, float& all, float& ofLayer) const
{
    all = 0.0f;
    ofLayer = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled())
            continue;
        float remaining = std::numeric_limits<float>::infinity();
        if (state->GetWrapMode() == kLegacyWrapOnce || state->GetWrapMode() == kLegacyWrapClampOnce)
            remaining = state->GetLength() - float(state->GetTime());
        if (remaining > all)
            all = remaining;
        if (state->GetLayer() == layer && remaining > ofLayer)
            ofLayer = remaining;
    }
}

// Starts queued plays early enough for their fade to overlap the end of what is playing. A fade of
// 0.3 waits at 0.5 remaining and starts at 0.25; with nothing enabled the remaining time is 0 and
// even a fade of 0 starts.
bool Animation::UpdateQueuedAnimations()
{
    bool started = false;
    float allLayers = -1.0f;
    float oneLayer = -1.0f;
    int oneLayerOf = 0;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is erased before its values are used.
        QueuedAnimation entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        float remaining;
        if ((entry.playMode & kPlayStopAll) != 0)
        {
            if (allLayers < 0.0f)
                ComputeRemainingTimes(layer, allLayers, oneLayer), oneLayerOf = layer;
            remaining = allLayers;
        }
        else
        {
            if (oneLayer < 0.0f || oneLayerOf != layer)
                ComputeRemainingTimes(layer, allLayers, oneLayer), oneLayerOf = layer;
            remaining = oneLayer;
        }
        if (entry.fadeLength >= remaining)
        {
            m_Queue.erase(m_Queue.begin() + i);
            CrossFadeState(*entry.state, entry.playMode, false, entry.fadeLength);
            started = true;
            // The state just started is now enabled and changes the remaining times, so the next
            // entry must measure again. Clips queued on one layer without fade therefore play in
            // turn.
            allLayers = -1.0f;
            oneLayer = -1.0f;
        }
        else
            ++i;
    }
    return started;
}

void Animation::UpdateAnimation(double globalTime)
{
    for (size_t i = 0; i < m_SyncedLayers.size(); ++i)
        SyncLayerTime(m_SyncedLayers[i]);

    dynamic_array<AnimationState*> stopped(kMemTempAlloc);
    bool needsSample = false;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->IsEnabled())
        {
            // A marked state is deleted further down in this same pass, so it must not enter
            // stopped, whose pointers are used until the end of the function.
            if (state->UpdateTime(*this, globalTime) && !state->HasFlag(AnimationState::kMarkedForDestruction))
                stopped.push_back(state);
        }
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > kAnimationWeightEpsilon)
            needsSample = true;
        m_ChangeFlags |= state->GetChangeFlags();
        state->ClearChangeFlags();
        if (state->HasFlag(AnimationState::kMarkedForDestruction))
        {
            // Erasing shifts the next entry into slot j, and j-- undoes the coming ++j. At j = 0
            // the unsigned index wraps round and the increment brings it back to 0.
            for (size_t j = 0; j < m_Queue.size(); ++j)
                if (m_Queue[j].state == state)
                    m_Queue.erase(m_Queue.begin() + j--);
            m_States.erase(m_States.begin() + i);
            ZentuDelete(state, kMemAnimation);
            m_ChangeFlags |= AnimationState::kStateListChanged;
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }
    if (UpdateQueuedAnimations())
        needsSample = true;
    // States that stopped in this step still take part in one last sample; their preparation is
    // undone right after it.
    for (AnimationState* state : stopped)
        state->PrepareFinalSample();
    if (!stopped.empty())
        needsSample = true;
    if (!needsSample)
        return;
    Sample();
    for (AnimationState* state : stopped)
        state->RestoreAfterFinalSample();
}

int Animation::GetUpdateListMembership() const
{
    if (!m_UpdateLink.IsLinked())
        return 0;
    for (const AnimationUpdateLink* link = m_UpdateLink.next; link != nullptr; link = link->next)
        if (link->owner == nullptr)
            return link == &s_AnimationUpdateLists[0] ? 1 : 2;
    return 0;
}

// Decides membership from scratch: because of the unlinking, a component that no longer qualifies
// is already out of the list when an early return is taken, and one that does goes to the tail of
// the list m_AnimatePhysics selects.
void Animation::RegisterWithUpdateManager()
{
    m_UpdateLink.Unlink();
    if (!AnimationUpdateListsExist() || !ApplicationIsPlaying() || !GetEnabled())
        return;
    if (!m_Visible && m_CullingType != kAnimationAlwaysAnimate)
        return;
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy() || m_States.empty())
        return;
    PushBackAnimationUpdateLink(s_AnimationUpdateLists[m_AnimatePhysics ? 1 : 0], m_UpdateLink);
}

void Animation::UnregisterFromUpdateManager()
{
    m_UpdateLink.Unlink();
}

void UpdateLegacyAnimations()
{
    if (!AnimationUpdateListsExist())
        return;
    TimeManager& time = GetTimeManager();
    const double now = time.GetCurTime();
    AnimationUpdateLink& list = s_AnimationUpdateLists[time.IsInsideFixedStep() ? 1 : 0];
    if (list.next == &list)
        return;
    // Members that leave during the walk are not visited; members that join wait for the next call.
    AnimationUpdateLink pending;
    // The whole ring is moved onto a local head, leaving the real list empty. With A and B listed,
    // A goes back to the real list and is updated, then B; a C registered by A's update joins the
    // real list, which this loop does not walk.
    pending.previous = list.previous;
    pending.next = list.next;
    pending.previous->next = &pending;
    pending.next->previous = &pending;
    InitAnimationUpdateList(list);
    while (pending.next != &pending)
    {
        AnimationUpdateLink* link = pending.next;
        // Relinked before its update, so if that update unregisters the component, it is the real
        // list that it leaves. The next round starts from pending.next again.
        PushBackAnimationUpdateLink(list, *link);
        link->owner->UpdateAnimation(now);
    }
}

// --- Lifecycle ---

void Animation::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    UnregisterRendererCallbacks();
    if (m_CullingType == kAnimationBasedOnRenderers && !m_States.empty())
        RefreshRendererCulling();
    // Autoplay needs one of the mode bits 1, 4 or 8: a mode of 2 alone gives 2 & 13 = 0 and plays
    // nothing.
    if ((int(mode) & (0x1 | 0x4 | 0x8)) != 0 && m_PlayAutomatically && GetGameObjectPtr() != nullptr &&
        GetGameObject().IsActiveInHierarchy() && ApplicationIsPlaying())
        PlayDefaultClip(kPlayStopAll);
}

// The odd value 1 marks the targets as never validated, so no earlier check is relied on after the
// curves are gone.
void Animation::ClearBoundCurves()
{
    m_BoundCurves.ClearAndDeallocate();
    m_ActiveStateCount = 0;
    m_ValidatedMapSequence = 1;
}

void Animation::Deactivate(int mode)
{
    Super::Deactivate(mode);
    Stop();
    if (!m_BoundCurves.empty())
    {
        ClearBoundCurves();
        m_ChangeFlags |= AnimationState::kRebuildBindings;
    }
}

// --- Culling ---

void Animation::SetCullingType(int type)
{
    if (type == 2 || type == 3)
        type = kAnimationBasedOnRenderers;
    // Leaves the old type before the new one is stored. The component comes back into a list
    // through registration or, with renderers, through SetVisible.
    if (m_CullingType == kAnimationAlwaysAnimate)
        m_UpdateLink.Unlink();
    else if (m_CullingType == kAnimationBasedOnRenderers)
        UnregisterRendererCallbacks();
    m_CullingType = type;
    if (type == kAnimationAlwaysAnimate)
    {
        if (!m_UpdateLink.IsLinked())
            RegisterWithUpdateManager();
    }
    else if (type == kAnimationBasedOnRenderers && !m_States.empty())
        RefreshRendererCulling();
}

void Animation::RefreshRendererCulling()
{
    UnregisterRendererCallbacks();
    if (GetGameObjectPtr() != nullptr)
        CollectRenderers(GetGameObject().GetTransform());
    RecomputeVisibility();
}

void Animation::CollectRenderers(Transform& transform)
{
    if (Component* found = transform.GetGameObject().FindComponentDerivedFrom(kClassRenderer))
    {
        Renderer* renderer = static_cast<Renderer*>(found);
        m_WatchedRenderers.push_back(renderer);
        renderer->AddEventCallback(&Animation::OnRendererEvent, this);
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

// One visible renderer settles the question, so that event needs no search; when one turns
// invisible another may still be visible, so the list is checked.
void Animation::OnRendererEvent(void* userData, Object* renderer, int eventKind)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (eventKind)
    {
    case kObjectBecameVisible:
        animation.SetVisible(true);
        break;
    case kObjectBecameInvisible:
        animation.RecomputeVisibility();
        break;
    case kObjectWillDelete:
        // Removed first, so that neither the recomputation nor a later UnregisterRendererCallbacks
        // touches the dying renderer.
        animation.RemoveRenderer(static_cast<Renderer*>(renderer));
        animation.RecomputeVisibility();
        break;
    default:
        break;
    }
}

void Animation::RemoveRenderer(Renderer* renderer)
{
    for (size_t i = 0; i < m_WatchedRenderers.size(); ++i)
        if (m_WatchedRenderers[i] == renderer)
        {
            m_WatchedRenderers[i] = m_WatchedRenderers[m_WatchedRenderers.size() - 1];
            m_WatchedRenderers.pop_back();
            return;
        }
}

void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (Renderer* renderer : m_WatchedRenderers)
        visible = visible || renderer->IsVisible();
    SetVisible(visible);
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!ApplicationIsPlaying())
        return;
    // Registration relinks an already listed component, so its earlier membership has to be noted
    // to tell a return from culling from a repeated event.
    const bool wasListed = m_UpdateLink.IsLinked();
    RegisterWithUpdateManager();
    // A culled component catches up on the whole time it missed.
    if (!wasListed && m_UpdateLink.IsLinked())
        UpdateAnimation(GetTimeManager().GetCurTime());
}

void Animation::UnregisterRendererCallbacks()
{
    for (Renderer* renderer : m_WatchedRenderers)
        renderer->RemoveEventCallback(&Animation::OnRendererEvent, this);
    m_WatchedRenderers.clear();
}

void AttachAnimationClass()
{
    AttachClassImplementation(kClassAnimation, {&ProduceClassInstance<Animation>, int(sizeof(Animation)),
                                                &InitializeAnimationClass, nullptr, &CleanupAnimationClass});
}
