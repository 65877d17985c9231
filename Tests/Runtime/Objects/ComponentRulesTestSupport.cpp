/*
 * Stands in for the parts the component rules depend on: native component classes, and a scripting
 * runtime made of plain ScriptingClass records. AttachComponentRulesTestClasses puts test classes
 * behind real class IDs, while TestScripting installs a hook table whose functions answer from its
 * own records and log what they were asked to do. The hooks carry no state and find the current
 * TestScripting through s_Current, so they work only during its lifetime, and only one instance
 * can be current at a time. ObjectLifeTest creates game objects and destroys the tracked ones
 * after each test.
 */
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectTransfer.h"

namespace
{
// The class ID is a template argument because the produce callback receives only a label and a
// mode; each ID thus gets its own function, though all of them build a TestComponent.
template <int ClassID>
Object* ProduceTestComponent(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = AllocateWithLabel(sizeof(TestComponent), 16, label);
    return new (memory) TestComponent(label, mode, ClassID);
}

template <int ClassID>
void AttachTestComponent(int instanceSize = int(sizeof(TestComponent)))
{
    AttachClassImplementation(ClassID, {&ProduceTestComponent<ClassID>, instanceSize, nullptr, nullptr, nullptr});
}

bool s_CameraProductionFails = false;

Object* ProduceTestCamera(MemoryLabel label, ObjectCreationMode mode)
{
    // Returning null makes the production of a camera fail on demand, so tests can follow what
    // callers do then.
    return s_CameraProductionFails ? nullptr : ProduceClassInstance<TestCamera>(label, mode);
}

TestScripting* s_Current = nullptr;
} // namespace

void AttachComponentRulesTestClasses()
{
    AttachTestComponent<kClassMeshFilter>();
    AttachTestComponent<kClassMeshRenderer>();
    AttachTestComponent<kClassSpriteRenderer>();
    AttachTestComponent<kClassAudioSource>();
    AttachTestComponent<kClassRigidbody>();
    AttachTestComponent<kClassBoxCollider>();
    AttachTestComponent<kClassLight>();
    AttachTestComponent<kClassFlareLayer>();
    AttachTestComponent<kClassGUILayer>();
    // Without a size, as the transfer tests expect of a script behaviour whose class lives elsewhere.
    AttachTestComponent<kClassMonoBehaviour>(0);
    // The character controller's ID is served by ReferenceHolder, which gives tests a component
    // with object references to transfer.
    AttachClassImplementation(kClassCharacterController, {&ProduceClassInstance<ReferenceHolder>,
                                                          int(sizeof(ReferenceHolder)), nullptr, nullptr, nullptr});
    AttachClassImplementation(kClassMaterial, {&ProduceClassInstance<TestMaterial>, int(sizeof(TestMaterial)), nullptr,
                                               nullptr, nullptr});
    AttachClassImplementation(kClassCamera, {&ProduceTestCamera, int(sizeof(TestCamera)), nullptr, nullptr, nullptr});
}

