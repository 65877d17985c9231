/*
 * Carries out the object operations that scripts ask for by managed type, name or instance ID:
 * component queries, finding objects, destruction, making scriptable objects and calling script
 * methods by name. Managed classes are first mapped to native class IDs, native objects are then
 * filtered, and the results go back as managed wrappers in an array, a list or singly. Methods
 * called on scripts can destroy the objects being worked on, so the code that runs them holds
 * instance IDs and looks the objects up again afterwards. The results are gathered in arrays that
 * start on stack buffers.
 */
#include "Runtime/Mono/ScriptingUtilities.h"

#include <cstring>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// The managed generic list's size and version follow its items array.
constexpr size_t kListSizeOffset = 24;
// The size is a 32-bit integer at 24, so the version follows at 28. FillComponentQueryList writes
// both as raw memory, so these offsets must agree with the managed list's layout.
constexpr size_t kListVersionOffset = 28;
constexpr int kMatchesOnStack = 32;
constexpr int kCandidatesOnStack = 256;
// Hide-flag value of objects that FindObjectsOfType leaves out except in mode 2.
constexpr int kHideFlagsLeftOutOfFind = 4;

// Null while there is no scripting manager; callers have to test it.
const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

// What a component query looks for: a native class ID (kind 0) or a managed class that only script
// behaviours can be (kind 2).
struct SearchKey
{
    int classID; // -1 for kind 2
    zm::ClassRecord* klass;
};

// Without a manager, or for a class that has no native ID, the ID is -1 and ComponentMatches
// compares managed classes instead.
SearchKey ResolveComponentSearchKey(zm::ClassRecord* klass)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    int classID = manager ? manager->FindClassIDForClass(klass) : -1;
    return SearchKey{classID, klass};
}

// A native key is settled by the native class hierarchy alone. A managed key can match only script
// behaviours, and one whose class is unresolved (null) does not match.
bool ComponentMatches(Component& component, const SearchKey& key)
{
    if (key.classID >= 0)
        return component.IsDerivedFrom(key.classID);
    if (!component.IsDerivedFrom(kClassMonoBehaviour))
        return false;
    zm::ClassRecord* scriptClass = static_cast<MonoBehaviour&>(component).GetClass();
    return scriptClass != nullptr && IsScriptingSubclassOf(scriptClass, key.klass);
}

// Appends matches to the caller's array, which it holds by reference and which must outlive the
// search. With first only set, true travels up through the nested calls and ends the whole walk.
class ComponentSearch
{
public:
    ComponentSearch(const SearchKey& key, bool includeInactive, bool firstOnly, dynamic_array<Component*>& matches)
        : m_Key(key), m_IncludeInactive(includeInactive), m_FirstOnly(firstOnly), m_Matches(matches)
    {
    }

    // Each returns true once the search is over (first only and found).
    bool Search(GameObject& gameObject)
    {
        // Skips this game object's components only; SearchDescendants and SearchAncestors still
        // carry on to its relatives.
        if (!m_IncludeInactive && !gameObject.IsActiveInHierarchy())
            return false;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component& component = gameObject.GetComponentAtIndex(i);
            if (!ComponentMatches(component, m_Key))
                continue;
            m_Matches.push_back(&component);
            if (m_FirstOnly)
                return true;
        }
        return false;
    }
    bool SearchAncestors(GameObject& start)
    {
        // Begins with the start object's own transform, so matches come nearest first.
        for (Transform* transform = start.FindTransformComponent(); transform; transform = transform->GetParent())
            if (GameObject* gameObject = transform->GetGameObjectPtr(); gameObject && Search(*gameObject))
                return true;
        return false;
    }
    bool SearchDescendants(GameObject& gameObject)
    {
        // The object itself comes before its children and each child's subtree is finished before
        // the next child. For A with children B and C, and D under B, the order is A, B, D, C.
        if (Search(gameObject))
            return true;
        Transform* transform = gameObject.FindTransformComponent();
        if (transform == nullptr)
            return false;
        for (int i = 0; i < transform->GetChildCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr(); child && SearchDescendants(*child))
                return true;
        return false;
    }

private:
    SearchKey m_Key;
    bool m_IncludeInactive;
    bool m_FirstOnly;
    dynamic_array<Component*>& m_Matches;
};

