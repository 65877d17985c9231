#pragma once
// What the data builder writes for the sky and the lights:
//
//   "Skybox/6 Sided"  six passes, one per cube face in the sky's face order (+z, -z, +x, -x, +y, -y),
//                     each showing its own texture (_FrontTex, _BackTex, _LeftTex, _RightTex, _UpTex,
//                     _DownTex) times _Tint; the skybox draws the faces.
//   "Skybox/Cubemap"  one pass sampling the cube texture _Tex along the view direction times _Tint;
//                     the skybox draws it on its sphere.
//   "Soft.psd"        the spot lights' default cookie: a 64 x 64 Alpha8 texture with mip maps,
//                     clamped, holding a round falloff that is 1 at the centre and 0 from the
//                     inscribed circle outwards (SoftCookieAlpha).
//
// Both shaders draw behind everything (queue "Background"), with no depth writes and no culling,
// for GLES 2, GLES 3 and Metal.

#include <cstdint>

const char* GetSixSidedSkyboxShaderText();
const char* GetCubemapSkyboxShaderText();

constexpr int kSoftCookieSize = 64;
// The cookie's alpha at pixel (x, y): with r the distance of the pixel centre from the texture centre
// over half the side, t = clamp(1 - r, 0, 1), alpha = round(255 x t^2 (3 - 2t)) (a smoothstep).
uint8_t SoftCookieAlpha(int x, int y, int size);
