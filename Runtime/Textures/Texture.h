#pragma once
// Texture: the abstract base of every texture object (class ID 27). It owns what all textures share:
// the device texture id, the sampling settings and how they reach the graphics device, the usage-mode
// and colour-space values, texel sizes, the mip count, and the CPU pixel storage that 2D textures and
// cube maps keep. The same unit holds the project-wide texture quality state (global mip limit,
// anisotropic filtering mode and limits) and the registry from device texture ids back to textures.
//
// Main thread only; the quality state and the registry are not locked. Constructors take a device
// texture id from the installed device (the id counter is process-wide, so a device installed later
// continues it).
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Textures/SharedTextureData.h"

class ImageView;

// The sampling settings of one texture, stored in this field order.
struct GLTextureSettings
{
    int m_FilterMode = 1; // 0 point (also turns anisotropy off), 1 bilinear, 2 trilinear
    int m_Aniso = 1;      // requested anisotropy; 0 turns it off
    float m_MipBias = 0.0f;
    int m_WrapMode = 0; // 0 repeat, 1 clamp

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
    // Filter mode to 0..2, wrap mode to 0..1.
    void CheckConsistency();
};

// Device texture id -> the texture that put it on the device. Used by the device for random-write
// targets; created and destroyed with the Texture class.
typedef std::map<TextureID, class Texture*> TextureObjectRegistry;
// Null outside the class's lifetime.
TextureObjectRegistry* GetTextureObjectRegistry();

class Texture : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Texture, NamedObject)

public:
    Texture(MemoryLabel label, ObjectCreationMode mode);
    ~Texture() override;

    int GetClassIDVirtual() const override { return kClassTexture; }
    // Erases the id from the registry and frees it (the id becomes 0).
    void CleanupBeforeDelete() override;
    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    // Usage mode and colour space back to 0.
    void Reset() override;
    // Textures hold no references that unloading must follow.
    bool SkipReferencesWhenUnloading() const override { return true; }

    // 2 for 2D textures, 3 for 3D, 4 for cube maps.
    virtual int GetDimension() const = 0;
    // Copies pixels into a caller-owned image; false when the texture has no CPU pixels.
    virtual bool ExtractImage(const ImageView& destination, int imageIndex) const = 0;
    // The id to bind for drawing.
    virtual TextureID GetTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool IsNonPowerOfTwoAllowed() const { return false; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int CountMipmaps() const { return m_MipCount; }
    // Applies the sampling settings to the device texture.
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;

    // Each stores the value and applies the settings only when it changed.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetMipMapBias(float bias);
    void SetUsageMode(int mode);
    void SetColorSpace(int space);
    void SetColorSpaceNoApply(int space) { m_ColorSpace = space; }
    void SetAnisoLevel(int level);

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    int GetUsageMode() const { return m_UsageMode; }
    int GetColorSpace() const { return m_ColorSpace; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    TextureID GetMainTextureID() const { return m_TexID; }
    // The CPU storage; null when the texture has none.
    SharedTextureData* GetSharedTextureData() const { return m_TexData; }
    // Copy-on-write: gives the texture a private copy when anyone else holds the storage.
    void UnshareTextureData();
    // Render targets drawn upside down relative to the back buffer sample with a negative vertical
    // texel size; unless the device draws targets the same way up, the sign becomes + for positive,
    // - otherwise (the magnitude stays). Null does nothing.
    static void CorrectVerticalTexelSize(Texture* texture, bool positive);
    // The mip count CPU data of this size would have: 1 without mip maps.
    int GetMipCountForSize(int width, int height, bool hasMipMap) const;
    // Publishes the texture as the global shader texture property of that name, tiling (1, 1) and
    // offset (0, 0), through the publisher the shader library installs (nothing happens without it).
    static void SetGlobalShaderTexture(Texture& texture, const char* name);

    // ---- Project-wide quality state (main thread) ----------------------------------------------
    // Levels dropped from the top of every mip-mapped 2D texture on upload; with reapply every
    // loaded texture is uploaded again.
    static void SetGlobalMipLimit(int limit, bool reapply);
    static int GetGlobalMipLimit();
    // 0 off, 1 per texture, 2 forced (9..16); any other value acts as 1.
    static void SetAnisotropicFilteringMode(int mode) { ApplyAnisotropicFilteringMode(mode, false); }
    static void ApplyAnisotropicFilteringMode(int mode, bool force);
    static int GetAnisotropicFilteringMode();
    // Device reset: unloads and uploads every loaded texture, ascending by instance id.
    static void ReuploadAllToDevice(bool unload, bool upload, bool unloadArgument);
    // The anisotropy a texture with these settings is applied with under the current limits.
    static int GetEffectiveAnisotropy(const GLTextureSettings& settings);

protected:
    // The colour-space flag the device is given: the texture's colour space in a linear project, else 0.
    int GetDeviceColorSpace() const;
    void ReleaseTextureData();
    void ApplySettingsTo(TextureID texture, bool hasMipMap);

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    SharedTextureData* m_TexData = nullptr;
    int m_UsageMode = 0;
    int m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
};

ZENTU_OBJECT_CLASS_TRAITS(Texture)

// The levels ApplySettings clamps requested anisotropy to (main thread). Logs "gUserMinAniso < 1"
// and "gUserMaxAniso > 16" for values outside 1..16 and keeps them anyway.
void SetGlobalAnisoLimits(int minimum, int maximum);
void GetGlobalAnisoLimits(int& minimum, int& maximum);

void AttachTextureClass();

// Global shader properties live in the shader library, which sits above textures: it installs this.
typedef void (*GlobalShaderTexturePublisher)(Texture& texture, const char* name);
void SetGlobalShaderTexturePublisher(GlobalShaderTexturePublisher publisher);
