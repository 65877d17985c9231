/*
 * Assembles GLSL program texts from keyword lists and shared stage bodies. KeywordDefines produces
 * the block that VariantGLESText places ahead of both stages, so one body can branch on keywords
 * with #if. The ES 2 and ES 3 fragment headers give the body common macro names for sampling and
 * output.
 */
#include "Runtime/Shaders/ShaderTextVariants.h"

namespace
{
// The extension is requested only if SHADOWS_NATIVE is already defined, so the keyword defines
// must come earlier in the text.
const char kGLES2FragmentHeader[] = "#if defined(SHADOWS_NATIVE)\n"
                                    "#extension GL_EXT_shadow_samplers : require\n"
                                    "#endif\n"
                                    "#define ZENTU_SAMPLE_2D texture2D\n"
                                    "#define ZENTU_SAMPLE_CUBE textureCube\n"
                                    "#define ZENTU_SAMPLE_SHADOW shadow2DEXT\n"
                                    "#define ZENTU_FRAGMENT_OUTPUT gl_FragData[0]\n";
// GLSL ES 3.00 has neither varying nor gl_FragData, so varying becomes in and the output is a
// declared variable.
const char kGLES3FragmentHeader[] = "#define varying in\n"
                                    "#define ZENTU_SAMPLE_2D texture\n"
                                    "#define ZENTU_SAMPLE_CUBE texture\n"
                                    "#define ZENTU_SAMPLE_SHADOW texture\n"
                                    "layout(location = 0) out mediump vec4 _glesFragData;\n"
                                    "#define ZENTU_FRAGMENT_OUTPUT _glesFragData\n";
} // namespace

std::string KeywordDefines(ShaderTextKeywords keywords)
{
    std::string defines;
    for (const char* keyword : keywords)
        defines += std::string("#define ") + keyword + " 1\n";
    return defines;
}

std::string QuotedKeywords(ShaderTextKeywords keywords)
{
    // An empty list still gives a well-formed "Keywords { }".
    std::string list = "Keywords {";
    for (const char* keyword : keywords)
        list += std::string(" \"") + keyword + "\"";
    return list + " }\n";
}

bool HasKeyword(ShaderTextKeywords keywords, const char* name)
{
    // Compares the characters, not the pointers, so equal names from different literals match.
    for (const char* keyword : keywords)
        if (std::string(keyword) == name)
            return true;
    return false;
}

std::string VariantGLESText(bool es3, const std::string& defines, const char* vertex, const char* fragment)
{
    // Opens a quote that the last append closes. The #version line goes ahead of the defines
    // because GLSL accepts only comments and white space before it.
    std::string text = es3 ? "\"!!GLES3\n#version 300 es\n" : "\"!!GLES\n";
    text += defines;
    text += "#ifdef VERTEX\n";
    if (es3)
        text += "#define attribute in\n#define varying out\n";
    // Both bodies must end with a line break, since the #endif is appended directly after them.
    text += vertex;
    text += "#endif\n#ifdef FRAGMENT\n";
    text += es3 ? kGLES3FragmentHeader : kGLES2FragmentHeader;
    text += fragment;
    text += "#endif\n\"\n";
    return text;
}
