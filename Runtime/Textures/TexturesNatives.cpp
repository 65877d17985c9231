#include "Runtime/Textures/TexturesNatives.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Textures/ImageInternalCalls.h"
#include "Runtime/Textures/PluginInterfaceRegistry.h"
#include "Runtime/Textures/TextureInternalCalls.h"

namespace
{
const InternalCallEntry kTexturesInternalCalls[] = {ZENTU_TEXTURE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
const InternalCallEntry kImageInternalCalls[] = {ZENTU_IMAGE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterTexturesNatives()
{
    RegisterModuleInternalCalls(kTexturesInternalCalls,
                                sizeof(kTexturesInternalCalls) / sizeof(kTexturesInternalCalls[0]));
    RegisterModuleInternalCalls(kImageInternalCalls, sizeof(kImageInternalCalls) / sizeof(kImageInternalCalls[0]));
    // Plug-ins look the registry up in the program: a program with the textures module carries it.
    static PluginInterfaces& (*const s_KeepPluginInterfaces)() = &GetPluginInterfaces;
    (void)s_KeepPluginInterfaces;
}
