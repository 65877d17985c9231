#pragma once
// What the cube-map, volume-texture, sprite, atlas and pixel-access tests share: a recording device that
// also takes cube and volume uploads and answers read-backs from a made-up frame, installed with chosen
// capabilities; making objects through the class table; their streamed form.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

struct RecordedCubeUpload
{
    TextureID texture;
    size_t dataSize, faceDataSize;
    int size, format, mipCount;
    uint32_t flags;
};

struct RecordedVolumeUpload
{
    TextureID texture;
    std::vector<uint8_t> bytes;
    int width, height, depth, format, mipCount;
    uint32_t flags;
};

struct RecordedReadback
{
    int left, bottom, width, height, destX, destY;
};

// Read-backs see a frame whose pixel (x, y) is (x, y, 7, 255) as 8-bit R, G, B, A.
class TextureKindsDevice : public TextureRecordingDevice
{
public:
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void WaitOnCPUFence(uint32_t fence) override { waitedFences.push_back(fence); }

    std::vector<RecordedCubeUpload> cubeUploads;
    std::vector<RecordedVolumeUpload> volumeUploads;
    std::vector<RecordedReadback> readbacks;
    std::vector<uint32_t> waitedFences;
};

class ScopedTextureKindsDevice
{
public:
    explicit ScopedTextureKindsDevice(bool volumeTextures = true);
    ~ScopedTextureKindsDevice();
    TextureKindsDevice& Get() { return *m_Device; }

private:
    TextureKindsDevice* m_Device;
    GraphicsCaps m_SavedCaps;
};

// An object of the class made through the class table (a runtime instance ID), reset.
template <class T> T* NewTextureObject()
{
    T* object = static_cast<T*>(ProduceObject(ObjectClassTraits<T>::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

std::vector<uint8_t> WriteObjectStreamed(Object& object);
// True when the read neither failed nor stopped short of the end.
bool ReadObjectStreamed(Object& object, const std::vector<uint8_t>& bytes);
bool ReadObjectSwapped(Object& object, const std::vector<uint8_t>& bytes);

// Deletes the objects it was given at the end of the scope.
class ScopedTextureObjects
{
public:
    ~ScopedTextureObjects()
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
    }
    template <class T> T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

private:
    std::vector<Object*> m_Objects;
};
