#pragma once
// Texture2D: the two-dimensional texture asset (class ID 28) and the base of cube maps. It keeps an
// optional CPU copy of its pixels in a SharedTextureData and uploads it to the graphics device:
// dropping top mip levels for the global mip limit, shrinking to the device's maximum size, and, where
// the device cannot take the data size, uploading a scaled main texture and an unscaled texture padded
// into the device size. A texture that is not readable gives up its CPU copy after the upload.
//
// Textures read on the loading thread are queued (AwakeOnLoadingThread) and uploaded on the main thread
// in batches (UploadPendingTextures). Everything else runs on the main thread.
//
// Stored data is outside data: a read checks format, sides, image count and sizes, and a texture whose
// stored data does not hold together is logged and kept without storage.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Texture.h"

class Mutex;

class Texture2D : public Texture
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Texture2D, Texture)

public:
    // Creation flags of InitTexture.
    enum CreationFlags : uint32_t
    {
        kMipMaps = 0x01,
        kDeviceFlag4 = 0x08,       // passed to the device as upload flag 4
        kNoFill = 0x10,            // the new storage is left uninitialised
        kKeepDeviceTexture = 0x20, // re-initialisation keeps the device textures
        kNativeTexture = 0x40      // no storage: the pixels live in an outside texture
    };
    enum
    {
        kMaxTextureSide = 16384
    };

    Texture2D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    int GetClassIDVirtual() const override { return kClassTexture2D; }
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;
    // Runs AwakeOnLoadingThread on the thread that read the texture.
    void PrepareAfterRead() override { AwakeOnLoadingThread(); }
    void Reset() override;
    int GetRuntimeMemorySize() const override { return int(sizeof(*this)); }

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(const ImageView& destination, int imageIndex) const override;
    // The unscaled id while that texture is on the device, else the main id.
    TextureID GetTextureID() const override { return m_UnscaledUploaded ? m_UnscaledTexID : m_TexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNonPowerOfTwoAllowed() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    // The main id and, while it is on the device, the unscaled id.
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    virtual void UploadTexture(bool forceCreate);
    virtual TextureFormat GetTextureFormat() const { return m_Format; }
    // False (logged) for sides above 16384 or an invalid format; false without a message when the
    // images would not fit 32-bit sizes. mipCount -1 derives the count from the device size.
    virtual bool InitTexture(int width, int height, TextureFormat format, uint32_t creationFlags, int imageCount,
                             int mipCount, void* nativeTexture);
    virtual void ApplyWithMipRebuild();
    virtual void ApplyUpload() { UploadTexture(false); }
    // Recomputes levels 1 and up of every image from level 0 (uncompressed formats only).
    virtual void RebuildMipMap();

    // Makes the storage private and views one level; false without storage or for compressed formats.
    bool GetWritableImageView(ImageView& view, int imageIndex, int mip);
    // Loading thread: queue for the next UploadPendingTextures, then sleep 1 ms.
    void AwakeOnLoadingThread();
    // Main thread: uploads every queued texture. Batches above 512 KiB keep the queue locked
    // throughout, so a loading thread that queues meanwhile waits.
    static void UploadPendingTextures();
    // The queue's lock, for the loading code that must wait for a batch.
    static Mutex& GetPendingTextureUploadsMutex();

    // The device size of one side under the current device capabilities.
    static int ComputeDeviceTextureSize(int size, bool hasMipMaps, TextureFormat format);
    // Uploads data (the bytes up to the end of the source) after dropping levels for the mip limit and
    // the device's maximum size; a 1 x 1 placeholder when no level fits.
    static void UploadTexture2DWithMipLimit(TextureID texture, const uint8_t* data, size_t dataSize, int width,
                                            int height, int mipCount, TextureFormat format, uint32_t uploadFlags,
                                            int usageMode, int colorSpace, int mipLimit);

    // ---- Pixel access (Texture2DPixels.cpp), main thread ----------------------------------------------
    // Readers and writers of the CPU pixels. Each failure is logged in its own words and leaves the
    // texture unchanged; writes reach the device with the next Apply.

    // True with storage of non-zero sides; otherwise logs once per text why the pixels are out of reach.
    bool CheckReadable();
    // Bilinear sample of level 0 of one image; white when unreadable or for a bad image index.
    ColorRGBA GetPixelBilinear(int imageIndex, float u, float v);
    // A block of one level of one image as 8-bit colours (blockWidth x blockHeight, row by row).
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, PackedColorRGBA* destination,
                   int imageIndex);
    // The whole level of image 0; capacity is in pixels. Compressed levels are decoded at their stored
    // footprint (a level never smaller than the format's minimum dimension).
    bool GetPixels32(int mip, PackedColorRGBA* destination, int capacity);
    // Writes the whole level of image 0; nothing unless count is exactly the level's pixel count.
    void SetPixels32(int mip, const PackedColorRGBA* colours, int count);
    // Reads a rectangle of the active render target (or the frame buffer) into level 0 of one image.
    void ReadPixels(int imageIndex, int sourceX, int sourceY, int width, int height, int destinationX, int destinationY,
                    bool flip, bool recalculateMipMaps);
    // New storage of one image, pixels not kept; refused for unreadable textures and compressed targets.
    bool Resize(int width, int height, TextureFormat format, uint32_t creationFlags);
    // Uploads the CPU pixels, rebuilding mip maps first when asked and the format allows it.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetReadAllowed() const { return m_ReadAllowed; }
    bool GetKeepOnDevice() const { return m_KeepOnDevice; }
    void SetKeepOnDevice(bool keep) { m_KeepOnDevice = keep; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledUploaded; }
    TextureID GetUnscaledTextureID() const { return m_UnscaledTexID; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }

protected:
    // The image count a stored texture of this class must hold (six for cube maps).
    virtual int GetStoredImageCount() const { return 1; }
    void MarkUploaded() { m_Uploaded = true; }

private:
    // The sizes, flags and texel sizes that follow a new data size.
    void SetSizes(int width, int height, TextureFormat format, bool hasMipMaps);
    void FreeDeviceTextures();
    MemoryLabel GetStorageLabel() const;
    // A new storage of the device size in format, filled with 205.
    SharedTextureData* CreateUploadCopy(TextureFormat format) const;
    // Main and unscaled sources of the next upload, each holding one reference.
    void PrepareUploadData(SharedTextureData*& main, SharedTextureData*& unscaled);
    void UploadSource(SharedTextureData& source, TextureID texture, bool uploaded, uint32_t extraFlags);
    template <class TransferFunction> void ReadStoredFields(TransferFunction& transfer);
    template <class TransferFunction> void WriteStoredFields(TransferFunction& transfer);

    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = -1;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    uint32_t m_CreationFlags = 0;
    int m_TextureDimension = 2;
    bool m_PowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_UnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_KeepOnDevice = false;
    TextureID m_UnscaledTexID;
};

ZENTU_OBJECT_CLASS_TRAITS(Texture2D)

void AttachTexture2DClass();
