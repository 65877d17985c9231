#pragma once
// The native of the managed Graphics.Blit with a material: the quad from source into dest (set as the
// render target when asked) with the material's pass, -1 for every pass. A null material logs
// "Graphics.Blit: material is null" and draws nothing. Keys in ZENTU_BLIT_INTERNAL_CALLS;
// RegisterCameraNatives registers them.
//
// Main thread (scripts).
#include <cstdint>

namespace System
{
class Object;
}

void Graphics_Internal_BlitMaterial(System::Object* source, System::Object* dest, System::Object* material,
                                    int32_t pass, bool setRenderTarget);

// clang-format off
#define ZENTU_BLIT_INTERNAL_CALLS(X) \
    X(Graphics_Internal_BlitMaterial, "ZentuEngine.Graphics::Internal_BlitMaterial", void, (System::Object * source, System::Object* dest, System::Object* material, int32_t pass, bool setRenderTarget))
// clang-format on
