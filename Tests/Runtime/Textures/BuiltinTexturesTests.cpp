// The built-in textures: the set with names, sizes, formats and settings; the generated tables against
// their pinned values; the creation guard and destruction; the default per dimension; the device
// bindings (without 3D textures "_DitherMaskLOD" stays unbound); the cubes and volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/BuiltinTextureBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheetTexEnv.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture3D.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Keeps the tests apart, since the textures, the graphics caps and the default texture provider
// are all global. Tests change the caps first and create the textures afterwards, because the caps
// decide which textures and formats are made.
class BuiltinTextures : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedAlpha16 = GetGraphicsCaps().textureFormatSupported[kTexFormatAlpha16];
        m_Saved3D = GetGraphicsCaps().has3DTextures;
    }
    // Destroys the textures while the device member is still alive, as members go only after
    // TearDown. The caps changed by a test are then put back, and the provider is cleared so that
    // later tests don't look up defaults through it.
    void TearDown() override
    {
        DestroyBuiltinTextures();
        GetGraphicsCaps().textureFormatSupported[kTexFormatAlpha16] = m_SavedAlpha16;
        GetGraphicsCaps().has3DTextures = m_Saved3D;
        SetBuiltinDefaultTextureProvider(nullptr);
    }
    // Valid for the 2D slots only, as the cast is unchecked; the cube and volume test uses
    // dynamic_cast instead.
    static Texture2D& Get(BuiltinTextureSlot slot)
    {
        Texture* texture = GetBuiltinTexture(slot);
        EXPECT_NE(nullptr, texture) << "slot " << slot;
        return *static_cast<Texture2D*>(texture);
    }
    static const uint8_t* Pixels(BuiltinTextureSlot slot) { return Get(slot).GetSharedTextureData()->GetData(); }
    // The index counts 16-bit texels from the start of the data, not bytes: index 512 reads bytes
    // 1024 and 1025.
    static uint16_t Pixel16(BuiltinTextureSlot slot, int index)
    {
        uint16_t value;
        std::memcpy(&value, Pixels(slot) + index * 2, 2);
        return value;
    }

    ScopedTextureDevice m_Device;
    uint8_t m_SavedAlpha16 = 1;
    bool m_Saved3D = false;
};

TEST_F(BuiltinTextures, TheSetHasItsNamesSizesFormatsAndSettings)
{
    // Has to be set before the creation, which then leaves the two volume slots empty.
    GetGraphicsCaps().has3DTextures = false;
    CreateBuiltinTextures();
    const struct
    {
        BuiltinTextureSlot slot;
        const char* name;
        int width, height;
        TextureFormat format;
        bool mipMaps;
        int colorSpace, wrap, filter;
        // Compared with as many leading bytes as are listed. The ramp lists eight, two RGBA
        // pixels, to show that its second pixel is one step brighter than its first.
        std::vector<uint8_t> firstPixel;
    } cases[] = {
        {kBuiltinNormalMap, "ZentuNormalMap", 4, 4, kTexFormatRGBA32, false, 0, 0, 1, {127, 127, 255, 127}},
        {kBuiltinWhite, "ZentuWhite", 4, 4, kTexFormatRGBA32, false, 1, 0, 1, {255, 255, 255, 255}},
        {kBuiltinBlack, "ZentuBlack", 4, 4, kTexFormatRGBA32, false, 1, 0, 1, {0, 0, 0, 0}},
        {kBuiltinRandomRotation, "ZentuRandomRotation", 16, 16, kTexFormatRGBA32, false, 0, 0, 1, {17, 192, 63, 17}},
        {kBuiltinRed, "ZentuRed", 4, 4, kTexFormatRGBA32, true, 1, 0, 1, {255, 0, 0, 0}},
        {kBuiltinGrey, "ZentuGrey", 4, 4, kTexFormatRGBA32, false, 1, 0, 1, {127, 127, 127, 127}},
        {kBuiltinGrayscaleRamp,
         "ZentuGrayscaleRamp",
         256,
         2,
         kTexFormatRGBA32,
         false,
         0,
         1,
         1,
         {0, 0, 0, 0, 1, 1, 1, 1}},
        {kBuiltinHalo, "ZentuHalo", 64, 64, kTexFormatAlpha8, false, 0, 1, 1, {0}},
        {kBuiltinAttenuation, "ZentuAttenuation", 1024, 1, kTexFormatAlpha16, false, 0, 1, 1, {0xFF, 0xFF}},
        {kBuiltinDefault2D, "ZentuDefault2D", 16, 16, kTexFormatRGBA32, false, 1, 0, 1, {128, 128, 128, 128}},
        {kBuiltinDitherMask2D, "ZentuDitherMask2D", 4, 64, kTexFormatAlpha8, false, 0, 0, 0, {0}},
        {kBuiltinNHxRoughness, "ZentuNHxRoughness", 256, 64, kTexFormatAlpha16, false, 0, 1, 1, {0, 0}},
    };
    for (const auto& c : cases)
    {
        Texture2D& texture = Get(c.slot);
        EXPECT_STREQ(c.name, texture.GetName());
        EXPECT_EQ(61, texture.GetHideFlags()) << c.name;
        EXPECT_EQ(c.width, texture.GetDataWidth()) << c.name;
        EXPECT_EQ(c.height, texture.GetDataHeight()) << c.name;
        EXPECT_EQ(c.format, texture.GetSharedTextureData()->GetFormat()) << c.name;
        EXPECT_EQ(c.mipMaps, texture.HasMipMap()) << c.name;
        EXPECT_EQ(c.colorSpace, texture.GetColorSpace()) << c.name;
        EXPECT_EQ(c.wrap, texture.GetSettings().m_WrapMode) << c.name;
        EXPECT_EQ(c.filter, texture.GetSettings().m_FilterMode) << c.name;
        EXPECT_EQ(0, texture.GetSettings().m_Aniso) << c.name;
        EXPECT_TRUE(texture.IsUploaded()) << c.name;
        EXPECT_EQ(c.firstPixel, std::vector<uint8_t>(Pixels(c.slot), Pixels(c.slot) + c.firstPixel.size())) << c.name;
    }
    // The slots themselves still exist without 3D textures, and a lookup returns null for them.
    for (BuiltinTextureSlot absent : {kBuiltinDefault3D, kBuiltinDitherMask3D})
        EXPECT_EQ(nullptr, GetBuiltinTexture(absent)) << "no volumes without 3D textures";
    // The shortcut getters must return the same objects as the slots, not textures of their own.
    EXPECT_EQ(&Get(kBuiltinWhite), GetBuiltinWhiteTexture());
    EXPECT_EQ(&Get(kBuiltinHalo), GetBuiltinHaloTexture());
    EXPECT_EQ(Get(kBuiltinBlack).GetTextureID(), GetBuiltinBlackTextureID());
}

