#pragma once
// The hidden shaders that draw the glow sprites, as the data builder lists them:
//   "Hidden/Internal-Halo"   one pass, added: the vertex colour times the alpha of the global
//                            "_HaloFalloff" texture; depth tested, not written
//   "Hidden/Internal-Flare"  one pass, added over everything: the vertex colour times "_FlareTexture"
// Both take camera-space positions (the drawing sets an identity view) with a packed colour and one
// texture coordinate.
const char* GetHaloShaderText();
const char* GetFlareShaderText();

// "Samples/Trace Line": the lines build's shader of its line and trail ribbons, one blended pass of the
// vertex colour alone (alpha over the picture, no culling, depth tested, not written), taking the strip
// builder's camera-space vertices like the glow shaders.
const char* GetTraceLineShaderText();

// "Sprites/Default": the built-in sprite shader ("Sprites-Default.shader", BuiltinSprites.h), one
// blended pass of the vertex colour (the renderer's tint) times "_MainTex" (the sprite's texture, set
// by the sprite renderer), no culling.
const char* GetSpritesDefaultShaderText();
