#include "Tools/DataBuilder/SampleGUIScene.h"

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
#include "Tools/DataBuilder/SampleScripts/GUIShowcase.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
const ColorRGBA kGUISceneBackground(24 / 255.0f, 28 / 255.0f, 36 / 255.0f, 1.0f);
constexpr int kImageWidth = 8;
constexpr int kImageHeight = 4;
// Left to right, top to bottom: red, green, blue, yellow quarters.
constexpr uint8_t kImageQuarters[4][4] = {
    {220, 40, 40, 255}, {40, 200, 60, 255}, {50, 80, 220, 255}, {230, 210, 40, 255}};

GameObject* AddGUIGameObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                             std::string& error)
{
    auto* gameObject = static_cast<GameObject*>(produce(kClassGameObject));
    auto* transform = static_cast<Transform*>(produce(kClassTransform));
    if (gameObject == nullptr || transform == nullptr)
    {
        error = "the game object and transform classes cannot be produced";
        return nullptr;
    }
    gameObject->SetName(name);
    gameObject->AddComponentInternal(transform);
    gameObject->SetActiveFlagRecursively(true);
    writer.AddObject(*gameObject);
    writer.AddObject(*transform);
    return gameObject;
}

Texture2D* AddShowcaseImage(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    auto* texture = static_cast<Texture2D*>(produce(kClassTexture2D));
    ImageView pixels;
    if (texture == nullptr || !texture->InitTexture(kImageWidth, kImageHeight, kTexFormatRGBA32, 0, 1, 1, nullptr) ||
        !texture->GetWritableImageView(pixels, 0, 0))
    {
        error = "the showcase image cannot be made";
        return nullptr;
    }
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x)
        {
            // Rows are stored bottom up: the top quarters are the last rows.
            const int quarter = (y < kImageHeight / 2 ? 2 : 0) + (x < kImageWidth / 2 ? 0 : 1);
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

MonoScript* AddShowcaseScript(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    auto* script = static_cast<MonoScript*>(produce(kClassMonoScript));
    if (script == nullptr)
    {
        error = "the script asset class cannot be produced";
        return nullptr;
    }
    script->Init(EngineString(), "GUIShowcase", "Samples", kSampleScriptsAssembly, false);
    script->SetName("GUIShowcase");
    script->Resolve();
    if (script->GetClass() != Samples::GUIShowcase::StaticClass())
    {
        error = std::string("the script Samples.GUIShowcase cannot be found in ") + kSampleScriptsAssembly;
        return nullptr;
    }
    writer.AddObject(*script);
    return script;
}
} // namespace

bool AddGUIScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    GameObject* cameraObject = AddGUIGameObject(produce, writer, "GUI Camera", error);
    auto* camera = static_cast<Camera*>(produce(kClassCamera));
    if (cameraObject == nullptr || camera == nullptr)
    {
        error = error.empty() ? "the camera class cannot be produced" : error;
        return false;
    }
    cameraObject->AddComponentInternal(camera);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(kGUISceneBackground);
    writer.AddObject(*camera);

    Texture2D* image = AddShowcaseImage(produce, writer, error);
    MonoScript* script = AddShowcaseScript(produce, writer, error);
    GameObject* owner = AddGUIGameObject(produce, writer, kGUIShowcaseObjectName, error);
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (image == nullptr || script == nullptr || owner == nullptr || behaviour == nullptr || scratch == nullptr)
    {
        error = error.empty() ? "the showcase's script behaviour cannot be made" : error;
        return false;
    }
    owner->AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    auto* showcase = static_cast<Samples::GUIShowcase*>(behaviour->GetInstance());
    if (showcase == nullptr)
    {
        error = "the script behaviour Samples.GUIShowcase cannot be instantiated";
        return false;
    }
    showcase->image = static_cast<ZentuEngine::Texture*>(GetOrCreateScriptingWrapper(image));
    std::vector<uint8_t> bytes;
    if (!StreamRoundTrips(*behaviour, *scratch, bytes))
    {
        error = "the script behaviour Samples.GUIShowcase does not read back as written";
        return false;
    }
    owner->SetActiveFlagRecursively(true);
    writer.AddObject(*behaviour);
    return true;
}
