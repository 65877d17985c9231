#include "Tools/DataBuilder/DeferredResources.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
// Volume passes: the vertex hands the fragment its screen position and the view ray to the far plane;
// quads carry the ray at the near plane in their normals (_LightAsQuad 1), volumes rebuild it.
#define ZENTU_DEFERRED_VERTEX                                                                                \
    "attribute vec4 _glesVertex;\nattribute vec3 _glesNormal;\n"                                             \
    "uniform mat4 glstate_matrix_mvp;\nuniform mat4 glstate_matrix_modelview0;\n"                            \
    "uniform vec4 _ProjectionParams;\nuniform vec4 _LightAsQuad;\n"                                          \
    "varying highp vec4 xlv_SCREEN;\nvarying highp vec3 xlv_RAY;\n"                                          \
    "void main() {\n"                                                                                        \
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                                    \
    "  xlv_SCREEN = vec4((gl_Position.xy + gl_Position.w) * 0.5, 0.0, gl_Position.w);\n"                     \
    "  highp vec3 view = (glstate_matrix_modelview0 * _glesVertex).xyz * vec3(-1.0, -1.0, 1.0);\n"           \
    "  xlv_RAY = mix(view, _glesNormal, _LightAsQuad.x);\n"                                                  \
    "}\n"

// The camera-space position of the pixel from the depth texture and the ray.
#define ZENTU_DEFERRED_POSITION                                                                              \
    "  highp vec2 uv = xlv_SCREEN.xy / xlv_SCREEN.w;\n"                                                      \
    "  highp float depth = texture2D(_CameraDepthTexture, uv).r;\n"                                          \
    "  highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);\n"                        \
    "  highp vec3 ray = xlv_RAY * (_ProjectionParams.z / xlv_RAY.z);\n"                                      \
    "  highp vec4 viewPos = vec4(ray * linear01, 1.0);\n"                                                    \
    "  highp vec3 worldPos = (_CameraToWorld * viewPos).xyz;\n"

#define ZENTU_DEFERRED_POSITION_UNIFORMS                                                                     \
    "uniform highp sampler2D _CameraDepthTexture;\nuniform highp vec4 _ZBufferParams;\n"                      \
    "uniform highp vec4 _ProjectionParams;\nuniform highp mat4 _CameraToWorld;\n"                            \
    "varying highp vec4 xlv_SCREEN;\nvarying highp vec3 xlv_RAY;\n"

// One light: Lambert over the albedo, the attenuation texture by squared distance over the range
// (a directional light has no range: _LightPos.w is 0 and it does not fade). The samplers are declared
// by the caller: the pre-pass reads albedo and normal from one texture, which may be declared only once.
#define ZENTU_DEFERRED_LIGHT_FRAGMENT(samplerDeclarations, albedoSampler, normalSampler)                     \
    ZENTU_DEFERRED_POSITION_UNIFORMS samplerDeclarations                                                     \
    "uniform sampler2D _LightTextureB0;\nuniform highp vec4 _LightPos;\nuniform highp vec4 _LightDir;\n"     \
    "uniform mediump vec4 _LightColor;\n"                                                                    \
    "void main() {\n" ZENTU_DEFERRED_POSITION                                                                \
    "  mediump vec3 normal = normalize(texture2D(" normalSampler ", uv).xyz * 2.0 - 1.0);\n"                 \
    "  highp vec3 toLight = _LightPos.xyz - worldPos;\n"                                                     \
    "  bool directional = _LightPos.w <= 0.0;\n"                                                             \
    "  mediump vec3 l = directional ? -_LightDir.xyz : normalize(toLight);\n"                                \
    "  mediump float atten = directional ? 1.0 :\n"                                                          \
    "      texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;\n"                       \
    "  mediump vec4 albedo = texture2D(" albedoSampler ", uv);\n"                                            \
    "  gl_FragData[0] = vec4(albedo.rgb * _LightColor.rgb * max(dot(normal, l), 0.0) * atten, 1.0);\n"        \
    "}\n"