// The list form of a component query: the list's items array is reused when it is long enough (the
// stale tail nulled), else replaced by one of exactly the matches' length; the size becomes the match
// count and the version moves on, as any change of the list does.
void FillComponentQueryList(System::Object* list, const dynamic_array<Component*>& matches,
                            zm::ClassRecord* elementClass)
{
    // Falls back to the first field after the object header when the items field is not found.
    const zm::FieldRecord* itemsField = GetGenericListItemsField(list->GetClass());
    char* base = reinterpret_cast<char*>(list);
    auto** items = reinterpret_cast<System::Array**>(base + (itemsField ? itemsField->offset : zm::kObjectHeaderSize));
    int count = int(matches.size());
    // With 3 matches an items array of 8 is kept: elements 0 to 2 are set, 3 to 7 become null and
    // the size becomes 3. With 10 matches it is replaced by an array of 10.
    if (*items == nullptr || GetScriptingArrayLength(*items) < count)
        *items = CreateScriptingArray(elementClass, count);
    System::Array* array = *items;
    int length = GetScriptingArrayLength(array);
    // Runs over the array's full length, not just the matches, so that old references beyond the
    // new size do not keep objects alive for the collector.
    for (int i = 0; i < length; ++i)
        SetScriptingArrayReferenceElement(array, i,
                                          i < count ? GetOrCreateScriptingWrapper(matches[size_t(i)]) : nullptr);
    *reinterpret_cast<int32_t*>(base + kListSizeOffset) = count;
    *reinterpret_cast<int32_t*>(base + kListVersionOffset) += 1;
}

// Mode 1 leaves out objects with the hide flag, persistent objects and inactive ones. Mode 2
// leaves out nothing. Any other mode tests the hide flag only.
bool ObjectIsLeftOutOfFind(Object& object, int mode)
{
    if (mode != 2 && (object.GetHideFlags() & kHideFlagsLeftOutOfFind) != 0)
        return true;
    if (mode != 1)
        return false;
    if (object.IsPersistent())
        return true;
    // A game object is judged by its own active state, a component further down by that of its
    // game object. Objects that are neither are kept.
    if (object.IsDerivedFrom(kClassGameObject))
        return !static_cast<GameObject&>(object).IsActiveInHierarchy();
    if (!object.IsDerivedFrom(kClassComponent))
        return false;
    // Scriptable objects are MonoBehaviours natively but need no game object; without this
    // exception the null test below would drop them.
    if (object.IsDerivedFrom(kClassMonoBehaviour) &&
        static_cast<MonoBehaviour&>(object).GetScriptKind() == kMonoScriptScriptableObject)
        return false;
    GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
    return gameObject == nullptr || !gameObject->IsActiveInHierarchy();
}

// Reads the component count afresh on each pass, because SetEnabled can run script code that
// changes the components.
void DisableBehaviours(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom(kClassBehaviour))
            static_cast<Behaviour&>(component).SetEnabled(false);
    }
}

// A new scriptable object of the class (or of the script's class), reset and woken as an object made
// from code; its managed instance. instance: the object under construction to bind, or null.
MonoBehaviour* CreateScriptableObject(zm::ClassRecord* klass, MonoScript* script, System::Object* instance)
{
    auto* behaviour =
        static_cast<MonoBehaviour*>(ProduceObject(kClassMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    if (behaviour == nullptr)
        return nullptr;
    // With a script the behaviour is bound through the script's instance ID and klass is not used;
    // otherwise klass is bound directly. One of the two must be given.
    if (script != nullptr)
        behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()), instance);
    else
        behaviour->SetClassAndCreateInstance(klass, instance);
    // Both need the class and managed instance bound above, so they come last.
    behaviour->Reset();
    behaviour->Awake(kAwakeAddedFromCode);
    return behaviour;
}
} // namespace

// ---- Component queries -----------------------------------------------------------------------------

