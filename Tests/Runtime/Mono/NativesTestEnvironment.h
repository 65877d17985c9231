#pragma once
// The environment of a module's natives test program: the object model with the classes the bridge
// needs and the program's own, the managed runtime with the engine assembly, a scripting manager in its
// slot and the module's natives registered. A program adds it once, from a global's initializer in its
// *TestEnvironment.cpp file.
#include <string>
#include <vector>

struct NativesTestProgram
{
    void (*registerClasses)(); // the program's own classes, after the bridge's; may be null
    void (*registerNatives)(); // the module's natives, once the runtime is up
    void (*setUp)();           // after the scripting manager has woken; may be null
    void (*tearDown)();        // before the scripting manager goes; may be null
};

// The keys of the natives lists the modules registered, each checked (a test expectation) to resolve to
// its own function.
std::vector<std::string> BoundModuleInternalCallKeys();

// Adds the object model's and the runtime's environments for the program. Returns true, so that a
// global can hold the call.
bool AddNativesTestEnvironment(const NativesTestProgram& program);
