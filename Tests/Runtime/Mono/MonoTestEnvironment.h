#pragma once
// The bridge's test program: the object model with the Objects, Player, Persistence and Mono classes,
// the managed runtime started through InitializeScriptingRuntime, and a scripting manager in slot 5
// that loads "ZentuEngine.dll", "MonoTestScripts.dll" and "MonoTestLookalikes.dll".
#include <string>

#include "Runtime/Mono/MonoManager.h"

// Creates the scripting manager with the assembly names and wakes it (what loading mainData does);
// the previous one is destroyed. Returns the log text of the wake-up.
std::string WakeTestMonoManager(std::initializer_list<const char*> assemblyNames);
// The standard manager of the tests: the engine assembly, the test scripts and the look-alikes.
void WakeStandardTestMonoManager();