System::Object* FindComponentsByManagedType(const ComponentQuery& query)
{
    // A null type is raised to the script as an argument exception, unlike in
    // FindObjectsOfTypeForScript, which logs an error and answers null.
    if (query.type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    zm::ClassRecord* klass = GetScriptingClassFromSystemType(query.type);
    SearchKey key = ResolveComponentSearchKey(klass);

    Component* onStack[kMatchesOnStack];
    dynamic_array<Component*> matches(kMemTempAlloc);
    // Lends the stack buffer to the array, and clear() then sets the size back to 0 so that
    // push_back starts at the first element.
    matches.AssignExternal(onStack, onStack + kMatchesOnStack);
    matches.clear();
    ComponentSearch search(key, query.includeInactive, query.firstOnly, matches);
    // Without a game object, or for a recursive query whose direction is neither 0 nor 1, nothing
    // is searched and the result is simply empty.
    if (query.gameObject != nullptr)
    {
        if (!query.recursive)
            search.Search(*query.gameObject);
        else if (query.direction == 1)
            search.SearchAncestors(*query.gameObject);
        else if (query.direction == 0)
            search.SearchDescendants(*query.gameObject);
    }

    // First only takes precedence over the list: the single wrapper or null is returned and a
    // given list is left untouched.
    if (query.firstOnly)
        return matches.empty() ? nullptr : GetOrCreateScriptingWrapper(matches[0]);
    const CommonScriptingClasses* common = Common();
    // A typed array gets the queried class as its element type, otherwise the common Component
    // class is used. Without the common classes the queried class serves in both cases.
    zm::ClassRecord* elementClass = query.typedArray || common == nullptr ? klass : common->component;
    if (query.list != nullptr)
    {
        // The list itself carries the result, so the null returned here does not mean that nothing
        // was found.
        FillComponentQueryList(query.list, matches, elementClass);
        return nullptr;
    }
    System::Array* array = CreateScriptingArray(elementClass, int(matches.size()));
    for (size_t i = 0; i < matches.size(); ++i)
        SetScriptingArrayReferenceElement(array, int32_t(i), GetOrCreateScriptingWrapper(matches[i]));
    return reinterpret_cast<System::Object*>(array);
}

System::Object* GetComponentByTypeFast(GameObject& gameObject, System::Object* type)
{
    zm::ClassRecord* klass = type ? GetScriptingClassFromSystemType(type) : nullptr;
    ScriptingManager* manager = GetScriptingManagerOrNull();
    int classID = klass && manager ? manager->FindClassIDForClass(klass) : -1;
    // A class with a native ID is answered by the game object directly, with no match array or
    // query. Script classes, and a null type, go on to the general query below.
    if (classID >= 0)
        return GetOrCreateScriptingWrapper(gameObject.FindComponentDerivedFrom(classID));
    ComponentQuery query{&gameObject, type, nullptr, false, true, true, 0, true};
    return FindComponentsByManagedType(query);
}

// ---- Objects by type -------------------------------------------------------------------------------

System::Array* FindObjectsOfTypeForScript(System::Object* type, int mode)
{
    zm::ClassRecord* klass = type ? GetScriptingClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    // This may be the ID of a base class. For a script class Enemy derived from MonoBehaviour,
    // with no native class of that name, it is MonoBehaviour's, so the candidates below include
    // other scripts too.
    int classID = GetClassIDForScriptingClass(klass);
    if (classID < 0 || FindClassRecord(classID) == nullptr)
    {
        ErrorString(
            FormatString("FindAllObjectsOfType: The type has to be derived from ZentuEngine.Object. Type is %s.",
                         GetScriptingClassName(klass))
                .c_str());
        return nullptr;
    }

    Object* candidatesOnStack[kCandidatesOnStack];
    dynamic_array<Object*> candidates(kMemTempAlloc);
    candidates.AssignExternal(candidatesOnStack, candidatesOnStack + kCandidatesOnStack);
    candidates.clear();
    CollectObjectsOfClass(classID, candidates, true);

    // The kept wrappers stay on this stack (or in the spill buffer) only while their engine objects,
    // which hold them by GC handle, are alive.
    System::Object* keptOnStack[kCandidatesOnStack];
    dynamic_array<System::Object*> kept(kMemTempAlloc);
    kept.AssignExternal(keptOnStack, keptOnStack + kCandidatesOnStack);
    kept.clear();
    for (Object* object : candidates)
    {
        if (ObjectIsLeftOutOfFind(*object, mode))
            continue;
        System::Object* wrapper = GetOrCreateScriptingWrapper(object);
        // Narrows the candidates from the native base class to the class asked for: in the example
        // above only wrappers whose class is Enemy or derives from it stay.
        if (wrapper != nullptr && IsScriptingSubclassOf(wrapper->GetClass(), klass))
            kept.push_back(wrapper);
    }
    // No match gives an array of length 0; null is returned only for the invalid types above.
    return CreateScriptingReferenceArray(kept.data(), int(kept.size()), klass);
}

System::Array* CreateScriptingReferenceArray(System::Object* const* objects, int count, zm::ClassRecord* elementClass)
{
    // The array has exactly count elements, and objects must hold at least that many. A count of 0
    // does not read objects at all.
    System::Array* array = CreateScriptingArray(elementClass, count);
    for (int i = 0; i < count; ++i)
        SetScriptingArrayReferenceElement(array, i, objects[i]);
    return array;
}

System::Object* ScriptingWrapperForInstanceID(int32_t instanceID)
{
    // Zero stands for no object, so it is answered without a lookup.
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(DereferenceInstanceID(instanceID));
}

int GetClassIDForScriptingClass(zm::ClassRecord* klass)
{
    const CommonScriptingClasses* common = Common();
    if (common == nullptr || common->object == nullptr)
        return -1;
    // Climbs from the class towards its bases and takes the first one whose name belongs to a
    // fitting native class. It stops with -1 once a class no longer derives from the engine's
    // common object class.
    for (zm::ClassRecord* current = klass; current != nullptr && IsScriptingSubclassOf(current, common->object);
         current = GetScriptingClassParent(current))
    {
        const char* name = GetScriptingClassName(current);
        // Scriptable objects are produced natively as MonoBehaviour (see CreateScriptableObject),
        // so the managed base class has to be looked up under that name. The namespace test keeps
        // a user's class of the same name from being translated.
        if (std::strcmp(name, "ScriptableObject") == 0 &&
            std::strcmp(GetScriptingClassNamespace(current), "ZentuEngine") == 0)
            name = "MonoBehaviour";
        // A script class named like a native class stands for it only when both are behaviours or
        // neither is.
        bool isBehaviour = (common->monoBehaviour && IsScriptingSubclassOf(current, common->monoBehaviour)) ||
                           (common->scriptableObject && IsScriptingSubclassOf(current, common->scriptableObject));
        // Take a script behaviour that happens to be named Light while a native class Light
        // exists: that ID does not derive from MonoBehaviour but the script does, so the two sides
        // differ and the loop climbs on to MonoBehaviour.
        int classID = ClassIDForName(name);
        if (classID >= 0 && IsDerivedFromClassID(classID, kClassMonoBehaviour) == isBehaviour)
            return classID;
    }
    return -1;
}

// ---- Destruction -----------------------------------------------------------------------------------

void DestroyObjectWithDelay(int32_t instanceID, float delay)
{
    // Outside play mode the request is refused with an error and nothing is destroyed.
    if (!ApplicationIsPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr)
        return;
    // With no delay the behaviours are switched off at once, although the destruction itself still
    // goes through DestroyObjectDelayed. With a delay of 2, say, the object stays enabled while it
    // waits.
    if (delay <= 0.0f)
    {
        // Destroying a single behaviour disables just that one; destroying a game object disables
        // its behaviours and those of the child game objects visited.
        if (object->IsDerivedFrom(kClassBehaviour))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->IsDerivedFrom(kClassGameObject))
        {
            auto& gameObject = static_cast<GameObject&>(*object);
            DisableBehaviours(gameObject);
            if (Transform* transform = gameObject.FindTransformComponent())
                ForEachChildGameObject(*transform, [](GameObject& child) { DisableBehaviours(child); });
        }
        // A disabled script may have destroyed the object meanwhile.
        object = FindObjectInMap(instanceID);
        // The old pointer must not be used after SetEnabled, so the object was looked up again by
        // its ID.
        if (object == nullptr)
            return;
    }
    DestroyObjectDelayed(object, delay);
}

