/*
 * Decides whether a component may be added to or removed from a game object, and carries out the
 * adding. An addition runs in two phases: a recursive check collects the requested class and its
 * missing requirements into a plan, and only when the whole plan passes are its entries produced,
 * attached and awakened in order. The entry points by name and from script only resolve their
 * argument to a class and then use the same path. Producing a component can run code that deletes
 * objects, so instance IDs are kept to find out whether an object still exists.
 */
#include "Runtime/Objects/ComponentRules.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// Callers that pass no text get no message composed at all.
template <class... Args>
bool Refuse(EngineString* error, const char* format, Args... args)
{
    // The result is false in every case, so a caller can set the message and refuse in one return
    // statement.
    if (error == nullptr)
        return false;
    if constexpr (sizeof...(Args) == 0)
        *error = format; // a message without arguments is its own text
    else
        *error = FormatString(format, args...);
    return false;
}

const char* ClassName(int classID)
{
    return ClassNameForID(classID);
}

bool IsPendingDerivedFrom(const AddPlanList& pending, int classID)
{
    for (const AddPlanEntry& entry : pending)
    {
        if (IsDerivedFromClassID(entry.classID, classID))
            return true;
    }
    return false;
}

// The managed class a component stands for: its script's class, or the class registered for its
// native class.
ScriptingClassPtr ManagedClassOf(int classID, ScriptingClassPtr scriptClass)
{
    return scriptClass != nullptr ? scriptClass : GetScriptingClassForClassID(classID);
}

bool ComponentIsOfManagedClass(Component& component, int classID, ScriptingClassPtr klass)
{
    // All script behaviours share native class IDs, so for them the managed class has to be asked
    // of the instance itself.
    ScriptingClassPtr own = IsDerivedFromClassID(classID, kClassMonoBehaviour) ? GetBehaviourScriptingClass(&component)
                                                                               : GetScriptingClassForClassID(classID);
    return IsScriptingSubclassOf(own, klass);
}

bool IsManagedRequirementSatisfied(GameObject& gameObject, const AddPlanList& pending, ScriptingClassPtr required)
{
    // Planned components count as if they were already there. Without that, two scripts requiring
    // each other would recurse without end.
    for (const AddPlanEntry& entry : pending)
    {
        if (IsScriptingSubclassOf(ManagedClassOf(entry.classID, entry.scriptClass), required))
            return true;
    }
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (pair.component != nullptr && ComponentIsOfManagedClass(*pair.component, pair.classID, required))
            return true;
    }
    return false;
}

bool CanAddAnotherComponent(GameObject& gameObject, int classID)
{
    if (gameObject.FindComponentConflictingWith(classID) != nullptr)
        return false;
    // A second AudioSource passes because its class is in the multiple list; a second Camera does
    // not.
    return gameObject.CountComponentsDerivedFrom(classID) == 0 || IsMultipleComponentAllowed(classID);
}

