/*
 * Expands the Shader and Material internal-call lists into one constant table at compile time and
 * hands it to the scripting bridge, with the entry count taken from the array's size.
 */
#include "Runtime/Shaders/ShadersNatives.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Shaders/ShaderInternalCalls.h"

namespace
{
const InternalCallEntry kShadersInternalCalls[] = {ZENTU_SHADER_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                       ZENTU_MATERIAL_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterShadersNatives()
{
    RegisterModuleInternalCalls(kShadersInternalCalls,
                                sizeof(kShadersInternalCalls) / sizeof(kShadersInternalCalls[0]));
}
