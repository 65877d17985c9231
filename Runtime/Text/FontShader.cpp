#include "Runtime/Text/FontShader.h"

#include "Runtime/Text/ScreenShaderPrograms.h"

namespace
{
// The vertex colour already carries the text's colour and its rich-text colour tags, so the
// material adds none of its own.
const char kFontShader[] = "Shader \"Hidden/Internal-Font\" {\n"
                           "Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {} }\n"
                           "SubShader {\nTags { \"Queue\"=\"Transparent\" }\n" ZENTU_SCREEN_PASS(
                               PLAIN, "result = color; result.a *= tex.a;") "}\nFallback Off\n}\n";
} // namespace

const char* GetFontShaderText()
{
    return kFontShader;
}
