/*
 * Forwards calls to a table of runtime functions that may be installed late. Internal calls
 * registered before that wait in a list, which installing replays and empties; the other entry
 * points answer zero or null meanwhile.
 */
#include "Runtime/GfxDevice/ScriptingEntryPoints.h"

namespace
{
const ScriptingRuntimeFunctions* s_Runtime;

dynamic_array<PendingInternalCall>& PendingCalls()
{
    // Built on first use, so it is ready however early a registration comes.
    static dynamic_array<PendingInternalCall> s_Pending(kMemDynamicArray);
    return s_Pending;
}
} // namespace

void InstallScriptingRuntimeFunctions(const ScriptingRuntimeFunctions* functions)
{
    // The table is kept by pointer, so it must stay alive while installed.
    s_Runtime = functions;
    if (s_Runtime == nullptr)
        return;
    dynamic_array<PendingInternalCall>& pending = PendingCalls();
    for (const PendingInternalCall& call : pending)
        s_Runtime->registerInternalCall(call.name, call.function);
    // Emptied so that a later install does not replay these calls.
    pending.ClearAndDeallocate();
}

const dynamic_array<PendingInternalCall>& GetPendingInternalCalls()
{
    return PendingCalls();
}

void RegisterInternalCall(const char* name, const void* function)
{
    if (s_Runtime != nullptr)
        s_Runtime->registerInternalCall(name, function);
    else
        PendingCalls().push_back(PendingInternalCall{name, function});
}

int GetScriptingStringLength(const ScriptingString* string)
{
    if (string == nullptr || s_Runtime == nullptr)
        return 0;
    return s_Runtime->getStringLength(string);
}

ScriptingClass* FindEngineScriptingClass(const char* name, bool flag)
{
    return s_Runtime != nullptr ? s_Runtime->findEngineClass(name, flag) : nullptr;
}

ScriptingObject* InvokeScriptingMethod(ScriptingMethod* method, ScriptingObject* target,
                                       const ScriptingArguments& arguments, ScriptingObject** exception,
                                       uint32_t flags)
{
    // Cleared before the early return, so the caller never reads a stale exception.
    if (exception != nullptr)
        *exception = nullptr;
    if (s_Runtime == nullptr || method == nullptr)
        return nullptr;
    s_Runtime->prepareMethod(method);
    if (flags & kScriptingInvokeArgumentArray)
        return s_Runtime->invoke(method, target, arguments.arguments, arguments.argumentCount, nullptr, exception);
    // Without the array flag, arguments and argumentCount are ignored and only the block is
    // passed.
    return s_Runtime->invoke(method, target, nullptr, 0, arguments.argumentBlock, exception);
}
