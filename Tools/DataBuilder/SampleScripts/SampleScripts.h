#pragma once
// The sample bundle's script library: managed code of the sample scenes, in its own image
// "SampleScripts.dll", which the built scripting manager lists after the engine's. The data builder
// stores behaviours of these classes in the sample scenes; the player finds the classes by name.
#include <string>

#include "Platform/ManagedRuntime/Image.h"

ZM_DECLARE_IMAGE(SampleScriptsImage);

inline constexpr const char* kSampleScriptsAssembly = "SampleScripts.dll";

namespace Samples
{
// One line on the player's console through the managed Debug.Log, as a script logs.
void LogSampleLine(const std::string& message);
} // namespace Samples
