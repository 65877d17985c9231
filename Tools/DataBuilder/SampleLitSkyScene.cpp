/*
 * Fills an asset file with a scene of fogged boxes on a sand-coloured floor under a six-sided sky,
 * with a caustics pattern projected from above and a script object. AddLitSkyScene drives a
 * LitSkyBuilder, which produces the objects, links them to those made before and hands them to the
 * writer. Shaders are put together as text and textures are computed pixel by pixel. The steps
 * share one error string and signal failure by null or false, which ends the build of the scene.
 * The skybox shader must already be made, and the box mesh and the sun come from the caller.
 */
#include "Tools/DataBuilder/SampleLitSkyScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTextVariants.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleGameObject.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"
#include "Tools/DataBuilder/SampleScripts/UnderwaterFog.h"

namespace
{
// The fogged shader doubles the ambient uniform before it multiplies by the surface colour, so a
// change here shows twice as strongly there.
const ColorRGBA kLitSkyAmbient(0.3f, 0.38f, 0.45f, 1.0f);
constexpr float kStoredFogDensity = 0.01f;
const ColorRGBA kStoredFogColor(0.5f, 0.5f, 0.5f, 1.0f);
const ColorRGBA kSandColor(0.76f, 0.7f, 0.5f, 1.0f);
const ColorRGBA kCubeColor(0.8f, 0.6f, 0.4f, 1.0f);
// Multiplies the caustics texture before the additive blend: a white texel adds (0.45, 0.5, 0.55)
// to what is already drawn, a black one adds nothing.
const ColorRGBA kCausticsTint(0.45f, 0.5f, 0.55f, 1.0f);
constexpr int kSkyFaceSize = 16;
constexpr int kCausticsSize = 64;
constexpr float kProjectorHalfSize = 3.0f; // the orthographic size: a 6 x 6 square

// Placement of one cube. Scale is not stored, as AddLitSkyScene passes (1, 1, 1) for each.
struct SkyCube
{
    Vector3f position;
    Vector3f euler;
};
// The centres lie inside the projector's square (x -3 to 3, z 3 to 9), so the caustics fall on the
// cubes as well as on the floor. A cube moved out of that range loses them.
const SkyCube kSkyCubes[] = {
    {Vector3f(-1.6f, -0.3f, 5.0f), Vector3f(20.0f, 35.0f, 0.0f)},
    {Vector3f(0.0f, -0.3f, 6.0f), Vector3f(-30.0f, -25.0f, 10.0f)},
    {Vector3f(1.6f, -0.3f, 7.5f), Vector3f(45.0f, 60.0f, 0.0f)},
};
const Vector3f kFloorPosition(0.0f, -1.6f, 14.0f);
// With a box mesh of unit edges the floor's top is at -1.6 + 0.1 = -1.5 and it runs from z = -1 to
// z = 29, far enough for the fog to thicken visibly with distance.
const Vector3f kFloorScale(24.0f, 0.2f, 30.0f);
const Vector3f kProjectorPosition(0.0f, 4.0f, 6.0f);

// ---- "Samples/Fogged Diffuse": the sun's diffuse light and the ambient, then the exp2 fog ---------------
const char kFoggedVertex[] = "attribute vec4 _glesVertex;\n"
                             "attribute vec3 _glesNormal;\n"
                             "uniform mat4 glstate_matrix_mvp;\n"
                             "uniform mat4 _Object2World;\n"
                             "varying mediump vec3 xlv_NORMAL;\n"
                             "varying highp vec3 xlv_WORLDPOS;\n"
                             "void main() {\n"
                             "  xlv_NORMAL = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
                             "  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;\n"
                             "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                             "}\n";
