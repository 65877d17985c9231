#pragma once
// Samples.RenderTextureView: shows what another camera sees through a render texture, an image effect
// on the main camera. Start makes a 128 x 128 render texture with a 16-bit depth buffer, makes it the
// target of the camera of the game object "Texture Camera" and a material of "Hidden/BlitCopy";
// OnRenderImage draws the texture over the whole picture through the blit quad. Without the shader or
// the other camera the effect warns and turns itself off.
#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/Texture.h"

namespace Samples
{
class RenderTextureView : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(RenderTextureView, ZentuEngine::MonoBehaviour)
public:
    void ctor();
    void Start();
    void OnRenderImage(ZentuEngine::RenderTexture* source, ZentuEngine::RenderTexture* destination);

private:
    ZentuEngine::Material* m_Material;
    ZentuEngine::RenderTexture* m_Texture;
};
} // namespace Samples
