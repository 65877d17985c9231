#pragma once
// What the texture-object tests share: a device that records texture uploads, parameter changes and
// destructions, installed for a test's lifetime with chosen capabilities; a log capture; making
// textures; and writing and reading their stored form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Textures/Texture2D.h"

struct RecordedUpload
{
    TextureID texture;
    int width;
    int height;
    int format;
    int mipCount;
    uint32_t flags;
    int usageMode;
    int colorSpace;
    std::vector<uint8_t> bytes; // the whole source handed over
};

struct RecordedParams
{
    TextureID texture;
    int dimension;
    int filter;
    int wrapMode;
    int aniso;
    bool hasMipMaps;
    int colorSpace;
    float mipBias;
};

class TextureRecordingDevice : public GfxDevice
{
public:
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapMode, int anisoLevel, bool hasMipMaps,
                          int colorSpace, float mipBias) override;
    void DestroyTexture(TextureID texture) override;

    std::vector<RecordedUpload> uploads;
    std::vector<RecordedParams> params;
    std::vector<TextureID> destroyed;
    // Called inside every upload (after recording it).
    std::function<void()> onUpload;
};

// Installs a TextureRecordingDevice with the given non-power-of-two level and maximum size; restores
// the capabilities and removes the device at the end.
class ScopedTextureDevice
{
public:
    explicit ScopedTextureDevice(int npotLevel = 2, int maxTextureSize = 16384);
    ~ScopedTextureDevice();
    TextureRecordingDevice& Get() { return *m_Device; }

private:
    TextureRecordingDevice* m_Device;
    int m_SavedNpot;
    int m_SavedMaxSize;
};

// Every message logged while in scope.
class TextureLogCapture
{
public:
    TextureLogCapture();
    ~TextureLogCapture();
    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
};

// A texture made through the class table (which gives it a runtime instance id), reset, as scripts make one.
Texture2D* NewTexture2D();
// InitTexture with a pattern in every byte (byte i holds i * 7 + 3).
Texture2D* NewPatternTexture(int width, int height, TextureFormat format, bool mipMaps);

std::vector<uint8_t> WriteTextureStreamed(Texture2D& texture);
// True when the read neither failed nor stopped short of the end.
bool ReadTextureStreamed(Texture2D& texture, const std::vector<uint8_t>& bytes);
bool ReadTextureSwapped(Texture2D& texture, const std::vector<uint8_t>& bytes);

// The stored fields of a hand-made texture image, in stored order; the defaults make a valid 4 x 4
// RGBA32 texture without mip maps.
struct StoredTextureFields
{
    std::string name = "image";
    int32_t width = 4;
    int32_t height = 4;
    int32_t imageSize = 64;
    int32_t format = 4;
    int32_t mipCount = 1;
    uint8_t readable = 1;
    uint8_t readAllowed = 1;
    int32_t imageCount = 1;
    int32_t dimension = 2;
    int32_t filter = 1, aniso = 1;
    float bias = 0;
    int32_t wrap = 0;
    int32_t usageMode = 0;
    int32_t colorSpace = 0;
    int64_t byteCountOverride = -1;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64, 9);
};
std::vector<uint8_t> BuildTextureImage(const StoredTextureFields& fields, bool otherByteOrder);