namespace
{
// Dereferences without a check, so it may be called only while a TestScripting exists.
TestScripting& World()
{
    return *s_Current;
}

bool DerivesFrom(ScriptingClass* klass, ScriptingClass* base)
{
    // Starts at klass itself, so a class derives from itself; a null klass gives false.
    for (ScriptingClass* c = klass; c != nullptr; c = c->parent)
    {
        if (c == base)
            return true;
    }
    return false;
}

// Declared ahead because the hook table below takes the addresses of both functions, whose bodies
// follow it.
ScriptingClass* ClassOfScript(Object* script);

Object* FindScriptByName(const char* name);

// The lambdas have no captures and reach their data through World or their arguments, so one
// constant table serves each TestScripting in turn.
const ScriptComponentHooks kHooks = {
    .findScriptForClass = [](ScriptingClassPtr klass) { return klass->script; },
    .findScriptByClassName = &FindScriptByName,
    .getScriptKind = [](Object* script) { return ClassOfScript(script)->kind; },
    .isEditorScript = [](Object* script) { return ClassOfScript(script)->editorScript; },
    .getScriptClass = &ClassOfScript,
    .createScriptForClass =
        [](ScriptingClassPtr klass) {
            World().calls.push_back("createScript:" + klass->name);
            // AddScript makes a class record of its own for the generated asset, so afterwards two
            // records point to the same script: that one and klass.
            klass->script = World().AddScript(("generated " + klass->name).c_str()).script;
            return klass->script;
        },
    .getClassName = [](ScriptingClassPtr klass) { return klass->name.c_str(); },
    .getClassNamespace = [](ScriptingClassPtr klass) { return klass->nameSpace.c_str(); },
    .getClassFullName = [](ScriptingClassPtr klass) { return klass->name.c_str(); },
    .isSubclassOf = &DerivesFrom,
    .getClassForClassID =
        [](int classID) -> ScriptingClassPtr {
            for (ScriptingClass* klass : World().AllClasses())
            {
                // The namespace is compared without regard to case, the class name exactly. For ID
                // 4 this looks for a class named Transform and gives null if the test has added
                // none.
                if (strcasecmp(klass->nameSpace.c_str(), "ZentuEngine") == 0 && klass->name == ClassNameForID(classID))
                    return klass;
            }
            return nullptr;
        },
    .getMonoBehaviourClass = []() -> ScriptingClassPtr { return &World().monoBehaviour(); },
    .getClassOfTypeObject = [](void* type) { return static_cast<ScriptingClassPtr>(type); },
    .getParentTypeDisallowingMultipleInclusion = [](ScriptingClassPtr klass) { return klass->disallowsMultiple; },
    .getRequiredComponents =
        [](ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) {
            // The list is filled either way; the return value separately reports whether the test
            // marked the requirements as null.
            for (ScriptingClass* required : klass->required)
                out.push_back(required);
            return !klass->requiredIsNull;
        },
    .getBehaviourClass =
        [](Object* behaviour) -> ScriptingClassPtr {
            // Uses find, since operator[] would insert an entry for an unknown behaviour and
            // hasManagedInstance, which counts entries, would then report true.
            auto found = World().behaviourClasses.find(behaviour);
            return found != World().behaviourClasses.end() ? found->second : nullptr;
        },
    .hasManagedInstance = [](Object* behaviour) { return World().behaviourClasses.count(behaviour) != 0; },
    .setBehaviourScript =
        [](Object* behaviour, Object* script) { World().behaviourClasses[behaviour] = ClassOfScript(script); },
    .setBehaviourClassAndCreateInstance =
        [](Object* behaviour, ScriptingClassPtr klass) { World().behaviourClasses[behaviour] = klass; },
    .isBehaviourBeingDestroyed =
        [](Object* behaviour) {
            auto& destroying = World().destroying;
            return std::find(destroying.begin(), destroying.end(), behaviour) != destroying.end();
        },
    .initializeBehaviourFromClone =
        [](Object* clone, Object* source) {
            // Recorded as clone first, source second. The clone also takes over the source's
            // class, which makes hasManagedInstance true for it.
            World().clonedBehaviours.push_back({clone, source});
            World().behaviourClasses[clone] = World().behaviourClasses[source];
        },
    .getScriptingWrapper = [](Object* object) -> void* { return object; },
    .callScriptMethodByName =
        [](GameObject& gameObject, const char* method, const char* payload, int length) {
            // Gives entries such as "Player.OnHit(abc)". The payload is built from its explicit
            // length, so it need not end in a zero. A delivery is recorded even if the method is
            // not listed and the hook returns false.
            World().deliveries.push_back(std::string(gameObject.GetName()) + "." + method + "(" +
                                         std::string(payload, size_t(length)) + ")");
            auto& methods = World().methods;
            return std::find(methods.begin(), methods.end(), method) != methods.end();
        },
    .sendReapplyDrivenProperties = [](Object* rect) { World().calls.push_back("reapply:" + std::to_string(rect->GetInstanceID())); },
    .raiseNullReferenceException = [](const char* message) { World().exceptions.push_back(std::string("null:") + message); },
    .raiseEngineException = [](const char* message) { World().exceptions.push_back(std::string("engine:") + message); },
};
} // namespace

