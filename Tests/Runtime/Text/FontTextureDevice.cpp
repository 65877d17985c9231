/*
 * Backs the font tests with a graphics device that copies alpha-8 uploads into one image per
 * texture, and with a fixture that installs it. A whole upload sets an image's size, and
 * sub-rectangle uploads are checked against that size before they are copied in. SetUp swaps in
 * the device, a list of matchable fonts and a fixed texture size limit; TearDown undoes these
 * after the fonts and textures are gone. NewFont needs that setup.
 */
#include "Tests/Runtime/Text/FontTextureDevice.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/TextureFormat.h"

void FontTextureDevice::UploadTexture2D(TextureID texture, int, const uint8_t* data, size_t dataSize, int width,
                                        int height, int format, int, uint32_t, int, int)
{
    ++wholeUploads;
    ASSERT_EQ(kTexFormatAlpha8, format);
    ASSERT_GE(dataSize, size_t(width) * size_t(height));
    DeviceImage& image = images[texture];
    image.width = width;
    image.height = height;
    // Only the first width * height bytes are kept, as the size check above lets the data be
    // longer.
    image.bytes.assign(data, data + size_t(width) * size_t(height));
}

void FontTextureDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                               int x, int y, int width, int height, int format, int)
{
    ++subUploads;
    ASSERT_EQ(0, mipLevel);
    ASSERT_EQ(kTexFormatAlpha8, format);
    ASSERT_EQ(size_t(width) * size_t(height), dataSize);
    DeviceImage& image = images[texture];
    // A texture never uploaded whole has a 0x0 image here, so a non-empty rectangle fails the
    // check and returns before the copy.
    ASSERT_TRUE(x >= 0 && y >= 0 && x + width <= image.width && y + height <= image.height)
        << x << "," << y << " " << width << "x" << height << " into " << image.width << "x" << image.height;
    // Source rows are packed at the rectangle's width, destination rows at the image's. For a
    // 4-wide rectangle at (2, 3) in a 16-wide image, row 1 goes from data + 4 to offset 4 * 16 + 2
    // = 66.
    for (int row = 0; row < height; ++row)
        std::memcpy(&image.bytes[size_t(y + row) * size_t(image.width) + size_t(x)], data + size_t(row) * size_t(width),
                    size_t(width));
    // Decided by area alone; the bytes are not looked at.
    if (x == 0 && y == 0 && width == image.width && height == image.height)
        clears.push_back(std::to_string(width) + "x" + std::to_string(height));
}

void DynamicFontFixture::SetUp()
{
    TestInstalledFonts::Reset();
    TestInstalledFonts::matchable = {DejaVuRecord("DejaVu Sans", "DejaVuSans.ttf", false, false),
                                     DejaVuRecord("DejaVu Sans", "DejaVuSans-Bold.ttf", true, false)};
    m_Device = ZentuNew<FontTextureDevice>(kMemGfxDevice);
    SetGfxDevice(m_Device);
    m_SavedMaxSize = GetGraphicsCaps().maxTextureSize;
    m_SavedCPUFlag = GetGraphicsCaps().updateFontTexturesOnCPU;
    GetGraphicsCaps().maxTextureSize = 16384;
    // TearDown leaves this manager in place, so its frame count carries over from test to test.
    if (!HasManagerInSlot(kTimeManagerSlot))
        CreateManagerFromCode(kTimeManagerSlot);
}

void DynamicFontFixture::TearDown()
{
    // The device goes after the fonts and textures, so it is still set while they are deleted.
    TextMeshGenerator::FlushCache();
    DeleteFonts();
    for (int id : m_Textures)
        DeleteObjectByInstanceID(id);
    GetGraphicsCaps().maxTextureSize = m_SavedMaxSize;
    GetGraphicsCaps().updateFontTexturesOnCPU = m_SavedCPUFlag;
    SetGfxDevice(nullptr); // deletes the device
    TestInstalledFonts::Reset();
}

Font& DynamicFontFixture::NewFont(int size, int padding, int spacing)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, size);
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->Awake(kAwakeDefault);
    m_Textures.push_back(texture->GetInstanceID());
    font->m_Texture = PPtr<Texture>(texture);
    font->m_CharacterPadding = padding;
    font->m_CharacterSpacing = spacing;
    SetupFontFacesAndMetrics(*font);
    EXPECT_TRUE(font->ResetCachedTexture());
    return *font;
}

bool DynamicFontFixture::Request(Font& font, const std::u16string& text, int size, int style)
{
    return font.RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), size, 1,
                                           style);
}

const DeviceImage& DynamicFontFixture::ImageOf(Font& font)
{
    // Indexing the map adds an empty 0x0 image for a texture that was never uploaded.
    return m_Device->images[font.m_Texture->GetTextureID()];
}

void DynamicFontFixture::NextFrame()
{
    static_cast<TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot))->Update();
}