// The fog uses the distance to the camera's position, not the view depth, so turning the camera
// does not change it. The factor is the share of the surface colour that remains: at fogDistance 0
// it is 1, at 1 it is exp2(-1) = 0.5, at 2 it is exp2(-4) = 0.0625. Without FOG_EXP2 the lit
// colour is written unchanged.
const char kFoggedFragment[] =
    "precision mediump float;\n"
    "uniform lowp vec4 _Color;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform lowp vec4 _LightColor0;\n"
    "uniform lowp vec4 glstate_lightmodel_ambient;\n"
    "uniform highp vec4 _WorldSpaceCameraPos;\n"
    "uniform highp vec4 zentu_FogParams;\n"
    "uniform lowp vec4 zentu_FogColor;\n"
    "varying mediump vec3 xlv_NORMAL;\n"
    "varying highp vec3 xlv_WORLDPOS;\n"
    "void main() {\n"
    "  mediump float diffuse = max(0.0, dot(normalize(xlv_NORMAL), _WorldSpaceLightPos0.xyz));\n"
    "  lowp vec3 color = _Color.rgb * (_LightColor0.rgb * diffuse + glstate_lightmodel_ambient.rgb * 2.0);\n"
    "#if defined(FOG_EXP2)\n"
    "  highp float fogDistance = zentu_FogParams.x * distance(xlv_WORLDPOS, _WorldSpaceCameraPos.xyz);\n"
    "  color = mix(zentu_FogColor.rgb, color, clamp(exp2(-fogDistance * fogDistance), 0.0, 1.0));\n"
    "#endif\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(color, _Color.a);\n"
    "}\n";

// ---- "Samples/Caustics": the projector's texture, tiled, added inside the projector's square only ---------
const char kCausticsVertex[] = "attribute vec4 _glesVertex;\n"
                               "uniform mat4 glstate_matrix_mvp;\n"
                               "uniform mat4 _Projector;\n"
                               "varying highp vec4 xlv_TEXCOORD0;\n"
                               "void main() {\n"
                               "  xlv_TEXCOORD0 = _Projector * _glesVertex;\n"
                               "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                               "}\n";
const char kCausticsFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform lowp vec4 _Color;\n"
    "varying highp vec4 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "  highp vec2 uv = xlv_TEXCOORD0.xy / xlv_TEXCOORD0.w;\n"
    "  lowp vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));\n"
    "  ZENTU_FRAGMENT_OUTPUT = ZENTU_SAMPLE_2D(_MainTex, uv * 3.0) * _Color * inside.x * inside.y;\n"
    "}\n";

// The fogged shader's variants: the first, without keywords, is what a frame without fog gets.
const ShaderTextKeywords kFoggedVariants[] = {{}, {"FOG_EXP2"}};
// One empty keyword set rather than an empty array, so GLESPrograms still writes one sub-program
// for each GLES version.
const ShaderTextKeywords kPlainVariant[] = {{}};

// The Program blocks of one pass for OpenGL ES 2 and 3, a sub-program per variant.
template <size_t N>
std::string GLESPrograms(const ShaderTextKeywords (&variants)[N], const char* binds, const char* vertex,
                         const char* fragment)
{
    // Both blocks grow in the same loop, so their sub-programs stay in the same order. The two
    // fogged variants give four sub-programs in each block, the plain one gives two.
    std::string vp = "Program \"vp\" {\n", fp = "Program \"fp\" {\n";
    for (const ShaderTextKeywords& keywords : variants)
        for (bool es3 : {false, true})
        {
            const std::string head =
                std::string("SubProgram \"") + (es3 ? "gles3 " : "gles ") + "\" {\n" + QuotedKeywords(keywords);
            // The text is made from both the vertex and the fragment source, and the same text
            // goes into both blocks. Only the vp block gets the binds, since attributes are vertex
            // inputs.
            const std::string text = VariantGLESText(es3, KeywordDefines(keywords), vertex, fragment);
            vp += head + binds + text + "}\n";
            fp += head + text + "}\n";
        }
    return vp + "}\n" + fp + "}\n";
}

// The normal bind is needed because kFoggedVertex reads _glesNormal. GLESPrograms closes its own
// two blocks, so the tail closes the pass, the sub-shader and the shader. The _Color property is
// the one AddMaterial fills in.
std::string FoggedDiffuseShaderText()
{
    return "Shader \"Samples/Fogged Diffuse\" {\n"
           "Properties {\n_Color (\"Color\", Color) = (1, 1, 1, 1)\n}\n"
           "SubShader {\nTags { \"RenderType\"=\"Opaque\" }\n"
           "Pass {\nTags { \"LightMode\"=\"ForwardBase\" }\n" +
           GLESPrograms(kFoggedVariants, "Bind \"vertex\" Vertex\nBind \"normal\" Normal\n", kFoggedVertex,
                        kFoggedFragment) +
           "}\n}\nFallback Off\n}\n";
}

