#include "Tools/DataBuilder/SampleData.h"

#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
// A scene as the builder describes it: each game object's name and the index of its parent (-1 for a
// root), parents before children.
struct SceneNode
{
    const char* name;
    int parent;
    Vector3f localPosition;
};

const SceneNode kScene0[] = {
    {"Diver", -1, Vector3f(0, -2, 0)},
    {"Harpoon", 0, Vector3f(0.3f, 0, 0.5f)},
    {"Sea Floor", -1, Vector3f(0, -20, 0)},
};

const SceneNode kScene1[] = {
    {"Reef", -1, Vector3f(0, -15, 10)},
    {"Rock A", 0, Vector3f(-4, 0, 0)},
    {"Rock B", 0, Vector3f(4, 0, 1)},
    {"Anemone", 2, Vector3f(0, 1, 0)},
    {"Wreck", -1, Vector3f(30, -25, 40)},
};

// Deletes everything the builder created when it is done with it, whatever happened.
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

private:
    std::vector<Object*> m_Objects;
};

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
    }
    return true;
}

// The build's scene list (scene 0 in mainData, scene 1 in level0) and the engine version it was built
// with, which decides the behaviours kept for old data.
void DescribeBuild(BuildSettings& buildSettings)
{
    buildSettings.scenes.clear();
    buildSettings.scenes.push_back("Scenes/Dive.scene");
    buildSettings.scenes.push_back("Scenes/Reef.scene");
    const EngineString version(EngineVersionString());
    buildSettings.m_Version = version.substr(0, version.find(' '));
}

// Every global manager slot whose class the engine can produce gets a fresh manager with its defaults.
bool AddGlobalManagers(CreatedObjects& created, AssetFileWriter& writer, std::string& error)
{
    const ManagerSlotTable& slots = GetManagerSlotArray();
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
            DescribeBuild(*static_cast<BuildSettings*>(manager));
        if (classID == kClassMonoManager)
            static_cast<MonoManager*>(manager)->m_AssemblyNames.push_back("ZentuEngine.dll");
        writer.AddObject(*manager);
    }
    return true;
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

bool BuildSampleData(const std::string& dataFolder, std::string& error)
{
    CreatedObjects created;
    AssetFileWriter mainData;
    if (!AddGlobalManagers(created, mainData, error) ||
        !AddScene(kScene0, kSampleScenes[0].gameObjectCount, created, mainData, error) ||
        !WriteFile(mainData, dataFolder, "mainData", error))
        return false;

    AssetFileWriter level0;
    if (!AddScene(kScene1, kSampleScenes[1].gameObjectCount, created, level0, error) ||
        !WriteFile(level0, dataFolder, "level0", error))
        return false;

    AssetFileWriter sharedAssets;
    return WriteFile(sharedAssets, dataFolder, "sharedassets0.assets", error);
}
