#include "Tools/DataBuilder/SampleData.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataBuilder/DeferredResources.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleBehaviours.h"
#include "Tools/DataBuilder/BuiltinGUISkin.h"
#include "Tools/DataBuilder/BuiltinGUISkinTextures.h"
#include "Tools/DataBuilder/BuiltinSprites.h"
#include "Tools/DataBuilder/BuiltinTextAndGUI.h"
#include "Tools/DataBuilder/SampleClips.h"
#include "Tools/DataBuilder/SampleLegacyAnimationScene.h"
#include "Tools/DataBuilder/SampleGUIScene.h"
#include "Tools/DataBuilder/SampleLinesScene.h"
#include "Tools/DataBuilder/SampleSky.h"
#include "Tools/DataBuilder/SampleGlowShaders.h"
#include "Tools/DataBuilder/SampleImageEffects.h"
#include "Tools/DataBuilder/SampleAudioScene.h"
#include "Tools/DataBuilder/SampleSounds.h"
#include "Tools/DataBuilder/SampleTextScene.h"
#include "Tools/DataBuilder/SamplePhysicsScene.h"
#include "Tools/DataBuilder/SampleControllerScene.h"
#include "Tools/DataBuilder/SampleClothScene.h"
#include "Tools/DataBuilder/SampleGI.h"
#include "Tools/DataBuilder/SampleLitSkyScene.h"
#include "Tools/DataBuilder/SampleTextures.h"
#include "Tools/DataBuilder/SampleGameObject.h"
#include "Tools/DataBuilder/SampleSkinnedScene.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tools/DataBuilder/SamplePhysicsPileScene.h"

namespace
{
// A scene as the builder describes it: each game object's name and the index of its parent (-1 for a
// root), parents before children.
struct SceneNode
{
    const char* name;
    int parent;
    Vector3f localPosition;
    int camera = -1; // index into kSceneCameras, -1 for none
    bool turns = false; // carries the sample Turner behaviour (SampleBehaviours.h)
};

// The cameras of the first scene: the diver's view clears the whole screen with the water colour and
// a depth-1 scope camera clears the upper right quarter (colours in whole 8-bit steps, so a screenshot
// shows them exactly).
struct SceneCamera
{
    float depth;
    Rectf viewport;
    ColorRGBA background;
};
const SceneCamera kSceneCameras[] = {
    {0.0f, {0.0f, 0.0f, 1.0f, 1.0f}, {16 / 255.0f, 64 / 255.0f, 96 / 255.0f, 1.0f}},
    {1.0f, {0.5f, 0.5f, 0.5f, 0.5f}, {200 / 255.0f, 180 / 255.0f, 40 / 255.0f, 1.0f}},
};

const SceneNode kScene0[] = {
    {"Diver", -1, Vector3f(0, -2, 0), -1, true},
    {"Harpoon", 0, Vector3f(0.3f, 0, 0.5f)},
    {"Sea Floor", -1, Vector3f(0, -20, 0)},
    {"Diver Camera", -1, Vector3f(0, -0.4f, 0), 0},
    {"Scope Camera", -1, Vector3f(0, -0.4f, 0.2f), 1},
};

const SceneNode kScene1[] = {
    {"Reef", -1, Vector3f(0, -15, 10)},
    {"Rock A", 0, Vector3f(-4, 0, 0)},
    {"Rock B", 0, Vector3f(4, 0, 1)},
    {"Anemone", 2, Vector3f(0, 1, 0)},
    {"Wreck", -1, Vector3f(30, -25, 40)},
};

// Deletes everything the builder created when it is done with it, whatever happened (a manager in its
// slot leaves it when deleted).
class CreatedObjects
{
public:
    ~CreatedObjects()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DeleteObject(*it);
    }
    template <class T>
    T* Produce(int classID)
    {
        Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            return nullptr;
        m_Objects.push_back(object);
        object->Reset();
        return static_cast<T*>(object);
    }
    // The same, for the builder's parts that take any producer.
    ProduceBuiltinObject Producer()
    {
        return [this](int classID) { return Produce<Object>(classID); };
    }

private:
    std::vector<Object*> m_Objects;
};

// The sample scripts' assets (SampleBehaviours.h) go with the shared assets of scene 0, which mainData
// refers to as its external file 1: the scripting manager's list and scene 0's behaviours then name
// the same objects, which a scene's own file would load a second time under new instance IDs.
constexpr const char* kScriptAssetsFile = "sharedassets0.assets";

bool AddScriptAssets(CreatedObjects& created, AssetFileWriter& mainData, AssetFileWriter& scriptAssets,
                     int32_t scriptFile, std::string& error)
{
    MonoScript* script = created.Produce<MonoScript>(kClassMonoScript);
    if (script == nullptr)
    {
        error = "the script asset class cannot be produced";
        return false;
    }
    if (!FillSampleScript(*script, error))
        return false;
    mainData.MapExternalObject(script->GetInstanceID(), scriptFile, scriptAssets.AddObject(*script));
    for (const char* className : kOtherSampleScripts)
    {
        MonoScript* other = created.Produce<MonoScript>(kClassMonoScript);
        if (other == nullptr)
            error = "the script asset class cannot be produced";
        if (other == nullptr || !FillOtherSampleScript(*other, className, error))
            return false;
        mainData.MapExternalObject(other->GetInstanceID(), scriptFile, scriptAssets.AddObject(*other));
    }
    return true;
}

