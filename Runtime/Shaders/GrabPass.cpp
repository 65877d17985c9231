/*
 * Copies the camera's current image into pooled temporary textures and publishes each under a
 * global shader property. PerformGrabPass asks the registered camera query for the camera, picks
 * the default or the named route, and finishes both in the same way by setting the texture on the
 * global property sheet. The latest default grab and the list of named grabs are static state
 * shared by all grab passes, and it lasts until ReleaseGrabPassTextures or ForgetGrabPassTextures
 * runs.
 */
#include "Runtime/Shaders/GrabPass.h"

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
constexpr int kGrabDepthFormat = 2;
constexpr int kGrabColorFormatHDR = 9;
constexpr int kGrabColorFormat = 7;
constexpr int kGrabFilterBilinear = 1;

struct NamedGrab
{
    FastPropertyName name;
    RenderTexture* texture;
};

GrabPassCameraQuery s_CameraQuery = nullptr;
RenderTexture* s_DefaultGrab = nullptr;
dynamic_array<NamedGrab>* s_NamedGrabs = nullptr;

// The list is made on first use and lives until ForgetGrabPassTextures deletes it; that call also
// nulls the pointer, so a later grab starts a new list here.
dynamic_array<NamedGrab>& NamedGrabs()
{
    if (s_NamedGrabs == nullptr)
        s_NamedGrabs = ZentuNew<dynamic_array<NamedGrab>>(kMemShader, kMemShader);
    return *s_NamedGrabs;
}

FastPropertyName DefaultGrabName()
{
    static const FastPropertyName name = [] {
        FastPropertyName id;
        id.Init("_GrabTexture");
        return id;
    }();
    return name;
}

RenderTexture* TakeGrabTexture(TempRenderTexturePool& pool, const GrabPassCamera& camera)
{
    int width, height;
    if (const RenderTexture* active = RenderTexture::GetActive())
    {
        width = active->GetWidth();
        height = active->GetHeight();
    }
    else
    {
        // Adding 0.5 before the cast rounds to the nearest pixel: 1279.6 becomes 1280.1 and is cut
        // to 1280.
        width = int(camera.pixelWidth + 0.5f);
        height = int(camera.pixelHeight + 0.5f);
    }
    RenderTexture* texture = pool.GetTempBuffer(width, height, kGrabDepthFormat,
                                                camera.hdr ? kGrabColorFormatHDR : kGrabColorFormat, 0,
                                                TempRenderTexturePool::kReadWriteDefault, 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

void CopyCameraTarget(RenderTexture& texture, const GrabPassCamera& camera)
{
    const RectInt& rect = camera.targetRect;
    texture.GrabPixels(rect.x, rect.y, rect.width, rect.height);
    Texture::CorrectVerticalTexelSize(&texture, false);
}
} // namespace

void SetGrabPassCameraQuery(GrabPassCameraQuery query)
{
    s_CameraQuery = query;
}

void PerformGrabPass(const Fragscape::RuntimePass& pass, ShaderGlobalState& global)
{
    GrabPassCamera camera;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (s_CameraQuery == nullptr || pool == nullptr || !s_CameraQuery(camera))
        return;
    FastPropertyName name = pass.GetGrabTextureName();
    RenderTexture* texture = nullptr;
    if (!name.IsValid())
    {
        name = DefaultGrabName();
        // The previous default grab goes back to the pool before a new one is taken, so at most
        // one default texture is held however many passes grab.
        if (s_DefaultGrab != nullptr)
            pool->ReleaseTempBuffer(s_DefaultGrab);
        s_DefaultGrab = texture = TakeGrabTexture(*pool, camera);
        if (texture != nullptr)
            CopyCameraTarget(*texture, camera);
    }
    else
    {
        for (const NamedGrab& grab : NamedGrabs())
            if (grab.name == name && grab.texture != nullptr)
                texture = grab.texture;
        // A texture enters the list when the pool delivered one, so after a failure the next pass
        // of the same name tries again.
        if (texture == nullptr && (texture = TakeGrabTexture(*pool, camera)) != nullptr)
        {
            NamedGrabs().push_back(NamedGrab{name, texture});
            CopyCameraTarget(*texture, camera);
        }
    }
    // Without a texture the global property keeps whatever it held before.
    if (texture == nullptr)
        return;
    texture->SetFilterMode(kGrabFilterBilinear);
    const ShaderTextureInfo info = ShaderTextureInfoOf(*texture);
    if (global.properties != nullptr)
        global.properties->SetTextureWithScaleOffset(name, &info, 1.0f, 1.0f, 0.0f, 0.0f);
}

void ReleaseGrabPassTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Without a pool there is nothing to give back to, and the textures are just forgotten below.
    if (pool != nullptr)
    {
        if (s_DefaultGrab != nullptr)
            pool->ReleaseTempBuffer(s_DefaultGrab);
        if (s_NamedGrabs != nullptr)
            for (const NamedGrab& grab : *s_NamedGrabs)
                pool->ReleaseTempBuffer(grab.texture);
    }
    s_DefaultGrab = nullptr;
    if (s_NamedGrabs != nullptr)
        s_NamedGrabs->clear();
}

void ForgetGrabPassTextures()
{
    s_DefaultGrab = nullptr;
    ZentuDelete(s_NamedGrabs, kMemShader);
    s_NamedGrabs = nullptr;
}
