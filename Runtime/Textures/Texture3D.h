#pragma once
// Texture3D: the volume texture (class ID 117): width x height x depth texels of one uncompressed format
// (formats 1 to 9) with an optional mip chain, in one owned CPU block uploaded as a whole. Loaded from
// asset files or built by code (InitTexture, write the pixels, Apply). No upload queue, no mip limit,
// no scaling; on a device without volume textures the upload does nothing.
//
// Level i is max(1, w >> i) x max(1, h >> i) x max(1, d >> i) texels, the slices of a level one after
// another, level 0 first. Main thread only.
#include "Runtime/Textures/Texture.h"

class Texture3D : public Texture
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Texture3D, Texture)

public:
    enum
    {
        kMaxSide = 2048
    };

    Texture3D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture3D() override;

    int GetClassIDVirtual() const override { return kClassTexture3D; }
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;
    void Reset() override;
    int GetRuntimeMemorySize() const override { return int(m_DataSize); }

    int GetDimension() const override { return 3; }
    // Slice 0 of level 0, scaled into destination; the image index is not used.
    bool ExtractImage(const ImageView& destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(true); }

    // Power-of-two sides up to 2048 and formats 1 to 9; below 2 GiB of data. Every failure (logged,
    // except a failed allocation) keeps the previous size, format, levels and pixels. New pixels are 205.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipMaps);
    // Rebuilds the mip levels when asked, then uploads.
    void Apply(bool updateMipmaps);
    void RebuildMipMaps();
    // Nothing without a block or on a device without volume textures.
    void UploadTexture(bool forceCreate);

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    // All levels back to back; null before InitTexture or a read.
    uint8_t* GetData() { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }

    // Bytes of levels 0..levelCount-1 of a volume (64-bit: sides of 2048 overflow 32 bits).
    static uint64_t ComputeVolumeDataSize(int width, int height, int depth, TextureFormat format, int levelCount);

private:
    template <class TransferFunction> void ReadStoredFields(TransferFunction& transfer);
    template <class TransferFunction> void WriteStoredFields(TransferFunction& transfer);
    // Frees the block and the device texture, then keeps the new block and its sizes.
    void ReplaceData(uint8_t* data, uint32_t dataSize, int width, int height, int depth, TextureFormat format,
                     int levelCount);
    void FreeData();
    void FreeDeviceTexture();

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = 5;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_Uploaded = false;
};

ZENTU_OBJECT_CLASS_TRAITS(Texture3D)

void AttachTexture3DClass();
