#pragma once
// Cubemap: a Texture2D (class ID 89) whose storage holds six square power-of-two faces (image indices
// 0 to 5, each a full chain) uploaded as one cube texture. It keeps the six source textures it was
// built from. Unlike Texture2D it never drops levels for the global mip limit, never scales or pads,
// and always samples clamped.
//
// Faces are filled by loading, by a camera rendering into each face (RenderIntoCubemap below reads each
// face back with ReadPixels, the face being the image index), or by code that writes the storage after
// UnshareTextureData and then calls Apply. Main thread only.
#include <vector>

#include "Runtime/Textures/Texture2D.h"

class Cubemap : public Texture2D
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Cubemap, Texture2D)

public:
    enum
    {
        kFaceCount = 6
    };

    Cubemap(MemoryLabel label, ObjectCreationMode mode);
    ~Cubemap() override;

    int GetClassIDVirtual() const override { return kClassCubemap; }
    int GetDimension() const override { return 4; }
    void UploadTexture(bool forceCreate) override;
    // Square power-of-two faces only; six images whatever imageCount says.
    bool InitTexture(int width, int height, TextureFormat format, uint32_t creationFlags, int imageCount, int mipCount,
                     void* nativeTexture) override;
    void RebuildMipMap() override;

    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

protected:
    int GetStoredImageCount() const override { return kFaceCount; }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

ZENTU_OBJECT_CLASS_TRAITS(Cubemap)

// How a camera renders into the faces of a cube map: the camera module installs it; the cube map module
// owns the entry so that textures do not depend on cameras. faceMask bit i selects face i. The renderer
// reads each face back into the cube map (Texture2D::ReadPixels with the face as image index).
typedef bool (*CubemapFaceRenderer)(Object& camera, Cubemap& cubemap, int faceMask);
// Null removes it.
void SetCubemapFaceRenderer(CubemapFaceRenderer renderer);
// False, logged, while no renderer is installed or when the device cannot render into cube maps.
bool RenderIntoCubemap(Object& camera, Cubemap& cubemap, int faceMask);

void AttachCubemapClass();