#define ZENTU_DEFERRED_COPY_FRAGMENT(source)                                                                 \
    "varying highp vec4 xlv_SCREEN;\nvarying highp vec3 xlv_RAY;\nuniform sampler2D " source ";\n"           \
    "void main() { gl_FragData[0] = texture2D(" source ", xlv_SCREEN.xy / xlv_SCREEN.w); }\n"

// Reflections: the probe's cube by the reflected view direction, faded by the box's blend distance.
#define ZENTU_DEFERRED_REFLECTION_FRAGMENT                                                                   \
    ZENTU_DEFERRED_POSITION_UNIFORMS                                                                         \
    "uniform sampler2D _CameraGBufferTexture2;\nuniform samplerCube zentu_SpecCube0;\n"                      \
    "uniform highp vec4 zentu_SpecCube0_BoxMax;\nuniform highp vec4 zentu_SpecCube0_BoxMin;\n"               \
    "uniform highp vec4 zentu_SpecCube1_ProbePosition;\nuniform highp vec4 _WorldSpaceCameraPos;\n"           \
    "void main() {\n" ZENTU_DEFERRED_POSITION                                                                \
    "  mediump vec3 normal = normalize(texture2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"            \
    "  mediump vec3 r = reflect(normalize(worldPos - _WorldSpaceCameraPos.xyz), normal);\n"                  \
    "  highp vec3 outside = max(max(zentu_SpecCube0_BoxMin.xyz - worldPos, worldPos - zentu_SpecCube0_BoxMax.xyz), 0.0);\n" \
    "  mediump float fade = clamp(1.0 - length(outside) / zentu_SpecCube1_ProbePosition.w, 0.0, 1.0);\n"     \
    "  gl_FragData[0] = vec4(textureCube(zentu_SpecCube0, r).rgb, fade);\n"                                  \
    "}\n"

// GLES 2 and, through a few renames of the same code, GLES 3.
#define ZENTU_DEFERRED_GLES(fragment)                                                                        \
    "\"!!GLES\n#ifdef VERTEX\n" ZENTU_DEFERRED_VERTEX "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n"  \
    fragment "#endif\n\"\n"
#define ZENTU_DEFERRED_GLES3(fragment)                                                                       \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n"                 \
    ZENTU_DEFERRED_VERTEX "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n#define varying in\n"          \
    "#define texture2D texture\n#define textureCube texture\n"                                               \
    "layout(location = 0) out mediump vec4 _glesFragData[1];\n#define gl_FragData _glesFragData\n"          \
    fragment "#endif\n\"\n"

#define ZENTU_DEFERRED_BINDS "Bind \"vertex\" Vertex\nBind \"normal\" Normal\n"

#define ZENTU_DEFERRED_PASS(state, fragment)                                                                 \
    "Pass {\n" state "\nProgram \"vp\" {\n"                                                                  \
    "SubProgram \"gles \" {\n" ZENTU_DEFERRED_BINDS ZENTU_DEFERRED_GLES(fragment) "}\n"                      \
    "SubProgram \"gles3 \" {\n" ZENTU_DEFERRED_BINDS ZENTU_DEFERRED_GLES3(fragment) "}\n}\n"                 \
    "Program \"fp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_DEFERRED_GLES(fragment) "}\n"                                           \
    "SubProgram \"gles3 \" {\n" ZENTU_DEFERRED_GLES3(fragment) "}\n}\n}\n"

#define ZENTU_BLEND_PROPERTIES                                                                               \
    "Properties {\n_SrcBlend (\"\", Float) = 1\n_DstBlend (\"\", Float) = 1\n"                               \
    "_StencilNonBackground (\"\", Float) = 128\n"                                                             \
    "_LightTexture0 (\"\", 2D) = \"\" {}\n_LightTextureB0 (\"\", 2D) = \"\" {}\n"                            \
    "_ShadowMapTexture (\"\", 2D) = \"\" {}\n}\n"

