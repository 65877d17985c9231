/*
 * Puts game objects through the rules for adding and removing components and compares the returned
 * component, the exact refusal text and the components left on the object. A test builds an object
 * through the fixture, describes managed classes in the scripting world where scripts matter, then
 * calls one of the add or remove entry points. Requirements are planned as a whole before anything
 * is created, so the expected component order shows the plan and a refused plan leaves the object
 * as it was. The lower-level add calls, which skip some of these rules, are also used to reach
 * states the checked path refuses.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class ComponentRules : public ObjectLifeTest
{
protected:
    // Constructed before SetUp and destroyed after TearDown, so the scripting seam is still in
    // place while the fixture destroys the script components a test made.
    TestScripting m_Scripting;
};

// Lists of several names stand in extra parentheses inside EXPECT_EQ, because the preprocessor
// would otherwise split the braces at their commas into more macro arguments.
typedef std::vector<std::string> Names;

// The rules are table driven: each row prepares a fresh object, asks for one class and expects
// null, one exact text and an unchanged component count.
TEST_F(ComponentRules, RefusalsWriteTheirMessageAndCreateNothing)
{
    struct Case
    {
        const char* label;
        // Class IDs added, in this order, before the refused request. The Transform row leaves it
        // empty because NewObject already supplies a Transform to collide with.
        std::vector<int> existing;
        int classID;
        const char* message;
    };
    const Case cases[] = {
        {"not a component", {}, kClassMaterial, "Can't add component because 'Material' is not derived from Component."},
        {"conflicts with an existing component",
         {kClassSpriteRenderer},
         kClassMeshFilter,
         "Can't add component 'MeshFilter' to Obj because it conflicts with the existing 'SpriteRenderer' derived "
         "component!"},
        {"only one allowed",
         {kClassCamera},
         kClassCamera,
         "Can't add component 'Camera' to Obj because such a component is already added to the game object!"},
        {"a base class counts as the same kind",
         {},
         kClassTransform,
         "Can't add component 'Transform' to Obj because such a component is already added to the game object!"},
        {"abstract",
         {},
         kClassRenderer,
         "Cannot add component of type 'Renderer' because it is abstract. Add component of type that is derived from "
         "'Renderer' instead."},
    };
    for (const Case& c : cases)
    {
        GameObject& gameObject = NewObject("Obj");
        for (int classID : c.existing)
            ASSERT_NE(nullptr, AddComponent(gameObject, classID, nullptr, nullptr)) << c.label;
        // Taken after the preparation, so it covers the Transform and the row's existing
        // components: 1 for an empty list, 2 for the Camera row.
        int before = gameObject.GetComponentCount();

        EngineString error;
        EXPECT_EQ(nullptr, AddComponent(gameObject, c.classID, nullptr, &error)) << c.label;
        EXPECT_EQ(c.message, error) << c.label;
        EXPECT_EQ(before, gameObject.GetComponentCount()) << c.label;
        // Without a text the refusal is the same, silently.
        EXPECT_EQ(nullptr, AddComponent(gameObject, c.classID, nullptr, nullptr)) << c.label;
    }
}

// The counterpart of the Camera row above: AudioSource is not limited to one per object, so the
// second request succeeds and is appended after the first.
TEST_F(ComponentRules, ClassesAllowedSeveralTimesMayBeAddedAgain)
{
    GameObject& gameObject = NewObject("Obj");
    EXPECT_NE(nullptr, AddComponent(gameObject, kClassAudioSource, nullptr, nullptr));
    EXPECT_NE(nullptr, AddComponent(gameObject, kClassAudioSource, nullptr, nullptr));
    EXPECT_EQ((Names{"Transform", "AudioSource", "AudioSource"}), ComponentClassNames(gameObject));
}

TEST_F(ComponentRules, GeneratedPrefabsAndDyingGameObjectsTakeNoComponents)
{
    GameObject& prefab = NewObject("Prefab");
    prefab.SetIsPersistent(true);
    prefab.SetHideFlags(8);
    EngineString error;
    EXPECT_EQ(nullptr, AddComponent(prefab, kClassLight, nullptr, &error));
    EXPECT_EQ("Can't add component 'Light' to Prefab because the game object is a generated prefab and can only be "
              "modified through an AssetPostprocessor.",
              error);
    // Persistence is taken back once the refusal is checked, before the fixture destroys the
    // object at the end of the test.
    prefab.SetIsPersistent(false);

    GameObject& dying = NewObject("Dying");
    dying.MarkBeingDestroyed();
    // The error text still holds the prefab message here. The exact comparison below therefore
    // also shows that a new refusal replaces the old text instead of being appended to it.
    EXPECT_EQ(nullptr, AddComponent(dying, kClassLight, nullptr, &error));
    EXPECT_EQ("Can't add component to object that is being destroyed.", error);
    // The object already carries the destruction mark, so the test finishes the destruction
    // itself. The fixture keeps only instance IDs and destroys what still exists, so it has
    // nothing left to do for this one.
    DestroyGameObjectHierarchy(dying);
}

// FlareLayer needs a Camera. The object has none, so one is created first and the list becomes
// Transform, Camera, FlareLayer. The return value is the requested component, not the requirement
// created on its behalf.
TEST_F(ComponentRules, MissingRequirementsAreCreatedFirst)
{
    GameObject& gameObject = NewObject("Obj");
    EngineString error;
    Component* flare = AddComponent(gameObject, kClassFlareLayer, nullptr, &error);
    ASSERT_NE(nullptr, flare);
    EXPECT_EQ(kClassFlareLayer, flare->GetClassID());
    EXPECT_TRUE(error.empty());
    EXPECT_EQ((Names{"Transform", "Camera", "FlareLayer"}), ComponentClassNames(gameObject));
    EXPECT_EQ(&gameObject, flare->GetGameObjectPtr());
}

// A planned creation that fails in the middle says why and does not stop the ones after it.
TEST_F(ComponentRules, AFailedRequirementDoesNotStopTheRequestedComponent)
{
    GameObject& gameObject = NewObject("Obj");
    SetCameraProductionFails(true);
    EngineString error;
    Component* flare = AddComponent(gameObject, kClassFlareLayer, nullptr, &error);
    ASSERT_NE(nullptr, flare);
    EXPECT_EQ(kClassFlareLayer, flare->GetClassID());
    // The text is filled although the call returned a component. Callers must judge success by the
    // returned pointer, because a non-empty text can also report a requirement that could not be
    // made.
    EXPECT_EQ("Can't add component because the component 'Camera' can't be produced.", error);
    EXPECT_EQ((Names{"Transform", "FlareLayer"}), ComponentClassNames(gameObject));
}

// FlareLayer brings in a Camera of its own, and the script then names Camera again. The second
// mention must find the one already in the plan, or the object would get two cameras or a refusal.
TEST_F(ComponentRules, ARequirementAlreadyPlannedIsNotAddedTwice)
{
    ScriptingClass& flare = m_Scripting.AddClass("FlareLayer", "ZentuEngine");
    ScriptingClass& camera = m_Scripting.AddClass("Camera", "zentuengine"); // the namespace test ignores case
    ScriptingClass& script = m_Scripting.AddScript("Lens");
    // The null entry in the middle must be stepped over without ending the walk, so that camera is
    // still looked at.
    script.required = {&flare, nullptr, &camera};
    // The flag starts as true, so a test that fills the list of required classes also clears it.
    script.requiredIsNull = false;

    GameObject& gameObject = NewObject("Obj");
    Component* added = AddComponent(gameObject, kClassMonoBehaviour, &script, nullptr);
    ASSERT_NE(nullptr, added);
    // Camera comes before FlareLayer although the script lists it last, because a requirement's
    // own requirements are placed ahead of it. The script itself comes last.
    EXPECT_EQ((Names{"Transform", "Camera", "FlareLayer", "MonoBehaviour"}), ComponentClassNames(gameObject));
    EXPECT_EQ(&script, m_Scripting.behaviourClasses[added]);
}

// Neither class is on the object, so the conflict exists only between two planned entries. The
// text accordingly lacks the word "existing" that the conflict with a present component has.
TEST_F(ComponentRules, PlannedComponentsConflictWithEachOther)
{
    ScriptingClass& sprite = m_Scripting.AddClass("SpriteRenderer", "ZentuEngine");
    ScriptingClass& mesh = m_Scripting.AddClass("MeshFilter", "ZentuEngine");
    ScriptingClass& script = m_Scripting.AddScript("Mixed");
    script.required = {&sprite, &mesh};
    script.requiredIsNull = false;

    GameObject& gameObject = NewObject("Obj");
    EngineString error;
    EXPECT_EQ(nullptr, AddComponent(gameObject, kClassMonoBehaviour, &script, &error));
    EXPECT_EQ("Can't add component 'MeshFilter' to Obj because it conflicts with the 'SpriteRenderer' derived component!",
              error);
    // SpriteRenderer passed its own check before MeshFilter failed, yet it is missing here:
    // creation starts only after the whole plan has been accepted.
    EXPECT_EQ(Names{"Transform"}, ComponentClassNames(gameObject));
}

// A required class deriving from MonoBehaviour is added through its script asset. Without such an
// asset the requirement is dropped, and the requested script is still added.
TEST_F(ComponentRules, ScriptRequirementsBecomeScriptsOrAreSkipped)
{
    ScriptingClass& helper = m_Scripting.AddScript("Helper");
    ScriptingClass& scriptless = m_Scripting.AddClass("Scriptless", "Game", &m_Scripting.monoBehaviour());
    ScriptingClass& script = m_Scripting.AddScript("Main");
    script.required = {&scriptless, &helper};
    script.requiredIsNull = false;

    GameObject& gameObject = NewObject("Obj");
    Component* main = AddComponent(gameObject, kClassMonoBehaviour, &script, nullptr);
    ASSERT_NE(nullptr, main);
    // Transform, Helper and Main make three. Scriptless contributed nothing, and Helper sits at
    // index 1 because requirements precede the component that needs them.
    ASSERT_EQ(3, gameObject.GetComponentCount());
    EXPECT_EQ(&helper, m_Scripting.behaviourClasses[&gameObject.GetComponentAtIndex(1)]);
    EXPECT_EQ(main, &gameObject.GetComponentAtIndex(2));

    // The helper is there now: a second Main needs no second helper.
    ASSERT_NE(nullptr, AddComponent(gameObject, kClassMonoBehaviour, &script, nullptr));
    EXPECT_EQ(4, gameObject.GetComponentCount());
}

// Calls the check directly, so nothing is added. For an abstract requirement the engine can't pick
// a class itself, so the text lists the concrete ones the user may choose from.
TEST_F(ComponentRules, RequiredAbstractClassNamesItsConcreteClasses)
{
    GameObject& gameObject = NewObject("Obj");
    EngineString error;
    EXPECT_FALSE(CheckRequiredClassIsConcrete(gameObject, kClassGUIElement, &error));
    EXPECT_EQ("Adding component failed. Add required component of type 'GUITexture' or 'GUIText' to the game object "
              "'Obj' first.",
              error);
    EXPECT_TRUE(CheckRequiredClassIsConcrete(gameObject, kClassCamera, &error));
}

// The rows fix the precedence of the checks. A name mismatch is reported even for an editor
// script, the editor folder is reported before the interface kind, and a proper behaviour is
// accepted even with the editor flag set.
TEST_F(ComponentRules, ScriptKindsAreCheckedInOrder)
{
    struct Case
    {
        int kind;
        bool editor;
        const char* message;
    };
    const Case cases[] = {
        {kScriptIsBehaviour, true, ""},
        {kScriptClassNameMismatch, true,
         "Can't add script behaviour S. The scripts file name does not match the name of the class defined in the "
         "script!"},
        {kScriptIsInterface, true,
         "Can't add script behaviour S because it is an editor script. To attach a script it needs to be outside the "
         "'Editor' folder."},
        {kScriptIsInterface, false, "Can't add script behaviour S. The script can't be an interface!"},
        {kScriptIsAbstract, false, "Can't add script behaviour S. The script class can't be abstract!"},
        {kScriptNotCompiled, false,
         "Script S has not finished compilation yet. Please wait until compilation of the script has finished and try "
         "again."},
        {kScriptIsGeneric, false, "Can't add script behaviour S. Generic MonoBehaviours are not supported!"},
        {kScriptNotBehaviour, false, "Can't add script behaviour S. The script needs to derive from MonoBehaviour!"},
        {-2, false, "Can't add script behaviour S. The script needs to derive from MonoBehaviour!"},
    };
    for (const Case& c : cases)
    {
        // Every row makes another class called "S". That causes no mix-up, because the class is
        // handed over by pointer and not looked up by name.
        ScriptingClass& script = m_Scripting.AddScript("S");
        script.kind = c.kind;
        script.editorScript = c.editor;
        GameObject& gameObject = NewObject("Obj");
        EngineString error;
        Component* added = AddComponent(gameObject, kClassMonoBehaviour, &script, &error);
        // An empty message doubles as the expectation of success: only the first row has one, and
        // only there must a component come back.
        EXPECT_EQ(c.message[0] == 0, added != nullptr) << c.kind;
        EXPECT_EQ(c.message, error) << c.kind;
    }
}

// A class that forbids several copies also forbids them to its descendants, so Other collides with
// both Single and Derived. The extra sentence appears only when the component found is not itself
// the class that sets the limit.
TEST_F(ComponentRules, MultipleInclusionNamesTheForbiddingClass)
{
    ScriptingClass& single = m_Scripting.AddScript("Single");
    single.disallowsMultiple = &single;
    ScriptingClass& derived = m_Scripting.AddScript("Derived", &single);
    derived.disallowsMultiple = &single;
    ScriptingClass& other = m_Scripting.AddScript("Other", &single);
    other.disallowsMultiple = &single;

    GameObject& first = NewObject("First");
    ASSERT_NE(nullptr, AddComponent(first, kClassMonoBehaviour, &single, nullptr));
    EngineString error;
    // Single is on the object and is also the forbidding class, so naming it once is enough.
    EXPECT_EQ(nullptr, AddComponent(first, kClassMonoBehaviour, &other, &error));
    EXPECT_EQ("Can't add 'Other' to First because a 'Single' is already added to the game object!", error);

    GameObject& second = NewObject("Second");
    ASSERT_NE(nullptr, AddComponent(second, kClassMonoBehaviour, &derived, nullptr));
    // Here Derived is what the object holds while the limit comes from Single, so the text names
    // both, on two lines.
    EXPECT_EQ(nullptr, AddComponent(second, kClassMonoBehaviour, &other, &error));
    EXPECT_EQ("Can't add 'Other' to Second because a 'Derived' is already added to the game object!\nA GameObject can "
              "only contain one 'Single' component",
              error);
}

TEST_F(ComponentRules, AddingByNameAcceptsTheEnginePrefixAndScriptNames)
{
    m_Scripting.AddScript("Mover");
    GameObject& a = NewObject("A");
    GameObject& b = NewObject("B");
    EngineString error;
    EXPECT_NE(nullptr, AddComponentByName(a, "ZentuEngine.Camera", &error));
    EXPECT_NE(nullptr, AddComponentByName(b, "Camera", &error));
    // Both objects end up with the same list, so the prefixed and the bare name lead to the same
    // engine class.
    EXPECT_EQ(ComponentClassNames(a), ComponentClassNames(b));
    EXPECT_EQ(nullptr, AddComponentByName(a, "Camera", &error));
    EXPECT_EQ("Can't add component 'Camera' to A because such a component is already added to the game object!", error);

    // No engine class has this name, so the script asset that AddScript made is found, and the
    // result is a MonoBehaviour rather than a class called Mover.
    Component* mover = AddComponentByName(a, "Mover", &error);
    ASSERT_NE(nullptr, mover);
    EXPECT_EQ(kClassMonoBehaviour, mover->GetClassID());

    EXPECT_EQ(nullptr, AddComponentByName(a, "NoSuchThing", &error));
    EXPECT_EQ("Can't add component because class 'NoSuchThing' doesn't exist!", error);
    EXPECT_EQ(nullptr, AddComponentByName(a, "ZentuEngine.Material", &error));
    EXPECT_EQ("Can't add component because 'Material' is not derived from Component.", error);
    EXPECT_EQ(nullptr, AddComponentByName(a, "zentuengine.Camera", &error)) << "the prefix is case-sensitive";
}

// This entry point has no error parameter: refusals and warnings go to the console, so the test
// captures it and searches for part of the text.
TEST_F(ComponentRules, AddingFromScriptWarnsAboutUnknownTypesAndLogsRefusals)
{
    GameObject& gameObject = NewObject("Obj");
    ConsoleCapture console;
    EXPECT_EQ(nullptr, AddComponentFromScript(gameObject, nullptr));
    EXPECT_NE(std::string::npos, console.Text().find("AddComponent asking for invalid type"));

    ScriptingClass& foreign = m_Scripting.AddClass("Dictionary", "System");
    // Cleared before each new expectation, so that a match can't come from an earlier message.
    console.Clear();
    EXPECT_EQ(nullptr, AddComponentFromScript(gameObject, &foreign));
    EXPECT_NE(std::string::npos,
              console.Text().find("AddComponent asking for \"Dictionary\" which is not a Zentu engine type."));

    ScriptingClass& camera = m_Scripting.AddClass("Camera", "ZentuEngine");
    void* wrapper = AddComponentFromScript(gameObject, &camera);
    // In this test world the wrapper handed back to script code is the component pointer itself,
    // which is also why it can be cast to Object further down.
    EXPECT_EQ(gameObject.FindComponentByClassID(kClassCamera), wrapper);
    console.Clear();
    EXPECT_EQ(nullptr, AddComponentFromScript(gameObject, &camera));
    EXPECT_NE(std::string::npos, console.Text().find("such a component is already added"));

    // Derives from MonoBehaviour but has no script asset. As a requirement such a class was
    // skipped; requested directly, it gets a script made on the spot, which the recorded call
    // shows.
    ScriptingClass& runtimeOnly = m_Scripting.AddClass("Spawned", "Game", &m_Scripting.monoBehaviour());
    void* behaviour = AddComponentFromScript(gameObject, &runtimeOnly);
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(Names{"createScript:Spawned"}, m_Scripting.calls);
    EXPECT_EQ(&runtimeOnly, m_Scripting.behaviourClasses[static_cast<Object*>(behaviour)]);
}

// Removal is judged by what would remain: a camera is held back only while it is the last one and
// FlareLayer still needs it.
TEST_F(ComponentRules, RemovalIsRefusedWhileADependantNeedsTheLastOfItsKind)
{
    GameObject& gameObject = NewObject("Obj");
    Component* flare = AddComponent(gameObject, kClassFlareLayer, nullptr, nullptr);
    ASSERT_NE(nullptr, flare);
    // Index 1 is the Camera created as a requirement, between the Transform at 0 and FlareLayer at
    // 2.
    Component& camera = gameObject.GetComponentAtIndex(1);

    EngineString error;
    EXPECT_FALSE(CanRemoveComponent(camera, &error));
    EXPECT_EQ("Can't remove Camera because FlareLayer depends on it", error);
    EXPECT_TRUE(CanRemoveComponent(*flare, &error));
    // A permitted removal empties the text left by the refusal before it.
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(CanRemoveComponent(gameObject.GetTransform(), &error));
    EXPECT_EQ("Can't destroy Transform component of 'Obj'. If you want to destroy the game object, please call "
              "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
              error);

    // With a second camera (added past the rules) either one may go.
    ASSERT_NE(nullptr, AddComponentWithClass(gameObject, kClassCamera, nullptr, nullptr));
    // One camera would still be there for FlareLayer after this one is gone, so the dependency no
    // longer blocks the removal.
    EXPECT_TRUE(CanRemoveComponent(camera, &error));

    // Produced without being attached to a game object, a component can't be removed from one, so
    // the answer is no. The fixture doesn't track it, so the test destroys it itself.
    TestComponent& detached = *static_cast<TestComponent*>(ProduceObject(kClassLight, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(CanRemoveComponent(detached, &error));
    DestroyObjectImmediate(&detached);
}

// Even the calls that skip the rule checks keep two limits: a second plain Transform is refused,
// and a class that can't be instantiated gives null with a text.
TEST_F(ComponentRules, UncheckedAddKeepsASingleTransform)
{
    GameObject& gameObject = NewObject("Obj");
    EngineString error;
    EXPECT_EQ(nullptr, AddComponentUnchecked(gameObject, kClassTransform, nullptr, nullptr, &error));
    EXPECT_EQ("Can't add a Transform component because one is already added.", error);

    // A RectTransform replaces the plain Transform and takes the first place.
    Component* rect = AddComponentWithClass(gameObject, kClassRectTransform, nullptr, &error);
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(Names{"RectTransform"}, ComponentClassNames(gameObject));
    // The lookup must return the new component, so the replaced Transform is gone from the
    // object's own view as well as from the list.
    EXPECT_EQ(rect, gameObject.FindTransformComponent());

    // Behaviour is turned away only when production fails. The checked path used for Renderer
    // above has a separate text for abstract classes.
    EXPECT_EQ(nullptr, AddComponentWithClass(gameObject, kClassBehaviour, nullptr, &error));
    EXPECT_EQ("Can't add component because the component 'Behaviour' can't be produced.", error);
}
} // namespace