TEST_F(BuiltinTextures, TheLookupTablesHoldTheirPinnedValues)
{
    CreateBuiltinTextures();
    EXPECT_EQ(65535, Pixel16(kBuiltinAttenuation, 0));
    EXPECT_EQ(4854, Pixel16(kBuiltinAttenuation, 512));
    EXPECT_EQ(7, Pixel16(kBuiltinAttenuation, 1023));

    const uint8_t* halo = Pixels(kBuiltinHalo);
    // In a 64x64 image the last row starts at 63 * 64 = 4032, so the four indices are 0, 63, 4032
    // and 4095.
    for (int corner : {0, 63, 63 * 64, 63 * 64 + 63})
        EXPECT_EQ(0, halo[corner]);
    // An even size has no single middle texel, so the centre is the 2x2 block at columns and rows
    // 31 and 32.
    for (int centre : {31 * 64 + 31, 31 * 64 + 32, 32 * 64 + 31, 32 * 64 + 32})
        EXPECT_EQ(255, halo[centre]);

    // Roughness: the last column fades to 0 for the smoothest rows; rows brighten towards n.h = 1.
    EXPECT_EQ(0, Pixel16(kBuiltinNHxRoughness, 255));
    // Row 20 starts at texel 20 * 256 = 5120. Neighbours may be equal but must not fall, and the
    // check after the loop makes sure the row isn't simply all 0.
    for (int x = 1; x < 256; ++x)
        ASSERT_LE(Pixel16(kBuiltinNHxRoughness, 20 * 256 + x - 1), Pixel16(kBuiltinNHxRoughness, 20 * 256 + x));
    EXPECT_GT(Pixel16(kBuiltinNHxRoughness, 20 * 256 + 255), 0);

    const uint8_t* dither = Pixels(kBuiltinDitherMask2D);
    for (int layer = 0; layer < 16; ++layer)
    {
        // The 4x64 mask is a stack of sixteen 4x4 layers of 16 bytes each. The number of set
        // texels grows with the layer but skips 8: layer 7 has 7, layer 8 has 9 and layer 15 has
        // all 16.
        const int set = int(std::count(dither + layer * 16, dither + layer * 16 + 16, 255));
        EXPECT_EQ(layer <= 7 ? layer : layer + 1, set) << "layer " << layer;
        EXPECT_EQ(16 - set, std::count(dither + layer * 16, dither + layer * 16 + 16, 0)) << "only 0 and 255";
    }
}

