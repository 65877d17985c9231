#pragma once
// The shader and material services the player calls at start-up, every frame and at shutdown: the
// GPU check, the time values, the per-frame queue of shaders whose programs failed (Shader.h), and
// the device state to release.
//
// Main thread.
#include "Runtime/Core/Memory/EngineString.h"

class GfxDevice;
class Object;

// Empty when the device meets the build's needs, else the reason it does not: the OpenGL family
// needs the version its level's programs were written for. Every other renderer passes.
EngineString CheckGPURequirements(const GfxDevice& device);
// The same check on its inputs: renderer, API level, version as 10 x major + minor, renderer name.
EngineString GetGPURequirementMessage(int renderer, int level, int version, const char* rendererName);
// Sets the shader time values; a negative time takes the time manager's current time.
void UpdateShaderTimeGlobals(float time);
// Releases the shader system's device state at graphics cleanup.
void CleanupShaderSystem();
// Processes the per-frame queues of shaders whose compiled data is to be released.
void ProcessShaderReleaseQueues();
