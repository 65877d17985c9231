/*
 * Builds three GUI scenes through one shared routine, AddScriptedGUIScene, which a
 * ScriptedGUIScene record tells what to name, colour and run. The routine makes the camera, then
 * the script asset, then the behaviour, lets the record's fill set fields on the managed instance,
 * and checks that the result reads back before adding it to the writer. Only the showcase scene
 * uses fill, to point its behaviour at an image made beforehand. On failure the objects already
 * added stay in the writer.
 */
#include "Tools/DataBuilder/SampleGUIScene.h"

#include <functional>
#include <vector>

#include "Managed/ZentuEngine/Texture.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleGameObject.h"
#include "Tools/DataBuilder/SampleScripts/GUILayoutShowcase.h"
#include "Tools/DataBuilder/SampleScripts/GUIShowcase.h"
#include "Tools/DataBuilder/SampleScripts/GUIWindowShowcase.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
const ColorRGBA kGUISceneBackground(24 / 255.0f, 28 / 255.0f, 36 / 255.0f, 1.0f);
const ColorRGBA kLayoutSceneBackground(20 / 255.0f, 32 / 255.0f, 40 / 255.0f, 1.0f);
const ColorRGBA kWindowsSceneBackground(20 / 255.0f, 36 / 255.0f, 48 / 255.0f, 1.0f);
// Both sizes are even, so each quarter is exactly 4 x 2 texels.
constexpr int kImageWidth = 8;
constexpr int kImageHeight = 4;
// Left to right, top to bottom: red, green, blue, yellow quarters.
constexpr uint8_t kImageQuarters[4][4] = {
    {220, 40, 40, 255}, {40, 200, 60, 255}, {50, 80, 220, 255}, {230, 210, 40, 255}};

// Writes error only on failure, and then replaces any earlier message.
GameObject* AddGUIGameObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                             std::string& error)
{
    GameObject* gameObject = AddSampleGameObject(produce, writer, name);
    if (gameObject == nullptr)
        error = "the game object and transform classes cannot be produced";
    return gameObject;
}

Texture2D* AddShowcaseImage(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    auto* texture = static_cast<Texture2D*>(produce(kClassTexture2D));
    ImageView pixels;
    // The order matters: the image view can be fetched only once InitTexture has made the pixels.
    if (texture == nullptr || !texture->InitTexture(kImageWidth, kImageHeight, kTexFormatRGBA32, 0, 1, 1, nullptr) ||
        !texture->GetWritableImageView(pixels, 0, 0))
    {
        error = "the showcase image cannot be made";
        return nullptr;
    }
    // Picks the quarter from the texel's half in each direction: y = 3, x = 0 is top left, 0 + 0 =
    // 0, red; y = 0, x = 7 is bottom right, 2 + 1 = 3, yellow.
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x)
        {
            // Rows are stored bottom up: the top quarters are the last rows.
            const int quarter = (y < kImageHeight / 2 ? 2 : 0) + (x < kImageWidth / 2 ? 0 : 1);
            // Four bytes per RGBA32 texel. Starting from GetRow keeps this independent of the
            // distance between rows in memory.
            uint8_t* out = pixels.GetRow(y) + 4 * x;
            for (int c = 0; c < 4; ++c)
                out[c] = kImageQuarters[quarter][c];
        }
    texture->SetName("Showcase Image");
    texture->GetSettings().m_FilterMode = 0; // point: the quarters stay sharp when scaled up
    texture->GetSettings().m_WrapMode = 1;
    writer.AddObject(*texture);
    return texture;
}

// A sample script asset by class name, checked to resolve to the class the scene expects.
MonoScript* AddSampleScript(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* className,
                            const zm::ClassRecord* expected, std::string& error)
{
    auto* script = static_cast<MonoScript*>(produce(kClassMonoScript));
    if (script == nullptr)
    {
        error = "the script asset class cannot be produced";
        return nullptr;
    }
    // Init names the class, namespace and assembly, so it has to come before Resolve.
    script->Init(EngineString(), className, "Samples", kSampleScriptsAssembly, false);
    script->SetName(className);
    script->Resolve();
    // The check is on the class record itself, not its name. AddGUIScene's cast of the instance to
    // Samples::GUIShowcase relies on it.
    if (script->GetClass() != expected)
    {
        error = std::string("the script Samples.") + className + " cannot be found in " + kSampleScriptsAssembly;
        return nullptr;
    }
    writer.AddObject(*script);
    return script;
}

