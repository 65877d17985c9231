/*
 * Builds and takes down the world in which blits and image filters are tested. SetUp installs the
 * recording device, switches on the render texture capabilities, creates the temporary pool and
 * puts the error shader and script mapper in place before the camera becomes current. The factory
 * methods record what they make in m_Made, whose order decides the order of deletion. TearDown
 * removes the test's objects first and then the shared services they relied on.
 */
#include "Tests/Runtime/Camera/ImageEffectTestSupport.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

void ImageEffectTest::SetUp()
{
    CameraTest::SetUp();
    m_Device = ZentuNew<ImageEffectDevice>(kMemGfxDevice);
    SetGfxDevice(m_Device);
    // A copy of the global capabilities, which TearDown puts back so that later tests do not see
    // the values forced below.
    m_SavedCaps = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderTextures = true;
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.renderTextureFormatSupported)
        supported = true;
    caps.npotRenderTextureLevel = 2;
    caps.hasRenderToCubemap = true;
    caps.hasRenderTextureMipMaps = true;
    caps.hasDepthTextures = true;
    RenderTexture::SetTemporarilyEnabled(true);
    CreateTempRenderTexturePool();

    const char* errorText = FindBuiltinShaderText("Internal-ErrorShader.shader");
    m_Error = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    m_Error->SetTextAndProcess(EngineString(errorText, std::strlen(errorText)));
    Shader::SetErrorShader(*m_Error);
    auto* mapper =
        static_cast<ScriptMapper*>(ProduceObject(kClassScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
    // NewShader lists its shaders in this mapper, so the slot must be filled before a test calls
    // it.
    SetManagerInSlot(kScriptMapperSlot, mapper);

    m_Camera = &NewCamera("Main");
    Manager().SetCurrentCamera(m_Camera);
}

void ImageEffectTest::TearDown()
{
    // The hidden shaders' materials are kept for the run; each test's go with its shaders.
    dynamic_array<Object*> materials;
    CollectObjectsOfClass(kClassMaterial, materials, false);
    for (Object* object : materials)
    {
        Shader* shader = static_cast<Material*>(object)->GetShaderOrNull();
        if (std::find(m_Made.begin(), m_Made.end(), shader) != m_Made.end() &&
            std::find(m_Made.begin(), m_Made.end(), object) == m_Made.end())
            DeleteObject(object);
    }
    // Materials and textures were inserted at the front and shaders appended, so no shader goes
    // before a material that uses it.
    for (Object* object : m_Made)
        DeleteObject(object);
    DestroyTempRenderTexturePool();
    RenderTexture::SetTemporarilyEnabled(false);
    GetGraphicsCaps() = m_SavedCaps;
    DeleteObject(GetScriptMapperOrNull());
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    // The placeholder is released while the error shader still exists, and only then is that
    // shader deleted.
    Shader::ReleasePlaceholder();
    DeleteObject(m_Error);
    GetShaderGlobalState().keywords.Reset();
    CameraTest::TearDown();
}

Shader* ImageEffectTest::NewShader(const char* name, int passCount)
{
    // Counts on through the whole run, so no two passes share program text, even in different
    // tests. With two passes the first shader gets v1, f1 and v2, f2.
    static int s_Serial = 0;
    std::string text =
        std::string("Shader \"") + name + "\" {\nProperties { _MainTex (\"Base\", 2D) = \"white\" {} }\nSubShader {\n";
    for (int i = 0; i < passCount; ++i)
    {
        const std::string id = std::to_string(++s_Serial);
        text += "Pass {\nProgram \"vp\" { SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3 v" + id +
                "\" } }\nProgram \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 f" + id + "\" } }\n}\n";
    }
    text += "}\n}\n";
    auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
    GetScriptMapperOrNull()->AddShader(shader, name);
    m_Made.push_back(shader);
    return shader;
}

Material* ImageEffectTest::NewMaterial(Shader* shader)
{
    Material* material = Material::CreateWithShader(shader, 0);
    // Placed in front of the shaders for teardown's sake.
    m_Made.insert(m_Made.begin(), material);
    return material;
}

RenderTexture* ImageEffectTest::NewTexture(int width, int height)
{
    auto* texture =
        static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // The size is set before Awake, so the texture wakes up with its final dimensions.
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->Awake(kAwakeAddedFromCode);
    m_Made.insert(m_Made.begin(), texture);
    return texture;
}

// Temporary textures currently handed out by the pool. Comparing the count before and after a call
// shows whether it returned what it took.
int ImageEffectTest::PoolInUse() const
{
    return GetTempRenderTexturePool()->GetInUseCount();
}
