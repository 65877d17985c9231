#pragma once
// Objects for the unloading tests: assets, components and managers whose class ID a test chooses and
// whose reference transfer visits a list of references, a fake managed runtime behind the unloader's
// scripting seam, and a fixture that cleans up what a test left alive.
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/UnloadScriptingHooks.h"

class GameObject;

// What every test object's destructor reports: the thread it ran on and an optional sleep that stands
// for an expensive destructor.
struct DestructorProbe
{
    static inline std::atomic<int> s_Count{0};
    static inline std::atomic<int> s_OnMainThread{0};
    static inline std::thread::id s_MainThread;
    static inline std::atomic<int> s_SleepMicroseconds{0};
    static void Record();
};

class UnloadTestAsset : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(UnloadTestAsset, NamedObject)

public:
    explicit UnloadTestAsset(int classID) : NamedObject(kMemBaseObject, kCreateObjectDefault), m_ClassID(classID) {}
    ~UnloadTestAsset() override { DestructorProbe::Record(); }
    int GetClassIDVirtual() const override { return m_ClassID; }

    int m_ClassID;
    std::vector<PPtr<Object>> m_References;
};

class UnloadTestComponent : public Component
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(UnloadTestComponent, Component)

public:
    explicit UnloadTestComponent(int classID) : Component(kMemBaseObject, kCreateObjectDefault), m_ClassID(classID) {}
    ~UnloadTestComponent() override { DestructorProbe::Record(); }
    int GetClassIDVirtual() const override { return m_ClassID; }

    int m_ClassID;
    std::vector<PPtr<Object>> m_References;
};

class UnloadTestManager : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(UnloadTestManager, GlobalGameManager)

public:
    explicit UnloadTestManager(int classID) : GlobalGameManager(kMemBaseObject, kCreateObjectDefault), m_ClassID(classID) {}
    int GetClassIDVirtual() const override { return m_ClassID; }

    int m_ClassID;
    std::vector<PPtr<Object>> m_References;
};

// A managed runtime in miniature: wrappers that name instance IDs, static fields, and what each managed
// object reaches.
struct FakeWrapper
{
    int32_t instanceID;
};

struct FakeManagedRuntime
{
    std::vector<FakeWrapper*> statics;
    std::map<void*, std::vector<FakeWrapper*>> reachableFrom;
    std::map<Object*, void*> behaviourWrappers;
    std::map<Object*, std::vector<void*>> coroutines;
    std::map<Object*, int32_t> scripts;
    // (instance ID, still in the instance-ID map) of each disabled behaviour, in call order.
    std::vector<std::pair<int32_t, bool>> disabled;
    int passes = 0;
    int openPasses = 0;
};

// Installs the fake behind the seam while in scope.
class ScopedFakeManagedRuntime
{
public:
    explicit ScopedFakeManagedRuntime(FakeManagedRuntime& runtime);
    ~ScopedFakeManagedRuntime();
};

class UnloadUnusedAssetsTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T>
    T& Make(int classID, bool persistent = false, int hideFlags = 0);
    UnloadTestAsset& Asset(int classID, bool persistent = false) { return Make<UnloadTestAsset>(classID, persistent); }
    // An inactive game object with a Transform, remembered for clean-up.
    GameObject& NewGameObject(const char* name, bool persistent);
    bool Alive(int32_t instanceID) const;
    // Waits until the deletion thread has run every destructor handed over so far.
    static void Flush();

    std::vector<int32_t> m_Created;
    std::vector<int32_t> m_GameObjects;
    GameManager* m_SavedSlots[25] = {};
};

template <class T>
T& UnloadUnusedAssetsTest::Make(int classID, bool persistent, int hideFlags)
{
    void* memory = AllocateWithLabel(sizeof(T), 16, kMemBaseObject);
    T* object = new (memory) T(classID);
    TakeNextRuntimeInstanceID(*object);
    object->SetIsPersistent(persistent);
    if (hideFlags != 0)
        object->SetHideFlags(hideFlags);
    m_Created.push_back(object->GetInstanceID());
    return *object;
}
