/*
 * Expands the module's internal-call list into a table of entries and hands that table, with its
 * length, to the scripting bridge in one call.
 */
#include "Runtime/Physics2D/Physics2DModule.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Physics2D/Physics2DInternalCalls.h"

namespace
{
const InternalCallEntry kPhysics2DInternalCalls[] = {ZENTU_PHYSICS2D_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterPhysics2DModule()
{
    RegisterModuleInternalCalls(kPhysics2DInternalCalls,
                                sizeof(kPhysics2DInternalCalls) / sizeof(kPhysics2DInternalCalls[0]));
}
