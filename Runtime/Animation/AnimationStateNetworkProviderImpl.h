#pragma once
// The legacy Animation component's state provider for network synchronisation: one record per state
// in state-list order (enabled, weight, time). Reading a record enables or disables the state, sets
// the weight without starting or ending a fade, then sets the time. Counts beyond the component's
// states are clamped, so a peer's record count cannot reach past them.
//
// One process-wide instance, created at the end of the Animation class's initialisation and destroyed
// at the end of its clean-up. Main thread.
#include "Runtime/Player/AnimationStateNetworkProvider.h"

class LegacyAnimationStateNetworkProvider : public AnimationStateNetworkProvider
{
public:
    int GetStateCount(Component& component) override;
    void WriteStates(Component& component, AnimationStateNetworkRecord* records, int count) override;
    void ReadStates(Component& component, const AnimationStateNetworkRecord* records, int count) override;
};

void CreateAnimationStateNetworkProvider();
void DestroyAnimationStateNetworkProvider();
