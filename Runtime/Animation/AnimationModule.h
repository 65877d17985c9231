#pragma once
// The animation module's entry in the player's module list. RegisterAnimationModule registers the
// natives of the legacy animation API with the scripting bridge and the module's start-up and
// shutdown callbacks: start-up installs the engine's animation interface (KinemotAnimation), shutdown
// removes and frees it. Called once at engine start-up, on the main thread, before any script runs.
#include "Runtime/Player/IAnimation.h"

// The animation interface object: no data of its own; the custom-binding registry stays with the
// IAnimation defaults until the animator's bindings are built.
class KinemotAnimation : public IAnimation
{
};

void RegisterAnimationModule();
void CreateAnimationModule();
void DestroyAnimationModule();
