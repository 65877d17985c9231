#pragma once
// ProceduralTexture (class 186): one output texture of a procedural material. It shows, in turn, a
// one-pixel placeholder (FF 00 00 FF), the baked data stored with it, and the outputs the substance
// system computes; for scripts it answers pixel reads of raw outputs of readable materials.
#include <vector>

#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/Textures/ProceduralMaterialData.h"
#include "Runtime/Textures/Texture.h"

constexpr int kClassProceduralTexture = 186;
// The texture format a device image has before anything was uploaded.
constexpr int32_t kProceduralNoFormat = 62;

struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = kProceduralNoFormat;

    static const char* GetTypeString() { return "TextureParameters"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

class ProceduralTexture : public Texture
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(ProceduralTexture, Texture)

public:
    ProceduralTexture(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    int GetClassIDVirtual() const override { return kClassProceduralTexture; }
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;
    bool SkipReferencesWhenUnloading() const override { return false; }

    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView& destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_DeviceImage.width; }
    int GetDataHeight() const override { return m_DeviceImage.height; }
    bool HasMipMap() const override { return m_DeviceImage.mipLevels != 1; }
    int CountMipmaps() const override { return m_DeviceImage.mipLevels; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // A computed output arrived; a zero mip count is replaced by the full chain's.
    void UploadOutput(SubstanceOutputResult& result);
    void UploadPlaceholder();
    void UploadBakedData();
    void UpdateOutputFormat();
    // A runtime texture with old's descriptor and name, owned by material, that rebinds old's device
    // texture in material's properties once its first output arrives.
    static ProceduralTexture* CreateCopyForMaterial(const ProceduralTexture& old, ProceduralMaterial& material);

    ProceduralOutputDesc& GetOutputDesc() { return m_Output; }
    const ProceduralOutputDesc& GetOutputDesc() const { return m_Output; }
    ProceduralMaterial* GetMaterial() const { return m_Material; }
    void SetMaterial(ProceduralMaterial* material) { m_Material = material; }
    int GetMaterialInstanceID() const { return m_SubstanceMaterial.GetInstanceID(); }
    const TextureParameters& GetDeviceImage() const { return m_DeviceImage; }
    void ResetDeviceImage() { m_DeviceImage = TextureParameters(); }
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    void SetBakedData(std::vector<uint8_t> data, const TextureParameters& parameters);

private:
    void RebindInMaterial();
    bool ReadBakedPixels(const ImageView& destination) const;
    void ApplyOutputSettings(bool hasMipMap, int colorSpace);
    void EnterRegistry();

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Material = nullptr;
    TextureParameters m_DeviceImage;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_PreviousTextureID;
    ProceduralOutputDesc m_Output;
};

ZENTU_OBJECT_CLASS_TRAITS(ProceduralTexture)

// Tests and tools that use procedural materials register the class; the player does not.
void RegisterProceduralTextureClass();
