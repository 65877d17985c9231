#pragma once
// LowerResBlitTexture: a texture standing for a surface the platform layer owns, so that the
// presenting code can blit a frame rendered at a lower resolution to the display through the ordinary
// texture path. It has no pixels, no stored form and nothing to upload; re-uploads pass it by. It is
// not a class of its own and reports Texture's class ID. Main thread; one per screen manager.
#include "Runtime/Textures/Texture.h"

class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    // Erases the texture id from the device's texture-id map.
    ~LowerResBlitTexture() override;
    void CleanupBeforeDelete() override;

    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override {}
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // Before each blit: the surface's size and its native texture. flipY gives a negative texel
    // height, for devices that draw upside down.
    void Bind(int width, int height, void* nativeTexture, bool flipY);

    // A new texture with a runtime instance id, reset, awakened and hidden (hide flags 61).
    static LowerResBlitTexture* Create(MemoryLabel label);

private:
    void ForgetBinding();

    int m_Width = 0;
    int m_Height = 0;
};