const char kDeferredShadingShader[] =
    "Shader \"Hidden/Internal-DeferredShading\" {\n" ZENTU_BLEND_PROPERTIES "SubShader {\n"
    ZENTU_DEFERRED_PASS("ZWrite Off Blend [_SrcBlend] [_DstBlend]",
                        ZENTU_DEFERRED_LIGHT_FRAGMENT("uniform sampler2D _CameraGBufferTexture0;\n"
                                                      "uniform sampler2D _CameraGBufferTexture2;\n",
                                                      "_CameraGBufferTexture0", "_CameraGBufferTexture2"))
    // Only the pixels the geometry pass marked: the background keeps the camera's clear.
    ZENTU_DEFERRED_PASS("ZTest Always ZWrite Off Cull Off\n"
                        "Stencil { Ref [_StencilNonBackground] ReadMask [_StencilNonBackground] Comp Equal Pass Keep }",
                        ZENTU_DEFERRED_COPY_FRAGMENT("_LightBuffer"))
    "}\nFallback Off\n}\n";

const char kDeferredReflectionsShader[] =
    "Shader \"Hidden/Internal-DeferredReflections\" {\n" ZENTU_BLEND_PROPERTIES "SubShader {\n"
    ZENTU_DEFERRED_PASS("ZWrite Off Blend [_SrcBlend] [_DstBlend]", ZENTU_DEFERRED_REFLECTION_FRAGMENT)
    ZENTU_DEFERRED_PASS("ZTest Always ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]",
                        ZENTU_DEFERRED_COPY_FRAGMENT("_CameraReflectionsTexture"))
    "}\nFallback Off\n}\n";

// The light pre-pass accumulates multiplicatively without HDR and additively with it; the normals
// buffer stands in for the albedo, which the final passes apply.
const char kLegacyDeferredShader[] =
    "Shader \"Hidden/Internal-PrePassLighting\" {\n" ZENTU_BLEND_PROPERTIES "SubShader {\n"
    ZENTU_DEFERRED_PASS("ZWrite Off Blend DstColor Zero",
                        ZENTU_DEFERRED_LIGHT_FRAGMENT("uniform sampler2D _CameraNormalsTexture;\n",
                                                      "_CameraNormalsTexture", "_CameraNormalsTexture"))
    ZENTU_DEFERRED_PASS("ZWrite Off Blend One One",
                        ZENTU_DEFERRED_LIGHT_FRAGMENT("uniform sampler2D _CameraNormalsTexture;\n",
                                                      "_CameraNormalsTexture", "_CameraNormalsTexture"))
    "}\nFallback Off\n}\n";

// Depth and normals packed as the camera's depth-normals texture: view-space normal in xy (stereographic),
// linear depth in zw.
#define ZENTU_COMBINE_FRAGMENT                                                                               \
    ZENTU_DEFERRED_POSITION_UNIFORMS                                                                         \
    "uniform sampler2D _CameraGBufferTexture2;\nuniform highp mat4 _WorldToCamera;\n"                        \
    "void main() {\n" ZENTU_DEFERRED_POSITION                                                                \
    "  highp vec3 n = normalize(mat3(_WorldToCamera) * (texture2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0));\n" \
    "  highp vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"                                          \
    "  highp vec2 d = fract(vec2(1.0, 255.0) * clamp(linear01, 0.0, 0.99999));\n"                            \
    "  d.x -= d.y / 255.0;\n"                                                                                \
    "  gl_FragData[0] = vec4(enc, d);\n"                                                                     \
    "}\n"

const char kCombineDepthNormalsShader[] =
    "Shader \"Hidden/Internal-CombineDepthNormals\" {\nSubShader {\n"
    ZENTU_DEFERRED_PASS("ZTest Always ZWrite Off Cull Off", ZENTU_COMBINE_FRAGMENT)
    "}\nFallback Off\n}\n";

// ---- Meshes -----------------------------------------------------------------------------------------

struct VolumeGeometry
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
};

VolumeGeometry Icosahedron()
{
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    VolumeGeometry g;
    const float p[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& v : p)
        g.positions.push_back(Normalize(Vector3f(v[0], v[1], v[2])));
    g.indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    return g;
}