void DestroyObjectNow(Object* object, bool)
{
    // Goes straight to immediate destruction, without the play mode test and the disabling that
    // DestroyObjectWithDelay does. The bool parameter is ignored.
    DestroyObjectImmediate(object, 0);
}

// ---- Scriptable objects ----------------------------------------------------------------------------

System::Object* CreateScriptableObjectFromType(System::Object* type)
{
    // A null or unresolved type gives null without logging.
    zm::ClassRecord* klass = type ? GetScriptingClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = CreateScriptableObject(klass, nullptr, nullptr);
    return behaviour ? behaviour->GetInstance() : nullptr;
}

System::Object* CreateScriptableObjectFromName(const char* className)
{
    MonoManager* manager = GetMonoManagerPtr();
    Object* found = manager ? manager->FindScriptByClassName(className) : nullptr;
    // The lookup returns a plain Object, so its class is checked before the cast. A missing
    // manager, an unknown name and an object of another class all end in the same error.
    auto* script = found && found->IsDerivedFrom(kClassMonoScript) ? static_cast<MonoScript*>(found) : nullptr;
    if (script == nullptr)
    {
        ErrorString(
            FormatString("Instance of %s couldn't be created because there is no script with that name.", className)
                .c_str());
        return nullptr;
    }
    // Checked before the class is, so a script of another kind gets this message even if its class
    // is also unresolved.
    if (script->GetScriptKind() != kMonoScriptScriptableObject)
    {
        ErrorString(FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                                 "ScriptableObject.",
                                 className)
                        .c_str());
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        ErrorString(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!",
                                 className)
                        .c_str());
        return nullptr;
    }
    // Passes the script rather than its class, so the new object is bound to the script by
    // instance ID.
    MonoBehaviour* behaviour = CreateScriptableObject(nullptr, script, nullptr);
    return behaviour ? behaviour->GetInstance() : nullptr;
}