TEST_F(BuiltinTextures, WithoutAlpha16TheTablesAreAlpha8)
{
    GetGraphicsCaps().textureFormatSupported[kTexFormatAlpha16] = 0;
    CreateBuiltinTextures();
    EXPECT_EQ(kTexFormatAlpha8, Get(kBuiltinAttenuation).GetSharedTextureData()->GetFormat());
    EXPECT_EQ(kTexFormatAlpha8, Get(kBuiltinNHxRoughness).GetSharedTextureData()->GetFormat());
    // These are the 16-bit values scaled to 8 bits and rounded: 4854 * 255 / 65535 is about 18.9
    // and gives 19, where taking just the high byte would give 18. The last entry, 7, becomes 0.
    EXPECT_EQ(255, Pixels(kBuiltinAttenuation)[0]);
    EXPECT_EQ(19, Pixels(kBuiltinAttenuation)[512]);
    EXPECT_EQ(0, Pixels(kBuiltinAttenuation)[1023]);
}

TEST_F(BuiltinTextures, CreationRunsOnceUntilDestroyedAndThenRepeatsItsContents)
{
    CreateBuiltinTextures();
    // The ID is kept rather than a reference, because the object is gone by the time it is looked
    // up below.
    const int white = Get(kBuiltinWhite).GetInstanceID();
    // Copies the bytes out, as the texture that owns them is destroyed before the comparison.
    const std::vector<uint8_t> rotation(Pixels(kBuiltinRandomRotation), Pixels(kBuiltinRandomRotation) + 16 * 16 * 4);
    CreateBuiltinTextures();
    // An unchanged ID shows that the second creation kept the existing texture instead of
    // replacing it.
    EXPECT_EQ(white, Get(kBuiltinWhite).GetInstanceID());
    DestroyBuiltinTextures();
    // The object must be gone from the registry, not merely cleared from its slot.
    EXPECT_EQ(nullptr, FindObjectInMap(white));
    EXPECT_EQ(nullptr, GetBuiltinWhiteTexture());
    EXPECT_EQ(0, GetBuiltinDefaultTextureOfDimension(2));
    CreateBuiltinTextures();
    EXPECT_NE(white, Get(kBuiltinWhite).GetInstanceID());
    // The texture is a new object with the same bytes as before, so the random table must not
    // depend on how often it has been generated.
    EXPECT_EQ(rotation,
              std::vector<uint8_t>(Pixels(kBuiltinRandomRotation), Pixels(kBuiltinRandomRotation) + 16 * 16 * 4));
}

