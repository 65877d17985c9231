/*
 * Implements what concrete textures share: the device id, the sampling settings, the
 * reference-counted CPU pixels and the project-wide quality state. A changed setting is stored and
 * goes through ApplySettings to the device, where the project-wide limits bound the anisotropy and
 * the project's colour space decides whether the texture's own one counts. Changes to the
 * project-wide state reach loaded textures by walking their instance IDs, either applying the
 * settings again or unloading and uploading each texture. AttachTextureClass ties the id registry
 * to the class's lifetime and installs the handler for device resets.
 */
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Textures/Sprite.h"

namespace
{
// Forced mode raises every filtered texture to at least 9.
constexpr int kForcedAnisoMinimum = 9;
constexpr int kForcedAnisoMaximum = 16;

int s_GlobalMipLimit = 0;
// Mode 1 agrees with the limits 1 and 16 below, so applying mode 1 first, without force, has
// nothing to change and returns early.
int s_AnisotropicFilteringMode = 1;
int s_UserMinAniso = 1;
int s_UserMaxAniso = 16;
TextureObjectRegistry* s_Registry = nullptr;
GlobalShaderTexturePublisher s_GlobalShaderTexturePublisher = nullptr;

void CreateTextureObjectRegistry()
{
    s_Registry = new TextureObjectRegistry();
}

void DestroyTextureObjectRegistry()
{
    delete s_Registry;
    s_Registry = nullptr;
}

// Every loaded texture, in instance-id order when sorted.
void CollectTextureIDs(dynamic_array<int32_t>& ids, bool sorted)
{
    CollectInstanceIDsOfClass(kClassTexture, ids, sorted);
}

// resolveFromDisk decides two things: IDs are visited in sorted order, and each is dereferenced
// instead of merely looked up among the objects in memory. Unloading precedes uploading for each
// texture in turn, so the textures are not all off the device at once.
void ReloadAll(bool unload, bool upload, bool unloadArgument, bool resolveFromDisk)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectTextureIDs(ids, resolveFromDisk);
    for (int32_t id : ids)
    {
        Object* object = resolveFromDisk ? DereferenceInstanceID(id) : FindObjectInMap(id);
        Texture* texture = dynamic_cast<Texture*>(object);
        // The IDs were collected before the loop, so an object may be gone by the time its turn
        // comes.
        if (texture == nullptr)
            continue;
        if (unload)
            texture->UnloadFromGfxDevice(unloadArgument);
        if (upload)
            texture->UploadToGfxDevice();
    }
    // Sprites take their texture coordinates from the device sizes just uploaded.
    Sprite::MarkAllTextureCoordinatesStale();
}

// A device that lost its context has lost every texture with it: each is made again, readable ones
// from their pixels, the others from their files; keep-on-device textures have nothing to make them from.
void ReuploadAllAfterDeviceReset()
{
    Texture::ReuploadAllToDevice(true, true, false);
}
} // namespace