std::string CausticsShaderText()
{
    // Blend One One adds the light to surfaces already drawn, and ZWrite Off leaves their depth
    // alone. Offset -1, -1 pulls the second drawing of the same surface slightly towards the
    // camera, so that it does not flicker against the first. The black default texture adds
    // nothing.
    return "Shader \"Samples/Caustics\" {\n"
           "Properties {\n_Color (\"Tint\", Color) = (1, 1, 1, 1)\n_MainTex (\"Caustics\", 2D) = \"black\" {}\n}\n"
           "SubShader {\n"
           "Pass {\nZWrite Off Blend One One Offset -1, -1\n" +
           GLESPrograms(kPlainVariant, "Bind \"vertex\" Vertex\n", kCausticsVertex, kCausticsFragment) +
           "}\n}\nFallback Off\n}\n";
}

// The shader the build has already made under that declared name.
Shader* FindMadeShader(const char* name)
{
    // Goes through the loaded shaders and returns the first whose name matches exactly, or null.
    // The caller gets a plain pointer to an object it did not make.
    dynamic_array<Object*> shaders(kMemTempAlloc);
    CollectObjectsOfClass(kClassShader, shaders, false);
    for (Object* object : shaders)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<Shader*>(object);
    return nullptr;
}

// The caustics texture's value at pixel (x, y) of a size x size tile: bright thin lines along two
// wavy line sets, 0..255.
uint8_t CausticsValue(int x, int y, int size)
{
    constexpr float kTwoPi = 6.28318530718f;
    // Dividing by size, not size - 1, keeps u and v below 1. Pixel 63 of 64 is followed by the
    // next tile's pixel 0, which is the value at u = 1, so no column is doubled at the seam.
    const float u = float(x) / float(size), v = float(y) / float(size);
    // Two sets of wavy lines with whole periods across the tile, so the tile repeats seamlessly.
    const float a = std::sin(kTwoPi * (2.0f * u + 0.25f * std::sin(kTwoPi * 2.0f * v)));
    // The factors 2 and 3 inside the sines must stay whole numbers, or the pattern would break at
    // the tile's edge. The 0.25 only sets how far the lines sway and may be any value.
    const float b = std::sin(kTwoPi * (2.0f * v + 0.25f * std::sin(kTwoPi * 3.0f * u)));
    const float line = std::max(0.0f, 1.0f - 3.0f * std::min(std::fabs(a), std::fabs(b)));
    // Squaring thins the lines by darkening their flanks. As line stays within 0..1, the rounded
    // result fits a byte.
    return uint8_t(std::lround(255.0f * line * line));
}

