/*
 * Turns the managed arguments of a material blit into native pointers and forwards them, stopping
 * early when there is no material to draw with.
 */
#include "Runtime/Camera/BlitInternalCalls.h"

#include "Runtime/Camera/Blit.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"

void Graphics_Internal_BlitMaterial(System::Object* source, System::Object* dest, System::Object* material,
                                    int32_t pass, bool setRenderTarget)
{
    Material* nativeMaterial = ScriptingArgumentToNative<Material>(material);
    // BlitWithMaterial takes the material by reference, so null must be caught before the
    // dereference below.
    if (nativeMaterial == nullptr)
    {
        ErrorString("Graphics.Blit: material is null");
        return;
    }
    BlitWithMaterial(ScriptingArgumentToNative<Texture>(source), ScriptingArgumentToNative<RenderTexture>(dest),
                     *nativeMaterial, pass, setRenderTarget, -1);
}
