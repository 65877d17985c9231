#include "Runtime/Textures/TexturesNatives.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Textures/ImageInternalCalls.h"
#include "Runtime/Textures/PluginInterfaceRegistry.h"
#include "Runtime/Textures/SpriteInternalCalls.h"
#include "Runtime/Textures/TextureInternalCalls.h"

namespace
{
const InternalCallEntry kImageInternalCalls[] = {ZENTU_IMAGE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
// Nothing in the engine calls the plug-in registry, which sets itself up from start-up callbacks: this
// reference links it into every program that has the textures module.
__attribute__((used)) PluginInterfaces& (*const s_TexturesKeepPluginInterfaces)() = &GetPluginInterfaces;
const InternalCallEntry kTexturesInternalCalls[] = {ZENTU_TEXTURE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                        ZENTU_RENDER_TEXTURE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                            ZENTU_SPRITE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterTexturesNatives()
{
    RegisterModuleInternalCalls(kTexturesInternalCalls,
                                sizeof(kTexturesInternalCalls) / sizeof(kTexturesInternalCalls[0]));
    RegisterModuleInternalCalls(kImageInternalCalls, sizeof(kImageInternalCalls) / sizeof(kImageInternalCalls[0]));
}
