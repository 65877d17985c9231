#pragma once
// The GUI's built-in shaders, by their built-in resource file names. All draw the main texture in
// the vertex colour, alpha-blended, without depth:
//
//   "Internal-GUITexture.shader"          texture x colour (GUI textures and DrawTexture)
//   "Internal-GUITextureBlit.shader"      texture x colour, unclipped (the GUI blit material)
//   "Internal-GUITextureClip.shader"      texture x colour x the clip texture's alpha (backgrounds,
//                                         images and rectangles of GUI styles)
//   "Internal-GUITextureClipText.shader"  colour with the texture's alpha as coverage x the clip
//                                         texture's alpha (text of GUI styles)
//
// The clipped ones read the GUI clip transform "_GUIClipTextureMatrix" and "_GUIClipTexture" from the
// global shader properties, which GUI drawing sets before each draw.
#include <cstddef>

struct GUIShaderText
{
    const char* fileName;
    const char* text;
};

// The four shaders, in a fixed order.
const GUIShaderText* GetGUIShaderTexts(size_t& count);
