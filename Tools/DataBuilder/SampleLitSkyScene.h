#pragma once
// The lit sky build (zentu-data-builder --lit-sky): the lit build's camera, clearing to the skybox, and
// its sun look at three cubes on a long sand floor; a game object "Underwater Fog" carries
// Samples.UnderwaterFog. The scene stores its own render settings:
//
//   ambient   flat, sky colour (0.3, 0.38, 0.45) (the shaders add twice half of it)
//   fog       on, exp2, density 0.01 as stored; the script sets the underwater colour and density 0.1
//   sky       "Skybox/6 Sided" with six generated 16 x 16 faces, bright above, deep blue below
//
// The cubes and the floor use "Samples/Fogged Diffuse", whose FOG_EXP2 variant mixes the fog colour in
// by exp2(-(zentu_FogParams.x d)^2) at distance d from the camera. An orthographic projector 4 units
// above the cubes looks straight down and adds "Samples/Caustics" (a generated, tiling caustics
// texture) onto whatever it covers, 6 x 6 units around the middle cube. The scene's two shaders have
// OpenGL ES 2 and 3 programs only: the scene is for the llvmpipe screenshots.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

class Light;
class Mesh;

// Adds the render settings, the floor, the cubes and the projector (with their materials, shaders and
// textures) to writer; sun becomes the settings' sun. The sky shader must already be made.
bool AddLitSkyScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& box, Light& sun,
                    std::string& error);

// "Samples/Caustics", the projector's shader (OpenGL ES 2 and 3): _MainTex tiled three times across the
// projector's square, times _Color, added; nothing outside the square.
const char* GetCausticsShaderText();
