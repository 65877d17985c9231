#pragma once
// Writing keyword variants of the engine's own shader texts: a variant's keywords become the
// sub-program's Keywords list and #define lines ahead of one shared GLSL body, and the OpenGL ES 2 and 3
// texts differ only in their fragment header (texture and shadow sampling, the output).
#include <initializer_list>
#include <string>

using ShaderTextKeywords = std::initializer_list<const char*>;

// "#define NAME 1" per keyword.
std::string KeywordDefines(ShaderTextKeywords keywords);
// Keywords { "A" "B" } and its line end.
std::string QuotedKeywords(ShaderTextKeywords keywords);
bool HasKeyword(ShaderTextKeywords keywords, const char* name);
// The quoted "!!GLES" or "!!GLES3" program text of one variant: defines, then the vertex and fragment
// stages. The fragment stage may use ZENTU_SAMPLE_2D, ZENTU_SAMPLE_CUBE, ZENTU_SAMPLE_SHADOW and
// ZENTU_FRAGMENT_OUTPUT; its varyings are declared with "varying".
std::string VariantGLESText(bool es3, const std::string& defines, const char* vertex, const char* fragment);
