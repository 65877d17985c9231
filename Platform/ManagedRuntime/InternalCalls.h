#pragma once
// Internal calls: how managed code reaches native functions. The table maps a key (namespace, class
// and member, "ZentuEngine.Debug::Internal_Log", optionally followed by a parameter list in
// parentheses) to a native function. Natives are added at start-up; a managed wrapper resolves its
// key on first use into a static slot and calls through the slot afterwards.
//
// One list per group of managed classes drives both sides, so the registration list is never written
// twice by hand. An entry is X(NativeName, "Key", ReturnType, (ParameterTypes...)):
//
//   #define ZENTU_DEBUG_CALLS(X) (continued with backslashes)
//       X(Debug_Internal_Log, "ZentuEngine.Debug::Internal_Log", void, (int32_t, System::String*))
//       X(Debug_get_isDebugBuild, "ZentuEngine.Debug::get_isDebugBuild", bool, ())
//
//   ZENTU_DEBUG_CALLS(ZM_DECLARE_NATIVE)     // native side: the declarations, in list order
//   ZM_REGISTER_NATIVES(ZENTU_DEBUG_CALLS)   // inside the start-up registration function
//   ZENTU_DEBUG_CALLS(ZM_DECLARE_SLOT)       // managed side: one typed slot per entry
//   ZM_INTERNAL_CALL(Debug_Internal_Log)(level, message);
//
// A key may carry the managed parameter list ("ZentuEngine.Transform::INTERNAL_get_position(
// ZentuEngine.Vector3&)"): registration drops it, the slot resolves the full key first and the bare one
// second, so a native registered later under the full key takes precedence.
//
// The signature is checked at compile time on both sides: registration converts the native to the
// list's function type (a native defined with other types leaves the declared one undefined, which
// the link reports), and the slot has the list's type, so calls are checked like any C++ call.
//
// Threads: adding is done at start-up on the main thread; resolving may happen on any thread (one
// lock, taken on first use of a key only).
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace zm
{
// False, and the table unchanged, when the key is already there or either argument is null: every
// key is registered once.
bool AddInternalCall(const char* key, const void* function);
// AddInternalCall under the key without its parameter list: how the engine registers its natives, so
// that a list may name a call's full managed signature while the table keeps the bare key.
bool AddInternalCallWithoutParameters(const char* key, const void* function);
// The function of the full key, else of the key without its parameter list; null when neither is
// registered or key is null.
const void* ResolveInternalCall(const char* key);
size_t InternalCallCount();
// Table probes made so far (each full or bare key tried counts one): lets callers check that a bound
// slot never looks anything up again.
uint64_t InternalCallLookupCount();

// The slot's function, resolved on first use. Raises MissingMethodException when the key has no
// native.
const void* BindInternalCallSlot(std::atomic<const void*>& slot, const char* key);
} // namespace zm

#define ZM_DECLARE_NATIVE(name, key, Return, Parameters) Return name Parameters;
#define ZM_REGISTER_NATIVE(name, key, Return, Parameters)                                                    \
    {                                                                                                        \
        [[maybe_unused]] bool added =                                                                        \
            ::zm::AddInternalCallWithoutParameters(key, reinterpret_cast<const void*>(static_cast<Return(*) Parameters>(&name))); \
        assert(added && "internal call key registered twice");                                               \
    }
#define ZM_REGISTER_NATIVES(list) list(ZM_REGISTER_NATIVE)
#define ZM_DECLARE_SLOT(name, key, Return, Parameters)                                                       \
    struct ZmInternalCall_##name                                                                             \
    {                                                                                                        \
        using Function = Return(*) Parameters;                                                               \
        static Function Get()                                                                                \
        {                                                                                                    \
            static std::atomic<const void*> slot{nullptr};                                                   \
            const void* function = slot.load(std::memory_order_acquire);                                     \
            if (function == nullptr)                                                                         \
                function = ::zm::BindInternalCallSlot(slot, key);                                            \
            return reinterpret_cast<Function>(const_cast<void*>(function));                                  \
        }                                                                                                    \
    };
#define ZM_INTERNAL_CALL(name) ZmInternalCall_##name::Get()
