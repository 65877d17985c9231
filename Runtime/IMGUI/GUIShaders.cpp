/*
 * Builds the text of the GUI shaders at compile time from one macro and lists it under the file
 * names that built-in resources are requested by.
 */
#include "Runtime/IMGUI/GUIShaders.h"

#include "Runtime/Text/ScreenShaderPrograms.h"

namespace
{
// Joins adjacent string literals, so name and body must be literals themselves, not variables.
#define ZENTU_GUI_SHADER(name, variant, body)                                                                \
    "Shader \"Hidden/" name "\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"              \
    "SubShader {\nTags { \"Queue\"=\"Overlay\" }\n" ZENTU_SCREEN_PASS(variant, body) "}\nFallback Off\n}\n"

const char kGUITextureShader[] = ZENTU_GUI_SHADER("Internal-GUITexture", PLAIN, "result = color * tex;");
const char kGUITextureBlitShader[] = ZENTU_GUI_SHADER("Internal-GUITextureBlit", PLAIN, "result = color * tex;");
// Where the clip texture is 0 the alpha becomes 0 and nothing shows.
const char kGUITextureClipShader[] =
    ZENTU_GUI_SHADER("Internal-GUITextureClip", CLIPPED, "result = color * tex; result.a *= clip;");
// Text keeps its vertex colour (the style's text colour and any colour tags); the glyph texture only
// gives coverage.
const char kGUITextureClipTextShader[] =
    ZENTU_GUI_SHADER("Internal-GUITextureClipText", CLIPPED, "result = color; result.a *= tex.a * clip;");

// GetMaterial in GUIResources.cpp asks for three of these names as literals, so a rename has to be
// made in both places.
const GUIShaderText kGUIShaders[] = {
    {"Internal-GUITexture.shader", kGUITextureShader},
    {"Internal-GUITextureBlit.shader", kGUITextureBlitShader},
    {"Internal-GUITextureClip.shader", kGUITextureClipShader},
    {"Internal-GUITextureClipText.shader", kGUITextureClipTextShader},
};
} // namespace

const GUIShaderText* GetGUIShaderTexts(size_t& count)
{
    count = sizeof(kGUIShaders) / sizeof(kGUIShaders[0]);
    return kGUIShaders;
}
