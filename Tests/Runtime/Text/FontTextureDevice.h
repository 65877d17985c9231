#pragma once
// A device that keeps the bytes of every alpha-8 texture it is given, whole or by sub-rectangle, so a
// test sees what the device would sample, and the view matrices it is given; and a fixture with a
// dynamic DejaVu Sans font that owns a texture, drawn through such a device.
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Text/FontTestSupport.h"

struct DeviceImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    uint8_t At(int x, int y) const { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
};

class FontTextureDevice : public GfxDevice
{
public:
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        views.push_back(matrix);
        GfxDevice::SetViewMatrix(matrix);
    }

    std::map<TextureID, DeviceImage> images;
    int wholeUploads = 0;
    int subUploads = 0;
    // Sub-uploads that covered a whole texture (a cleared texture), as "width x height".
    std::vector<std::string> clears;
    std::vector<Matrix4x4f> views; // every view matrix set, restores included
};

class DynamicFontFixture : public testing::Test, protected FontTestFixtureBase
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A dynamic DejaVu Sans of the size with a texture of its own, reset once.
    Font& NewFont(int size = 16, int padding = 0, int spacing = 1);
    bool Request(Font& font, const std::u16string& text, int size = 0, int style = 0);
    const DeviceImage& ImageOf(Font& font);
    // Advances the time manager's frame count.
    static void NextFrame();

    FontTextureDevice* m_Device = nullptr;
    int m_SavedMaxSize = 0;
    bool m_SavedCPUFlag = false;
    std::vector<int> m_Textures;
};
