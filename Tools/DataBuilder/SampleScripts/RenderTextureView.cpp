/*
 * Shows one camera's picture through another camera's image effect. Start makes the texture and
 * the material once and points the other camera at the texture; from then on OnRenderImage draws
 * that texture to its destination.
 */
#include "Tools/DataBuilder/SampleScripts/RenderTextureView.h"

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
namespace
{
constexpr int32_t kViewTextureSize = 128;
constexpr int32_t kViewDepthBits = 16;
} // namespace

void RenderTextureView::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    m_Material = nullptr;
    m_Texture = nullptr;
}

void RenderTextureView::Start()
{
    ZM_FRAME();
    ZentuEngine::Shader* shader = ZentuEngine::Shader::Find(zm::NewString("Hidden/BlitCopy"));
    ZentuEngine::GameObject* viewer = ZentuEngine::GameObject::Find(zm::NewString("Texture Camera"));
    // A missing game object and a missing camera component both end as a null camera, so one test
    // below covers them.
    ZentuEngine::Camera* camera = viewer != nullptr ? viewer->GetComponent<ZentuEngine::Camera>() : nullptr;
    if (shader == nullptr || camera == nullptr)
    {
        ZentuEngine::Debug::LogWarning(
            zm::NewString("The render texture view turns itself off: Hidden/BlitCopy or the Texture Camera is missing"));
        // The material and texture are still null here, and OnRenderImage uses them without a
        // test, so the effect must not stay on.
        set_enabled(false);
        return;
    }
    m_Material = zm::New<ZentuEngine::Material>();
    m_Material->ctor(shader);
    m_Texture = zm::New<ZentuEngine::RenderTexture>();
    m_Texture->ctor(kViewTextureSize, kViewTextureSize, kViewDepthBits);
    // Holds for 128, which is 2 to the power 7; a new kViewTextureSize that is no power of two has
    // to change this too.
    m_Texture->set_isPowerOfTwo(true);
    camera->set_targetTexture(m_Texture);
}

void RenderTextureView::OnRenderImage(ZentuEngine::RenderTexture*, ZentuEngine::RenderTexture* destination)
{
    ZM_FRAME();
    // The first parameter, this camera's own picture, is left unnamed because the texture replaces
    // it entirely.
    ZentuEngine::Graphics::Blit(m_Texture, destination, m_Material, 0);
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::RenderTextureView, SampleScriptsImage, "Samples", "RenderTextureView")
    ZM_FIELD(m_Material, zm::FieldAttr::Private)
    ZM_FIELD(m_Texture, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_METHOD(OnRenderImage, zm::MethodAttr::Private)
ZM_END_CLASS()
