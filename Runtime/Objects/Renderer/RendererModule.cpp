/*
 * Expands the renderer's internal-call list into a constant table and passes it on for
 * registration, with the entry count computed from the table itself.
 */
#include "Runtime/Objects/Renderer/RendererModule.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/Renderer/RendererInternalCalls.h"

namespace
{
const InternalCallEntry kRendererInternalCalls[] = {ZENTU_RENDERER_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterRendererModule()
{
    RegisterModuleInternalCalls(kRendererInternalCalls,
                                sizeof(kRendererInternalCalls) / sizeof(kRendererInternalCalls[0]));
}