// Helpers that each make a piece of the scene. They return null or false on failure, with the
// reason left in the caller's error string. Objects already given to the writer are not taken
// back, so after a failure the writer holds a partial scene.
class LitSkyBuilder
{
public:
    LitSkyBuilder(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
        : m_Produce(produce), m_Writer(writer), m_Error(error)
    {
    }

    // The cast is unchecked, so classID must be the class of T. The word passed as what goes into
    // the message, as in "the material class cannot be produced".
    template <class T> T* Produce(int classID, const char* what)
    {
        T* object = static_cast<T*>(m_Produce(classID));
        if (object == nullptr)
            m_Error = std::string("the ") + what + " class cannot be produced";
        return object;
    }

    GameObject* AddGameObject(const char* name, const Vector3f& position, const Vector3f& euler,
                              const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject* gameObject = AddSampleGameObject(m_Produce, m_Writer, name, {position, euler, scale});
        if (gameObject == nullptr)
            m_Error = "the game object and transform classes cannot be produced";
        return gameObject;
    }

    Material* AddMaterial(const char* name, Shader& shader, const ColorRGBA& colorValue,
                          Texture2D* mainTexture = nullptr)
    {
        auto* material = Produce<Material>(kClassMaterial, "material");
        if (material == nullptr)
            return nullptr;
        material->SetName(name);
        material->SetShader(&shader);
        FastPropertyName color;
        color.Init("_Color");
        // Replaces the white default that both shaders of this scene declare for _Color. The key
        // has to match the property's name in the shader text.
        material->GetSavedProperties().m_Colors[color] = colorValue;
        // The fogged shader has no _MainTex, so its materials pass no texture and get no entry for
        // it.
        if (mainTexture != nullptr)
        {
            FastPropertyName mainTex;
            mainTex.Init("_MainTex");
            material->GetSavedProperties().m_TexEnvs[mainTex].m_Texture = mainTexture;
        }
        m_Writer.AddObject(*material);
        return material;
    }

    Shader* AddShader(const std::string& text)
    {
        Shader* shader = ProduceShaderFromText(text.c_str(), "of the lit sky scene", m_Produce, m_Error);
        if (shader != nullptr)
            m_Writer.AddObject(*shader);
        return shader;
    }

    // An RGBA texture filled pixel by pixel, repeating or clamped.
    template <class PixelFunction> Texture2D* AddTexture(const char* name, int size, bool repeat, PixelFunction pixel)
    {
        auto* texture = Produce<Texture2D>(kClassTexture2D, "texture");
        ImageView pixels;
        // The order matters: the texture must exist before it is initialised, and be initialised
        // before its pixels can be viewed. A failed Produce also ends here, and its message is
        // replaced by one that names the texture.
        if (texture == nullptr || !texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1, nullptr) ||
            !texture->GetWritableImageView(pixels, 0, 0))
        {
            m_Error = std::string("the texture ") + name + " cannot be made";
            return nullptr;
        }
        // The pixel function must write all four bytes, red first, at the address it is given;
        // four bytes per pixel follows from the RGBA32 format.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixel(x, y, pixels.GetRow(y) + 4 * x);
        texture->SetName(name);
        // 0 repeats and 1 clamps. The sky faces clamp so that filtering at an edge does not blend
        // in the opposite edge; the caustics repeat because their shader samples beyond 1.
        texture->GetSettings().m_WrapMode = repeat ? 0 : 1;
        m_Writer.AddObject(*texture);
        return texture;
    }

    bool AddBoxRenderer(const char* name, Mesh& box, Material& material, const Vector3f& position,
                        const Vector3f& euler, const Vector3f& scale)
    {
        GameObject* object = AddGameObject(name, position, euler, scale);
        auto* filter = Produce<MeshFilter>(kClassMeshFilter, "mesh filter");
        auto* renderer = Produce<MeshRenderer>(kClassMeshRenderer, "mesh renderer");
        // The three are produced before the check, so if several fail the error names the last
        // one.
        if (object == nullptr || filter == nullptr || renderer == nullptr)
            return false;
        object->AddComponentInternal(filter);
        object->AddComponentInternal(renderer);
        filter->SetMesh(&box);
        renderer->SetMaterialCount(1);
        // The renderer refers to its material by instance ID, so several boxes can share one
        // material; the slot must exist first, hence the count of 1 above.
        renderer->SetMaterialAt(material.GetInstanceID(), 0);
        m_Writer.AddObject(*filter);
        m_Writer.AddObject(*renderer);
        return true;
    }

    Material* AddSkyMaterial();
    bool AddRenderSettings(Material& sky, Light& sun);
    bool AddProjector();
    bool AddFogScript();

private:
    // References to AddLitSkyScene's arguments, so a builder must not outlive that call.
    const ProduceBuiltinObject& m_Produce;
    AssetFileWriter& m_Writer;
    std::string& m_Error;
};

