/*
 * Builds the small constant, lookup and mask textures of the engine and hands them out by slot.
 * CreateBuiltinTextures fills 2D textures pixel by pixel through a generator, and cubes and
 * volumes by copying bytes, then records each instance ID in a slot array. The getters look the ID
 * up again on each call, so a texture that is no longer registered reads as null. Creation needs a
 * graphics device and happens once until DestroyBuiltinTextures clears the slots and the flag. The
 * flag, the slots and the random state are plain globals without locking.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Hidden, not saved, not unloaded.
constexpr int kBuiltinTextureHideFlags = 61;
// Passed to SetColorSpace: data for normals, rotations, ramps, tables and masks, color for the
// plain colour textures.
constexpr int kBuiltinColorSpaceData = 0;
constexpr int kBuiltinColorSpaceColor = 1;
constexpr int kBuiltinWrapClamp = 1;
constexpr int kBuiltinFilterPoint = 0;
constexpr float kBuiltinTwoPi = 6.28318530717958647692f;

bool s_BuiltinTexturesCreated = false;
// Instance IDs rather than pointers, so a texture destroyed elsewhere leaves no dangling pointer
// here. 0 marks an empty slot.
int32_t s_BuiltinTextureIDs[kBuiltinTextureSlotCount] = {};

// xorshift128 state; the start is what seed 0 gives under s[i+1] = 1812433253 * s[i] + 1.
struct BuiltinRandomState
{
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
};
BuiltinRandomState s_BuiltinRandom;

// Moves the four words down by one and mixes the oldest into the new w, which is also the result.
// Each call changes the state, so the number and order of calls decide what every later caller
// gets.
uint32_t NextBuiltinRandom()
{
    BuiltinRandomState& s = s_BuiltinRandom;
    const uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

uint8_t QuantizeUnitToByte(float value)
{
    if (value < 0.0f)
        return 0;
    if (value > 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// One lookup-table sample in the texture's format: 16 bits in Alpha16, else 8.
void StoreTableValue(const Texture2D& texture, uint8_t* pixel, float value)
{
    // The format is read from the texture itself, so a generator works unchanged whichever format
    // TableFormat chose. The value must already lie in 0..1, as nothing clamps it here: 0.5 is
    // stored as 32768 or 128.
    if (texture.GetTextureFormat() == kTexFormatAlpha16)
    {
        const uint16_t stored = uint16_t(value * 65535.0f + 0.5f);
        std::memcpy(pixel, &stored, sizeof(stored));
    }
    else
        *pixel = uint8_t(value * 255.0f + 0.5f);
}

// Writes four bytes, so it needs a four-byte format. The colour sits in the template arguments
// because a generator is a plain function with no room for extra data.
template <uint8_t R, uint8_t G, uint8_t B, uint8_t A> void ConstantPixel(Texture2D&, uint8_t* pixel, int, int, int, int)
{
    pixel[0] = R;
    pixel[1] = G;
    pixel[2] = B;
    pixel[3] = A;
}

void GrayscaleRampPixel(Texture2D&, uint8_t* pixel, int x, int, int, int)
{
    // The column number is the byte value, so the ramp covers 0..255 exactly once only at a width
    // of 256; column 200 is 200 in all four channels.
    std::memset(pixel, x, 4);
}

// Falls off as 1 / (25t + 1), and from 0.64 on is also faded linearly so that it reaches exactly 0
// at t = 1 instead of stopping at 1/26. At t = 0.82 the curve gives 0.0465 and the fade one half,
// so the result is about 0.023.
float Attenuate(float t)
{
    constexpr float kFadeStart = 0.64000005f;
    constexpr float kFadeLength = 0.35999995f;
    const float a = 1.0f / (25.0f * t + 1.0f);
    if (t < kFadeStart)
        return a;
    if (t <= 1.0f)
        return a * (1.0f - (t - kFadeStart) / kFadeLength);
    return 0.0f;
}

// The sRGB transfer curve: a straight line near zero, then a power curve; 0.5 gives about 0.735.
// From 1 upwards a plain power is used, which returns 1 for 1.
float EncodeToSRGB(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.41666f) - 0.055f;
    return std::pow(v, 0.45454547f);
}

// Prefers 16 bits per sample and falls back to 8 where the device lacks Alpha16.
TextureFormat TableFormat()
{
    return GetGraphicsCaps().textureFormatSupported[kTexFormatAlpha16] ? kTexFormatAlpha16 : kTexFormatAlpha8;
}

// A null texture from a failed creation is stored as 0, which GetBuiltinTexture reports as null.
void StoreBuiltin(BuiltinTextureSlot slot, Texture* texture)
{
    s_BuiltinTextureIDs[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
}

// Accepts null so that CreateBuiltinTextures can pass on a failed creation unchecked;
// SetPointFilter does the same.
void SetClamp(Texture2D* texture)
{
    if (texture != nullptr)
        texture->SetWrapMode(kBuiltinWrapClamp);
}

void SetPointFilter(Texture2D* texture)
{
    if (texture != nullptr)
        texture->SetFilterMode(kBuiltinFilterPoint);
}

TextureID BuiltinTextureIDOf(BuiltinTextureSlot slot)
{
    Texture* texture = GetBuiltinTexture(slot);
    return texture != nullptr ? texture->GetTextureID() : TextureID(0);
}

// Several names may share a slot: both spellings of grey, and the lightmap names, which all read
// zeros from the black texture. A name may also lead to an empty slot, such as the 3D dither mask
// on a device without volumes.
const BuiltinTextureBinding kBuiltinTextureBindingTable[] = {
    {"white", kBuiltinWhite},
    {"black", kBuiltinBlack},
    {"red", kBuiltinRed},
    {"gray", kBuiltinGrey},
    {"grey", kBuiltinGrey},
    {"grayscaleRamp", kBuiltinGrayscaleRamp},
    {"greyscaleRamp", kBuiltinGrayscaleRamp},
    {"bump", kBuiltinNormalMap},
    {"blackCube", kBuiltinBlackCube},
    {"lightmap", kBuiltinBlack},
    {"zentu_Lightmap", kBuiltinBlack},
    {"zentu_LightmapInd", kBuiltinBlack},
    {"zentu_DynamicLightmap", kBuiltinBlack},
    {"zentu_DynamicDirectionality", kBuiltinBlack},
    {"zentu_DynamicNormal", kBuiltinBlack},
    {"_DitherMaskLOD", kBuiltinDitherMask3D},
    {"_DitherMaskLOD2D", kBuiltinDitherMask2D},
    {"zentu_RandomRotation16", kBuiltinRandomRotation},
    {"zentu_NHxRoughness", kBuiltinNHxRoughness},
    {"zentu_SpecCube0", kBuiltinBlackCube},
};
} // namespace

namespace BuiltinTexturePixels
{
void ResetRandomRotation()
{
    s_BuiltinRandom = BuiltinRandomState();
}

// Stores the rotation matrix (c, -s, s, c) of a random angle, with -1..1 mapped to 0..255; angle 0
// gives 255, 128, 128, 255. It draws one number per pixel, so the texture repeats only if pixels
// are visited in the same order after a reset.
void RandomRotation(Texture2D&, uint8_t* pixel, int, int, int, int)
{
    // 23 random bits divided by 2^23 give a value from 0 up to but not including 1, which a float
    // holds exactly.
    const float angle = float(NextBuiltinRandom() & 0x7FFFFFu) * (1.0f / 8388608.0f) * kBuiltinTwoPi;
    const float s = std::sin(angle), c = std::cos(angle);
    pixel[0] = QuantizeUnitToByte(c / 2.0f + 0.5f);
    pixel[1] = QuantizeUnitToByte(0.5f - s / 2.0f);
    pixel[2] = QuantizeUnitToByte(s / 2.0f + 0.5f);
    pixel[3] = QuantizeUnitToByte(c / 2.0f + 0.5f);
}

void Halo(Texture2D&, uint8_t* pixel, int x, int y, int, int)
{
    // The centre and radius of 32 assume a 64 x 64 texture. The half moves the sample to the
    // pixel's centre, so columns 31 and 32 lie at -1/64 and 1/64 and the halo is symmetric.
    const float dx = (float(x) - 32.0f + 0.5f) / 32.0f;
    const float dy = (float(y) - 32.0f + 0.5f) / 32.0f;
    // The squared distance is used as it is, without a root. The corners exceed 1 and become 0.
    const float d = dx * dx + dy * dy;
    *pixel = d <= 1.0f ? uint8_t(std::floor((1.0f - d) * 255.0f + 0.5f)) : 0;
}

void Attenuation(Texture2D& texture, uint8_t* pixel, int x, int, int, int)
{
    // The divisor must match the width the texture is created with. Column 512 is t = 0.5, where
    // the value is 1 / 13.5, or 19 in 8 bits.
    StoreTableValue(texture, pixel, Attenuate(float(x) / 1024.0f));
}

// A table of a normalised specular power lobe: the column gives the cosine nh, the row the
// roughness r. The width must exceed 1, since the column is divided by width - 1.
void NHxRoughness(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height)
{
    // The columns hold the fourth power of nh, which spends most of them near 1, where the lobe is
    // sharp: column 16 of 256 is already nh 0.5.
    const float nh = std::pow(float(x) / float(width - 1), 0.25f);
    // Subtracting one half keeps r below 1: row 63 of 64 is about 0.992.
    const float r = float(y) / (float(height) - 0.5f);
    const float p = std::log2((1.0f - r) * 0.968f + 0.03f);
    // The logarithm's argument stays between 0.03 and 0.998, so p is never 0 and the division is
    // finite. Squaring q drops its negative sign. The exponent n runs from about 3 million in row
    // 0 down to about 1.1 in the last row.
    const float q = 10.0f / p;
    const float n = q * q * 0.25f;
    float v = (n + 2.0f) / kBuiltinTwoPi * std::pow(nh, n) / 445.72195f;
    // Sharp lobes go far above 1 at nh = 1; the clamp keeps v in the range StoreTableValue needs.
    v = EncodeToSRGB(std::fmin(std::fmax(v, 0.0f), 1.0f));
    // In the last column nh is 1, so the power is 1 however large n is. The smoothest rows are
    // therefore scaled down towards 0: row 0 becomes 0, and row 3, with r about 0.047, keeps 94%.
    if (x >= width - 1 && r <= 0.05f)
        v *= r / 0.05f;
    StoreTableValue(texture, pixel, v);
}

void DitherMask(Texture2D&, uint8_t* pixel, int x, int y, int, int)
{
    // The numbers 0..7 rank one half of a checkerboard; 9 marks the other half, which no layer up
    // to 7 sets. Layer 3 sets the 3 positions ranked 0, 1 and 2. Layer 8 sets rank 7 and all the
    // nines, 9 positions, and layer 15 sets all 16.
    static const uint8_t kOrder[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    const int layer = y / 4;
    const int order = kOrder[(y % 4) * 4 + x];
    // Layers 0..7 set the positions ordered below the layer; layers 8..15 mirror them inverted.
    const bool set = layer <= 7 ? order < layer : order >= 15 - layer;
    *pixel = set ? 255 : 0;
}
} // namespace BuiltinTexturePixels

namespace
{
// Makes an object of class T that is reset and hidden but has no pixels yet. The cast relies on
// kClassID naming T's own class. The caller must initialise the object, or delete it if that
// fails.
template <class T> T* NewHiddenTexture()
{
    T* texture = static_cast<T*>(
        ProduceObject(ObjectClassTraits<T>::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kBuiltinTextureHideFlags);
    return texture;
}
} // namespace

// Returns null if the storage cannot be set up. The generator is called row by row from y = 0,
// left to right, and must write one whole pixel of the given format.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format,
                                  BuiltinPixelGenerator generator, int colorSpace, bool mipMaps)
{
    Texture2D* texture = NewHiddenTexture<Texture2D>();
    if (!texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipMaps : 0u, 1, -1, nullptr))
    {
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetColorSpace(colorSpace);
    texture->SetName(name);
    texture->SetAnisoLevel(0);
    // The pointer runs straight on from one row to the next, so this counts on rows without
    // padding.
    uint8_t* pixel = texture->GetSharedTextureData()->GetData();
    const int step = GetBytesPerPixel(format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, pixel += step)
            generator(*texture, pixel, x, y, width, height);
    // The generator filled only the first level, so the smaller ones must be rebuilt from it
    // before the upload.
    if (mipMaps)
        texture->ApplyWithMipRebuild();
    else
        texture->ApplyUpload();
    return texture;
}

namespace
{
// A cube of 1 x 1 RGBA32 faces of one colour, clamped.
Cubemap* CreateBuiltinCube(const char* name, const uint8_t (&rgba)[4])
{
    Cubemap* cube = NewHiddenTexture<Cubemap>();
    if (!cube->InitTexture(1, 1, kTexFormatRGBA32, 0u, Cubemap::kFaceCount, -1, nullptr))
    {
        DeleteObject(cube);
        return nullptr;
    }
    cube->SetColorSpace(kBuiltinColorSpaceColor);
    cube->SetName(name);
    cube->SetAnisoLevel(0);
    uint8_t* faces = cube->GetSharedTextureData()->GetData();
    // A 1 x 1 RGBA32 face is four bytes and the faces follow each other, so face 2 starts at byte
    // 8.
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
        std::memcpy(faces + face * 4, rgba, 4);
    cube->SetWrapMode(kBuiltinWrapClamp);
    cube->ApplyUpload();
    return cube;
}

// A volume whose bytes are copied from pixels (width x height x depth pixels of format), no mips.
Texture3D* CreateBuiltinVolume(const char* name, int width, int height, int depth, TextureFormat format,
                               const uint8_t* pixels, int colorSpace)
{
    Texture3D* volume = NewHiddenTexture<Texture3D>();
    if (!volume->InitTexture(width, height, depth, format, false))
    {
        DeleteObject(volume);
        return nullptr;
    }
    volume->SetColorSpace(colorSpace);
    volume->SetName(name);
    // The caller's buffer must hold at least this many bytes. The size_t comes first so that the
    // whole product is computed in that type.
    std::memcpy(volume->GetData(), pixels, size_t(width) * height * depth * GetBytesPerPixel(format));
    volume->Apply(false);
    return volume;
}
} // namespace

void CreateBuiltinTextures()
{
    // Textures need a device to exist on; without one the next call with a device makes them.
    if (s_BuiltinTexturesCreated || !GfxDeviceExists())
        return;
    // Set before anything is made, so a texture that fails is not tried again by later calls; its
    // slot stays empty until DestroyBuiltinTextures has run.
    s_BuiltinTexturesCreated = true;
    using namespace BuiltinTexturePixels;
    // The same rotations on every creation, not only the first of the process.
    ResetRandomRotation();
    const TextureFormat table = TableFormat();
    // Read as byte / 255 x 2 - 1, the colour 127, 127, 255 is within 0.004 of (0, 0, 1), the
    // normal of a flat surface.
    StoreBuiltin(kBuiltinNormalMap,
                 CreateBuiltinTexture2D("ZentuNormalMap", 4, 4, kTexFormatRGBA32, &ConstantPixel<127, 127, 255, 127>,
                                        kBuiltinColorSpaceData, false));
    StoreBuiltin(kBuiltinWhite,
                 CreateBuiltinTexture2D("ZentuWhite", 4, 4, kTexFormatRGBA32, &ConstantPixel<255, 255, 255, 255>,
                                        kBuiltinColorSpaceColor, false));
    StoreBuiltin(kBuiltinBlack, CreateBuiltinTexture2D("ZentuBlack", 4, 4, kTexFormatRGBA32, &ConstantPixel<0, 0, 0, 0>,
                                                       kBuiltinColorSpaceColor, false));
    StoreBuiltin(kBuiltinRandomRotation, CreateBuiltinTexture2D("ZentuRandomRotation", 16, 16, kTexFormatRGBA32,
                                                                &RandomRotation, kBuiltinColorSpaceData, false));
    StoreBuiltin(kBuiltinRed, CreateBuiltinTexture2D("ZentuRed", 4, 4, kTexFormatRGBA32, &ConstantPixel<255, 0, 0, 0>,
                                                     kBuiltinColorSpaceColor, true));
    StoreBuiltin(kBuiltinGrey,
                 CreateBuiltinTexture2D("ZentuGrey", 4, 4, kTexFormatRGBA32, &ConstantPixel<127, 127, 127, 127>,
                                        kBuiltinColorSpaceColor, false));
    Texture2D* ramp = CreateBuiltinTexture2D("ZentuGrayscaleRamp", 256, 2, kTexFormatRGBA32, &GrayscaleRampPixel,
                                             kBuiltinColorSpaceData, false);
    SetClamp(ramp);
    StoreBuiltin(kBuiltinGrayscaleRamp, ramp);
    Texture2D* halo =
        CreateBuiltinTexture2D("ZentuHalo", 64, 64, kTexFormatAlpha8, &Halo, kBuiltinColorSpaceData, false);
    SetClamp(halo);
    StoreBuiltin(kBuiltinHalo, halo);
    Texture2D* attenuation =
        CreateBuiltinTexture2D("ZentuAttenuation", 1024, 1, table, &Attenuation, kBuiltinColorSpaceData, false);
    SetClamp(attenuation);
    StoreBuiltin(kBuiltinAttenuation, attenuation);
    StoreBuiltin(kBuiltinBlackCube, CreateBuiltinCube("ZentuBlackCube", {0, 0, 0, 0}));
    StoreBuiltin(kBuiltinDefault2D,
                 CreateBuiltinTexture2D("ZentuDefault2D", 16, 16, kTexFormatRGBA32, &ConstantPixel<128, 128, 128, 128>,
                                        kBuiltinColorSpaceColor, false));
    // Without 3D texture support both volume slots stay 0 and their lookups return null.
    const bool volumes = GetGraphicsCaps().has3DTextures;
    const uint8_t grey[4] = {128, 128, 128, 128};
    if (volumes)
        StoreBuiltin(kBuiltinDefault3D,
                     CreateBuiltinVolume("ZentuDefault3D", 1, 1, 1, kTexFormatRGBA32, grey, kBuiltinColorSpaceColor));
    StoreBuiltin(kBuiltinDefaultCube, CreateBuiltinCube("ZentuDefaultCube", grey));
    // 64 rows are 16 layers of 4, the layout both DitherMask and the 3D copy below depend on.
    Texture2D* dither = CreateBuiltinTexture2D("ZentuDitherMask2D", 4, 64, kTexFormatAlpha8, &DitherMask,
                                               kBuiltinColorSpaceData, false);
    // Linear filtering would blend set and clear positions into values between 0 and 255 and spoil
    // the pattern.
    SetPointFilter(dither);
    StoreBuiltin(kBuiltinDitherMask2D, dither);
    // The slices are copied from the 2D mask's own pixels, so that texture must have been created
    // first and its data still be readable.
    if (volumes && dither != nullptr)
    {
        // The 16 stacked 4 x 4 layers of the 2D mask, one per slice.
        Texture3D* dither3D = CreateBuiltinVolume("ZentuDitherMask3D", 4, 4, 16, kTexFormatAlpha8,
                                                  dither->GetSharedTextureData()->GetData(), kBuiltinColorSpaceData);
        if (dither3D != nullptr)
            dither3D->SetFilterMode(kBuiltinFilterPoint);
        StoreBuiltin(kBuiltinDitherMask3D, dither3D);
    }
    Texture2D* roughness =
        CreateBuiltinTexture2D("ZentuNHxRoughness", 256, 64, table, &NHxRoughness, kBuiltinColorSpaceData, false);
    SetClamp(roughness);
    StoreBuiltin(kBuiltinNHxRoughness, roughness);
}

// Walks the slots from last to first and skips textures that are no longer registered. Clearing
// the IDs makes the getters return null, and clearing the flag lets CreateBuiltinTextures build
// everything anew.
void DestroyBuiltinTextures()
{
    for (int slot = kBuiltinTextureSlotCount - 1; slot >= 0; --slot)
    {
        if (Object* texture = FindObjectInMap(s_BuiltinTextureIDs[slot]))
            DestroyObjectImmediate(texture);
        s_BuiltinTextureIDs[slot] = 0;
    }
    s_BuiltinTexturesCreated = false;
}

// Returns null for a slot out of range, an empty slot or a texture that is gone, so callers must
// check the result.
Texture* GetBuiltinTexture(BuiltinTextureSlot slot)
{
    if (slot < 0 || slot >= kBuiltinTextureSlotCount || s_BuiltinTextureIDs[slot] == 0)
        return nullptr;
    Object* object = FindObjectInMap(s_BuiltinTextureIDs[slot]);
    // The type is checked before the cast, because the registry returns a plain Object.
    return object != nullptr && object->IsDerivedFrom(kClassTexture) ? static_cast<Texture*>(object) : nullptr;
}

namespace
{
// Gives null for a slot that holds a cube or a volume, not just for an empty one.
Texture2D* GetBuiltinTexture2D(BuiltinTextureSlot slot)
{
    Texture* texture = GetBuiltinTexture(slot);
    return texture != nullptr && texture->IsDerivedFrom(kClassTexture2D) ? static_cast<Texture2D*>(texture) : nullptr;
}
} // namespace

Texture2D* GetBuiltinWhiteTexture()
{
    return GetBuiltinTexture2D(kBuiltinWhite);
}

Texture2D* GetBuiltinBlackTexture()
{
    return GetBuiltinTexture2D(kBuiltinBlack);
}

Texture2D* GetBuiltinAttenuationTexture()
{
    return GetBuiltinTexture2D(kBuiltinAttenuation);
}

Texture2D* GetBuiltinHaloTexture()
{
    return GetBuiltinTexture2D(kBuiltinHalo);
}

Texture* GetBuiltinBlackCubeTexture()
{
    return GetBuiltinTexture(kBuiltinBlackCube);
}

TextureID GetBuiltinBlackTextureID()
{
    return BuiltinTextureIDOf(kBuiltinBlack);
}

TextureID GetBuiltinBlackCubeTextureID()
{
    return BuiltinTextureIDOf(kBuiltinBlackCube);
}

// Dimensions 2 and 5 share the 2D default. An unknown dimension gives 0, as does 3 on a device
// without volumes.
TextureID GetBuiltinDefaultTextureOfDimension(int dimension)
{
    switch (dimension)
    {
    case 2:
    case 5:
        return BuiltinTextureIDOf(kBuiltinDefault2D);
    case 3:
        return BuiltinTextureIDOf(kBuiltinDefault3D);
    case 4:
        return BuiltinTextureIDOf(kBuiltinDefaultCube);
    default:
        return 0;
    }
}

// The count follows the table's size, so a new row needs no other change. The table is static and
// stays owned by this code.
const BuiltinTextureBinding* BuiltinTextureBindings(size_t& count)
{
    count = sizeof(kBuiltinTextureBindingTable) / sizeof(kBuiltinTextureBindingTable[0]);
    return kBuiltinTextureBindingTable;
}
