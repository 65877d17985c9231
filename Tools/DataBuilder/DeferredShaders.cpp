#include "Tools/DataBuilder/DeferredShaders.h"

#include <cstddef>
#include <string>

#include "Runtime/Shaders/ShaderTextVariants.h"

namespace
{
// Volume passes: the vertex hands the fragment its screen position and the view ray to the far plane;
// quads carry the ray at the near plane in their normals (_LightAsQuad 1), volumes rebuild it.
const char kDeferredVertex[] =
    "attribute vec4 _glesVertex;\nattribute vec3 _glesNormal;\n"
    "uniform mat4 glstate_matrix_mvp;\nuniform mat4 glstate_matrix_modelview0;\n"
    "uniform vec4 _ProjectionParams;\nuniform vec4 _LightAsQuad;\n"
    "varying highp vec4 xlv_SCREEN;\nvarying highp vec3 xlv_RAY;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "  xlv_SCREEN = vec4((gl_Position.xy + gl_Position.w) * 0.5, 0.0, gl_Position.w);\n"
    "  highp vec3 view = (glstate_matrix_modelview0 * _glesVertex).xyz * vec3(-1.0, -1.0, 1.0);\n"
    "  xlv_RAY = mix(view, _glesNormal, _LightAsQuad.x);\n"
    "}\n";

// The camera-space position of the pixel from the depth texture and the ray.
#define ZENTU_DEFERRED_POSITION_UNIFORMS                                                                     \
    "uniform highp sampler2D _CameraDepthTexture;\nuniform highp vec4 _ZBufferParams;\n"                      \
    "uniform highp vec4 _ProjectionParams;\nuniform highp mat4 _CameraToWorld;\n"                            \
    "varying highp vec4 xlv_SCREEN;\nvarying highp vec3 xlv_RAY;\n"
#define ZENTU_DEFERRED_POSITION                                                                              \
    "  highp vec2 uv = xlv_SCREEN.xy / xlv_SCREEN.w;\n"                                                      \
    "  highp float depth = ZENTU_SAMPLE_2D(_CameraDepthTexture, uv).r;\n"                                    \
    "  highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);\n"                        \
    "  highp vec3 ray = xlv_RAY * (_ProjectionParams.z / xlv_RAY.z);\n"                                      \
    "  highp vec4 viewPos = vec4(ray * linear01, 1.0);\n"                                                    \
    "  highp vec3 worldPos = (_CameraToWorld * viewPos).xyz;\n"

// Without HDR the lighting buffer holds exp2(-light): the light passes multiply into it (DstColor Zero),
// which adds the exponents, and the final pass takes the logarithm back. With HDR the passes add.
#define ZENTU_DEFERRED_ENCODE(value)                                                                         \
    "#if defined(ZENTU_HDR_ON)\n  ZENTU_FRAGMENT_OUTPUT = " value ";\n"                                     \
    "#else\n  ZENTU_FRAGMENT_OUTPUT = exp2(-(" value "));\n#endif\n"

// One light: the forward shader's Lambert and highlight terms with its attenuation, 1 at the light and 0
// at the range (_LightPos.w is 1 / range squared); a spot's cone falls off towards its edge. The light's
// kind keyword picks the variant. Deferred shading reads albedo, reflectance and smoothness from the
// geometry buffer; the pre-pass (ZENTU_PREPASS) has only normals and smoothness and stores the light's
// colour with the highlight in alpha, which the objects' final pass applies.
const char kDeferredLightFragment[] =
    ZENTU_DEFERRED_POSITION_UNIFORMS
    "#if defined(ZENTU_PREPASS)\n"
    "uniform sampler2D _CameraNormalsTexture;\n"
    "#else\n"
    "uniform sampler2D _CameraGBufferTexture0;\nuniform sampler2D _CameraGBufferTexture1;\n"
    "uniform sampler2D _CameraGBufferTexture2;\n"
    "#endif\n"
    "uniform highp vec4 _LightPos;\nuniform highp vec4 _LightDir;\nuniform highp mat4 _LightMatrix0;\n"
    "uniform mediump vec4 _LightColor;\nuniform highp vec4 _WorldSpaceCameraPos;\n"
    "void main() {\n" ZENTU_DEFERRED_POSITION
    "#if defined(ZENTU_PREPASS)\n"
    "  mediump vec4 normalGloss = ZENTU_SAMPLE_2D(_CameraNormalsTexture, uv);\n"
    "#else\n"
    "  mediump vec4 normalGloss = vec4(ZENTU_SAMPLE_2D(_CameraGBufferTexture2, uv).xyz,\n"
    "                                  ZENTU_SAMPLE_2D(_CameraGBufferTexture1, uv).a);\n"
    "#endif\n"
    "  mediump vec3 n = normalize(normalGloss.xyz * 2.0 - 1.0);\n"
    "#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)\n"
    "  mediump vec3 l = -_LightDir.xyz;\n"
    "  mediump float atten = 1.0;\n"
    "#else\n"
    "  highp vec3 toLight = _LightPos.xyz - worldPos;\n"
    "  mediump vec3 l = normalize(toLight);\n"
    "  mediump float atten = max(1.0 - dot(toLight, toLight) * _LightPos.w, 0.0);\n"
    "#endif\n"
    "#if defined(SPOT)\n"
    "  highp vec4 lightCoord = _LightMatrix0 * vec4(worldPos, 1.0);\n"
    "  highp vec2 cone = lightCoord.xy / lightCoord.w;\n"
    "  atten *= lightCoord.z <= 0.0 ? 0.0 : clamp(1.0 - 4.0 * dot(cone, cone), 0.0, 1.0);\n"
    "#endif\n"
    "  mediump vec3 v = normalize(_WorldSpaceCameraPos.xyz - worldPos);\n"
    "  mediump float light = max(dot(n, l), 0.0) * atten;\n"
    "  mediump float highlight =\n"
    "      pow(max(dot(n, normalize(l + v)), 0.0), exp2(1.0 + 10.0 * normalGloss.a)) * normalGloss.a;\n"
    "#if defined(ZENTU_PREPASS)\n"
    "  mediump vec4 c = vec4(_LightColor.rgb * light, highlight * light);\n"
    "#else\n"
    "  mediump vec3 diffuse = ZENTU_SAMPLE_2D(_CameraGBufferTexture0, uv).rgb;\n"
    "  mediump vec3 reflectance = ZENTU_SAMPLE_2D(_CameraGBufferTexture1, uv).rgb;\n"
    "  mediump vec4 c = vec4((diffuse + reflectance * highlight) * _LightColor.rgb * light, 0.0);\n"
    "#endif\n" ZENTU_DEFERRED_ENCODE("c")
    "}\n";

// The final pass turns the lighting buffer back into colour.
const char kDeferredFinalFragment[] =
    "varying highp vec4 xlv_SCREEN;\nvarying highp vec3 xlv_RAY;\nuniform sampler2D _LightBuffer;\n"
    "void main() {\n"
    "  mediump vec4 encoded = ZENTU_SAMPLE_2D(_LightBuffer, xlv_SCREEN.xy / xlv_SCREEN.w);\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(-log2(max(encoded.rgb, vec3(1.0 / 1024.0))), 1.0);\n"
    "}\n";

// Reflections: the probe's cube by the reflected view direction, faded by the box's blend distance.
const char kDeferredReflectionFragment[] =
    ZENTU_DEFERRED_POSITION_UNIFORMS
    "uniform sampler2D _CameraGBufferTexture2;\nuniform samplerCube zentu_SpecCube0;\n"
    "uniform highp vec4 zentu_SpecCube0_BoxMax;\nuniform highp vec4 zentu_SpecCube0_BoxMin;\n"
    "uniform highp vec4 zentu_SpecCube1_ProbePosition;\nuniform highp vec4 _WorldSpaceCameraPos;\n"
    "void main() {\n" ZENTU_DEFERRED_POSITION
    "  mediump vec3 normal = normalize(ZENTU_SAMPLE_2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
    "  mediump vec3 r = reflect(normalize(worldPos - _WorldSpaceCameraPos.xyz), normal);\n"
    "  highp vec3 outside = max(max(zentu_SpecCube0_BoxMin.xyz - worldPos, worldPos - zentu_SpecCube0_BoxMax.xyz), 0.0);\n"
    "  mediump float fade = clamp(1.0 - length(outside) / zentu_SpecCube1_ProbePosition.w, 0.0, 1.0);\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(ZENTU_SAMPLE_CUBE(zentu_SpecCube0, r).rgb, fade);\n"
    "}\n";

// The reflections reach the lighting buffer weighted by each pixel's reflectance.
const char kComposeReflectionsFragment[] =
    "varying highp vec4 xlv_SCREEN;\nvarying highp vec3 xlv_RAY;\n"
    "uniform sampler2D _CameraReflectionsTexture;\nuniform sampler2D _CameraGBufferTexture1;\n"
    "void main() {\n"
    "  highp vec2 uv = xlv_SCREEN.xy / xlv_SCREEN.w;\n"
    "  mediump vec4 c = vec4(ZENTU_SAMPLE_2D(_CameraReflectionsTexture, uv).rgb *\n"
    "                        ZENTU_SAMPLE_2D(_CameraGBufferTexture1, uv).rgb, 0.0);\n" ZENTU_DEFERRED_ENCODE("c")
    "}\n";

// Depth and normals packed as the camera's depth-normals texture: view-space normal in xy (stereographic),
// linear depth in zw.
const char kCombineDepthNormalsFragment[] =
    ZENTU_DEFERRED_POSITION_UNIFORMS
    "uniform sampler2D _CameraGBufferTexture2;\nuniform highp mat4 _WorldToCamera;\n"
    "void main() {\n" ZENTU_DEFERRED_POSITION
    "  highp vec3 n = normalize(mat3(_WorldToCamera) * (ZENTU_SAMPLE_2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0));\n"
    "  highp vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
    "  highp vec2 d = fract(vec2(1.0, 255.0) * clamp(linear01, 0.0, 0.99999));\n"
    "  d.x -= d.y / 255.0;\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(enc, d);\n"
    "}\n";

const ShaderTextKeywords kSingleVariant[] = {{}};
const ShaderTextKeywords kHDRVariants[] = {{}, {"ZENTU_HDR_ON"}};
const ShaderTextKeywords kLightVariants[] = {{"SPOT"}, {"DIRECTIONAL"}, {"DIRECTIONAL_COOKIE"}, {"POINT"}, {"POINT_COOKIE"}};
const ShaderTextKeywords kHDRLightVariants[] = {{"SPOT"},
                                                {"DIRECTIONAL"},
                                                {"DIRECTIONAL_COOKIE"},
                                                {"POINT"},
                                                {"POINT_COOKIE"},
                                                {"SPOT", "ZENTU_HDR_ON"},
                                                {"DIRECTIONAL", "ZENTU_HDR_ON"},
                                                {"DIRECTIONAL_COOKIE", "ZENTU_HDR_ON"},
                                                {"POINT", "ZENTU_HDR_ON"},
                                                {"POINT_COOKIE", "ZENTU_HDR_ON"}};

// A pass with one sub-program per variant and level; a variant without keywords has no Keywords line.
template <size_t N>
std::string DeferredPass(const char* state, const std::string& fragment, const ShaderTextKeywords (&variants)[N])
{
    std::string vp = "Program \"vp\" {\n", fp = "Program \"fp\" {\n";
    for (const ShaderTextKeywords& keywords : variants)
        for (bool es3 : {false, true})
        {
            const std::string head = std::string("SubProgram \"") + (es3 ? "gles3 " : "gles ") + "\" {\n" +
                                     (keywords.size() != 0 ? QuotedKeywords(keywords) : std::string());
            const std::string text = VariantGLESText(es3, KeywordDefines(keywords), kDeferredVertex, fragment.c_str());
            vp += head + "Bind \"vertex\" Vertex\nBind \"normal\" Normal\n" + text + "}\n";
            fp += head + text + "}\n";
        }
    return std::string("Pass {\n") + state + "\n" + vp + "}\n" + fp + "}\n}\n";
}

const char kBlendProperties[] =
    "Properties {\n_SrcBlend (\"\", Float) = 1\n_DstBlend (\"\", Float) = 1\n"
    "_StencilNonBackground (\"\", Float) = 128\n"
    "_LightTexture0 (\"\", 2D) = \"\" {}\n_LightTextureB0 (\"\", 2D) = \"\" {}\n"
    "_ShadowMapTexture (\"\", 2D) = \"\" {}\n}\n";

std::string DeferredShader(const char* name, const std::string& passes)
{
    return std::string("Shader \"") + name + "\" {\n" + kBlendProperties + "SubShader {\n" + passes +
           "}\nFallback Off\n}\n";
}

std::string BuildDeferredShadingShader()
{
    return DeferredShader(
        "Hidden/Internal-DeferredShading",
        DeferredPass("ZWrite Off Blend [_SrcBlend] [_DstBlend]", kDeferredLightFragment, kHDRLightVariants) +
            // Only the pixels the geometry pass marked: the background keeps the camera's clear.
            DeferredPass("ZTest Always ZWrite Off Cull Off\n"
                         "Stencil { Ref [_StencilNonBackground] ReadMask [_StencilNonBackground] Comp Equal Pass Keep }",
                         kDeferredFinalFragment, kSingleVariant));
}

std::string BuildDeferredReflectionsShader()
{
    return DeferredShader("Hidden/Internal-DeferredReflections",
                          DeferredPass("ZWrite Off Blend [_SrcBlend] [_DstBlend]", kDeferredReflectionFragment, kSingleVariant) +
                              DeferredPass("ZTest Always ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]",
                                           kComposeReflectionsFragment, kHDRVariants));
}

// The light pre-pass has a pass per mode: multiplicative without HDR, additive with it.
std::string BuildLegacyDeferredShader()
{
    const std::string prePass = std::string("#define ZENTU_PREPASS 1\n") + kDeferredLightFragment;
    return DeferredShader("Hidden/Internal-PrePassLighting",
                          DeferredPass("ZWrite Off Blend DstColor Zero", prePass, kLightVariants) +
                              DeferredPass("ZWrite Off Blend One One", "#define ZENTU_HDR_ON 1\n" + prePass,
                                           kLightVariants));
}

std::string BuildCombineDepthNormalsShader()
{
    return std::string("Shader \"Hidden/Internal-CombineDepthNormals\" {\nSubShader {\n") +
           DeferredPass("ZTest Always ZWrite Off Cull Off", kCombineDepthNormalsFragment, kSingleVariant) +
           "}\nFallback Off\n}\n";
}
} // namespace

const char* GetDeferredShadingShaderText()
{
    static const std::string s_Text = BuildDeferredShadingShader();
    return s_Text.c_str();
}

const char* GetDeferredReflectionsShaderText()
{
    static const std::string s_Text = BuildDeferredReflectionsShader();
    return s_Text.c_str();
}

const char* GetLegacyDeferredShaderText()
{
    static const std::string s_Text = BuildLegacyDeferredShader();
    return s_Text.c_str();
}

const char* GetCombineDepthNormalsShaderText()
{
    static const std::string s_Text = BuildCombineDepthNormalsShader();
    return s_Text.c_str();
}
