#pragma once
// The small textures the engine makes in code once the graphics device exists: constant colours that
// shader texture properties default to, a flat normal map, lookup tables (light attenuation, the
// specular NHxRoughness table), a random-rotation texture, LOD dither masks, the halo sprite and the
// default texture per dimension. They are hidden (hide flags 61: never saved or unloaded), created
// once per process run and destroyed at engine shutdown in reverse order.
//
// Main thread, during start-up (creation) and rendering (accessors). The shader side binds them to
// the device's built-in texture properties through BuiltinTextureBindings() (Runtime/Shaders).
//
// The volume built-ins ("ZentuDefault3D", "ZentuDitherMask3D") are made only when the device has 3D
// textures; otherwise their slots stay empty and their accessors answer null or 0.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/TextureFormat.h"

class Texture;
class Texture2D;

// One slot per built-in, in creation order.
enum BuiltinTextureSlot
{
    kBuiltinNormalMap,
    kBuiltinWhite,
    kBuiltinBlack,
    kBuiltinRandomRotation,
    kBuiltinRed,
    kBuiltinGrey,
    kBuiltinGrayscaleRamp,
    kBuiltinHalo,
    kBuiltinAttenuation,
    kBuiltinBlackCube,
    kBuiltinDefault2D,
    kBuiltinDefault3D,
    kBuiltinDefaultCube,
    kBuiltinDitherMask2D,
    kBuiltinDitherMask3D,
    kBuiltinNHxRoughness,
    kBuiltinTextureSlotCount
};

// Fills one pixel: called in row order (row 0 first, x fastest) over tightly packed pixels.
typedef void (*BuiltinPixelGenerator)(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);

// Makes every built-in once (later calls do nothing until DestroyBuiltinTextures); nothing while no
// graphics device exists. Alpha16 tables fall back to Alpha8 and the volume textures are skipped when
// the device lacks them.
void CreateBuiltinTextures();
// Destroys the built-ins in reverse creation order and lets CreateBuiltinTextures run again.
void DestroyBuiltinTextures();

// A hidden 2D texture with its pixels generated and uploaded (also for other subsystems' small
// textures, such as the immediate-mode GUI's clip texture). colorSpace 1 marks colour data (sRGB in
// a linear project), 0 data textures. Null when the texture cannot be initialised.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format,
                                  BuiltinPixelGenerator generator, int colorSpace, bool mipMaps);

// The built-in of a slot; null before creation, after destruction, or for a slot not made.
Texture* GetBuiltinTexture(BuiltinTextureSlot slot);
Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
Texture2D* GetBuiltinAttenuationTexture();
Texture2D* GetBuiltinHaloTexture();
Texture* GetBuiltinBlackCubeTexture();
TextureID GetBuiltinBlackTextureID();
TextureID GetBuiltinBlackCubeTextureID();
// The device texture a property of a dimension shows when nothing is assigned: 2 and 5 (any) the
// default 2D texture, 3 the default volume, 4 the default cube; 0 for other dimensions or when absent.
TextureID GetBuiltinDefaultTextureOfDimension(int dimension);

// Built-in shader texture property -> the built-in it shows.
struct BuiltinTextureBinding
{
    const char* property;
    BuiltinTextureSlot slot;
};
const BuiltinTextureBinding* BuiltinTextureBindings(size_t& count);

// The pixel generators, exposed for the tests that pin their values. Each writes one pixel of its
// texture's format.
namespace BuiltinTexturePixels
{
void RandomRotation(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);
void Halo(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);
void Attenuation(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);
void NHxRoughness(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);
void DitherMask(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);
// Restarts the random-rotation sequence at its fixed start state.
void ResetRandomRotation();
} // namespace BuiltinTexturePixels