// What tells the GUI builds' scenes apart: each is a camera clearing to a dark background and one game
// object carrying a sample GUI behaviour, whose fields fill may set before the read-back check.
struct ScriptedGUIScene
{
    // The names are borrowed pointers; the callers below pass string constants.
    const char* cameraName;
    ColorRGBA background;
    const char* objectName;
    const char* scriptClassName;
    // Must be the record that scriptClassName resolves to, or AddSampleScript refuses the script.
    const zm::ClassRecord* scriptClass;
    // May be empty, which leaves the fields as the instance was created. When set, it runs once
    // the managed instance exists; returning false stops the build, with the reason expected in
    // error.
    std::function<bool(MonoBehaviour&, std::string&)> fill;
};

bool AddScriptedGUIScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const ScriptedGUIScene& scene,
                         std::string& error)
{
    GameObject* cameraObject = AddGUIGameObject(produce, writer, scene.cameraName, error);
    auto* camera = static_cast<Camera*>(produce(kClassCamera));
    if (cameraObject == nullptr || camera == nullptr)
    {
        // Keeps the message from AddGUIGameObject if there is one; otherwise only the camera is
        // missing.
        error = error.empty() ? "the camera class cannot be produced" : error;
        return false;
    }
    cameraObject->AddComponentInternal(camera);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(scene.background);
    writer.AddObject(*camera);

    MonoScript* script = AddSampleScript(produce, writer, scene.scriptClassName, scene.scriptClass, error);
    GameObject* owner = AddGUIGameObject(produce, writer, scene.objectName, error);
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    // Receives the read-back and is never added to the writer.
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (script == nullptr || owner == nullptr || behaviour == nullptr || scratch == nullptr)
    {
        error = error.empty() ? std::string("the script behaviour Samples.") + scene.scriptClassName + " cannot be made"
                              : error;
        return false;
    }
    owner->AddComponentInternal(behaviour);
    // The instance comes from the script, so this precedes the GetInstance check, and that check
    // precedes fill, which uses the instance without testing it.
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    if (behaviour->GetInstance() == nullptr)
    {
        error = std::string("the script behaviour Samples.") + scene.scriptClassName + " cannot be instantiated";
        return false;
    }
    // Must run before the round trip, so that the check covers the values fill has set.
    if (scene.fill && !scene.fill(*behaviour, error))
        return false;
    std::vector<uint8_t> bytes;
    if (!StreamRoundTrips(*behaviour, *scratch, bytes))
    {
        error = std::string("the script behaviour Samples.") + scene.scriptClassName + " does not read back as written";
        return false;
    }
    // The earlier call, made with the object, came before the behaviour was attached.
    owner->SetActiveFlagRecursively(true);
    writer.AddObject(*behaviour);
    return true;
}
} // namespace

bool AddGUIScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    // Made first because the behaviour's image field refers to it.
    Texture2D* image = AddShowcaseImage(produce, writer, error);
    if (image == nullptr)
        return false;
    // Captures the pointer by value. The routine calls it before returning, while the texture is
    // still there.
    const auto setImage = [image](MonoBehaviour& behaviour, std::string&) {
        // The unchecked cast holds because the script was matched against GUIShowcase's class
        // record and the instance was tested for null before fill is called.
        auto* showcase = static_cast<Samples::GUIShowcase*>(behaviour.GetInstance());
        // The field holds a managed Texture, so the native texture is passed through its scripting
        // wrapper.
        showcase->image = static_cast<ZentuEngine::Texture*>(GetOrCreateScriptingWrapper(image));
        return true;
    };
    // The braces fill ScriptedGUIScene in the order its fields are declared, so reordering those
    // means changing all three callers.
    return AddScriptedGUIScene(produce, writer,
                               {"GUI Camera", kGUISceneBackground, kGUIShowcaseObjectName, "GUIShowcase",
                                Samples::GUIShowcase::StaticClass(), setImage},
                               error);
}

bool AddGUILayoutScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    // The null fill becomes an empty std::function, which tests false, so the behaviour is written
    // with its initial field values.
    return AddScriptedGUIScene(produce, writer,
                               {"GUI Layout Camera", kLayoutSceneBackground, "GUI Layout Showcase", "GUILayoutShowcase",
                                Samples::GUILayoutShowcase::StaticClass(), nullptr},
                               error);
}

bool AddGUIWindowsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    // Differs from the laid-out scene only in its names, background and script class; it has no
    // fields to fill either.
    return AddScriptedGUIScene(produce, writer,
                               {"GUI Windows Camera", kWindowsSceneBackground, "GUI Windows", "GUIWindowShowcase",
                                Samples::GUIWindowShowcase::StaticClass(), nullptr},
                               error);
}
