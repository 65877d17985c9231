#pragma once
// The hidden shaders of the blits, the depth-normals texture and the cube filters, listed by name:
//
//   "Hidden/BlitCopy"                  one pass: _MainTex at the quad's uv.
//   "Hidden/Camera-DepthNormalTexture" for "RenderType" "Opaque": the view-space normal in rg (a
//                                      stereographic projection) and the linear 0..1 depth in ba
//                                      (two 8-bit halves).
//   "Hidden/CubeBlend"                 _TexA and _TexB along the quad's direction, mixed by _value.
//   "Hidden/CubeCopy"                  _MainTex along the direction, biased by _Level.
//   "Hidden/CubeBlur"                  a 3 x 3 tent of _MainTex samples around the direction, _Texel x
//                                      _Radius apart, biased by _Level and scaled by _Scale.
//   "Hidden/TintBlur"                  the game's tint blur in two passes (Samples.TintBlur): pass 0
//                                      multiplies by _Tint and blurs across, pass 1 blurs down; each a
//                                      1-2-1 tent of _MainTex samples _Step.xy apart (uv).
//
// GLES 2 texts, each with its own precision line, and the same code as GLES 3 texts; the full-screen
// passes draw without depth tests, depth writes or culling. The depth-normals shader is GLES 2 only.

const char* GetBlitCopyShaderText();
const char* GetDepthNormalsShaderText();
const char* GetCubeBlendShaderText();
const char* GetCubeCopyShaderText();
const char* GetCubeBlurShaderText();
const char* GetTintBlurShaderText();