bool CheckScriptKind(Object* script, EngineString* error)
{
    int kind = GetScriptKind(script);
    if (kind == kScriptIsBehaviour)
        return true;
    const char* name = script->GetName();
    if (kind == kScriptClassNameMismatch)
        return Refuse(error,
                      "Can't add script behaviour %s. The scripts file name does not match the name of the class "
                      "defined in the script!",
                      name);
    // Tested before the remaining kinds, so an abstract class in an editor script is reported as
    // an editor script.
    if (IsEditorScript(script))
        return Refuse(error,
                      "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be "
                      "outside the 'Editor' folder.",
                      name);
    switch (kind)
    {
    case kScriptIsInterface:
        return Refuse(error, "Can't add script behaviour %s. The script can't be an interface!", name);
    case kScriptIsAbstract:
        return Refuse(error, "Can't add script behaviour %s. The script class can't be abstract!", name);
    case kScriptNotCompiled:
        return Refuse(error,
                      "Script %s has not finished compilation yet. Please wait until compilation of the script has "
                      "finished and try again.",
                      name);
    case kScriptIsGeneric:
        return Refuse(error, "Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name);
    default:
        return Refuse(error, "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
    }
}

bool CheckMultipleInclusion(GameObject& gameObject, ScriptingClassPtr scriptClass, EngineString* error)
{
    ScriptingClassPtr forbidding = GetParentTypeDisallowingMultipleInclusion(scriptClass);
    // No class in the script's ancestry forbids repetition, so the existing components need no
    // look.
    if (forbidding == nullptr)
        return true;
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (pair.component == nullptr || !IsDerivedFromClassID(pair.classID, kClassMonoBehaviour))
            continue;
        ScriptingClassPtr existing = GetBehaviourScriptingClass(pair.component);
        if (!IsScriptingSubclassOf(existing, forbidding))
            continue;
        const char* newName = GetScriptingClassName(scriptClass);
        const char* existingName = GetScriptingClassName(existing);
        // The longer message is for a ban declared on another class than the existing component's.
        // If Base forbids repetition and A and B derive from it, adding B beside A names Base as
        // the class allowed only once.
        if (existing == forbidding)
            return Refuse(error, "Can't add '%s' to %s because a '%s' is already added to the game object!", newName,
                          gameObject.GetName(), existingName);
        return Refuse(error,
                      "Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can "
                      "only contain one '%s' component",
                      newName, gameObject.GetName(), existingName, GetScriptingClassName(forbidding));
    }
    return true;
}

// A requirement U named by a script: a native engine class when it is one, else a script behaviour
// of U's script; false when U has no script asset (the requirement is skipped).
bool ResolveScriptRequirement(ScriptingClassPtr required, AddPlanEntry& entry)
{
    if (strcasecmp(GetScriptingClassNamespace(required), "ZentuEngine") == 0)
    {
        // A class in the engine namespace that is not a native component falls through to the
        // script search below.
        int classID = ClassIDForName(GetScriptingClassName(required));
        if (classID >= 0 && IsDerivedFromClassID(classID, kClassComponent))
        {
            entry = {classID, nullptr};
            return true;
        }
    }
    if (FindScriptForClass(required) == nullptr)
        return false;
    entry = {kClassMonoBehaviour, required};
    return true;
}

bool CheckScriptRequirements(GameObject& gameObject, ScriptingClassPtr scriptClass, AddPlanList& planned,
                             AddPlanList& pending, EngineString* error)
{
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    if (!GetRequiredComponentsOfScript(scriptClass, required))
        return true;
    for (ScriptingClassPtr klass : required)
    {
        // Requirements planned earlier in this loop are already in pending, so a class named twice
        // is planned once.
        if (klass == nullptr || IsManagedRequirementSatisfied(gameObject, pending, klass))
            continue;
        AddPlanEntry entry;
        if (!ResolveScriptRequirement(klass, entry))
            continue;
        // The concrete-class check goes first because its message lists the classes that would do,
        // while the general check would only say that the class is abstract.
        if (!CheckRequiredClassIsConcrete(gameObject, entry.classID, error) ||
            !CanAddComponent(gameObject, entry.classID, entry.scriptClass, planned, pending, error))
            return false;
    }
    return true;
}
} // namespace

// Checks one class and, recursively, whatever it requires that is neither present nor pending. On
// success the class and its missing requirements have been appended to planned, requirements
// first; the game object itself is not changed. On failure both lists may hold entries of the
// abandoned attempt, so the caller must discard them. The tests run in a fixed order and the first
// that fails supplies the message.
bool CanAddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, AddPlanList& planned,
                     AddPlanList& pending, EngineString* error)
{
    const char* name = gameObject.GetName();
    if (gameObject.IsBeingDestroyed())
        return Refuse(error, "Can't add component to object that is being destroyed.");
    if (!IsDerivedFromClassID(classID, kClassComponent))
        return Refuse(error, "Can't add component because '%s' is not derived from Component.", ClassName(classID));
    if (Component* existing = gameObject.FindComponentConflictingWith(classID))
        return Refuse(error, "Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                      ClassName(classID), name, existing->GetClassName());
    // The test above covers attached components; this one covers those still to be added. A script
    // requiring both SpriteRenderer and MeshFilter is refused here on an object that has neither.
    for (int conflicting : GetConflictingComponentClasses(classID))
    {
        if (IsPendingDerivedFrom(pending, conflicting))
            return Refuse(error, "Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                          ClassName(classID), name, ClassName(conflicting));
    }
    // Conflicts have already been ruled out, so a failure here means that the class is present and
    // may not be repeated.
    if (!CanAddAnotherComponent(gameObject, classID))
        return Refuse(error, "Can't add component '%s' to %s because such a component is already added to the game object!",
                      ClassName(classID), name);
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 0x8) != 0)
        return Refuse(error,
                      "Can't add component '%s' to %s because the game object is a generated prefab and can only be "
                      "modified through an AssetPostprocessor.",
                      ClassName(classID), name);
    const ClassRecord* record = FindClassRecord(classID);
    if (record != nullptr && record->isAbstract)
        return Refuse(error,
                      "Cannot add component of type '%s' because it is abstract. Add component of type that is derived "
                      "from '%s' instead.",
                      ClassName(classID), ClassName(classID));

    // Entered before the requirements are followed, so that they see this class: it can satisfy a
    // requirement of theirs, which ends cycles, and it can conflict with them.
    pending.push_back({classID, scriptClass});

    for (int required : GetRequiredComponentClasses(classID))
    {
        if (gameObject.FindComponentDerivedFrom(required) != nullptr || IsPendingDerivedFrom(pending, required))
            continue;
        if (!CheckRequiredClassIsConcrete(gameObject, required, error) ||
            !CanAddComponent(gameObject, required, nullptr, planned, pending, error))
            return false;
    }

    if (classID == kClassMonoBehaviour)
    {
        Object* script = FindScriptForClass(scriptClass);
        // A class without a script asset skips this check; the rules below still apply to it.
        if (script != nullptr && !CheckScriptKind(script, error))
            return false;
        if (!CheckMultipleInclusion(gameObject, scriptClass, error) ||
            !CheckScriptRequirements(gameObject, scriptClass, planned, pending, error))
            return false;
    }

    // Entered after the requirements, which puts them first in the plan. For a FlareLayer on an
    // object with neither Camera nor Transform, pending reads FlareLayer, Camera, Transform and
    // planned reads Transform, Camera, FlareLayer.
    planned.push_back({classID, scriptClass});
    return true;
}

