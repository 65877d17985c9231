/*
 * Copies the enabled flag, weight and time of a legacy Animation component's states to and from
 * network records. The three provider methods first check the component's class and treat any
 * other component as having no states. Records are matched to states by index alone, so both ends
 * need the same state order.
 */
#include "Runtime/Animation/AnimationStateNetworkProviderImpl.h"

#include <algorithm>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
Animation* AsLegacyAnimation(Component& component)
{
    // The class must match exactly, which is what makes the static cast valid.
    return component.GetClassIDVirtual() == kClassAnimation ? static_cast<Animation*>(&component) : nullptr;
}
} // namespace

int LegacyAnimationStateNetworkProvider::GetStateCount(Component& component)
{
    Animation* animation = AsLegacyAnimation(component);
    return animation != nullptr ? animation->GetStateCount() : 0;
}

void LegacyAnimationStateNetworkProvider::WriteStates(Component& component, AnimationStateNetworkRecord* records,
                                                      int count)
{
    Animation* animation = AsLegacyAnimation(component);
    if (animation == nullptr)
        return;
    // Records beyond the state count are left unwritten.
    count = std::min(count, animation->GetStateCount());
    for (int i = 0; i < count; ++i)
    {
        const AnimationState& state = *animation->GetStateAtIndex(i);
        records[i].enabled = state.IsEnabled() ? 1 : 0;
        records[i].weight = state.GetWeight();
        records[i].time = float(state.GetTime());
    }
}

void LegacyAnimationStateNetworkProvider::ReadStates(Component& component, const AnimationStateNetworkRecord* records,
                                                     int count)
{
    Animation* animation = AsLegacyAnimation(component);
    if (animation == nullptr)
        return;
    count = std::min(count, animation->GetStateCount());
    for (int i = 0; i < count; ++i)
    {
        AnimationState& state = *animation->GetStateAtIndex(i);
        // Only the lowest bit of the received value counts.
        state.SetEnabled((records[i].enabled & 1) != 0);
        state.SetWeight(records[i].weight);
        state.SetTime(records[i].time);
    }
}

void CreateAnimationStateNetworkProvider()
{
    // An existing provider is kept, so a second call allocates nothing.
    if (GetAnimationStateNetworkProvider() == nullptr)
        SetAnimationStateNetworkProvider(ZentuNew<LegacyAnimationStateNetworkProvider>(kMemAnimation));
}

void DestroyAnimationStateNetworkProvider()
{
    ZentuDelete(GetAnimationStateNetworkProvider(), kMemAnimation);
    // Cleared so that the getter no longer returns the deleted provider and a later create makes a
    // new one.
    SetAnimationStateNetworkProvider(nullptr);
}
