#include "Runtime/Textures/TexturesNatives.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Textures/SpriteInternalCalls.h"
#include "Runtime/Textures/TextureInternalCalls.h"

namespace
{
const InternalCallEntry kTexturesInternalCalls[] = {ZENTU_TEXTURE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                        ZENTU_SPRITE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterTexturesNatives()
{
    RegisterModuleInternalCalls(kTexturesInternalCalls,
                                sizeof(kTexturesInternalCalls) / sizeof(kTexturesInternalCalls[0]));
}