// Every triangle split in four, the new corners pushed out to the unit sphere.
VolumeGeometry Subdivide(const VolumeGeometry& source)
{
    VolumeGeometry g;
    g.positions = source.positions;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
    auto middle = [&](uint32_t a, uint32_t b) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        const auto found = middles.find(key);
        if (found != middles.end())
            return found->second;
        g.positions.push_back(Normalize((g.positions[a] + g.positions[b]) * 0.5f));
        const uint32_t index = uint32_t(g.positions.size() - 1);
        middles.emplace(key, index);
        return index;
    };
    for (size_t i = 0; i < source.indices.size(); i += 3)
    {
        const uint32_t a = source.indices[i], b = source.indices[i + 1], c = source.indices[i + 2];
        const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        g.indices.insert(g.indices.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    return g;
}

// Apex at the light, base at z 1 spanning -1..1: scaled by the range over the spot cotangent.
VolumeGeometry Pyramid()
{
    VolumeGeometry g;
    g.positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    g.indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    return g;
}

VolumeGeometry Cube()
{
    VolumeGeometry g;
    for (int i = 0; i < 8; ++i)
        g.positions.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    g.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return g;
}

// The path IDs of the player's built-in resource table.
struct VolumeMeshRow
{
    const char* name;
    int64_t pathID;
    VolumeGeometry (*build)();
};
VolumeGeometry Icosphere()
{
    return Subdivide(Icosahedron());
}
const VolumeMeshRow kVolumeMeshes[] = {{"Cube.fbx", 10202, &Cube},
                                       {"icosphere.fbx", 10211, &Icosphere},
                                       {"icosahedron.fbx", 10212, &Icosahedron},
                                       {"pyramid.fbx", 10213, &Pyramid}};
} // namespace

const char* GetDeferredShadingShaderText()
{
    return kDeferredShadingShader;
}

const char* GetDeferredReflectionsShaderText()
{
    return kDeferredReflectionsShader;
}

const char* GetLegacyDeferredShaderText()
{
    return kLegacyDeferredShader;
}

const char* GetCombineDepthNormalsShaderText()
{
    return kCombineDepthNormalsShader;
}

bool AddDeferredShaders(const ProduceBuilderShader& produceShader, ScriptMapper& mapper, GraphicsSettings& settings,
                        AssetFileWriter& writer, std::string& error)
{
    BuiltinShaderSettings* slots[] = {&settings.m_Deferred, &settings.m_DeferredReflections,
                                      &settings.m_LegacyDeferred, nullptr};
    const char* texts[] = {kDeferredShadingShader, kDeferredReflectionsShader, kLegacyDeferredShader,
                           kCombineDepthNormalsShader};
    for (size_t i = 0; i < 4; ++i)
    {
        Shader* shader = produceShader(texts[i], error);
        if (shader == nullptr)
            return false;
        writer.AddObject(*shader);
        mapper.AddShader(shader, shader->GetName());
        if (slots[i] != nullptr)
            slots[i]->m_Shader.instanceID = shader->GetInstanceID();
    }
    return true;
}

bool AddLightVolumeMeshes(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    for (const VolumeMeshRow& row : kVolumeMeshes)
    {
        Mesh* mesh = static_cast<Mesh*>(produce(kClassMesh));
        const VolumeGeometry geometry = row.build();
        if (mesh == nullptr || !mesh->SetVertices(geometry.positions.data(), uint32_t(geometry.positions.size())) ||
            !mesh->SetNormals(geometry.positions.data(), uint32_t(geometry.positions.size())) ||
            !mesh->SetTrianglesChecked(geometry.indices.data(), uint32_t(geometry.indices.size()), 0,
                                       kPrimitiveTriangles))
        {
            error = std::string("the light volume mesh ") + row.name + " cannot be built";
            return false;
        }
        mesh->SetName(row.name);
        if (!writer.AddObjectWithPathID(*mesh, row.pathID))
        {
            error = std::string("the light volume mesh ") + row.name + " cannot be placed";
            return false;
        }
    }
    return true;
}
