/*
 * Generates the two sample textures and a scene that draws each of them on a large and a small
 * quad. AddSampleTextures has to run first: it stores the textures in the shared file and maps
 * them for mainData. AddTexturedQuadsScene then finds them again by name among the live objects,
 * wraps each in a material over one unlit shader, and places the quads, which share a single mesh.
 * Failures return false or null up to the two public functions, which put the reason in error.
 */
#include "Tools/DataBuilder/SampleTextures.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTextVariants.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/BuiltinTextAndGUI.h"
#include "Tools/DataBuilder/SampleGameObject.h"

namespace
{
// The view is orthographic, so this does not change the quads' size; it only has to lie within the
// camera's clip planes.
constexpr float kQuadDistance = 10.0f;
// The header's table holds the formats as bare numbers; this ties them to the enum.
// FillSampleTexture relies on there being just these two when it chooses 4 or 3 bytes a pixel.
static_assert(kSampleTextures[0].format == kTexFormatRGBA32 && kSampleTextures[1].format == kTexFormatRGB24);

bool FillSampleTexture(Texture2D& texture, int index)
{
    const SampleTextureShape& shape = kSampleTextures[index];
    if (!texture.InitTexture(kSampleTextureSize, kSampleTextureSize, shape.format, Texture2D::kMipMaps, 1, -1,
                             nullptr))
        return false;
    ImageView pixels;
    if (!texture.GetWritableImageView(pixels, 0, 0))
        return false;
    const int bytesPerPixel = shape.format == kTexFormatRGBA32 ? 4 : 3;
    for (int y = 0; y < kSampleTextureSize; ++y)
        for (int x = 0; x < kSampleTextureSize; ++x)
        {
            uint8_t rgba[4];
            // At (20, 0) the tiles give 20 / 4 + 0 = 5, odd, so the dark colour; the ripples give
            // 0 / 4 = 0, even, so the light one.
            SampleTexturePixel(index, x, y, rgba);
            // RGB24 takes the first three bytes and drops the alpha. Pixel x = 5 starts at byte 20
            // of its row in RGBA32 and at byte 15 in RGB24.
            std::memcpy(pixels.GetRow(y) + bytesPerPixel * x, rgba, size_t(bytesPerPixel));
        }
    // The smaller levels are computed from level 0, so this has to follow the pixel loop.
    texture.RebuildMipMap();
    texture.SetName(shape.name);
    texture.SetIsReadable(shape.readable);
    return true;
}

// "Samples/Unlit Texture": _MainTex as it is, both faces.
const char kUnlitVertex[] = "attribute vec4 _glesVertex;\n"
                            "attribute vec4 _glesMultiTexCoord0;\n"
                            "uniform mat4 glstate_matrix_mvp;\n"
                            "varying highp vec2 xlv_TEXCOORD0;\n"
                            "void main() {\n"
                            "  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                            "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                            "}\n";
const char kUnlitFragment[] = "precision mediump float;\n"
                              "uniform sampler2D _MainTex;\n"
                              "varying highp vec2 xlv_TEXCOORD0;\n"
                              "void main() { ZENTU_FRAGMENT_OUTPUT = ZENTU_SAMPLE_2D(_MainTex, xlv_TEXCOORD0); }\n";

// Writes a GLES 2 and a GLES 3 subprogram into each of the two programs. Both programs get the
// same text, made from the vertex and fragment sources together; only the vertex one also carries
// the attribute bindings. GLSL ES 3.00 no longer has attribute and varying, so the sources pass
// through VariantGLESText once per version.
std::string UnlitTextureShaderText()
{
    const char binds[] = "Bind \"vertex\" Vertex\nBind \"texcoord\" TexCoord0\n";
    std::string vp = "Program \"vp\" {\n", fp = "Program \"fp\" {\n";
    for (bool es3 : {false, true})
    {
        const std::string head = std::string("SubProgram \"") + (es3 ? "gles3 " : "gles ") + "\" {\n" +
                                 QuotedKeywords({});
        const std::string text = VariantGLESText(es3, "", kUnlitVertex, kUnlitFragment);
        vp += head + binds + text + "}\n";
        fp += head + text + "}\n";
    }
    // Both programs are still open after the loop. The braces at the end close them, then the pass
    // and the subshader, and after the fallback the shader.
    return "Shader \"Samples/Unlit Texture\" {\n"
           "Properties {\n_MainTex (\"Texture\", 2D) = \"white\" {}\n}\n"
           "SubShader {\nTags { \"RenderType\"=\"Opaque\" }\n"
           "Pass {\nCull Off\n" +
           vp + "}\n" + fp + "}\n}\n}\nFallback Off\n}\n";
}

// The sample texture the build has already made under that name.
Texture2D* FindMadeTexture(const char* name)
{
    // The first match wins, so no other live texture may bear a sample texture's name. The result
    // is null if AddSampleTextures has not run.
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectObjectsOfClass(kClassTexture2D, textures, false);
    for (Object* object : textures)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<Texture2D*>(object);
    return nullptr;
}

// A unit square in the xy plane facing the camera, its texture's row 0 at the bottom.
Mesh* AddQuadMesh(const ProduceBuiltinObject& produce, AssetFileWriter& writer)
{
    auto* quad = static_cast<Mesh*>(produce(kClassMesh));
    if (quad == nullptr)
        return nullptr;
    quad->SetName("Texture Quad");
    // The corners run bottom left, top left, top right, bottom right, and uv lists them in the
    // same order. With a side of 1 centred on the origin, an object's scale is directly the quad's
    // side in units.
    const Vector3f positions[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(-0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                   Vector3f(0.5f, -0.5f, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    if (!quad->SetVertices(positions, 4) || !quad->SetNormals(normals, 4) || !quad->SetUV(0, uv, 4) ||
        !quad->SetTrianglesChecked(indices, 6, 0, kPrimitiveTriangles))
        return nullptr;
    writer.AddObject(*quad);
    return quad;
}

GameObject* AddQuadsObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                           const Vector3f& position, const Vector3f& scale)
{
    return AddSampleGameObject(produce, writer, name, {position, Vector3f(0, 0, 0), scale});
}

bool AddQuadsCamera(const ProduceBuiltinObject& produce, AssetFileWriter& writer)
{
    GameObject* owner = AddQuadsObject(produce, writer, "Quads Camera", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    auto* camera = static_cast<Camera*>(produce(kClassCamera));
    if (owner == nullptr || camera == nullptr)
        return false;
    owner->AddComponentInternal(camera);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBA(kTexturedQuadsBackground[0] / 255.0f, kTexturedQuadsBackground[1] / 255.0f,
                                         kTexturedQuadsBackground[2] / 255.0f, 1.0f));
    camera->SetOrthographic(true);
    // This is half the height of the view: 60 gives 120 units, one per pixel on a screen 120
    // pixels high.
    camera->SetOrthographicSize(60.0f);
    writer.AddObject(*camera);
    return true;
}

Material* AddQuadMaterial(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Shader& shader,
                          Texture2D& texture)
{
    auto* material = static_cast<Material*>(produce(kClassMaterial));
    if (material == nullptr)
        return nullptr;
    material->SetName(texture.GetName());
    material->SetShader(&shader);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    // The key has to be the name the shader declares. The texture is not added to this writer; the
    // reference relies on the external mapping made in AddSampleTextures.
    material->GetSavedProperties().m_TexEnvs[mainTex].m_Texture = &texture;
    writer.AddObject(*material);
    return material;
}

bool AddQuad(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& quad, Material& material,
             const TexturedQuadPlace& place)
{
    // Only x and y of the place count; the depth is fixed. Centre (-40, 12) with side 64 spans x
    // from -72 to -8 and y from -20 to 44.
    const Vector3f position(place.centre.x, place.centre.y, kQuadDistance);
    GameObject* object = AddQuadsObject(produce, writer, material.GetName(), position,
                                        Vector3f(place.side, place.side, 1));
    auto* filter = static_cast<MeshFilter*>(produce(kClassMeshFilter));
    auto* renderer = static_cast<MeshRenderer*>(produce(kClassMeshRenderer));
    if (object == nullptr || filter == nullptr || renderer == nullptr)
        return false;
    object->AddComponentInternal(filter);
    object->AddComponentInternal(renderer);
    filter->SetMesh(&quad);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material.GetInstanceID(), 0);
    writer.AddObject(*filter);
    writer.AddObject(*renderer);
    return true;
}
} // namespace

bool AddSampleTextures(const ProduceBuiltinObject& produce, AssetFileWriter& sharedAssets, AssetFileWriter& mainData,
                       int32_t sharedFileIndex, std::string& error)
{
    for (int index = 0; index < kSampleTextureCount; ++index)
    {
        auto* texture = static_cast<Texture2D*>(produce(kClassTexture2D));
        if (texture == nullptr || !FillSampleTexture(*texture, index))
        {
            error = std::string("the texture ") + kSampleTextures[index].name + " cannot be made";
            return false;
        }
        // AddObject's result identifies the texture within the shared file. Mapping it lets
        // mainData refer to that file instead of holding its own copy.
        mainData.MapExternalObject(texture->GetInstanceID(), sharedFileIndex, sharedAssets.AddObject(*texture));
    }
    return true;
}

bool AddTexturedQuadsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    Shader* shader = ProduceShaderFromText(UnlitTextureShaderText().c_str(), "Unlit Texture.shader", produce, error);
    if (shader == nullptr)
        return false;
    writer.AddObject(*shader);
    Mesh* quad = AddQuadMesh(produce, writer);
    if (quad == nullptr || !AddQuadsCamera(produce, writer))
    {
        error = "the textured quads' mesh or camera cannot be made";
        return false;
    }
    // Indexed by texture, so the four quads share two materials. The loop returns on the first
    // null, so the quads below can dereference any entry; place.texture has to stay below
    // kSampleTextureCount.
    Material* materials[kSampleTextureCount] = {};
    for (int index = 0; index < kSampleTextureCount; ++index)
    {
        Texture2D* texture = FindMadeTexture(kSampleTextures[index].name);
        materials[index] = texture != nullptr ? AddQuadMaterial(produce, writer, *shader, *texture) : nullptr;
        if (materials[index] == nullptr)
        {
            error = std::string("the material of the texture ") + kSampleTextures[index].name + " cannot be made";
            return false;
        }
    }
    for (const TexturedQuadPlace& place : kTexturedQuads)
        if (!AddQuad(produce, writer, *quad, *materials[place.texture], place))
        {
            error = "a textured quad cannot be made";
            return false;
        }
    return true;
}
