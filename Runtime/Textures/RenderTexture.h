#pragma once
// RenderTexture: a texture the GPU draws into (class ID 84). Cameras, image effects, the temporary pool
// and scripts render into it and then sample it. It owns up to three device surfaces (colour, a
// single-sample resolve surface for anti-aliased colour, depth), made lazily by Create and destroyed by
// Release; its settings can only change while it is not created.
//
// Main thread only: every call reaches the main-thread graphics device; the global list, the
// temporary-enable counter and the memory total are not locked. Setters never touch the device.
#include <cstdint>

#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Textures/RenderTextureTarget.h"
#include "Runtime/Textures/Texture.h"

class RenderTexture : public Texture, public RenderTextureTarget
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(RenderTexture, Texture)

public:
    enum Dimension
    {
        kDimension2D = 2,
        kDimension3D = 3,
        kDimensionCube = 4
    };
    enum
    {
        kColorFormatDepth = 1,
        kColorFormatShadowMap = 3,
        kColorFormatDefault = 7,
        kColorFormatDefaultHDR = 9,
        kColorFormatCount = 22,
        kDepthFormatCount = 3
    };

    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    int GetClassIDVirtual() const override { return kClassRenderTexture; }
    void CleanupBeforeDelete() override;
    // Validates the settings and joins the global list; creates nothing.
    void Awake(AwakeMode mode) override;
    // The estimate of this texture times its anti-aliasing.
    int GetRuntimeMemorySize() const override;

    int GetDimension() const override { return m_Dimension; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    // The surfaces belong to Create and Release.
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // ---- RenderTextureTarget ----
    int GetTargetInstanceID() const override { return GetInstanceID(); }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetAntiAliasing() const override { return m_AntiAliasing; }
    int GetTargetDimension() const override { return m_Dimension; }
    int GetTargetMipCount() const override { return m_MipCount; }
    RenderSurfaceBase* GetColorSurface() const override { return m_ColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const override { return m_DepthSurface; }
    bool CreateIfNeeded() override { return CreateIfNeeded(this) != nullptr; }
    // Resolves the multisampled colour into the resolve surface (nothing without one).
    void ResolveAntiAliasedSurface() override;
    void Release() override;

    // True when created (also when it already was); logs why not otherwise.
    bool Create();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    // The texture when it is (or could be) created, else null; null when render textures are unusable.
    static RenderTexture* CreateIfNeeded(RenderTexture* texture);

    // Each is refused with an error while created.
    void SetWidth(int width);
    void SetHeight(int height);
    // 1, 2, 4 or 8.
    void SetAntiAliasing(int samples);
    // 0 none, 1 16-bit, 2 32-bit storage.
    void SetDepthFormat(int format);
    // 0..21; 7 stores the device's default format.
    void SetColorFormat(int format);
    void SetDimension(int dimension);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetVolumeDepth(int depth) { m_VolumeDepth = depth; }
    void SetTemporaryDepth(bool temporary) { m_TemporaryDepth = temporary; }

    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetTemporaryDepth() const { return m_TemporaryDepth; }
    bool IsDepthSamplable() const { return m_DepthSamplable; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    RenderSurfaceBase* GetResolveSurface() const { return m_ResolveSurface; }

    // Binds the texture (created on demand), or the back buffer for null or when render textures are
    // unusable. Flags as for SetRenderTargets. False when nothing was bound (a volume texture).
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, uint32_t flags = 0);
    // The texture in the first active slot, null for the back buffer.
    static RenderTexture* GetActive();
    static void DiscardContents(RenderTexture* texture, bool color, bool depth);
    static void DiscardContentsIfCreated(RenderTexture* texture, bool color, bool depth);
    // Copies a rectangle of the current target (clipped to the texture) into the texture.
    void GrabPixels(int x, int y, int width, int height);

    // Bytes the device needs for these settings; computed in 64 bits and saturated at INT32_MAX.
    static int EstimateMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                  int dimension, bool mipMap);
    static bool IsDepthFormat(int format) { return format == kColorFormatDepth || format == kColorFormatShadowMap; }
    // The depth format for a depth-buffer bit count: 0 none, up to 16 bits 1, more 2.
    static int DepthFormatForBits(int depthBits) { return depthBits <= 0 ? 0 : (depthBits <= 16 ? 1 : 2); }

    // Render textures supported and (the build asks for them, or a pass enabled them temporarily).
    static bool IsEnabled();
    static void SetTemporarilyEnabled(bool enable);
    // Binds the back buffer and releases every awakened render texture (device reset, shutdown).
    static void ReleaseAll();
    // Bytes registered by every created render texture.
    static int64_t GetTotalRegisteredMemory();

private:
    void UpdateTexelSize(bool mipMap);
    bool IsCreatedForSetter(const char* message) const;
    bool ValidateForCreate();
    bool IsDepthOnly() const;
    int ChooseSampleCount(int deviceFormat) const;
    void DestroySurfaces();

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormat = 2;
    int32_t m_Dimension = kDimension2D;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_TemporaryDepth = false;
    TextureID m_SecondaryTexID;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolveSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    int32_t m_RegisteredMemory = 0;
    IntrusiveListNode<RenderTexture> m_ListNode;
    bool m_DepthSamplable = false;
};

void AttachRenderTextureClass();
