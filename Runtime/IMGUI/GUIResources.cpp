/*
 * Makes the GUI's materials, clip texture and default skin on demand and remembers them by object
 * reference or instance id instead of by raw pointer. The three material getters share
 * GetMaterial, each with a cache of its own, and creating a material also makes sure that the clip
 * texture exists. A failed creation is not remembered, so the next call tries again.
 */
#include "Runtime/IMGUI/GUIResources.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Runtime objects that are neither saved nor shown nor unloaded with scenes.
constexpr int kGUIMaterialHideFlags = 61;
constexpr int kClipTextureSize = 16;

PPtr<Texture2D> s_ClipTexture;

void ClipTexel(Texture2D&, uint8_t* pixel, int x, int y, int width, int height)
{
    // In the 16 x 16 texture, texels with x or y equal to 0 or 15 get 0 and the inner 14 x 14 get
    // 255. One byte is written per texel, which fits the Alpha8 format.
    const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
    *pixel = border ? 0 : 255;
}

void InstallClipTexture(Texture2D& texture)
{
    // Without global properties the texture is still made and returned, just not installed.
    ShaderGlobalState& global = GetShaderGlobalState();
    if (global.properties == nullptr)
        return;
    FastPropertyName property;
    property.Init("_GUIClipTexture");
    const ShaderTextureInfo info = ShaderTextureInfoOf(texture);
    global.properties->SetTexture(property, &info);
}

Material* GetMaterial(PPtr<Material>& cache, const char* shaderName)
{
    // A cached reference that no longer resolves falls through, and the material is built anew.
    if (Material* material = cache.Dereference())
        return material;
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    Object* shader = resources != nullptr ? resources->GetResource(kClassShader, shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(static_cast<Shader*>(shader), kGUIMaterialHideFlags);
    if (material == nullptr)
        return nullptr;
    // Cached before the clip texture is requested, so a failure there does not lose the material.
    cache = PPtr<Material>(material->GetInstanceID());
    GetOrCreateGUIClipTexture();
    return material;
}
} // namespace

Material* GetGUIBlitMaterial()
{
    // Separate from the statics of the same name in the other getters; sharing one would return
    // the same material for different shaders.
    static PPtr<Material> s_Material;
    return GetMaterial(s_Material, "Internal-GUITextureBlit.shader");
}

Material* GetGUIBlendMaterial()
{
    static PPtr<Material> s_Material;
    return GetMaterial(s_Material, "Internal-GUITextureClip.shader");
}

Material* GetGUITextMaterial()
{
    static PPtr<Material> s_Material;
    return GetMaterial(s_Material, "Internal-GUITextureClipText.shader");
}

Texture2D* GetOrCreateGUIClipTexture()
{
    if (Texture2D* texture = s_ClipTexture.Dereference())
        return texture;
    Texture2D* texture = CreateBuiltinTexture2D("ZentuGUIClip", kClipTextureSize, kClipTextureSize, kTexFormatAlpha8,
                                                &ClipTexel, 0, false);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    s_ClipTexture = PPtr<Texture2D>(texture);
    InstallClipTexture(*texture);
    return texture;
}

void ReleaseGUIClipTexture()
{
    DeleteObject(s_ClipTexture.Dereference());
    // Reset so that the next GetOrCreateGUIClipTexture does not look up the deleted texture.
    s_ClipTexture = PPtr<Texture2D>();
}

Object* GetDefaultGUISkin()
{
    // Zero means not loaded yet. Once set, the id is resolved afresh on each call, so no pointer
    // to the skin is held between calls.
    static int32_t s_SkinID = 0;
    if (s_SkinID == 0)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        // The skin's script asset is loaded first: a behaviour binds its class while it is read, when a
        // script that only it refers to cannot be loaded yet, and would read its fields without a class.
        if (resources != nullptr)
            resources->GetResource(kClassMonoScript, "GUISkin");
        Object* skin =
            resources != nullptr ? resources->GetResource(kClassMonoBehaviour, "GameSkin/GameSkin.guiskin") : nullptr;
        s_SkinID = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    return s_SkinID != 0 ? PPtr<Object>(s_SkinID).Dereference() : nullptr;
}