// Each face brightens from a deep blue at its bottom edge towards its top, the faces above brightest,
// so the sky's seams and turn show in the picture.
Material* LitSkyBuilder::AddSkyMaterial()
{
    // The shader is looked up, not produced or written here, so the build must have made it before
    // this scene.
    Shader* shader = FindMadeShader("Skybox/6 Sided");
    if (shader == nullptr)
    {
        m_Error = "the shader Skybox/6 Sided is not made";
        return nullptr;
    }
    auto* material = Produce<Material>(kClassMaterial, "material");
    if (material == nullptr)
        return nullptr;
    material->SetName("Lit Sky");
    material->SetShader(shader);
    struct Face
    {
        const char* property;
        float bottom, top; // brightness at the bottom and top rows
        float hue;         // red share: the side faces differ a little
    };
    // The property string is both the texture's name and the material key. The sides end at 0.6,
    // the brightness of the upper face, so that seam shows only in its red share; at the bottom
    // 0.15 meets 0.1, a visible step. Equal bottom and top values make a face uniform.
    const Face faces[] = {{"_FrontTex", 0.15f, 0.6f, 0.10f}, {"_BackTex", 0.15f, 0.6f, 0.25f},
                          {"_LeftTex", 0.15f, 0.6f, 0.35f},  {"_RightTex", 0.15f, 0.6f, 0.0f},
                          {"_UpTex", 0.6f, 0.6f, 0.3f},      {"_DownTex", 0.1f, 0.1f, 0.0f}};
    for (const Face& face : faces)
    {
        Texture2D* texture =
            AddTexture(face.property, kSkyFaceSize, false,
                       [&](int, int y, uint8_t* out)
                       {
                           // Row 0 gets exactly bottom and row 15 exactly top, hence the division
                           // by size - 1. On a side face row 5 gives 0.15 + 0.45 * 5 / 15 = 0.3.
                           // The top row of _FrontTex becomes (15, 122, 214).
                           const float t = face.bottom + (face.top - face.bottom) * float(y) / float(kSkyFaceSize - 1);
                           out[0] = uint8_t(std::lround(255.0f * t * face.hue));
                           out[1] = uint8_t(std::lround(255.0f * t * 0.8f));
                           // The factor 1.4 would pass 1 for t above about 0.71, and the limit
                           // keeps the byte from wrapping if a face is made brighter.
                           out[2] = uint8_t(std::lround(255.0f * std::min(1.0f, t * 1.4f)));
                           out[3] = 255;
                       });
        if (texture == nullptr)
            return nullptr;
        FastPropertyName name;
        name.Init(face.property);
        material->GetSavedProperties().m_TexEnvs[name].m_Texture = texture;
    }
    FastPropertyName tint;
    tint.Init("_Tint");
    material->GetSavedProperties().m_Colors[tint] = ColorRGBA(1, 1, 1, 1);
    m_Writer.AddObject(*material);
    return material;
}

bool LitSkyBuilder::AddRenderSettings(Material& sky, Light& sun)
{
    auto* settings = Produce<RenderSettings>(kClassRenderSettings, "render settings");
    if (settings == nullptr)
        return false;
    settings->SetAmbientMode(kAmbientFlat);
    // The same colour fills all three arguments, as flat mode has no gradient.
    settings->SetAmbientColors(kLitSkyAmbient, kLitSkyAmbient, kLitSkyAmbient);
    settings->SetUseFog(true);
    // kFoggedVariants has a keyword variant for this mode only; another fog mode would need its
    // own keyword and shader branch.
    settings->SetFogMode(kFogExp2);
    settings->SetFogColor(kStoredFogColor);
    settings->SetFogDensity(kStoredFogDensity);
    settings->SetSkyboxMaterial(&sky);
    // The sun belongs to the caller, and is only referred to here, not added to the writer.
    settings->SetSun(&sun);
    m_Writer.AddObject(*settings);
    return true;
}

