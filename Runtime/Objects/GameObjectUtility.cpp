/*
 * Creates game objects from code, searches them by tag, component or hierarchy, and turns objects
 * into text for messages. Creation runs in a fixed order: produce the object, reset and name it,
 * awaken it, activate it if wanted, then add components by name. The tag searches, and the main
 * camera search built on them, share one walk over the list of active tagged game objects, so
 * inactive ones are not found. The casts at the end accept null and carry the lookups that start
 * from a plain Object.
 */
#include "Runtime/Objects/GameObjectUtility.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Core/Utilities/TextConversion.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// The built-in tag of the main camera.
constexpr int kMainCameraTag = 5;

GameObject& ProduceGameObject()
{
    // The object comes back without a name and not yet awakened; callers have to run one of the
    // set-up functions on it.
    Object* object = ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    return *static_cast<GameObject*>(object);
}

// The visitor returns false to stop. The list is circular, so reaching the head, which has no
// owner, ends the walk. The next link is read after the visit, so a visitor must not take the
// visited game object out of the list by changing its tag or activity.
template <class Visit>
void ForEachActiveTagged(Visit visit)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    for (const ActiveListLink* link = lists->tagged.next; link != &lists->tagged; link = link->next)
    {
        if (!visit(*link->owner))
            return;
    }
}

GameObject* OwningGameObject(Object* object)
{
    if (GameObject* gameObject = CastToGameObject(object))
        return gameObject;
    Component* component = CastToComponent(object);
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}
} // namespace

// --- Creation ---

GameObject& CreateGameObject(const char* name, const char* firstComponent, ...)
{
    // The variable arguments must end with nullptr, or the loop in AddComponentsByNamesV reads
    // past them.
    GameObject& gameObject = ProduceGameObject();
    SetUpNewGameObject(gameObject, name);
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNamesV(gameObject, firstComponent, names);
    va_end(names);
    return gameObject;
}

GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* firstComponent,
                                          ...)
{
    GameObject& gameObject = ProduceGameObject();
    // Set before the first component exists; AddComponentInternal passes the flags on to each
    // component it adds.
    gameObject.SetHideFlags(hideFlags);
    if (activate)
        SetUpNewGameObject(gameObject, name);
    else
        SetUpNewGameObjectInactive(gameObject, name);
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNamesV(gameObject, firstComponent, names);
    va_end(names);
    return gameObject;
}

void SetUpNewGameObject(GameObject& gameObject, const char* name)
{
    SetUpNewGameObjectInactive(gameObject, name);
    gameObject.Activate();
}

void SetUpNewGameObjectInactive(GameObject& gameObject, const char* name)
{
    // Layer, tag and name are in place before Awake runs, and SetUpNewGameObject activates after
    // it.
    gameObject.Reset();
    gameObject.SetName(name);
    gameObject.Awake(kAwakeAddedFromCode);
}

void AddComponentsByNamesV(GameObject& gameObject, const char* firstName, va_list names)
{
    EngineString error;
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        // A name that cannot be added is logged and the loop goes on, so the result may lack some
        // of the requested components.
        if (AddComponentByName(gameObject, name, &error) == nullptr)
            ErrorString(error.c_str());
    }
}

void AddComponentsByNames(GameObject& gameObject, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsByNamesV(gameObject, firstName, names);
    va_end(names);
}

GameObject& NewGameObjectFromScript(const char* name)
{
    // Only a null name gets the default; an empty one is kept. The Transform is requested by name
    // because the set-up functions add no components.
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

void ResetObjectToDefaults(Object& object)
{
    object.Reset();
    object.ResetAfterAdd();
    object.Awake(kAwakeDefault);
}

// --- Broadcast ---

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // Handlers may create or destroy game objects, so the loop runs over a snapshot of instance
    // IDs instead of pointers. An ID that no longer resolves is skipped, a game object created
    // meanwhile is not reached, and activity is tested when its turn comes.
    dynamic_array<int32_t> snapshot(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassGameObject, snapshot, false);
    for (int32_t instanceID : snapshot)
    {
        GameObject* gameObject = CastToGameObject(FindObjectInMap(instanceID));
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            gameObject->SendMessageToComponents(message, data);
    }
}

// --- Hierarchy queries ---

Component* GameObject::FindComponentInParents(int classID) const
{
    for (Transform* transform = FindTransformComponent(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            return nullptr;
        if (Component* found = gameObject->FindComponentByClassID(classID))
            return found;
    }
    return nullptr;
}

Component* FindComponentOfClassOrScript(GameObject& gameObject, int classID, Object* script)
{
    // For other classes the script argument is ignored and a derived class also matches. For
    // MonoBehaviour the script decides, and without a script class nothing is found.
    if (classID != kClassMonoBehaviour)
        return gameObject.FindComponentDerivedFrom(classID);
    ScriptingClassPtr scriptClass = GetScriptClass(script);
    if (scriptClass == nullptr)
        return nullptr;
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (pair.component == nullptr || !IsDerivedFromClassID(pair.classID, kClassMonoBehaviour) ||
            !BehaviourHasManagedInstance(pair.component))
            continue;
        if (IsScriptingSubclassOf(GetBehaviourScriptingClass(pair.component), scriptClass))
            return pair.component;
    }
    return nullptr;
}

