#pragma once
// The built-in resources of text and the GUI, at the path IDs the player's built-in resource table
// gives them:
//
//   "Font.shader"                          10101  the text shader (FontShader.h)
//   "Arial.ttf" (texture)                  10103  the built-in font's glyph texture, 256 x 256 alpha,
//                                                 empty: glyphs are rendered into it at run time
//   "Arial.ttf" (material)                 10100  the built-in font's material: "Font.shader" over
//                                                 that texture
//   "Internal-GUITexture*.shader"     9000-9003  the GUI's shaders (GUIShaders.h)
//
// Objects are made through produce (which keeps them until the file is written) and added to writer.
// False with the reason in error when one cannot be made or placed. Main thread only.
#include <functional>
#include <string>

#include "Tools/DataBuilder/ProduceBuiltinObject.h"

class AssetFileWriter;
class Font;
class Material;
class Object;
class Shader;
class Texture2D;

// A shader made from its text, named as the text declares it; null with the reason in error.
Shader* ProduceShaderFromText(const char* text, const char* fileName, const ProduceBuiltinObject& produce,
                              std::string& error);
// An empty glyph texture and a material over it with shader, both named as the font and pointed to
// by it (its m_Texture and m_DefaultMaterial); false with the reason in error.
bool MakeFontTextureAndMaterial(Font& font, Shader& shader, const ProduceBuiltinObject& produce, Texture2D*& texture,
                                Material*& material, std::string& error);

// The built-in font's texture and material, made and pointed to by the font.
bool AddBuiltinFontTextureAndMaterial(Font& font, const ProduceBuiltinObject& produce, AssetFileWriter& writer,
                                      std::string& error);
bool AddBuiltinGUIShaders(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);
