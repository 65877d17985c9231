#pragma once
// The built-in text shader, "Font.shader": glyphs drawn in their vertex colour, the font texture's
// alpha as coverage, alpha-blended over the picture without depth. The data builder writes it into
// the built-in resources; the built-in font's material and the fonts made from code use it.
const char* GetFontShaderText();
