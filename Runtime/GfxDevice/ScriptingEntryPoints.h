#pragma once
// Four small entry points through which start-up code reaches the managed runtime without depending
// on it: registering one internal call, the length of a managed string, finding an engine class by
// name, and invoking a managed method. The runtime installs its functions when it starts
// (InstallScriptingRuntimeFunctions); until then internal calls are kept, in registration order, in
// the pending list and handed over in that order when it does, so module registrars may run first.
//
// Main thread (start-up registration and the calls the player makes by name).
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

struct ScriptingObject;
struct ScriptingString;
struct ScriptingClass;
struct ScriptingMethod;

// Arguments of InvokeScriptingMethod: an array of argument pointers with its count (flag bit 0), or
// one block the method reads its arguments from.
struct ScriptingArguments
{
    void** arguments;
    int argumentCount;
    void* argumentBlock;
};

enum ScriptingInvokeFlags : uint32_t
{
    kScriptingInvokeArgumentArray = 1,
};

struct ScriptingRuntimeFunctions
{
    void (*registerInternalCall)(const char* name, const void* function);
    int (*getStringLength)(const ScriptingString* string);
    ScriptingClass* (*findEngineClass)(const char* name, bool flag);
    void (*prepareMethod)(ScriptingMethod* method);
    // Either the argument array with its count or the block is given; a thrown managed exception
    // comes back through exception.
    ScriptingObject* (*invoke)(ScriptingMethod* method, ScriptingObject* target, void** arguments, int argumentCount,
                               void* argumentBlock, ScriptingObject** exception);
};

// Installs (or, with null, removes) the runtime's functions; replays the pending internal calls.
void InstallScriptingRuntimeFunctions(const ScriptingRuntimeFunctions* functions);

// One internal call under its full name ("Namespace.Class::Method").
struct PendingInternalCall
{
    const char* name;
    const void* function;
};
// The internal calls registered before the runtime was installed, in registration order.
const dynamic_array<PendingInternalCall>& GetPendingInternalCalls();

// Registers a native function under its full internal-call name; the name must outlive the runtime.
void RegisterInternalCall(const char* name, const void* function);
// The string's length in characters; 0 for null (or without a runtime).
int GetScriptingStringLength(const ScriptingString* string);
// The engine class of that name; null when absent or without a runtime.
ScriptingClass* FindEngineScriptingClass(const char* name, bool flag);
// Prepares the method, then invokes it on the target with the arguments chosen by flag bit 0;
// answers the result, with a thrown exception in exception. Null (and no exception) without a
// runtime.
ScriptingObject* InvokeScriptingMethod(ScriptingMethod* method, ScriptingObject* target,
                                       const ScriptingArguments& arguments, ScriptingObject** exception,
                                       uint32_t flags);
