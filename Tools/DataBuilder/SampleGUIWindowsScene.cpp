/*
 * Builds a camera and a scripted game object and hands them to the writer. The helpers report
 * failure by a null or false result alone, and AddGUIWindowsScene turns that into a message. The
 * behaviour is added last, after it has its script, a managed instance and a matching read-back. A
 * failure part way leaves the objects added so far in the writer.
 */
#include "Tools/DataBuilder/SampleGUIWindowsScene.h"

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleScripts/GUIWindowShowcase.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
const ColorRGBA kWindowsSceneBackground(20 / 255.0f, 36 / 255.0f, 48 / 255.0f, 1.0f);

// Both objects are produced before either is changed or added, so a null result means the writer
// got nothing from this call.
GameObject* AddWindowsSceneObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name)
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

bool AddWindowsCamera(const ProduceBuiltinObject& produce, AssetFileWriter& writer)
{
    GameObject* owner = AddWindowsSceneObject(produce, writer, "GUI Windows Camera");
    auto* camera = static_cast<Camera*>(produce(kClassCamera));
    // If only the camera class is missing, its game object is already in the writer.
    if (owner == nullptr || camera == nullptr)
        return false;
    owner->AddComponentInternal(camera);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(kWindowsSceneBackground);
    writer.AddObject(*camera);
    return true;
}

// Null stands for two cases, a missing script asset class and a script that does not resolve to
// the expected class, so the caller's message covers both.
MonoScript* AddWindowShowcaseScript(const ProduceBuiltinObject& produce, AssetFileWriter& writer)
{
    auto* script = static_cast<MonoScript*>(produce(kClassMonoScript));
    if (script == nullptr)
        return nullptr;
    script->Init(EngineString(), "GUIWindowShowcase", "Samples", kSampleScriptsAssembly, false);
    script->SetName("GUIWindowShowcase");
    script->Resolve();
    // Checked before AddObject, so a script that resolves to the wrong class is not stored.
    if (script->GetClass() != Samples::GUIWindowShowcase::StaticClass())
        return nullptr;
    writer.AddObject(*script);
    return script;
}
} // namespace

bool AddGUIWindowsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    if (!AddWindowsCamera(produce, writer))
    {
        error = "the GUI windows scene's camera cannot be made";
        return false;
    }
    MonoScript* script = AddWindowShowcaseScript(produce, writer);
    GameObject* owner = AddWindowsSceneObject(produce, writer, "GUI Windows");
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    // Takes the read-back for StreamRoundTrips and is not stored.
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (script == nullptr || owner == nullptr || behaviour == nullptr || scratch == nullptr)
    {
        error = std::string("the script Samples.GUIWindowShowcase cannot be found in ") + kSampleScriptsAssembly +
                " or its behaviour cannot be made";
        return false;
    }
    owner->AddComponentInternal(behaviour);
    // Links the behaviour to the script by instance ID; the managed instance tested below depends
    // on it.
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    std::vector<uint8_t> bytes;
    // The instance is tested first, so the round trip is skipped when there is none.
    if (behaviour->GetInstance() == nullptr || !StreamRoundTrips(*behaviour, *scratch, bytes))
    {
        error = "the script behaviour Samples.GUIWindowShowcase cannot be made or does not read back as written";
        return false;
    }
    // Applied again now that the behaviour is attached; the first call saw just the transform.
    owner->SetActiveFlagRecursively(true);
    writer.AddObject(*behaviour);
    return true;
}
