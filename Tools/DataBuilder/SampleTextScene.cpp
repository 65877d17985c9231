/*
 * Builds two small text scenes: one draws the same line in the built-in font and in a hinted font
 * stored with the scene, the other shows a line whose game object carries a script behaviour. Both
 * begin with the same camera. The helpers ask produce for objects, check them for null, link them
 * and hand them to the writer, leaving the reason for a failure in error. After a false return the
 * writer may already hold some of the scene's objects.
 */
#include "Tools/DataBuilder/SampleTextScene.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontShader.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleGameObject.h"

namespace
{
constexpr const char* kTextSceneFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kTextSceneLine = "The quick brown fox";
constexpr int kTextSceneFontSize = 16;
constexpr int kHintedRenderingMode = 2;
// Whole 8-bit steps, so an 8-bit target shows the clear colour as exactly 16, 32, 48.
const ColorRGBA kTextSceneBackground(16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1.0f);

// An active game object with its transform at a place, added to the file.
GameObject* AddTextGameObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                              const Vector3f& position, std::string& error)
{
    GameObject* gameObject = AddSampleGameObject(produce, writer, name, {position});
    if (gameObject == nullptr)
        error = "the game object and transform classes cannot be produced";
    return gameObject;
}

// The hinted font of the scene, with its own texture and material over its own copy of the text shader.
Font* AddHintedFont(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    // A file that cannot be opened is not tested here: it yields no bytes, and the empty check
    // below reports it along with a font that was not produced.
    std::ifstream file(kTextSceneFontFile, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Font* font = static_cast<Font*>(produce(kClassFont));
    if (bytes.empty() || font == nullptr)
    {
        error = std::string("the scene's font cannot be made from ") + kTextSceneFontFile;
        return nullptr;
    }
    font->SetName("DejaVu Sans Hinted");
    font->m_ConvertCase = kDynamicFont;
    font->m_FontNames.assign(1, EngineString("DejaVu Sans"));
    font->m_FontRenderingMode = kHintedRenderingMode;
    font->m_FontSize = kTextSceneFontSize;
    // The whole font file goes into the font, so the scene carries its own glyph data. The resize
    // leaves the bytes unset, and the copy has to fill all of them.
    font->m_FontData.resize_uninitialized(bytes.size());
    std::copy(bytes.begin(), bytes.end(), font->m_FontData.data());
    Shader* shader = ProduceShaderFromText(GetFontShaderText(), "Font.shader", produce, error);
    Texture2D* texture = nullptr;
    Material* material = nullptr;
    // None of the four objects has reached the writer yet, so a failure up to here adds none of
    // them. The null test comes first because the call dereferences the shader.
    if (shader == nullptr || !MakeFontTextureAndMaterial(*font, *shader, produce, texture, material, error))
        return nullptr;
    writer.AddObject(*font);
    writer.AddObject(*shader);
    writer.AddObject(*texture);
    writer.AddObject(*material);
    return font;
}

// A game object at the place with a GUIText of the line in the font (none: the built-in one).
GameObject* AddTextLine(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name, float y,
                        Font* font, const char* line, std::string& error)
{
    GameObject* owner = AddTextGameObject(produce, writer, name, Vector3f(0.05f, y, 0.0f), error);
    GUIText* text = static_cast<GUIText*>(produce(kClassGUIText));
    if (owner == nullptr || text == nullptr)
    {
        // Keeps a reason already given by AddTextGameObject and names the GUIText class only if
        // error is still empty, so callers have to pass error in empty.
        error = error.empty() ? "the GUIText class cannot be produced" : error;
        return nullptr;
    }
    owner->AddComponentInternal(text);
    text->m_Text = line;
    text->m_FontSize = kTextSceneFontSize;
    // Instance ID 0 is the null reference, which is how a line asks for the built-in font.
    text->m_Font = PPtr<Font>(font != nullptr ? font->GetInstanceID() : 0);
    writer.AddObject(*text);
    return owner;
}

// The camera with its GUI layer, clearing to the text scenes' background.
bool AddTextCamera(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    GameObject* cameraObject = AddTextGameObject(produce, writer, "Text Camera", Vector3f(0, 0, -10), error);
    Camera* camera = static_cast<Camera*>(produce(kClassCamera));
    GUILayer* layer = static_cast<GUILayer*>(produce(kClassGUILayer));
    if (cameraObject == nullptr || camera == nullptr || layer == nullptr)
    {
        error = error.empty() ? "the camera and GUI layer classes cannot be produced" : error;
        return false;
    }
    cameraObject->AddComponentInternal(camera);
    cameraObject->AddComponentInternal(layer);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(kTextSceneBackground);
    writer.AddObject(*camera);
    writer.AddObject(*layer);
    return true;
}

// The frame counter's behaviour on the game object, with the script asset the scripting manager lists.
bool AddFrameCounter(const ProduceBuiltinObject& produce, AssetFileWriter& writer, GameObject& gameObject,
                     std::string& error)
{
    // Looked up by the bare class name, without its namespace. Only the behaviour is added to the
    // writer below; the script is referred to by its instance ID.
    Object* script = GetMonoManager().FindScriptByClassName("FrameCounter");
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (script == nullptr || behaviour == nullptr)
    {
        error = "the script asset and script behaviour of the frame counter cannot be made";
        return false;
    }
    gameObject.AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    // A behaviour without an instance has nothing to run, so the build fails here instead of
    // storing a counter that would never count.
    if (behaviour->GetInstance() == nullptr)
    {
        error = "the script behaviour Samples.FrameCounter cannot be instantiated";
        return false;
    }
    // Stored active with its new behaviour, so that it counts from the first frame.
    gameObject.SetActiveFlagRecursively(true);
    writer.AddObject(*behaviour);
    return true;
}
} // namespace

bool AddTextScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    if (!AddTextCamera(produce, writer, error))
        return false;
    // The font has to exist before the line that refers to it. Both lines share text and size, so
    // they differ only in font and height; the chain stops at the first failure with its reason in
    // error.
    Font* hinted = AddHintedFont(produce, writer, error);
    return hinted != nullptr &&
           AddTextLine(produce, writer, "Smooth Text", 0.75f, nullptr, kTextSceneLine, error) != nullptr &&
           AddTextLine(produce, writer, "Hinted Text", 0.35f, hinted, kTextSceneLine, error) != nullptr;
}

bool AddFrameCounterScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    if (!AddTextCamera(produce, writer, error))
        return false;
    // The line comes first because the behaviour is attached to its game object. The null font
    // selects the built-in one.
    GameObject* counter = AddTextLine(produce, writer, "Frame Counter", 0.5f, nullptr, "Frame 0", error);
    return counter != nullptr && AddFrameCounter(produce, writer, *counter, error);
}