// The Turner behaviour, with the script asset the scripting manager lists, on an active game object so
// that it runs from the first frame.
bool AddTurner(CreatedObjects& created, AssetFileWriter& writer, GameObject& gameObject, std::string& error)
{
    Object* script = GetMonoManager().FindScriptByClassName("Turner");
    MonoBehaviour* behaviour = created.Produce<MonoBehaviour>(kClassMonoBehaviour);
    MonoBehaviour* scratch = created.Produce<MonoBehaviour>(kClassMonoBehaviour);
    if (script == nullptr || behaviour == nullptr || scratch == nullptr)
    {
        error = "the script asset and script behaviour of the Turner cannot be made";
        return false;
    }
    if (!FillSampleTurner(*static_cast<MonoScript*>(script), *behaviour, gameObject, *scratch, error))
        return false;
    gameObject.SetActiveFlagRecursively(true);
    writer.AddObject(*behaviour);
    return true;
}

bool AddScene(const SceneNode* nodes, int count, CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    std::vector<Transform*> transforms;
    for (int i = 0; i < count; ++i)
    {
        GameObject* gameObject = created.Produce<GameObject>(kClassGameObject);
        Transform* transform = created.Produce<Transform>(kClassTransform);
        if (gameObject == nullptr || transform == nullptr)
        {
            error = "the game object and transform classes cannot be produced";
            return false;
        }
        gameObject->SetName(nodes[i].name);
        gameObject->AddComponentInternal(transform);
        if (nodes[i].parent >= 0)
            transform->SetParent(transforms[nodes[i].parent], Transform::kWorldPositionStays);
        transform->SetLocalPosition(nodes[i].localPosition);
        transforms.push_back(transform);
        writer.AddObject(*gameObject);
        writer.AddObject(*transform);
        if (nodes[i].camera >= 0)
        {
            Camera* camera = created.Produce<Camera>(kClassCamera);
            if (camera == nullptr)
            {
                error = "the camera class cannot be produced";
                return false;
            }
            const SceneCamera& settings = kSceneCameras[nodes[i].camera];
            // Stored active, so that the scene's cameras render from its first frame.
            gameObject->SetActiveFlagRecursively(true);
            gameObject->AddComponentInternal(camera);
            camera->SetClearFlags(Camera::kClearSolidColor);
            camera->SetBackgroundColor(settings.background);
            camera->SetNormalizedViewportRect(settings.viewport);
            camera->SetDepth(settings.depth);
            writer.AddObject(*camera);
        }
        if (nodes[i].turns && !AddTurner(created, writer, *gameObject, error))
            return false;
    }
    return true;
}

bool IsShadowedScene(SampleDataScene scene)
{
    return scene == kSampleSceneShadowedSun || scene == kSampleSceneShadowedSpot || scene == kSampleSceneShadowedPoint;
}

// The build's scene list (scene 0 in mainData, scene 1 in level0), its rendering interfaces and the
// engine version it was built with, which decides the behaviours kept for old data.
void DescribeBuild(BuildSettings& buildSettings, SampleDataScene firstScene)
{
    buildSettings.scenes.clear();
    buildSettings.scenes.push_back("Scenes/Dive.scene");
    buildSettings.scenes.push_back("Scenes/Reef.scene");
    // Metal where the device has it, else OpenGL ES 2; the test builds also offer OpenGL ES 3, so that
    // their pictures are taken at both levels (a device profile below OS 7 falls back to level 2).
    if (firstScene != kSampleSceneDive)
        buildSettings.m_GraphicsAPIs.assign({16, 11, 8});
    else
        buildSettings.m_GraphicsAPIs.assign({16, 8});
    const EngineString version(EngineVersionString());
    buildSettings.m_Version = version.substr(0, version.find(' '));
}

// A shader made from its text, named as the text declares it.
Shader* ProduceShader(CreatedObjects& created, const char* text, std::string& error)
{
    Shader* shader = created.Produce<Shader>(kClassShader);
    if (shader == nullptr)
    {
        error = "the shader class cannot be produced";
        return nullptr;
    }
    if (!shader->SetTextAndProcess(EngineString(text)))
    {
        error = "the shader " + std::string(shader->GetName()) + " does not build";
        return nullptr;
    }
    shader->SetName(shader->GetDeclaredName().c_str());
    return shader;
}

// The shaders the build lists by name: "Standard" (answered in standard), the two sky shaders and the
// image effects' (the game's tint blur among them), the glow sprites' and the screen-space shadows'
// hidden ones, stored in the same file as the list.
bool ListShaders(CreatedObjects& created, ScriptMapper& mapper, AssetFileWriter& writer, Shader*& standard,
                 std::string& error)
{
    for (const char* text : {GetStandardShaderText(), GetSixSidedSkyboxShaderText(), GetCubemapSkyboxShaderText(),
                             GetBlitCopyShaderText(), GetDepthNormalsShaderText(), GetCubeBlendShaderText(),
                             GetCubeCopyShaderText(), GetCubeBlurShaderText(), GetHaloShaderText(),
                             GetFlareShaderText(), GetCollectShadowsShaderText(), GetTintBlurShaderText()})
    {
        Shader* shader = ProduceShader(created, text, error);
        if (shader == nullptr)
            return false;
        if (text == GetStandardShaderText())
            standard = shader;
        writer.AddObject(*shader);
        mapper.AddShader(shader, shader->GetName());
    }
    return true;
}

