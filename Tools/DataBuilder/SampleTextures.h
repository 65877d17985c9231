#pragma once
// The game's textures, stored with the shared assets of scene 0 (every build writes them; mainData
// names them through its external file "sharedassets0.assets"):
//
//   "Reef Tiles"    64 x 64 RGBA32 with mip maps: a checker of 4-pixel coral and sand tiles whose
//                   first 16 x 16 pixels (row 0 is the bottom row) are dark red; readable
//   "Sand Ripples"  64 x 64 RGB24 with mip maps: bands 4 rows high, pale sand and ripple shadow, the
//                   first 16 x 16 pixels dark red; not readable, so the player drops its pixels after
//                   the upload and reads them again from the file when the device needs them
//
// The textured-quads build (zentu-data-builder --textured-quads) draws them unlit on quads in front of
// an orthographic camera whose view is 160 x 120 units, one unit a pixel at that screen size: each
// texture once at 64 x 64 (one pixel a texel) and once at 8 x 8 (the level-3 mip map).
// Main thread only.
#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Vector3.h"
#include "Tools/DataBuilder/ProduceBuiltinObject.h"

class AssetFileWriter;

inline constexpr int kSampleTextureCount = 2;
inline constexpr int kSampleTextureSize = 64;
inline constexpr int kSampleTextureCornerSize = 16; // the dark red corner
inline constexpr int kSampleTextureTileSize = 4;

struct SampleTextureShape
{
    const char* name;
    int format; // a TextureFormat
    bool readable;
    uint8_t light[3], dark[3];
};
inline constexpr SampleTextureShape kSampleTextures[kSampleTextureCount] = {
    {"Reef Tiles", 4, true, {240, 216, 160}, {232, 112, 72}},      // RGBA32: sand and coral tiles
    {"Sand Ripples", 3, false, {224, 200, 150}, {150, 120, 80}}, // RGB24: pale sand and ripple shadow
};
inline constexpr uint8_t kSampleTextureCornerColor[3] = {120, 16, 24};

// The level-0 colour of pixel (x, y) of sample texture index as RGBA (alpha 255 for RGB24): tiles
// alternate along both axes, ripples along the rows only.
inline void SampleTexturePixel(int index, int x, int y, uint8_t rgba[4])
{
    const SampleTextureShape& shape = kSampleTextures[index];
    const bool corner = x < kSampleTextureCornerSize && y < kSampleTextureCornerSize;
    const int step = index == 0 ? x / kSampleTextureTileSize + y / kSampleTextureTileSize : y / kSampleTextureTileSize;
    const uint8_t* color = corner ? kSampleTextureCornerColor : step % 2 == 0 ? shape.light : shape.dark;
    for (int channel = 0; channel < 3; ++channel)
        rgba[channel] = color[channel];
    rgba[3] = 255;
}

// Makes the sample textures, adds them to sharedAssets and maps them in mainData as objects of its
// external file sharedFileIndex. False with the reason in error.
bool AddSampleTextures(const ProduceBuiltinObject& produce, AssetFileWriter& sharedAssets, AssetFileWriter& mainData,
                       int32_t sharedFileIndex, std::string& error);

// Where the textured-quads build draws sample texture index: the quad's centre and side, in units
// (pixels of a 160 x 120 screen, origin at the picture's centre, y up).
struct TexturedQuadPlace
{
    int texture;
    Vector3f centre;
    float side;
};
inline constexpr int kTexturedQuadCount = 4;
// Whole-unit edges, so each quad covers whole pixels and the large ones map a pixel to a texel.
inline const TexturedQuadPlace kTexturedQuads[kTexturedQuadCount] = {
    {0, Vector3f(-40, 12, 0), 64},
    {1, Vector3f(40, 12, 0), 64},
    {0, Vector3f(-40, -40, 0), 8},
    {1, Vector3f(40, -40, 0), 8},
};
// The camera's clear colour, in whole 8-bit steps.
inline constexpr uint8_t kTexturedQuadsBackground[3] = {12, 40, 64};

// Scene 0 of the textured-quads build: the camera, the shader "Samples/Unlit Texture", a material per
// sample texture and the quads; the sample textures must have been made first.
bool AddTexturedQuadsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);