// Appends to out without clearing it. A game object's own matches come before those of its
// children, and inactive game objects are searched too; the recursion goes as deep as the
// hierarchy.
void CollectComponentsInHierarchy(GameObject& gameObject, int classID, dynamic_array<Component*>& out)
{
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (IsDerivedFromClassID(pair.classID, classID))
            out.push_back(pair.component);
    }
    if (Transform* transform = gameObject.FindTransformComponent())
        ForEachChildGameObject(*transform, [&](GameObject& child) { CollectComponentsInHierarchy(child, classID, out); });
}

// --- Tags ---

GameObject* FindGameObjectWithTag(int tag)
{
    GameObject* found = nullptr;
    ForEachActiveTagged([&](GameObject& gameObject) {
        if (gameObject.GetTag() == tag)
            found = &gameObject;
        return found == nullptr;
    });
    return found;
}

void FindGameObjectsWithTag(int tag, dynamic_array<GameObject*>& out)
{
    ForEachActiveTagged([&](GameObject& gameObject) {
        if (gameObject.GetTag() == tag)
            out.push_back(&gameObject);
        return true;
    });
}

Behaviour* FindMainCamera()
{
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* gameObject : tagged)
    {
        // Goes on to the next tagged game object when this one has no camera or a disabled one, so
        // the first enabled camera in list order wins.
        Component* camera = gameObject->FindComponentByClassID(kClassCamera);
        if (camera != nullptr && static_cast<Behaviour*>(camera)->GetEnabled())
            return static_cast<Behaviour*>(camera);
    }
    return nullptr;
}

int TagFromNameForScript(const UTF16String* name)
{
    if (name == nullptr)
    {
        RaiseNullReferenceException("Tag: tag name is null.");
        return -1;
    }
    // Up to three bytes per UTF-16 unit, and the terminating zero.
    EngineString utf8(size_t(name->GetLength()) * 3 + 1, '\0');
    int length = 0;
    UTF16ToUTF8(name->GetUnits(), name->GetLength(), utf8.data(), &length);
    // Cuts the buffer to the bytes written: "Player" has 6 units, gets 19 bytes and ends up with
    // 6.
    utf8.resize(size_t(length));

    TagManager* tags = static_cast<TagManager*>(GetManagerInSlotOrNull(kTagManagerSlot));
    // Without a tag manager each name counts as undefined and raises the exception below.
    int tag = tags != nullptr ? tags->NameToTag(utf8.c_str()) : -1;
    if (tag < 0)
        RaiseEngineException(FormatString("Tag: %s is not defined.", utf8.c_str()).c_str());
    return tag;
}

// --- Text ---

EngineString GetHierarchyPath(Object* object)
{
    GameObject* gameObject = OwningGameObject(object);
    if (gameObject == nullptr)
        return EngineString();
    EngineString path(gameObject->GetName());
    Transform* transform = gameObject->FindTransformComponent();
    // Walks from the object towards the root and puts each parent in front: C, then B/C, then
    // A/B/C. A game object without a Transform yields just its own name.
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        path = EngineString(parent->GetName()) + "/" + path;
    return path;
}

EngineString DescribeHierarchyPath(Object* object)
{
    EngineString path = GetHierarchyPath(object);
    // Empty for an object without a game object, but also for a root whose name is empty.
    if (path.empty())
        return path;
    return "Scene hierarchy path \"" + path + "\"";
}

EngineString DescribeObject(Object* object)
{
    if (object == nullptr)
        return "null";
    // Scripts share one native class, so the managed class name is what tells them apart.
    if (object->GetClassID() == kClassMonoBehaviour)
        return FormatString("%s (%s)", object->GetName(),
                            GetScriptingClassFullName(GetBehaviourScriptingClass(object)));
    return FormatString("%s (ZentuEngine.%s)", object->GetName(), object->GetClassName());
}

// --- Casts ---

GameObject* CastToGameObject(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(kClassGameObject) ? static_cast<GameObject*>(object) : nullptr;
}

Component* CastToComponent(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(kClassComponent) ? static_cast<Component*>(object) : nullptr;
}

Component* CastToMonoBehaviour(Object* object)
{
    // Classes derived from MonoBehaviour pass too, unlike the exact class test in DescribeObject.
    return object != nullptr && object->IsDerivedFrom(kClassMonoBehaviour) ? static_cast<Component*>(object) : nullptr;
}