// The built-in shaders at the path IDs the player's built-in resource table gives them.
bool AddBuiltinShaders(CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    struct Placed
    {
        const char* fileName;
        int64_t pathID;
    };
    const Placed placed[] = {{"Internal-ErrorShader.shader", 17}, {"Internal-Clear.shader", 68}};
    for (const Placed& entry : placed)
    {
        Shader* shader = ProduceShader(created, FindBuiltinShaderText(entry.fileName), error);
        if (shader == nullptr)
            return false;
        if (!writer.AddObjectWithPathID(*shader, entry.pathID))
        {
            error = std::string("the built-in shader ") + entry.fileName + " cannot be placed";
            return false;
        }
    }
    return true;
}

// The built-in texture "Soft.psd", the render settings' default spot cookie (SampleSky.h).
constexpr int64_t kSoftCookiePathID = 10001;

bool AddSoftCookie(CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    Texture2D* texture = created.Produce<Texture2D>(kClassTexture2D);
    if (texture == nullptr ||
        !texture->InitTexture(kSoftCookieSize, kSoftCookieSize, kTexFormatAlpha8, Texture2D::kMipMaps, 1, -1, nullptr))
    {
        error = "the texture Soft.psd cannot be made";
        return false;
    }
    ImageView pixels;
    if (!texture->GetWritableImageView(pixels, 0, 0))
    {
        error = "the texture Soft.psd has no pixels";
        return false;
    }
    for (int y = 0; y < kSoftCookieSize; ++y)
        for (int x = 0; x < kSoftCookieSize; ++x)
            pixels.GetRow(y)[x] = SoftCookieAlpha(x, y, kSoftCookieSize);
    texture->RebuildMipMap();
    texture->GetSettings().m_WrapMode = 1; // clamped: a cookie must not repeat
    texture->SetName("Soft.psd");
    if (!writer.AddObjectWithPathID(*texture, kSoftCookiePathID))
    {
        error = "the texture Soft.psd cannot be placed";
        return false;
    }
    return true;
}

// The built-in font "Arial.ttf": a dynamic font that draws from DejaVu Sans (Debian's
// fonts-dejavu-core) carried in its own data, unhinted, so every machine renders the same glyphs.
constexpr const char* kBuiltinFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int64_t kBuiltinFontPathID = 10102;
constexpr int kBuiltinFontSize = 16;

bool AddBuiltinFont(CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    std::ifstream file(kBuiltinFontFile, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        error = std::string("the built-in font's data cannot be read from ") + kBuiltinFontFile +
                " (Debian package fonts-dejavu-core)";
        return false;
    }
    Font* font = created.Produce<Font>(kClassFont);
    if (font == nullptr)
    {
        error = "the font class cannot be produced";
        return false;
    }
    font->SetName("Arial");
    font->m_ConvertCase = kDynamicFont;
    font->m_FontNames.assign(1, EngineString("Arial"));
    font->m_FontRenderingMode = 0;
    font->m_FontSize = kBuiltinFontSize;
    font->m_FontData.resize_uninitialized(bytes.size());
    std::copy(bytes.begin(), bytes.end(), font->m_FontData.data());
    if (!AddBuiltinFontTextureAndMaterial(*font, created.Producer(),
                                          writer, error))
        return false;
    if (!writer.AddObjectWithPathID(*font, kBuiltinFontPathID))
    {
        error = "the built-in font cannot be placed";
        return false;
    }
    return true;
}

constexpr float kShadowedSceneShadowDistance = 12.0f;

// Every global manager slot whose class the engine can produce gets a fresh manager with its defaults.
bool AddGlobalManagers(CreatedObjects& created, AssetFileWriter& writer, SampleDataScene firstScene,
                       Shader*& standard, std::string& error)
{
    const ManagerSlotTable& slots = GetManagerSlotArray();
    ScriptMapper* mapper = nullptr;
    GraphicsSettings* graphics = nullptr;
    for (int slot = 0; slot < kFirstLevelManagerSlot; ++slot)
    {
        const int classID = slots.classIDs[slot];
        const ClassRecord* record = classID == -1 ? nullptr : FindClassRecord(classID);
        if (record == nullptr || record->factory == nullptr || record->isAbstract)
            continue;
        Object* manager = created.Produce<Object>(classID);
        if (manager == nullptr)
        {
            error = std::string("the manager ") + record->name + " cannot be produced";
            return false;
        }
        if (slot == kBuildSettingsSlot)
            DescribeBuild(*static_cast<BuildSettings*>(manager), firstScene);
        if (classID == kClassMonoManager)
            WakeSampleScripting(*static_cast<MonoManager*>(manager));
        // The shadowed scenes are a few units wide: a short shadow distance gives their maps fine texels.
        if (classID == kClassQualitySettings && IsShadowedScene(firstScene))
            for (QualitySetting& level : static_cast<QualitySettings*>(manager)->GetQualitySettingsForEditing())
                level.shadowDistance = kShadowedSceneShadowDistance;
        // The skinned scene shows the device's skinning where it has one.
        if (classID == kClassPlayerSettings && firstScene == kSampleSceneSkinned)
            static_cast<PlayerSettings*>(manager)->gpuSkinning = true;
        writer.AddObject(*manager);
        if (classID == kClassScriptMapper && !ListShaders(created, *static_cast<ScriptMapper*>(manager), writer, standard, error))
            return false;
        if (classID == kClassScriptMapper)
            mapper = static_cast<ScriptMapper*>(manager);
        if (classID == kClassGraphicsSettings)
            graphics = static_cast<GraphicsSettings*>(manager);
    }
    const ProduceBuilderShader produceShader = [&created](const char* text, std::string& message) {
        return ProduceShader(created, text, message);
    };
    return mapper == nullptr || graphics == nullptr ||
           AddDeferredShaders(produceShader, *mapper, *graphics, writer, error);
}

