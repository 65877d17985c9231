/*
 * Builds a camera and a scripted game object, handing each piece to the writer as it is made. The
 * script asset has to resolve first, because the behaviour gets its managed instance from it. The
 * finished behaviour must then survive a write and read-back through a second, throwaway behaviour
 * before it is added. Any failure returns false with a reason, and objects added before it stay in
 * the writer.
 */
#include "Tools/DataBuilder/SampleGUILayoutScene.h"

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleScripts/GUILayoutShowcase.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
const ColorRGBA kLayoutSceneBackground(20 / 255.0f, 32 / 255.0f, 40 / 255.0f, 1.0f);

// Returns null, with nothing added to the writer, if either class cannot be produced. Callers
// attach more components after this returns, so the writer must not take the object's contents at
// the time of AddObject.
GameObject* AddLayoutGameObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name)
{
    auto* gameObject = static_cast<GameObject*>(produce(kClassGameObject));
    auto* transform = static_cast<Transform*>(produce(kClassTransform));
    if (gameObject == nullptr || transform == nullptr)
        return nullptr;
    gameObject->SetName(name);
    gameObject->AddComponentInternal(transform);
    gameObject->SetActiveFlagRecursively(true);
    writer.AddObject(*gameObject);
    writer.AddObject(*transform);
    return gameObject;
}

MonoScript* AddLayoutScript(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    auto* script = static_cast<MonoScript*>(produce(kClassMonoScript));
    if (script == nullptr)
    {
        error = "the script asset class cannot be produced";
        return nullptr;
    }
    script->Init(EngineString(), "GUILayoutShowcase", "Samples", kSampleScriptsAssembly, false);
    script->SetName("GUILayoutShowcase");
    script->Resolve();
    // Compares class records, so a script that resolves to some other class is refused as well as
    // one that is not found.
    if (script->GetClass() != Samples::GUILayoutShowcase::StaticClass())
    {
        error = std::string("the script Samples.GUILayoutShowcase cannot be found in ") + kSampleScriptsAssembly;
        return nullptr;
    }
    writer.AddObject(*script);
    return script;
}
} // namespace

bool AddGUILayoutScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    GameObject* cameraObject = AddLayoutGameObject(produce, writer, "GUI Layout Camera");
    auto* camera = static_cast<Camera*>(produce(kClassCamera));
    if (cameraObject == nullptr || camera == nullptr)
    {
        error = "the camera and its game object cannot be produced";
        return false;
    }
    cameraObject->AddComponentInternal(camera);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(kLayoutSceneBackground);
    writer.AddObject(*camera);

    MonoScript* script = AddLayoutScript(produce, writer, error);
    GameObject* owner = AddLayoutGameObject(produce, writer, "GUI Layout Showcase");
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    // Only the target of the read-back: it is never attached to a game object or added to the
    // writer.
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (script == nullptr || owner == nullptr || behaviour == nullptr || scratch == nullptr)
    {
        // A message already set by AddLayoutScript is more precise and is kept.
        error = error.empty() ? "the laid-out showcase's script behaviour cannot be made" : error;
        return false;
    }
    owner->AddComponentInternal(behaviour);
    // The script must be set before GetInstance is asked for the managed object.
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    if (behaviour->GetInstance() == nullptr)
    {
        error = "the script behaviour Samples.GUILayoutShowcase cannot be instantiated";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!StreamRoundTrips(*behaviour, *scratch, bytes))
    {
        error = "the script behaviour Samples.GUILayoutShowcase does not read back as written";
        return false;
    }
    // Repeated because the call in AddLayoutGameObject ran when the transform was the only
    // component.
    owner->SetActiveFlagRecursively(true);
    writer.AddObject(*behaviour);
    return true;
}