TextureObjectRegistry* GetTextureObjectRegistry()
{
    return s_Registry;
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

// Without a device the id is 0, which CleanupBeforeDelete takes as nothing to free.
Texture::Texture(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_TexID(GfxDeviceExists() ? GetGfxDevice()->CreateTextureID() : 0)
{
}

Texture::~Texture()
{
    ReleaseTextureData();
}

template <class TransferFunction> void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Texture)

void Texture::CleanupBeforeDelete()
{
    // The registry is keyed by the id, so the entry has to go before m_TexID is cleared. The
    // registry itself may be gone already when the class has been torn down.
    if (s_Registry != nullptr)
        s_Registry->erase(m_TexID);
    if (m_TexID != 0 && GfxDeviceExists())
        GetGfxDevice()->FreeTextureID(m_TexID);
    // With the id at 0, a repeated cleanup does not free it twice.
    m_TexID = 0;
    NamedObject::CleanupBeforeDelete();
}

// The sampling settings are left as they are; a caller that wants the defaults has to assign them,
// as the temporary texture pool does.
void Texture::Reset()
{
    NamedObject::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

void Texture::ReleaseTextureData()
{
    // This gives up one reference; other textures sharing the storage keep theirs.
    if (m_TexData != nullptr)
        m_TexData->Release(kMemTexture);
    m_TexData = nullptr;
}

void Texture::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    // The copy is made before the reference is released, so the source is still held while it is
    // read. A texture that is the sole holder has returned above and keeps its storage.
    SharedTextureData* copy = ZentuNew<SharedTextureData>(kMemTexture, *m_TexData);
    m_TexData->Release(kMemTexture);
    m_TexData = copy;
}

void Texture::CorrectVerticalTexelSize(Texture* texture, bool positive)
{
    if (texture == nullptr || GetGraphicsCaps().usesOpenGLConventions)
        return;
    // Starting from the magnitude makes repeated calls harmless: 0.25 with positive false becomes
    // -0.25 and stays there, where a plain negation would flip it back.
    const float magnitude = std::fabs(texture->m_TexelSizeY);
    texture->m_TexelSizeY = positive ? magnitude : -magnitude;
}

int Texture::GetMipCountForSize(int width, int height, bool hasMipMap) const
{
    return hasMipMap ? CalculateMipMapCount(width, height, 1) : 1;
}

int Texture::GetDeviceColorSpace() const
{
    // Missing player settings count as a project that is not linear, so the device is given 0.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool linear = settings != nullptr && settings->GetValidatedColorSpace() == 1;
    return linear ? m_ColorSpace : 0;
}

int Texture::GetEffectiveAnisotropy(const GLTextureSettings& settings)
{
    // Point filtering or a request of 0 opts out even in forced mode. Under the limits 9 and 16, a
    // request of 1 is raised to 9 and 12 stays 12; under 1 and 1, a request of 8 drops to 1.
    if (settings.m_FilterMode == 0 || settings.m_Aniso == 0)
        return 1;
    if (settings.m_Aniso < s_UserMinAniso)
        return s_UserMinAniso;
    return std::min(settings.m_Aniso, s_UserMaxAniso);
}

// The id is a parameter so that a derived class can put the same settings on a device texture
// other than m_TexID.
void Texture::ApplySettingsTo(TextureID texture, bool hasMipMap)
{
    GetGfxDevice()->SetTextureParams(texture, GetDimension(), m_TextureSettings.m_FilterMode,
                                     m_TextureSettings.m_WrapMode, GetEffectiveAnisotropy(m_TextureSettings), hasMipMap,
                                     GetDeviceColorSpace(), m_TextureSettings.m_MipBias);
}

void Texture::ApplySettings()
{
    ApplySettingsTo(m_TexID, HasMipMap());
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    // The comparison uses the requested level, not the effective one, so a change of the global
    // limits is not noticed here; ApplyAnisotropicFilteringMode applies the settings again for
    // that.
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetColorSpace(int space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

void Texture::SetGlobalShaderTexture(Texture& texture, const char* name)
{
    if (s_GlobalShaderTexturePublisher != nullptr)
        s_GlobalShaderTexturePublisher(texture, name);
}

void SetGlobalShaderTexturePublisher(GlobalShaderTexturePublisher publisher)
{
    s_GlobalShaderTexturePublisher = publisher;
}

void Texture::SetGlobalMipLimit(int limit, bool reapply)
{
    // An unchanged limit returns here even when reapply is set. Without reapply, a new limit is
    // stored and loaded textures are left as they were uploaded.
    if (limit == s_GlobalMipLimit)
        return;
    s_GlobalMipLimit = limit;
    if (reapply)
        ReloadAll(true, true, false, false);
}

int Texture::GetGlobalMipLimit()
{
    return s_GlobalMipLimit;
}

void Texture::ReuploadAllToDevice(bool unload, bool upload, bool unloadArgument)
{
    ReloadAll(unload, upload, unloadArgument, true);
}

void Texture::ApplyAnisotropicFilteringMode(int mode, bool force)
{
    // SetGlobalAnisoLimits can alter the limits without touching the stored mode; force restores
    // the limits that belong to the mode even when it is unchanged.
    if (mode == s_AnisotropicFilteringMode && !force)
        return;
    s_AnisotropicFilteringMode = mode;
    if (mode == 2)
        SetGlobalAnisoLimits(kForcedAnisoMinimum, kForcedAnisoMaximum);
    else if (mode == 0)
        SetGlobalAnisoLimits(1, 1);
    else
        SetGlobalAnisoLimits(1, 16);

    // The limits are read when settings are applied, so loaded textures keep their old anisotropy
    // until this loop applies them again.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectTextureIDs(ids, false);
    for (int32_t id : ids)
        if (Texture* texture = dynamic_cast<Texture*>(FindObjectInMap(id)))
            texture->ApplySettings();
}

int Texture::GetAnisotropicFilteringMode()
{
    return s_AnisotropicFilteringMode;
}

// Stores the limits without applying them to any texture; that is left to the caller.
void SetGlobalAnisoLimits(int minimum, int maximum)
{
    s_UserMinAniso = minimum;
    s_UserMaxAniso = maximum;
    if (minimum <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void GetGlobalAnisoLimits(int& minimum, int& maximum)
{
    minimum = s_UserMinAniso;
    maximum = s_UserMaxAniso;
}

void AttachTextureClass()
{
    // These two callbacks bound the registry's life, so GetTextureObjectRegistry gives null before
    // the first and after the second.
    AttachClassImplementation(kClassTexture, {nullptr, int(sizeof(Texture)), &CreateTextureObjectRegistry, nullptr,
                                              &DestroyTextureObjectRegistry});
    GetGfxReloadHooks().reuploadAllTextures = &ReuploadAllAfterDeviceReset;
}