TEST_F(BuiltinTextures, DefaultsPerDimensionAndTheDeviceBindings)
{
    GetGraphicsCaps().has3DTextures = false;
    CreateBuiltinTextures();
    // Binding comes after creation because it hands the device the IDs of the textures that exist
    // by then.
    BindBuiltinTexturesToDevice();
    const TextureID default2D = Get(kBuiltinDefault2D).GetTextureID();
    EXPECT_NE(0, default2D);
    EXPECT_EQ(default2D, GetBuiltinDefaultTextureOfDimension(2));
    // Dimension 5 shares the 2D default, while dimension 1 has none and dimension 3 has none here
    // because volumes are switched off.
    EXPECT_EQ(default2D, GetBuiltinDefaultTextureID(5)) << "through the shader side's provider";
    EXPECT_EQ(GetBuiltinDefaultTextureID(2), GetBuiltinDefaultTextureID(5));
    EXPECT_EQ(0, GetBuiltinDefaultTextureID(1));
    EXPECT_EQ(0, GetBuiltinDefaultTextureID(3)) << "no volume default";

    const BuiltinShaderValues& values = m_Device.Get().GetBuiltinParamValues();
    // Resolves a shader property name to its built-in texture index and reads the ID bound there
    // on the device. An index is only meaningful for a name that is a built-in texture, hence the
    // check before it is used.
    auto bound = [&](const char* property)
    {
        FastPropertyName name;
        name.Init(property);
        EXPECT_TRUE(name.IsBuiltinTexture()) << property;
        return values.textures[name.BuiltinIndex()].textureID;
    };
    EXPECT_EQ(Get(kBuiltinWhite).GetTextureID(), bound("white"));
    // Both spellings are separate properties and have to lead to the same texture.
    EXPECT_EQ(Get(kBuiltinGrey).GetTextureID(), bound("gray"));
    EXPECT_EQ(Get(kBuiltinGrey).GetTextureID(), bound("grey"));
    EXPECT_EQ(Get(kBuiltinNormalMap).GetTextureID(), bound("bump"));
    EXPECT_EQ(Get(kBuiltinBlack).GetTextureID(), bound("zentu_DynamicNormal"));
    EXPECT_EQ(Get(kBuiltinDitherMask2D).GetTextureID(), bound("_DitherMaskLOD2D"));
    EXPECT_EQ(Get(kBuiltinNHxRoughness).GetTextureID(), bound("zentu_NHxRoughness"));
    // The name is still a known built-in texture property; only its binding stays 0.
    EXPECT_EQ(0, bound("_DitherMaskLOD")) << "no volume mask without 3D textures";
}
// The cubes always, the volumes with 3D textures: one colour per face, the volume mask holding the 2D
// mask's 256 bytes slice by slice; both take their places as defaults and device bindings.
TEST_F(BuiltinTextures, CubesAndVolumesJoinTheSetAndTheBindings)
{
    // Set explicitly, so the volumes are made whatever the caps held before this test.
    GetGraphicsCaps().has3DTextures = true;
    CreateBuiltinTextures();
    BindBuiltinTexturesToDevice();
    const struct
    {
        BuiltinTextureSlot slot;
        const char* name;
        uint8_t value;
    } cubes[] = {{kBuiltinBlackCube, "ZentuBlackCube", 0}, {kBuiltinDefaultCube, "ZentuDefaultCube", 128}};
    for (const auto& c : cubes)
    {
        // The cast gives null both for an empty slot and for a texture of another type, and the
        // assertion stops the test before the pointer is used.
        auto* cube = dynamic_cast<Cubemap*>(GetBuiltinTexture(c.slot));
        ASSERT_NE(nullptr, cube) << c.name;
        EXPECT_STREQ(c.name, cube->GetName());
        EXPECT_EQ(61, cube->GetHideFlags());
        EXPECT_EQ(1, cube->GetDataWidth());
        EXPECT_EQ(1, cube->GetColorSpace());
        EXPECT_EQ(1, cube->GetSettings().m_WrapMode) << "clamp";
        const uint8_t* faces = cube->GetSharedTextureData()->GetData();
        // Six faces of one RGBA texel each make 24 bytes, and alpha has the same value as the
        // colours.
        EXPECT_TRUE(std::all_of(faces, faces + 6 * 4, [&](uint8_t b) { return b == c.value; })) << c.name;
    }
    EXPECT_EQ(GetBuiltinTexture(kBuiltinBlackCube), GetBuiltinBlackCubeTexture());

    auto* grey3D = dynamic_cast<Texture3D*>(GetBuiltinTexture(kBuiltinDefault3D));
    auto* dither3D = dynamic_cast<Texture3D*>(GetBuiltinTexture(kBuiltinDitherMask3D));
    ASSERT_NE(nullptr, grey3D);
    ASSERT_NE(nullptr, dither3D);
    EXPECT_STREQ("ZentuDefault3D", grey3D->GetName());
    EXPECT_EQ(std::vector<uint8_t>(4, 128), std::vector<uint8_t>(grey3D->GetData(), grey3D->GetData() + 4));
    EXPECT_STREQ("ZentuDitherMask3D", dither3D->GetName());
    EXPECT_EQ(0, dither3D->GetColorSpace());
    EXPECT_EQ(0, dither3D->GetSettings().m_FilterMode) << "point";
    // Sixteen 4x4 slices of one byte per texel make 256 bytes. The size is asserted first so that
    // the comparison below stays inside the volume's data.
    ASSERT_EQ(256u, dither3D->GetDataSize());
    EXPECT_EQ(0, std::memcmp(dither3D->GetData(), Pixels(kBuiltinDitherMask2D), 256));

    // With volumes available dimension 3 has a default as well, and dimension 4 gives the grey
    // cube, not the black one.
    EXPECT_EQ(grey3D->GetTextureID(), GetBuiltinDefaultTextureOfDimension(3));
    EXPECT_EQ(GetBuiltinTexture(kBuiltinDefaultCube)->GetTextureID(), GetBuiltinDefaultTextureOfDimension(4));
    const BuiltinShaderValues& values = m_Device.Get().GetBuiltinParamValues();
    auto bound = [&](const char* property)
    {
        FastPropertyName name;
        name.Init(property);
        return values.textures[name.BuiltinIndex()].textureID;
    };
    EXPECT_EQ(dither3D->GetTextureID(), bound("_DitherMaskLOD"));
    EXPECT_EQ(GetBuiltinBlackCubeTextureID(), bound("blackCube"));
    // The black cube serves two properties, so both must report the same ID.
    EXPECT_EQ(GetBuiltinBlackCubeTextureID(), bound("zentu_SpecCube0"));
}
} // namespace
