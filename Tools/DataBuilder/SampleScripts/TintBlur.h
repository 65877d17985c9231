#pragma once
// Samples.TintBlur: the game's two-pass tint blur, an image effect on a camera. Start makes a material
// of "Hidden/TintBlur" (SampleImageEffects.h); OnRenderImage blits the camera's picture into a
// temporary texture with pass 0 (tint and blur across) and from there into the destination with
// pass 1 (blur down). Without its shader the effect warns and turns itself off.
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/Texture.h"

namespace Samples
{
class TintBlur : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(TintBlur, ZentuEngine::MonoBehaviour)
public:
    void ctor();
    void Start();
    void OnRenderImage(ZentuEngine::RenderTexture* source, ZentuEngine::RenderTexture* destination);

private:
    ZentuEngine::Material* m_Material;
};
} // namespace Samples
