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

// The level-0 colour of pixel (x, y) of sample texture index as RGBA (alpha 255 for RGB24).
void SampleTexturePixel(int index, int x, int y, uint8_t rgba[4]);
// The stored name of sample texture index.
const char* SampleTextureName(int index);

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
extern const TexturedQuadPlace kTexturedQuads[kTexturedQuadCount];

// Scene 0 of the textured-quads build: the camera, the shader "Samples/Unlit Texture", a material per
// sample texture and the quads; the sample textures must have been made first.
bool AddTexturedQuadsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);