bool LitSkyBuilder::AddProjector()
{
    Shader* shader = AddShader(GetCausticsShaderText());
    Texture2D* caustics = AddTexture("Caustics", kCausticsSize, true,
                                     [](int x, int y, uint8_t* out)
                                     {
                                         const uint8_t value = CausticsValue(x, y, kCausticsSize);
                                         out[0] = out[1] = out[2] = value;
                                         out[3] = 255;
                                     });
    // From here each step runs only if the one before succeeded, so the single null check on the
    // projector covers the whole chain.
    Material* material =
        shader != nullptr && caustics != nullptr ? AddMaterial("Caustics", *shader, kCausticsTint, caustics) : nullptr;
    // Straight down: the projector's +z is the world's -y.
    GameObject* object = material != nullptr
                             ? AddGameObject("Caustics Projector", kProjectorPosition, Vector3f(90.0f, 0.0f, 0.0f))
                             : nullptr;
    auto* projector = object != nullptr ? Produce<Projector>(kClassProjector, "projector") : nullptr;
    if (projector == nullptr)
        return false;
    object->AddComponentInternal(projector);
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(kProjectorHalfSize);
    // Looking down from y = 4, the clip range 0.1 to 10 covers y = 3.9 down to y = -6, which takes
    // in the cubes and the floor.
    projector->SetNearClipPlane(0.1f);
    projector->SetFarClipPlane(10.0f);
    projector->SetMaterial(material);
    m_Writer.AddObject(*projector);
    return true;
}
// The script asset goes with the scene, so the other builds' files stay as they are.
bool LitSkyBuilder::AddFogScript()
{
    auto* script = Produce<MonoScript>(kClassMonoScript, "script asset");
    GameObject* owner =
        script != nullptr ? AddGameObject("Underwater Fog", Vector3f(0, 0, 0), Vector3f(0, 0, 0)) : nullptr;
    auto* behaviour = owner != nullptr ? Produce<MonoBehaviour>(kClassMonoBehaviour, "script behaviour") : nullptr;
    if (behaviour == nullptr)
        return false;
    script->Init(EngineString(), "UnderwaterFog", "Samples", kSampleScriptsAssembly, false);
    script->SetName("UnderwaterFog");
    // The class is available only after Resolve, which needs the names given to Init. Comparing
    // with the native StaticClass catches a missing class as well as a different one found under
    // these names.
    script->Resolve();
    if (script->GetClass() != Samples::UnderwaterFog::StaticClass())
    {
        m_Error = std::string("the script Samples.UnderwaterFog cannot be found in ") + kSampleScriptsAssembly;
        return false;
    }
    m_Writer.AddObject(*script);
    // The behaviour joins its game object before it gets the script, and is written only once an
    // instance exists, so a script that cannot be instantiated stops the build here.
    owner->AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    if (behaviour->GetInstance() == nullptr)
    {
        m_Error = "the script behaviour Samples.UnderwaterFog cannot be instantiated";
        return false;
    }
    m_Writer.AddObject(*behaviour);
    return true;
}
} // namespace

// Sky and render settings come first, then the fogged boxes, the projector and the script. The
// first failure returns false and skips the rest. The box mesh is shared by the floor and the
// cubes, and must stay alive as long as their mesh filters use it.
bool AddLitSkyScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& box, Light& sun,
                    std::string& error)
{
    LitSkyBuilder builder(produce, writer, error);
    Material* sky = builder.AddSkyMaterial();
    if (sky == nullptr || !builder.AddRenderSettings(*sky, sun))
        return false;
    Shader* fogged = builder.AddShader(FoggedDiffuseShaderText());
    // Both materials share one shader and differ in _Color; if the shader failed, both stay null
    // and the check below ends the build.
    Material* sand = fogged != nullptr ? builder.AddMaterial("Sand", *fogged, kSandColor) : nullptr;
    Material* cube = fogged != nullptr ? builder.AddMaterial("Fogged Cube", *fogged, kCubeColor) : nullptr;
    if (sand == nullptr || cube == nullptr ||
        !builder.AddBoxRenderer("Sand Floor", box, *sand, kFloorPosition, Vector3f(0, 0, 0), kFloorScale))
        return false;
    for (const SkyCube& placed : kSkyCubes)
        if (!builder.AddBoxRenderer("Cube", box, *cube, placed.position, placed.euler, Vector3f(1, 1, 1)))
            return false;
    return builder.AddProjector() && builder.AddFogScript();
}

const char* GetCausticsShaderText()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // and must not be freed.
    static const std::string s_Text = CausticsShaderText();
    return s_Text.c_str();
}
