#pragma once
// The calls that the player loop and the player's start-up and shutdown make into managers and
// services that are still being built: the main-thread task queue and the module callback lists. Each function here stands for one named operation of its owner and is
// switched to it when the owner exists; until then it answers as the owner does with nothing to work
// on (no queued tasks, no modules).
//
// Main thread.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"

// A namespace of their own, so that the owners' functions of the same names can land beside them.
namespace PlayerServices
{
// Tasks other threads queued for the main thread.
void RunMainThreadTasks();

// Module start-up: registers every module once and runs the start-up table for what they added; then
// the modules' initialise (or cleanup) list.
void InitializeModulesOnce();
void RunModuleInitializeCallbacks();
void RunModuleCleanupCallbacks();
} // namespace PlayerServices