// An abstract requirement cannot be added automatically, because the choice among its concrete
// classes belongs to the caller. The message offers them joined by "or", in the form 'A' or 'B'.
bool CheckRequiredClassIsConcrete(GameObject& gameObject, int classID, EngineString* error)
{
    const ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr || !record->isAbstract)
        return true;
    // Collecting and formatting the list is wasted work when nobody reads it.
    if (error == nullptr)
        return false;
    dynamic_array<int32_t> concrete(kMemTempAlloc);
    CollectDerivedClassIDs(classID, concrete, true);
    EngineString list;
    for (int32_t derived : concrete)
    {
        if (!list.empty())
            list += " or ";
        list += FormatString("'%s'", ClassName(derived));
    }
    return Refuse(error, "Adding component failed. Add required component of type %s to the game object '%s' first.",
                  list.c_str(), gameObject.GetName());
}

Component* AddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    AddPlanList planned(kMemTempAlloc);
    AddPlanList pending(kMemTempAlloc);
    // A refusal anywhere in the chain returns before the first component is produced, so the game
    // object is left as it was.
    if (!CanAddComponent(gameObject, classID, scriptClass, planned, pending, error))
        return nullptr;

    Component* last = nullptr;
    for (const AddPlanEntry& entry : planned)
    {
        // Refusing overwrites its string, so each entry writes to a fresh one and the texts are
        // joined here. One entry's failure does not stop the loop.
        EngineString own;
        last = AddComponentWithClass(gameObject, entry.classID, entry.scriptClass, &own);
        if (error != nullptr && !own.empty())
            *error += own;
    }
    // The requested class is the last entry of the plan, so this is the requested component, or
    // null if that one could not be added.
    return last;
}

Component* AddComponentWithClass(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                 EngineString* error)
{
    return AddComponentUnchecked(gameObject, classID, scriptClass, FindScriptForClass(scriptClass), error);
}

// Produces, attaches and awakens one component without consulting the add rules, apart from
// refusing a second Transform. Callers are expected to have run the check first. Null means that
// the component could not be made or that it was deleted again during the steps below.
Component* AddComponentUnchecked(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, Object* script,
                                 EngineString* error)
{
    if (classID == kClassTransform && gameObject.FindComponentByClassID(kClassTransform) != nullptr)
    {
        Refuse(error, "Can't add a %s component because one is already added.", "Transform");
        return nullptr;
    }
    Object* produced = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
    // The cast gives null both when nothing was produced and when the object is no component.
    Component* component = CastObjectTo<Component>(produced);
    if (component == nullptr)
    {
        // A factory that made something else than a component must not leak it.
        DeleteObject(produced);
        Refuse(error, "Can't add component because the component '%s' can't be produced.", ClassName(classID));
        return nullptr;
    }
    // Noted while the component surely exists. After the steps below the pointer may dangle, so
    // survival is tested by looking up this ID and not by touching the component.
    int instanceID = component->GetInstanceID();
    component->Reset();
    gameObject.AddComponentInternal(component);

    if (classID == kClassMonoBehaviour)
    {
        // With a script asset the behaviour takes its class from the script; otherwise the class
        // is set directly and the instance created from it.
        if (script != nullptr)
            SetBehaviourScript(component, script);
        else
            SetBehaviourClassAndCreateInstance(component, scriptClass);
        // Creating the managed instance can run script code, which may have destroyed the
        // component.
        if (FindObjectInMap(instanceID) == nullptr)
            return nullptr;
    }

    // For a behaviour this reset comes after its script or class was set, unlike the one before
    // attaching.
    component->Reset();
    component->ResetAfterAdd();
    if (classID == kClassTransform || classID == kClassRectTransform)
    {
        gameObject.EnsureSingleTransformFirst(classID == kClassTransform, true);
        // Merging into a transform already there deletes the new one.
        if (FindObjectInMap(instanceID) == nullptr)
            return nullptr;
    }
    // Waking comes last, when the component is attached, reset and, for a transform, in its place
    // in the list.
    component->Awake(kAwakeAddedFromCode);
    return component;
}

