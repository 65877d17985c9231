/*
 * Builds a constant table of internal calls from a macro list and registers it. The entry count
 * comes from sizeof, so it follows the list.
 */
#include "Runtime/SceneLoading/SceneLoadingNatives.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/SceneLoading/AssetBundleCreateRequestInternalCalls.h"

namespace
{
const InternalCallEntry kSceneLoadingInternalCalls[] = {
    ZENTU_ASSETBUNDLECREATEREQUEST_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterSceneLoadingNatives()
{
    RegisterModuleInternalCalls(kSceneLoadingInternalCalls,
                                sizeof(kSceneLoadingInternalCalls) / sizeof(kSceneLoadingInternalCalls[0]));
}