int32_t CreateScriptableObjectForNew(System::Object* managed)
{
    // A managed object that already has an engine object keeps it; without this test a second one
    // would be bound to the same instance.
    if (int32_t instanceID = GetInstanceIDFromWrapper(managed))
        return instanceID;
    zm::ClassRecord* klass = managed->GetClass();
    const char* namespaze = GetScriptingClassNamespace(klass);
    // The separator is dropped for an empty namespace: class Foo in Game reads "Game.Foo must be",
    // without a namespace "Foo must be".
    WarningString(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead "
                               "of new %s.",
                               namespaze, namespaze[0] != '\0' ? "." : "", klass->name, klass->name)
                      .c_str());
    // Hands over the managed object under construction so that the new behaviour binds to it
    // instead of making an instance of its own. If no behaviour could be produced the ID is 0.
    MonoBehaviour* behaviour = CreateScriptableObject(klass, nullptr, managed);
    return behaviour ? behaviour->GetInstanceID() : 0;
}

// ---- Messages by name ------------------------------------------------------------------------------

bool CallScriptMethodByName(GameObject& gameObject, const char* name, System::Object* argument)
{
    // An inactive game object receives no messages, and the answer is the same false as when no
    // script has the method.
    if (!gameObject.IsActiveInHierarchy() || gameObject.GetComponentCount() == 0)
        return false;
    // The called methods may add or destroy components: walk a snapshot of IDs and re-resolve each.
    int32_t gameObjectID = gameObject.GetInstanceID();
    int32_t onStack[kMatchesOnStack];
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    behaviours.AssignExternal(onStack, onStack + kMatchesOnStack);
    behaviours.clear();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Component& component = gameObject.GetComponentAtIndex(i); component.IsDerivedFrom(kClassMonoBehaviour))
            behaviours.push_back(component.GetInstanceID());
    bool called = false;
    for (int32_t instanceID : behaviours)
    {
        // The cast relies on the snapshot holding only IDs of MonoBehaviours.
        auto* behaviour = static_cast<MonoBehaviour*>(FindObjectInMap(instanceID));
        // Skips behaviours destroyed by an earlier call in this loop and those without a managed
        // instance.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethodRef method = behaviour->FindScriptMethod(name);
        if (!method)
            continue;
        behaviour->CallMethodHandlingCoroutine(method, argument);
        called = true;
        // Once the game object itself is gone the remaining behaviours are not called. The answer
        // is true because a method has just run.
        if (FindObjectInMap(gameObjectID) == nullptr)
            return true;
    }
    return called;
}

bool CallScriptMethodByNameUpwards(GameObject& gameObject, const char* name, System::Object* argument)
{
    bool called = false;
    // Only the ID is carried from one level to the next, since a pointer might not survive the
    // script calls.
    int32_t next = gameObject.GetInstanceID();
    while (next != 0)
    {
        auto* current = static_cast<GameObject*>(FindObjectInMap(next));
        if (current == nullptr)
            break;
        // Calls at each level whether or not a lower one answered. An inactive level adds false
        // but does not stop the climb.
        called |= CallScriptMethodByName(*current, name, argument);
        // The call may have moved or destroyed the game object: its parent is read afterwards.
        current = static_cast<GameObject*>(FindObjectInMap(next));
        // If the object was destroyed by the call, each step here yields null, next becomes 0 and
        // the climb ends. If it was moved, the climb follows its new parent.
        Transform* transform = current ? current->FindTransformComponent() : nullptr;
        Transform* parent = transform ? transform->GetParent() : nullptr;
        GameObject* parentObject = parent ? parent->GetGameObjectPtr() : nullptr;
        next = parentObject ? parentObject->GetInstanceID() : 0;
    }
    return called;
}

bool SendScriptMessage(GameObject& gameObject, const char* name, System::Object* argument)
{
    // Reaches this game object's own behaviours only; SendScriptMessageUpwards goes on through the
    // parents.
    return CallScriptMethodByName(gameObject, name, argument);
}

bool SendScriptMessageUpwards(GameObject& gameObject, const char* name, System::Object* argument)
{
    return CallScriptMethodByNameUpwards(gameObject, name, argument);
}