Component* AddComponentByName(GameObject& gameObject, const char* className, EngineString* error)
{
    static const char kPrefix[] = "ZentuEngine.";
    // The prefix has 12 characters without its terminator, so "ZentuEngine.Camera" becomes
    // "Camera". The comparison is case-sensitive, and other names are used whole.
    if (std::strncmp(className, kPrefix, sizeof(kPrefix) - 1) == 0)
        className += sizeof(kPrefix) - 1;

    int classID = ClassIDForName(className);
    if (classID >= 0 && IsDerivedFromClassID(classID, kClassComponent))
        return AddComponent(gameObject, classID, nullptr, error);
    // Reached also when the name belongs to a native class that is no component, so a script of
    // that name can still be found. The class ID then selects the message if there is none.
    if (Object* script = FindScriptByClassName(className))
        return AddComponent(gameObject, kClassMonoBehaviour, GetScriptClass(script), error);
    if (classID < 0)
        Refuse(error, "Can't add component because class '%s' doesn't exist!", className);
    else
        Refuse(error, "Can't add component because '%s' is not derived from Component.", className);
    return nullptr;
}

void* AddComponentFromScript(GameObject& gameObject, void* typeObject)
{
    ScriptingClassPtr klass = GetScriptingClassOfTypeObject(typeObject);
    if (klass == nullptr)
    {
        WarningString("AddComponent asking for invalid type");
        return nullptr;
    }

    // Adding can run script code that destroys the game object, so the reference may be unusable
    // by the time a failure is logged.
    int gameObjectID = gameObject.GetInstanceID();
    EngineString error;
    Component* component;
    if (IsScriptingSubclassOf(klass, GetMonoBehaviourScriptingClass()))
    {
        // The script is created before the adding starts, because both the check and the attaching
        // look it up by class.
        if (FindScriptForClass(klass) == nullptr)
            CreateScriptForClass(klass);
        component = AddComponent(gameObject, kClassMonoBehaviour, klass, &error);
    }
    else
    {
        const char* name = GetScriptingClassName(klass);
        int classID = ClassIDForName(name);
        if (classID < 0)
        {
            WarningString(FormatString("AddComponent asking for \"%s\" which is not a Zentu engine type.", name).c_str());
            return nullptr;
        }
        component = AddComponent(gameObject, classID, nullptr, &error);
    }

    if (component != nullptr)
        return GetScriptingWrapper(component);
    // If the game object is gone, the message is logged with ID 0, tied to no object.
    LogString(error.c_str(), FindObjectInMap(gameObjectID) != nullptr ? gameObjectID : 0);
    return nullptr;
}

bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // A component that is detached or not in its owner's list is refused without a message, and
    // error keeps its old content.
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    int classID = component.GetClassID();
    if (classID == kClassTransform)
        return Refuse(error,
                      "Can't destroy Transform component of '%s'. If you want to destroy the game object, please call "
                      "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                      gameObject->GetName());

    bool isScript = IsDerivedFromClassID(classID, kClassMonoBehaviour);
    ScriptingClassPtr scriptClass = isScript ? GetBehaviourScriptingClass(&component) : nullptr;
    EngineString dependants;
    // Counts the components of the same kind, the one to be removed included. With one Camera and
    // a FlareLayer the count is 1 and the removal is refused; with two Cameras it is 2, and the
    // remaining one still serves the FlareLayer.
    int sameKind = 0;
    for (const GameObject::ComponentPair& pair : gameObject->GetComponentContainer())
    {
        const dynamic_array<int32_t>& required = GetRequiredComponentClasses(pair.classID);
        if (std::find(required.begin(), required.end(), classID) != required.end())
        {
            if (!dependants.empty())
                dependants += ", ";
            dependants += ClassName(pair.classID);
        }
        // Scripts are the same kind only when their managed classes are equal, since the native ID
        // would lump all behaviours together. Each true condition adds 1.
        if (isScript)
            sameKind += scriptClass != nullptr && pair.component != nullptr &&
                        IsDerivedFromClassID(pair.classID, kClassMonoBehaviour) &&
                        GetBehaviourScriptingClass(pair.component) == scriptClass;
        else
            sameKind += pair.classID == classID;
    }

    if (sameKind < 2 && !dependants.empty())
    {
        EngineString removed = isScript ? EngineString(GetScriptingClassName(scriptClass)) + " (Script)"
                                        : EngineString(ClassName(classID));
        return Refuse(error, "Can't remove %s because %s depends on it", removed.c_str(), dependants.c_str());
    }
    // Clears any earlier text, so that an allowed removal leaves an empty message.
    if (error != nullptr)
        error->clear();
    return true;
}
