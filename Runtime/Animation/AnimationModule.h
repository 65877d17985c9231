#pragma once
// The animation module's entry in the player's module list. RegisterAnimationModule registers the
// natives of the legacy animation API with the scripting bridge and the module's start-up and
// shutdown callbacks: start-up installs the engine's animation interface (KinemotAnimation) and
// publishes ComputeAnimatedPoseJob in the pose-job hook (AnimatedPoseJob.h), shutdown removes and
// frees the one and clears the other. Called once at engine start-up, on the main thread, before any script runs.
#include "Runtime/Player/IAnimation.h"

// The animation interface object: no data of its own; custom bindings go to the animation binding
// cache, which lives as long as the module.
class KinemotAnimation : public IAnimation
{
public:
    void RegisterCustomBinding(int classID, int bindingType, IAnimationBinding* binding) override;
    void UnregisterCustomBinding(int classID, int bindingType) override;
};

void RegisterAnimationModule();
void CreateAnimationModule();
void DestroyAnimationModule();