// The generated meshes of the shared assets: a box for small props, stored plain, and a gently
// rolling sea-floor grid stored at compression level 2, so the player loads both stored forms.
Mesh* ProduceMesh(CreatedObjects& created, const char* name, std::string& error)
{
    Mesh* mesh = created.Produce<Mesh>(kClassMesh);
    if (mesh == nullptr)
        error = "the mesh class cannot be produced";
    else
        mesh->SetName(name);
    return mesh;
}

// A unit box with four vertices per face, so that each face keeps its own normal.
Mesh* BuildBoxMesh(CreatedObjects& created, const char* name, std::string& error)
{
    Mesh* box = ProduceMesh(created, name, error);
    if (box == nullptr)
        return nullptr;
    // Four vertices per face so that each face keeps its own normal.
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<uint32_t> indices;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f n = axes[face / 2] * (face % 2 ? -1.0f : 1.0f);
        const Vector3f u = axes[(face / 2 + 1) % 3];
        const Vector3f v = Cross(n, u);
        const uint32_t first = uint32_t(positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
        {
            positions.push_back((n + u * corner[0] + v * corner[1]) * 0.5f);
            normals.push_back(n);
            uv.insert(uv.end(), {corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f});
        }
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    if (!box->SetVertices(positions.data(), uint32_t(positions.size())) ||
        !box->SetNormals(normals.data(), uint32_t(normals.size())) ||
        !box->SetUV(0, uv.data(), uint32_t(normals.size())) ||
        !box->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
    {
        error = "the box mesh cannot be built";
        return nullptr;
    }
    return box;
}

bool AddMeshes(CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    Mesh* box = BuildBoxMesh(created, "Prop Box", error);
    if (box == nullptr)
        return false;
    writer.AddObject(*box);
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<uint32_t> indices;

    Mesh* floor = ProduceMesh(created, "Sea Floor", error);
    if (floor == nullptr)
        return false;
    constexpr uint32_t kSide = 33;
    for (uint32_t z = 0; z < kSide; ++z)
        for (uint32_t x = 0; x < kSide; ++x)
        {
            const float height = 0.6f * std::sin(float(x) * 0.4f) * std::cos(float(z) * 0.3f);
            positions.push_back(Vector3f(float(x) - 16.0f, height, float(z) - 16.0f));
            normals.push_back(Vector3f(0, 1, 0));
            uv.insert(uv.end(), {float(x) / (kSide - 1), float(z) / (kSide - 1)});
        }
    for (uint32_t z = 0; z + 1 < kSide; ++z)
        for (uint32_t x = 0; x + 1 < kSide; ++x)
        {
            const uint32_t i = z * kSide + x;
            indices.insert(indices.end(), {i, i + kSide, i + 1, i + 1, i + kSide, i + kSide + 1});
        }
    const uint32_t count = kSide * kSide;
    if (!floor->SetVertices(positions.data(), count) || !floor->SetNormals(normals.data(), count) ||
        !floor->SetUV(0, uv.data(), count) ||
        !floor->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
    {
        error = "the sea-floor mesh cannot be built";
        return false;
    }
    floor->SetMeshCompression(2);
    writer.AddObject(*floor);
    return true;
}

// The test scenes' legacy clips (SampleClips.h), each checked to round-trip before it is stored.
bool AddClips(CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    for (int index = 0; index < kSampleClipCount; ++index)
    {
        AnimationClip* clip = created.Produce<AnimationClip>(kClassAnimationClip);
        AnimationClip* scratch = created.Produce<AnimationClip>(kClassAnimationClip);
        if (clip == nullptr || scratch == nullptr)
        {
            error = "the animation clip class cannot be produced";
            return false;
        }
        FillSampleClip(*clip, index);
        std::vector<uint8_t> bytes;
        if (!ClipRoundTrips(*clip, *scratch, bytes))
        {
            error = std::string("the clip ") + clip->GetName() + " does not read back as written";
            return false;
        }
        writer.AddObject(*clip);
    }
    return true;
}

// The game's generated sounds (SampleSounds.h): their resource file is written and checked first.
bool AddSounds(CreatedObjects& created, AssetFileWriter& writer, const std::string& dataFolder, std::string& error)
{
    std::vector<AudioClip*> clips;
    for (int index = 0; index < kSampleSoundCount; ++index)
    {
        AudioClip* clip = created.Produce<AudioClip>(kClassAudioClip);
        if (clip == nullptr)
        {
            error = "the audio clip class cannot be produced";
            return false;
        }
        clips.push_back(clip);
    }
    if (!WriteSampleSounds(dataFolder, clips, error))
        return false;
    for (AudioClip* clip : clips)
        writer.AddObject(*clip);
    return true;
}

// The lit test scene that replaces scene 0 in the lit build: three turned cubes in front of a camera
// at the origin, under one white directional light, in a warm material colour (whole 8-bit steps
// where it can be; the lit faces are compared with a small tolerance).
struct LitCube
{
    Vector3f position;
    Vector3f euler;
};
const LitCube kLitCubes[] = {
    {Vector3f(-1.6f, 0.0f, 5.0f), Vector3f(20.0f, 35.0f, 0.0f)},
    {Vector3f(0.0f, 0.0f, 5.0f), Vector3f(-30.0f, -25.0f, 10.0f)},
    {Vector3f(1.6f, 0.0f, 5.0f), Vector3f(45.0f, 60.0f, 0.0f)},
};
const Vector3f kLitSunEuler(50.0f, -30.0f, 0.0f);
const ColorRGBA kLitBackground(16 / 255.0f, 64 / 255.0f, 96 / 255.0f, 1.0f);
// The render-texture build's second camera clears to its own colour, so that the picture drawn back
// from its texture is told from the main camera's.
const ColorRGBA kTextureCameraBackground(96 / 255.0f, 40 / 255.0f, 16 / 255.0f, 1.0f);
const ColorRGBA kLitCubeColor(0.8f, 0.6f, 0.4f, 1.0f);

// An active game object with its transform at a place and turn, added to the file.
GameObject* AddLitGameObject(CreatedObjects& created, AssetFileWriter& writer, const char* name,
                             const Vector3f& position, const Vector3f& euler, std::string& error,
                             const Vector3f& scale = Vector3f(1, 1, 1))
{
    GameObject* gameObject = AddSampleGameObject(created.Producer(), writer, name, {position, euler, scale});
    if (gameObject == nullptr)
        error = "the game object and transform classes cannot be produced";
    return gameObject;
}

// A behaviour of the named sample script (without stored fields) on the game object.
bool AddSampleScriptBehaviour(CreatedObjects& created, AssetFileWriter& writer, GameObject& gameObject,
                              const char* className, std::string& error)
{
    Object* script = GetMonoManager().FindScriptByClassName(className);
    MonoBehaviour* behaviour = created.Produce<MonoBehaviour>(kClassMonoBehaviour);
    if (script == nullptr || behaviour == nullptr)
    {
        error = std::string("the script asset and script behaviour of ") + className + " cannot be made";
        return false;
    }
    gameObject.AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    if (behaviour->GetInstance() == nullptr)
    {
        error = std::string("the script behaviour ") + className + " cannot be instantiated";
        return false;
    }
    writer.AddObject(*behaviour);
    return true;
}

// The render-texture build: a second camera where the main one stands, rendering (once the main
// camera's Samples.RenderTextureView has made its texture) into a render texture that the view draws
// back over the main camera's picture.
bool AddTextureCamera(CreatedObjects& created, AssetFileWriter& writer, GameObject& mainCamera, std::string& error)
{
    if (!AddSampleScriptBehaviour(created, writer, mainCamera, "RenderTextureView", error))
        return false;
    GameObject* owner = AddLitGameObject(created, writer, "Texture Camera", Vector3f(0, 0, 0), Vector3f(0, 0, 0), error);
    Camera* camera = created.Produce<Camera>(kClassCamera);
    if (owner == nullptr || camera == nullptr)
    {
        error = error.empty() ? "the texture camera cannot be made" : error;
        return false;
    }
    owner->AddComponentInternal(camera);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(kTextureCameraBackground);
    camera->SetDepth(-1.0f);
    writer.AddObject(*camera);
    return true;
}

// The lit scene of the lit build and its variants: in the tint blur build the camera carries the tint
// blur effect; in the controller build the controller course (SampleControllerScene.h) replaces the cubes.
// The deferred builds' second light: a blue point light in front of the middle cube, drawn as a light
// volume (the built-in icosphere) where the camera is outside its range.
bool AddDeferredPointLight(CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    GameObject* lampObject = AddLitGameObject(created, writer, "Lamp", Vector3f(0.6f, -0.4f, 3.6f), Vector3f(0, 0, 0), error);
    Light* lamp = created.Produce<Light>(kClassLight);
    if (lampObject == nullptr || lamp == nullptr)
    {
        error = error.empty() ? "the light class cannot be produced" : error;
        return false;
    }
    lampObject->AddComponentInternal(lamp);
    lamp->SetType(kLightPoint);
    lamp->SetColor(ColorRGBA(0.3f, 0.5f, 1.0f, 1.0f));
    lamp->SetIntensity(2.0f);
    lamp->SetRange(2.5f);
    writer.AddObject(*lamp);
    return true;
}

// Eight point lights on a ring in front of the cubes, each important, so that the forward loop draws
// every one as a pixel light as deferred shading does.
bool AddEightPointLights(CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    for (int i = 0; i < 8; ++i)
    {
        const float angle = float(i) * 0.785398f;
        const Vector3f position(1.8f * std::cos(angle), 1.2f * std::sin(angle), 3.8f);
        GameObject* lampObject = AddLitGameObject(created, writer, "Lamp", position, Vector3f(0, 0, 0), error);
        Light* lamp = created.Produce<Light>(kClassLight);
        if (lampObject == nullptr || lamp == nullptr)
        {
            error = error.empty() ? "the light class cannot be produced" : error;
            return false;
        }
        lampObject->AddComponentInternal(lamp);
        lamp->SetType(kLightPoint);
        lamp->SetColor(ColorRGBA(0.2f + 0.1f * float(i % 3), 0.3f, 0.8f - 0.1f * float(i % 4), 1.0f));
        lamp->SetRange(3.0f);
        lamp->SetRenderMode(kLightRenderImportant);
        writer.AddObject(*lamp);
    }
    return true;
}

// blur effect; in the controller build the controller course (SampleControllerScene.h) replaces the cubes,
// in the lit sky build the sky scene (SampleLitSkyScene.h), with the camera clearing to the skybox.
bool AddLitCubesScene(CreatedObjects& created, AssetFileWriter& writer, Shader* standard, std::string& error,
                      SampleDataScene scene = kSampleSceneLitCubes)
{
    Mesh* box = BuildBoxMesh(created, "Lit Box", error);
    Material* material = created.Produce<Material>(kClassMaterial);
    if (box == nullptr || material == nullptr || standard == nullptr)
    {
        error = error.empty() ? "the lit scene's mesh, material or shader cannot be made" : error;
        return false;
    }
    writer.AddObject(*box);
    material->SetName("Lit Cube");
    material->SetShader(standard);
    // Stored values, so that the file carries them (the sheet is rebuilt from them on load).
    FastPropertyName color, glossiness, metallic, albedo;
    color.Init("_Color");
    glossiness.Init("_Glossiness");
    metallic.Init("_Metallic");
    albedo.Init("_MainTex");
    ZentuPropertySheet& saved = material->GetSavedProperties();
    saved.m_Colors[color] = kLitCubeColor;
    saved.m_Floats[glossiness] = 0.2f;
    saved.m_Floats[metallic] = 0.0f;
    saved.m_TexEnvs[albedo] = ZentuTexEnv();
    writer.AddObject(*material);

    GameObject* cameraObject = AddLitGameObject(created, writer, "Lit Camera", Vector3f(0, 0, 0), Vector3f(0, 0, 0), error);
    Camera* camera = created.Produce<Camera>(kClassCamera);
    if (cameraObject == nullptr || camera == nullptr)
    {
        error = error.empty() ? "the camera class cannot be produced" : error;
        return false;
    }
    cameraObject->AddComponentInternal(camera);
    camera->SetClearFlags(scene == kSampleSceneLitSky ? Camera::kClearSkybox : Camera::kClearSolidColor);
    camera->SetBackgroundColor(kLitBackground);
    if (scene == kSampleSceneDeferredCubes || scene == kSampleSceneEightLightsDeferred)
        camera->SetRenderingPath(Camera::kRenderPathDeferredShading);
    if (scene == kSampleScenePrePassCubes)
        camera->SetRenderingPath(Camera::kRenderPathLegacyDeferred);
    writer.AddObject(*camera);
    if (scene == kSampleSceneTintBlur && !AddSampleScriptBehaviour(created, writer, *cameraObject, "TintBlur", error))
        return false;
    if (scene == kSampleSceneRenderTexture && !AddTextureCamera(created, writer, *cameraObject, error))
        return false;

    GameObject* sunObject = AddLitGameObject(created, writer, "Sun", Vector3f(0, 5, 0), kLitSunEuler, error);
    Light* sun = created.Produce<Light>(kClassLight);
    if (sunObject == nullptr || sun == nullptr)
    {
        error = error.empty() ? "the light class cannot be produced" : error;
        return false;
    }
    sunObject->AddComponentInternal(sun);
    sun->SetType(kLightDirectional);
    writer.AddObject(*sun);

    if (scene == kSampleSceneCloth)
        return AddClothScene(created.Producer(), writer, cameraObject->GetTransform(), *material, error);
    if ((scene == kSampleSceneDeferredCubes || scene == kSampleScenePrePassCubes) &&
        !AddDeferredPointLight(created, writer, error))
        return false;
    if ((scene == kSampleSceneEightLightsForward || scene == kSampleSceneEightLightsDeferred) &&
        !AddEightPointLights(created, writer, error))
        return false;
    if (scene == kSampleSceneSkinned)
        return AddSkinnedScene(created.Producer(), writer, *material, error);
    if (scene == kSampleSceneLitSky)
        return AddLitSkyScene(created.Producer(), writer, *box, *sun, error);
    if (scene == kSampleSceneController)
        return AddControllerCourse(created.Producer(), writer, *box, *material, error);
    if (scene == kSampleScenePhysicsPile)
        return AddPhysicsPileScene(created.Producer(), writer, cameraObject->GetTransform(), *box, *material, error);
    if (scene == kSampleSceneLegacyAnimation)
        return AddDancingCube(created.Producer(), writer, *box, *material, error);
    for (const LitCube& cube : kLitCubes)
    {
        GameObject* cubeObject = AddLitGameObject(created, writer, "Cube", cube.position, cube.euler, error);
        MeshFilter* filter = created.Produce<MeshFilter>(kClassMeshFilter);
        MeshRenderer* renderer = created.Produce<MeshRenderer>(kClassMeshRenderer);
        if (cubeObject == nullptr || filter == nullptr || renderer == nullptr)
        {
            error = error.empty() ? "the mesh filter and renderer classes cannot be produced" : error;
            return false;
        }
        cubeObject->AddComponentInternal(filter);
        cubeObject->AddComponentInternal(renderer);
        filter->SetMesh(box);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        writer.AddObject(*filter);
        writer.AddObject(*renderer);
    }
    return true;
}

// The shadowed test scenes: the lit cubes, one of them raised, on a floor, seen from above by a camera
// and lit by one hard-shadowed light of the scene's kind (the ambient light fills the shadows).
struct ShadowedLight
{
    int type;
    Vector3f position;
    Vector3f euler;
    float range, spotAngle, bias;
};
ShadowedLight ShadowedLightOf(SampleDataScene scene)
{
    switch (scene)
    {
    case kSampleSceneShadowedSpot:
        return {kLightSpot, Vector3f(0.5f, 5.0f, 4.0f), Vector3f(80.0f, 0.0f, 0.0f), 12.0f, 75.0f, 0.01f};
    case kSampleSceneShadowedPoint:
        return {kLightPoint, Vector3f(0.3f, 2.4f, 5.6f), Vector3f(0, 0, 0), 9.0f, 30.0f, 0.05f};
    default:
        return {kLightDirectional, Vector3f(0, 5, 0), kLitSunEuler, 10.0f, 30.0f, 0.05f};
    }
}
const LitCube kShadowedCubes[] = {
    {Vector3f(-1.6f, 0.5f, 5.0f), Vector3f(0.0f, 35.0f, 0.0f)},
    {Vector3f(0.0f, 1.3f, 5.5f), Vector3f(-30.0f, -25.0f, 10.0f)},
    {Vector3f(1.6f, 0.5f, 4.6f), Vector3f(0.0f, 60.0f, 0.0f)},
};
const ColorRGBA kShadowedFloorColor(0.6f, 0.6f, 0.6f, 1.0f);

Material* AddLitMaterial(CreatedObjects& created, AssetFileWriter& writer, Shader* standard, const char* name,
                         const ColorRGBA& colorValue)
{
    Material* material = created.Produce<Material>(kClassMaterial);
    if (material == nullptr)
        return nullptr;
    material->SetName(name);
    material->SetShader(standard);
    FastPropertyName color, glossiness, metallic, albedo;
    color.Init("_Color");
    glossiness.Init("_Glossiness");
    metallic.Init("_Metallic");
    albedo.Init("_MainTex");
    ZentuPropertySheet& saved = material->GetSavedProperties();
    saved.m_Colors[color] = colorValue;
    saved.m_Floats[glossiness] = 0.2f;
    saved.m_Floats[metallic] = 0.0f;
    saved.m_TexEnvs[albedo] = ZentuTexEnv();
    writer.AddObject(*material);
    return material;
}

bool AddBoxRenderer(CreatedObjects& created, AssetFileWriter& writer, Mesh* box, Material* material,
                    const Vector3f& position, const Vector3f& euler, const Vector3f& scale, std::string& error)
{
    GameObject* object = AddLitGameObject(created, writer, "Box", position, euler, error, scale);
    MeshFilter* filter = created.Produce<MeshFilter>(kClassMeshFilter);
    MeshRenderer* renderer = created.Produce<MeshRenderer>(kClassMeshRenderer);
    if (object == nullptr || filter == nullptr || renderer == nullptr)
    {
        error = error.empty() ? "the mesh filter and renderer classes cannot be produced" : error;
        return false;
    }
    object->AddComponentInternal(filter);
    object->AddComponentInternal(renderer);
    filter->SetMesh(box);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    writer.AddObject(*filter);
    writer.AddObject(*renderer);
    return true;
}

bool AddShadowedScene(CreatedObjects& created, AssetFileWriter& writer, Shader* standard, SampleDataScene scene,
                      std::string& error)
{
    Mesh* box = BuildBoxMesh(created, "Lit Box", error);
    if (box == nullptr || standard == nullptr)
    {
        error = error.empty() ? "the shadowed scene's mesh or shader cannot be made" : error;
        return false;
    }
    writer.AddObject(*box);
    Material* cubeMaterial = AddLitMaterial(created, writer, standard, "Lit Cube", kLitCubeColor);
    Material* floorMaterial = AddLitMaterial(created, writer, standard, "Lit Floor", kShadowedFloorColor);
    if (cubeMaterial == nullptr || floorMaterial == nullptr)
    {
        error = "the material class cannot be produced";
        return false;
    }

    GameObject* cameraObject =
        AddLitGameObject(created, writer, "Lit Camera", Vector3f(0, 3, 0), Vector3f(30, 0, 0), error);
    Camera* camera = created.Produce<Camera>(kClassCamera);
    if (cameraObject == nullptr || camera == nullptr)
    {
        error = error.empty() ? "the camera class cannot be produced" : error;
        return false;
    }
    cameraObject->AddComponentInternal(camera);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(kLitBackground);
    writer.AddObject(*camera);

    const ShadowedLight shape = ShadowedLightOf(scene);
    GameObject* lightObject = AddLitGameObject(created, writer, "Shadowed Light", shape.position, shape.euler, error);
    Light* light = created.Produce<Light>(kClassLight);
    if (lightObject == nullptr || light == nullptr)
    {
        error = error.empty() ? "the light class cannot be produced" : error;
        return false;
    }
    lightObject->AddComponentInternal(light);
    light->SetType(shape.type);
    light->SetRange(shape.range);
    light->SetSpotAngle(shape.spotAngle);
    light->SetShadowType(1);
    light->SetShadowBias(shape.bias);
    writer.AddObject(*light);

    if (!AddBoxRenderer(created, writer, box, floorMaterial, Vector3f(0, -0.1f, 5), Vector3f(0, 0, 0),
                        Vector3f(10, 0.2f, 10), error))
        return false;
    for (const LitCube& cube : kShadowedCubes)
        if (!AddBoxRenderer(created, writer, box, cubeMaterial, cube.position, cube.euler, Vector3f(1, 1, 1), error))
            return false;
    return true;
}

bool AddFirstScene(CreatedObjects& created, AssetFileWriter& mainData, Shader* standard, SampleDataScene scene,
                   const std::string& dataFolder, std::string& error)
{
    switch (scene)
    {
    case kSampleSceneLitCubes:
    case kSampleSceneTintBlur:
    case kSampleSceneController:
    case kSampleSceneCloth:
    case kSampleSceneLegacyAnimation:
    case kSampleSceneDeferredCubes:
    case kSampleScenePrePassCubes:
    case kSampleSceneEightLightsForward:
    case kSampleSceneEightLightsDeferred:
    case kSampleSceneRenderTexture:
    case kSampleSceneLitSky:
    case kSampleSceneSkinned:
    case kSampleScenePhysicsPile:
        return AddLitCubesScene(created, mainData, standard, error, scene);
    case kSampleScenePhysics:
        return AddPhysicsScene(created.Producer(), mainData, error);
    case kSampleSceneText:
        return AddTextScene(created.Producer(), mainData, error);
    case kSampleSceneShadowedSun:
    case kSampleSceneShadowedSpot:
    case kSampleSceneShadowedPoint:
        return AddShadowedScene(created, mainData, standard, scene, error);
    case kSampleSceneGUI:
        return AddGUIScene(created.Producer(), mainData, error);
    case kSampleSceneFrameCounter:
        return AddFrameCounterScene(created.Producer(), mainData, error);
    case kSampleSceneGUILayout:
        return AddGUILayoutScene(created.Producer(), mainData, error);
    case kSampleSceneGUIWindows:
        return AddGUIWindowsScene(created.Producer(), mainData, error);
    case kSampleSceneLines:
        return AddLinesScene(created.Producer(), mainData, error);
    case kSampleSceneTexturedQuads:
        return AddTexturedQuadsScene(created.Producer(), mainData, error);
    case kSampleSceneAudioCheck:
        return AddAudioCheckScene(created.Producer(), mainData, dataFolder, error);
    case kSampleSceneDive:
        break;
    }
    return AddScene(kScene0, kSampleScenes[0].gameObjectCount, created, mainData, error);
}

bool WriteFile(AssetFileWriter& writer, const std::string& dataFolder, const char* name, std::string& error)
{
    EngineString writeError;
    if (writer.Write(JoinPath(dataFolder, name).c_str(), writeError))
        return true;
    error = std::string(name) + ": " + writeError.c_str();
    return false;
}
} // namespace

const SampleSceneShape kSampleScenes[2] = {
    {"mainData", int(sizeof(kScene0) / sizeof(kScene0[0]))},
    {"level0", int(sizeof(kScene1) / sizeof(kScene1[0]))},
};

bool BuildSampleData(const std::string& dataFolder, std::string& error, SampleDataScene firstScene)
{
    CreatedObjects created;
    AssetFileWriter mainData;
    AssetFileWriter sharedAssets;
    Shader* standard = nullptr;
    const ProduceBuiltinObject produce = created.Producer();
    const int32_t sharedFile = mainData.AddExternalFile(kScriptAssetsFile);
    if (!AddGlobalManagers(created, mainData, firstScene, standard, error) ||
        !AddScriptAssets(created, mainData, sharedAssets, sharedFile, error) ||
        !AddSampleTextures(produce, sharedAssets, mainData, sharedFile, error))
        return false;
    if (!AddFirstScene(created, mainData, standard, firstScene, dataFolder, error) ||
        !WriteFile(mainData, dataFolder, "mainData", error))
        return false;

    AssetFileWriter level0;
    if (!AddScene(kScene1, kSampleScenes[1].gameObjectCount, created, level0, error) ||
        !WriteFile(level0, dataFolder, "level0", error) || !AddSampleGI(dataFolder, error))
        return false;

    if (!AddMeshes(created, sharedAssets, error) || !AddClips(created, sharedAssets, error) ||
        !AddSounds(created, sharedAssets, dataFolder, error) ||
        !WriteFile(sharedAssets, dataFolder, "sharedassets0.assets", error))
        return false;

    AssetFileWriter builtinResources;
    return AddBuiltinShaders(created, builtinResources, error) && AddBuiltinFont(created, builtinResources, error) &&
           AddBuiltinGUIShaders(produce, builtinResources, error) &&
           AddBuiltinGUISkinTextures(produce, builtinResources, error) && AddSoftCookie(created, builtinResources, error) &&
           AddBuiltinGUISkin(produce, builtinResources, error) && AddLightVolumeMeshes(produce, builtinResources, error) &&
           AddBuiltinSpriteMaterial(produce, builtinResources, error) &&
           WriteFile(builtinResources, dataFolder, "zentu default resources", error);
}