namespace
{
ScriptingClass* ClassOfScript(Object* script)
{
    // The kind and editor-script hooks use the result unchecked, so a script passed to them must
    // belong to one of the classes.
    for (ScriptingClass* klass : World().AllClasses())
    {
        if (klass->script == script)
            return klass;
    }
    return nullptr;
}

Object* FindScriptByName(const char* name)
{
    for (ScriptingClass* klass : World().AllClasses())
    {
        // Classes added without a script asset are passed over, even when the name matches.
        if (klass->script != nullptr && klass->name == name)
            return klass->script;
    }
    return nullptr;
}
} // namespace

template <class TransferFunction>
void ReferenceHolder::Transfer(TransferFunction& transfer)
{
    // The base class fields come first, and the order of these calls is the order in the streamed
    // bytes, so moving one changes the stored layout.
    Super::Transfer(transfer);
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Child, "m_Child");
    transfer.Transfer(m_Value, "m_Value");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(ReferenceHolder)

TestScripting* CurrentTestScripting()
{
    return s_Current;
}

TestScripting::TestScripting()
{
    s_Current = this;
    // Must exist before the hooks are installed, as getMonoBehaviourClass hands it out, and before
    // any AddScript call, which uses it as the default parent.
    m_MonoBehaviour = &AddClass("MonoBehaviour", "ZentuEngine");
    SetScriptComponentHooks(&kHooks);
}

TestScripting::~TestScripting()
{
    // Hooks go first, so nothing that runs while scripts and classes are being deleted can call
    // into records already freed.
    SetScriptComponentHooks(nullptr);
    for (Object* script : m_Scripts)
        DeleteObject(script);
    for (ScriptingClass* klass : m_Classes)
        delete klass;
    s_Current = nullptr;
}

ScriptingClass& TestScripting::AddClass(const char* name, const char* nameSpace, ScriptingClass* parent)
{
    // Allocated one by one, so the references returned stay valid as the list grows; the
    // destructor deletes them.
    ScriptingClass* klass = new ScriptingClass;
    klass->name = name;
    klass->nameSpace = nameSpace;
    klass->parent = parent;
    m_Classes.push_back(klass);
    return *klass;
}

ScriptingClass& TestScripting::AddScript(const char* name, ScriptingClass* parent)
{
    // Without an explicit parent the script derives from MonoBehaviour. The namespace is left
    // empty.
    ScriptingClass& klass = AddClass(name, "", parent != nullptr ? parent : m_MonoBehaviour);
    void* memory = AllocateWithLabel(sizeof(TestScriptAsset), 16, kMemBaseObject);
    TestScriptAsset* script = new (memory) TestScriptAsset(kMemBaseObject, kCreateObjectDefault);
    TakeNextRuntimeInstanceID(*script);
    script->SetName(name);
    klass.script = script;
    m_Scripts.push_back(script);
    return klass;
}

void ObjectLifeTest::SetUp()
{
    EventLog().clear();
}

void SetCameraProductionFails(bool fails)
{
    s_CameraProductionFails = fails;
}

void ObjectLifeTest::TearDown()
{
    // The flag is shared by the whole program, so a test that set it must not pass it on to the
    // next.
    SetCameraProductionFails(false);
    // Goes from the newest object to the oldest. The list holds IDs and looks each one up, so an
    // object the test has already destroyed is not reached through a stale pointer.
    for (auto it = m_Tracked.rbegin(); it != m_Tracked.rend(); ++it)
        DestroyObjectImmediate(FindObjectInMap(*it), kDestroySkipRemoveCheck);
    m_Tracked.clear();
    // Lets pending batch deletes finish before the next test starts.
    WaitForBatchDeletes();
}

GameObject& ObjectLifeTest::NewObject(const char* name)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    Track(gameObject);
    return gameObject;
}

GameObject& ObjectLifeTest::NewChildObject(GameObject& parent, const char* name)
{
    GameObject& child = CreateGameObject(name, "Transform", nullptr);
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value. The child
    // is not tracked, so its cleanup is left to the destruction of its parent.
    EXPECT_TRUE(child.GetTransform().SetParent(&parent.GetTransform(), Transform::kLocalPositionStays));
    return child;
}

std::vector<std::string> ObjectLifeTest::ComponentClassNames(GameObject& gameObject)
{
    std::vector<std::string> names;
    // Follows component order and keeps repeats, so tests can check the position and the number of
    // components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(ClassNameForID(gameObject.GetComponentClassIDAtIndex(i)));
    return names;
}
