/*
 * Draws a camera's picture through a material in two blits, with one temporary texture between
 * them. Start has to succeed first, because OnRenderImage uses the material stored there without
 * checking it. That material is the one piece of state kept between calls.
 */
#include "Tools/DataBuilder/SampleScripts/TintBlur.h"

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
namespace
{
// How far apart, in texels of the picture, each pass takes its three samples.
constexpr float kSpreadTexels = 1.5f;
} // namespace

void TintBlur::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    m_Material = nullptr;
}

void TintBlur::Start()
{
    ZM_FRAME();
    ZentuEngine::Shader* shader = ZentuEngine::Shader::Find(zm::NewString("Hidden/TintBlur"));
    if (shader == nullptr)
    {
        // On this path m_Material stays null, so the component must be disabled to keep
        // OnRenderImage from using it.
        ZentuEngine::Debug::LogWarning(zm::NewString("The tint blur turns itself off: Hidden/TintBlur is missing"));
        set_enabled(false);
        return;
    }
    m_Material = zm::New<ZentuEngine::Material>();
    m_Material->ctor(shader);
}

void TintBlur::OnRenderImage(ZentuEngine::RenderTexture* source, ZentuEngine::RenderTexture* destination)
{
    ZM_FRAME();
    using ZentuEngine::Graphics;
    using ZentuEngine::RenderTexture;
    zm::NotNull(source);
    const int32_t width = source->get_width(), height = source->get_height();
    ZentuEngine::Vector4 step;
    // Texture coordinates run from 0 to 1, so the texel distance is divided by the picture's size:
    // 1.5 texels of a picture 300 wide are 0.005.
    step.Construct(kSpreadTexels / float(width), kSpreadTexels / float(height), 0.0f, 0.0f);
    m_Material->SetVector(zm::NewString("_Step"), step);
    RenderTexture* across = RenderTexture::GetTemporary(width, height);
    Graphics::Blit(source, across, m_Material, 0);
    Graphics::Blit(across, destination, m_Material, 1);
    // The texture can go back only after the second blit, which reads it.
    RenderTexture::ReleaseTemporary(across);
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::TintBlur, SampleScriptsImage, "Samples", "TintBlur")
    ZM_FIELD(m_Material, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_METHOD(OnRenderImage, zm::MethodAttr::Private)
ZM_END_CLASS()
