#pragma once
// What the component-rule, destruction, creation, instantiation and load-repair tests share: the
// engine classes these tests add by class ID are given test implementations (a recording component,
// and a Camera that is a Behaviour), a small scripting world stands in for the managed runtime behind
// the scripting seam, and a fixture destroys what a test created the engine's way.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"

// A Camera: an enableable behaviour with no update manager of its own in these tests.
class TestCamera : public Behaviour
{
public:
    using Behaviour::Behaviour;
    int GetClassIDVirtual() const override { return kClassCamera; }

protected:
    void RegisterWithUpdateManager() override {}
    void UnregisterFromUpdateManager() override {}
};

// A script asset (MonoScript) with a name and a kind.
class TestScriptAsset : public NamedObject
{
public:
    using NamedObject::NamedObject;
    int GetClassIDVirtual() const override { return kClassMonoScript; }
};

// A component with serialized references and a value (class CharacterController in these tests).
class ReferenceHolder : public Component
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(ReferenceHolder, Component)

public:
    using Component::Component;
    int GetClassIDVirtual() const override { return kClassCharacterController; }

    PPtr<Object> m_Target;
    ImmediatePtr<Transform> m_Child;
    float m_Value = 0.0f;
};

// An asset (class Material in these tests).
class TestMaterial : public NamedObject
{
public:
    using NamedObject::NamedObject;
    int GetClassIDVirtual() const override { return kClassMaterial; }
};

// A managed class of the test scripting world.
struct ScriptingClass
{
    std::string name;
    std::string nameSpace;
    ScriptingClass* parent = nullptr;
    Object* script = nullptr;
    int kind = kScriptIsBehaviour;
    bool editorScript = false;
    ScriptingClass* disallowsMultiple = nullptr;
    std::vector<ScriptingClass*> required;
    bool requiredIsNull = true;
};

// Installs itself as the scripting seam for its lifetime. Classes and script assets it makes live as
// long as it does.
class TestScripting
{
public:
    TestScripting();
    ~TestScripting();

    ScriptingClass& monoBehaviour() { return *m_MonoBehaviour; }
    // A class deriving from parent (MonoBehaviour by default) with a script asset named after it.
    ScriptingClass& AddScript(const char* name, ScriptingClass* parent = nullptr);
    // A class without a script asset.
    ScriptingClass& AddClass(const char* name, const char* nameSpace, ScriptingClass* parent = nullptr);

    std::map<Object*, ScriptingClass*> behaviourClasses;
    std::vector<Object*> destroying;
    std::vector<std::string> calls;
    std::vector<std::pair<Object*, Object*>> clonedBehaviours;
    std::vector<std::string> exceptions;
    // callScriptMethodByName answers true for these method names.
    std::vector<std::string> methods;
    std::vector<std::string> deliveries;
    const std::vector<ScriptingClass*>& AllClasses() const { return m_Classes; }

private:
    std::vector<ScriptingClass*> m_Classes;
    std::vector<Object*> m_Scripts;
    ScriptingClass* m_MonoBehaviour;
};
TestScripting* CurrentTestScripting();

// While set, producing a camera fails the way a factory without memory or class would (null).
void SetCameraProductionFails(bool fails);

// Gives the engine classes these tests add by class ID their test implementations; part of the test
// program's class registration, before the class table is registered.
void AttachComponentRulesTestClasses();

// Creates through the engine's paths and destroys every tracked root (and its subtree) after the test,
// then waits for the deletion thread.
class ObjectLifeTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active game object with a Transform (CreateGameObject), destroyed after the test.
    GameObject& NewObject(const char* name);
    GameObject& NewChildObject(GameObject& parent, const char* name);
    // Destroys after the test whatever still exists then.
    void Track(Object& object) { m_Tracked.push_back(object.GetInstanceID()); }
    static std::vector<std::string> ComponentClassNames(GameObject& gameObject);

private:
    std::vector<int> m_Tracked;
};
