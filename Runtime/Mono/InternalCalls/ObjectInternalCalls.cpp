/*
 * Carries out script calls on engine objects, components, transforms, behaviours and resources. A
 * typical call turns the managed receiver into a native reference, converts text arguments to
 * UTF-8, does the work on the native object and hands back a managed wrapper, string or array.
 * Object arguments that may be absent are converted to pointers instead, and those can be null.
 * Component searches other than the fast path fill in one query record and pass it to a shared
 * finder. Nothing is kept between calls here: the tag, scripting and resource managers are fetched
 * whenever they are needed.
 */
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Instantiate.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/ResourceManager.h"

namespace
{
System::Object* Wrap(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

// Expects null-terminated text. GameObject_get_tag does not go through here because it passes the
// length along with the characters.
System::String* NewString(const char* text)
{
    return CreateScriptingString(text);
}

// The tag number of a script's tag name: a null name and a name the tag manager does not hold raise.
int TagFromScriptString(System::String* name)
{
    // Null is tested on the managed string before it is converted, so a null name gets its own
    // message instead of being looked up as a tag.
    if (IsScriptingStringRefNull(name))
        RaiseNullReferenceExceptionFormatted("Tag: tag name is null.");
    EngineString text = ScriptingStringArgumentToUTF8(name);
    int tag = GetTagManager().NameToTag(text.c_str());
    // Only a negative number means the name is unknown; zero counts as a defined tag and is
    // returned like the others.
    if (tag < 0)
        RaiseZentuException("Tag: %s is not defined.", text.c_str());
    return tag;
}

// Fills in the three fields that every search needs. The empty braces give the remaining fields
// their defaults, so a caller sets only the flags that differ, and a flag it leaves out keeps its
// default.
ComponentQuery MakeQuery(GameObject* gameObject, System::Object* type, System::Object* list)
{
    ComponentQuery query{};
    query.gameObject = gameObject;
    query.type = type;
    query.list = list;
    return query;
}

// Looks up one component for both the Component and the GameObject entry points. The result goes
// out twice, through the slot found from addressBehindResult and as the return value.
// receiverIsGameObject must match the real kind of self, since it alone picks the cast below.
System::Object* GetComponentFastPath(System::Object* self, System::Object* type, void* addressBehindResult,
                                     bool receiverIsGameObject)
{
    // The slot is cleared before the receiver is converted, so leaving early from the conversion
    // or the lookup leaves null there and not whatever the caller's memory held before.
    System::Object** slot = ScriptingResultSlot(addressBehindResult);
    *slot = nullptr;
    Object& receiver = ScriptingObjectToNative<Object>(self);
    // A game object is searched directly, while a component is searched through the game object it
    // sits on. A component without one gives a null result and raises nothing here.
    GameObject* gameObject = receiverIsGameObject ? static_cast<GameObject*>(&receiver)
                                                  : static_cast<Component&>(receiver).GetGameObjectPtr();
    System::Object* result = gameObject ? GetComponentByTypeFast(*gameObject, type) : nullptr;
    *slot = result;
    return result;
}

// A script component: an engine object with an instance ID whose class derives from MonoBehaviour.
MonoBehaviour& ScriptComponentReceiver(System::Object* self, const char* refusal)
{
    // The receiver is converted as a plain Object first, so that its class can be tested before it
    // is treated as a MonoBehaviour. The static cast at the end checks nothing itself and depends
    // on this test.
    Object& object = ScriptingObjectToNative<Object>(self);
    // Either condition is enough to refuse: an instance ID of 0, or a class that does not derive
    // from MonoBehaviour. The caller supplies the message, so starting and stopping report
    // different texts.
    if (object.GetInstanceID() == 0 || !object.IsDerivedFrom(kClassMonoBehaviour))
        RaiseArgumentException("%s", refusal);
    return static_cast<MonoBehaviour&>(object);
}

const char* const kCannotStart = "Coroutines can only be started from a MonoBehaviour";
const char* const kCannotStop = "Coroutines can only be stopped on a MonoBehaviour";

// The rect transform's setters skip values that differ from the current one by less than the larger
// of 8e-5 and a millionth of the larger magnitude, component by component, so that layout round-trips
// do not mark the transform changed.
bool RectValueChanged(const Vector2f& current, const Vector2f& value)
{
    // The components are copied into arrays so that one loop can apply the same test to x and y,
    // each with its own tolerance.
    const float a[2] = {current.x, current.y};
    const float b[2] = {value.x, value.y};
    for (int i = 0; i < 2; ++i)
    {
        // The fixed floor applies up to a magnitude of 80, where a millionth equals 8e-5; beyond
        // that the tolerance grows with the value. At 2000 it is 0.002, so a step to 2000.001
        // counts as unchanged and a step to 2000.01 counts as a change.
        float tolerance = std::max(8e-5f, 1e-6f * std::max(std::fabs(a[i]), std::fabs(b[i])));
        if (std::fabs(a[i] - b[i]) >= tolerance)
            return true;
    }
    return false;
}

// The getter and setter are template arguments, so one body serves each of the rect properties
// that scripts can write. The getter has to return a const reference and the setter has to take
// one, or the member pointers will not match.
template <const Vector2f& (RectTransform::*Get)() const, void (RectTransform::*Set)(const Vector2f&)>
void SetRectValue(System::Object* self, const Vector2f* value)
{
    RectTransform& rect = ScriptingObjectToNative<RectTransform>(self);
    // When either component has changed, the whole vector is written, including the component that
    // was within tolerance.
    if (RectValueChanged((rect.*Get)(), *value))
        (rect.*Set)(*value);
}
} // namespace

// ---- Object ----------------------------------------------------------------------------------------

System::String* Object_ToString(System::Object* object)
{
    // The described text is a temporary that lives until the end of the statement, which covers
    // the NewString call that reads it.
    return NewString(DescribeObject(ScriptingArgumentToNative<Object>(object)).c_str());
}

System::String* Object_get_name(System::Object* self)
{
    return NewString(ScriptingObjectToNative<Object>(self).GetName());
}

// The delayed destruction is asked for by instance ID and not by pointer. An argument without a
// native object behind it is passed on as ID 0.
void Object_Destroy(System::Object* object, float delay)
{
    // A destroyed object's wrapper keeps its instance ID; it must not reach the delayed destruction.
    DestroyObjectWithDelay(ScriptingArgumentToNative<Object>(object) ? GetInstanceIDFromWrapper(object) : 0, delay);
}

// Unlike Object_Destroy, this passes the native pointer itself, which can be null, and takes no
// delay.
void Object_DestroyImmediate(System::Object* object, bool allowDestroyingAssets)
{
    DestroyObjectNow(ScriptingArgumentToNative<Object>(object), allowDestroyingAssets);
}

void Object_DontDestroyOnLoad(System::Object* object)
{
    // An argument without a native object is ignored quietly, because the call below needs a
    // reference.
    if (Object* native = ScriptingArgumentToNative<Object>(object))
        KeepObjectThroughSceneLoads(*native);
}

void Object_set_hideFlags(System::Object* self, int32_t flags)
{
    ScriptingObjectToNative<Object>(self).SetHideFlags(flags);
}

void Object_set_name(System::Object* self, System::String* name)
{
    Object& object = ScriptingObjectToNative<Object>(self);
    object.SetName(ScriptingStringArgumentToUTF8(name).c_str());
}

// The position and rotation come by pointer and are both read unconditionally, so neither may be
// null. The wrapper returned is that of the new copy, not of the source.
System::Object* Object_INTERNAL_CALL_Internal_InstantiateSingle(System::Object* source, const Vector3f* position,
                                                                const Quaternionf* rotation)
{
    Object& object = ScriptingObjectToNative<Object>(source);
    return Wrap(InstantiateWithPositionAndRotation(object, *position, *rotation));
}

System::Object* Object_Internal_CloneSingle(System::Object* source)
{
    return Wrap(Instantiate(ScriptingObjectToNative<Object>(source)));
}

System::Array* Object_FindObjectsOfType(System::Object* type)
{
    return FindObjectsOfTypeForScript(type, 1);
}

// ---- Component -------------------------------------------------------------------------------------

System::Object* Component_GetComponentFastPath(System::Object* self, System::Object* type, void* addressBehindResult)
{
    return GetComponentFastPath(self, type, addressBehindResult, false);
}

// Matches are delivered through resultList, and the finder's return value is dropped. Components
// on inactive objects are included. If the component has no game object, no search runs and this
// call leaves the list as it was.
void Component_GetComponentsForListInternal(System::Object* self, System::Object* type, System::Object* resultList)
{
    Component& component = ScriptingObjectToNative<Component>(self);
    ComponentQuery query = MakeQuery(component.GetGameObjectPtr(), type, resultList);
    query.includeInactive = true;
    if (query.gameObject)
        FindComponentsByManagedType(query);
}

// The message goes to the game object and not just to this component. Without a game object it is
// dropped with no error. The unnamed last integer is not read.
void Component_SendMessage(System::Object* self, System::String* methodName, System::Object* value, int32_t)
{
    Component& component = ScriptingObjectToNative<Component>(self);
    EngineString name = ScriptingStringArgumentToUTF8(methodName);
    if (GameObject* gameObject = component.GetGameObjectPtr())
        SendScriptMessage(*gameObject, name.c_str(), value);
}

// Works like Component_SendMessage, but hands the message to the upward variant, starting from the
// component's own game object.
void Component_SendMessageUpwards(System::Object* self, System::String* methodName, System::Object* value, int32_t)
{
    Component& component = ScriptingObjectToNative<Component>(self);
    EngineString name = ScriptingStringArgumentToUTF8(methodName);
    if (GameObject* gameObject = component.GetGameObjectPtr())
        SendScriptMessageUpwards(*gameObject, name.c_str(), value);
}

System::Object* Component_get_gameObject(System::Object* self)
{
    return Wrap(ScriptingObjectToNative<Component>(self).GetGameObjectPtr());
}

// Relies on the transform being the component at index 0 of its game object;
// GameObject_get_transform relies on the same order. Changing that order would make both return
// the wrong component.
System::Object* Component_get_transform(System::Object* self)
{
    GameObject* gameObject = ScriptingObjectToNative<Component>(self).GetGameObjectPtr();
    // This has to come before the lookup, which dereferences the game object.
    // Component_get_gameObject has no such test and gives Wrap the pointer as it is.
    if (gameObject == nullptr)
        RaiseZentuException("The component is not attached to any game object!");
    return Wrap(&gameObject->GetComponentAtIndex(0));
}

// ---- GameObject ------------------------------------------------------------------------------------

System::Object* GameObject_GetComponentsInternal(System::Object* self, System::Object* type, bool typedArray,
                                                 bool recursive, bool includeInactive, bool searchUpward,
                                                 System::Object* resultList)
{
    // The receiver must be a game object with a native side, since its address goes straight into
    // the query. The caller's flags are copied unchanged, and resultList is passed on to the
    // finder with them.
    ComponentQuery query = MakeQuery(&ScriptingObjectToNative<GameObject>(self), type, resultList);
    query.typedArray = typedArray;
    query.recursive = recursive;
    query.includeInactive = includeInactive;
    // The direction is a number in the query: 1 searches upward and 0 is used otherwise.
    query.direction = searchUpward ? 1 : 0;
    return FindComponentsByManagedType(query);
}

// Gives the same answer as GameObject_get_activeInHierarchy. The object's own setting is read by
// GameObject_get_activeSelf instead.
bool GameObject_get_active(System::Object* self)
{
    return ScriptingObjectToNative<GameObject>(self).IsActiveInHierarchy();
}

bool GameObject_get_activeInHierarchy(System::Object* self)
{
    return ScriptingObjectToNative<GameObject>(self).IsActiveInHierarchy();
}

bool GameObject_get_activeSelf(System::Object* self)
{
    return ScriptingObjectToNative<GameObject>(self).IsActive();
}

int32_t GameObject_get_layer(System::Object* self)
{
    return int32_t(ScriptingObjectToNative<GameObject>(self).GetLayer());
}

System::String* GameObject_get_tag(System::Object* self)
{
    // The object stores a tag number, and the tag manager turns it into a name. An empty name
    // means that the number has no tag defined for it, which raises instead of returning an empty
    // string.
    const EngineString& name = GetTagManager().TagToName(ScriptingObjectToNative<GameObject>(self).GetTag());
    if (name.empty())
        RaiseZentuException("GameObject has undefined tag!");
    return CreateScriptingStringWithLength(name.c_str(), name.size());
}

System::Object* GameObject_GetComponentFastPath(System::Object* self, System::Object* type, void* addressBehindResult)
{
    return GetComponentFastPath(self, type, addressBehindResult, true);
}

// Here self is a managed object still waiting for its native half, so it is not converted as in
// the other calls. The native game object is created first and then bound to self.
void GameObject_Internal_CreateGameObject(System::Object* self, System::String* name)
{
    EngineString text = ScriptingStringArgumentToUTF8(name);
    // A null managed name is passed as a null pointer, so that it stays distinct from an empty
    // name. The converted text is held in a local so that its characters outlive the call.
    GameObject& gameObject = NewGameObjectFromScript(IsScriptingStringRefNull(name) ? nullptr : text.c_str());
    BindScriptingWrapper(self, gameObject);
}

void GameObject_SendMessage(System::Object* self, System::String* methodName, System::Object* value, int32_t)
{
    GameObject& gameObject = ScriptingObjectToNative<GameObject>(self);
    // The converted name is a temporary, but it lives until the whole send has returned.
    SendScriptMessage(gameObject, ScriptingStringArgumentToUTF8(methodName).c_str(), value);
}

void GameObject_SetActive(System::Object* self, bool value)
{
    ScriptingObjectToNative<GameObject>(self).SetActive(value);
}

void GameObject_SetActiveRecursively(System::Object* self, bool value)
{
    ScriptingObjectToNative<GameObject>(self).SetActiveRecursively(value);
}

void GameObject_set_active(System::Object* self, bool value)
{
    ScriptingObjectToNative<GameObject>(self).SetActive(value);
}

void GameObject_set_layer(System::Object* self, int32_t layer)
{
    GameObject& gameObject = ScriptingObjectToNative<GameObject>(self);
    // The range is tested while the value is still signed: 0 and 31 pass, -1 and 32 do not.
    // Converting first would turn -1 into 4294967295.
    if (layer < 0 || layer > 31)
    {
        // A bad layer is logged against this object's instance ID and the old layer stays. No
        // exception is raised, so the script carries on.
        ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                    gameObject.GetInstanceID());
        return;
    }
    gameObject.SetLayer(uint32_t(layer));
}

void GameObject_set_tag(System::Object* self, System::String* tag)
{
    GameObject& gameObject = ScriptingObjectToNative<GameObject>(self);
    // The name is resolved before SetTag runs, so a null or undefined name raises and the object
    // keeps its tag.
    gameObject.SetTag(TagFromScriptString(tag));
}

// Asks for the first match only, with inactive objects included and no result list. Resources_Load
// uses the same settings when it searches a loaded game object.
System::Object* GameObject_GetComponent(System::Object* self, System::Object* type)
{
    ComponentQuery query = MakeQuery(&ScriptingObjectToNative<GameObject>(self), type, nullptr);
    query.firstOnly = true;
    query.typedArray = true;
    query.includeInactive = true;
    return FindComponentsByManagedType(query);
}

System::Object* GameObject_Internal_AddComponentWithType(System::Object* self, System::Object* type)
{
    GameObject& gameObject = ScriptingObjectToNative<GameObject>(self);
    return static_cast<System::Object*>(AddComponentFromScript(gameObject, type));
}

System::Object* GameObject_Find(System::String* path)
{
    Transform* transform = FindActiveTransformByPath(ScriptingStringArgumentToUTF8(path).c_str());
    // The path lookup yields a transform, while scripts expect its game object. A path that
    // matches nothing returns null and does not raise.
    return transform ? Wrap(transform->GetGameObjectPtr()) : nullptr;
}

// An undefined tag raises inside TagFromScriptString, so it is reported differently from a defined
// tag that no object carries.
System::Object* GameObject_FindGameObjectWithTag(System::String* tag)
{
    return Wrap(FindGameObjectWithTag(TagFromScriptString(tag)));
}

// The matches are collected natively first, because the managed array needs its length when it is
// created. With no matches the array is created with length 0 and the loop does not run.
System::Array* GameObject_FindGameObjectsWithTag(System::String* tag)
{
    int number = TagFromScriptString(tag);
    dynamic_array<GameObject*> found(kMemTempAlloc);
    FindGameObjectsWithTag(number, found);
    ScriptingManager* manager = GetScriptingManagerOrNull();
    // A missing scripting manager and a class that is not loaded both end up as a null class, so
    // the single test below covers the two cases.
    zm::ClassRecord* elementClass = manager ? manager->GetClassForClassID(kClassGameObject) : nullptr;
    if (elementClass == nullptr)
        RaiseZentuException("The managed GameObject class is not loaded.");
    System::Array* result = CreateScriptingArray(elementClass, int(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayReferenceElement(result, int32_t(i), Wrap(found[i]));
    return result;
}

System::Object* GameObject_get_transform(System::Object* self)
{
    return Wrap(&ScriptingObjectToNative<GameObject>(self).GetComponentAtIndex(0));
}

// ---- Transform -------------------------------------------------------------------------------------

bool Transform_IsChildOf(System::Object* self, System::Object* parent)
{
    // Both transforms are converted to references, so the parent is a required argument here,
    // unlike in Transform_SetParent.
    Transform& transform = ScriptingObjectToNative<Transform>(self);
    return transform.IsChildOf(ScriptingObjectToNative<Transform>(parent));
}

int32_t Transform_get_childCount(System::Object* self)
{
    return ScriptingObjectToNative<Transform>(self).GetChildCount();
}

// Turns the transform so that its forward axis points at worldPosition, with worldUp as the up
// hint. A target that is practically at the transform's own position leaves the rotation alone if
// no look rotation can be built.
void Transform_INTERNAL_CALL_LookAt(System::Object* self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = ScriptingObjectToNative<Transform>(self);
    Vector3f forward = *worldPosition - transform.GetPosition();
    Quaternionf rotation = Quaternionf::identity();
    if (!LookRotationToQuaternion(forward, *worldUp, rotation))
    {
        float length = Magnitude(forward);
        // Written as a negated comparison so that a length that is not a number also returns here.
        // It also keeps the division below away from zero.
        if (!(length > 1e-5f))
            return;
        // The fallback drops worldUp and takes the rotation from +Z to the unit direction. If the
        // look rotation fails for a target at (0, 5, 0) seen from the origin, the length is 5 and
        // +Z is turned onto (0, 1, 0).
        rotation = FromToRotationQuaternion(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
    }
    transform.SetRotation(rotation);
}

void Transform_INTERNAL_CALL_RotateAroundInternal(System::Object* self, const Vector3f* axis, float angle)
{
    ScriptingObjectToNative<Transform>(self).RotateAround(*axis, angle);
}

// This and the transform getters after it write through the caller's pointer, which must not be
// null. The four point and direction conversions further down return their vector by value
// instead.
void Transform_INTERNAL_get_localEulerAngles(System::Object* self, Vector3f* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetLocalEulerAngles();
}

void Transform_INTERNAL_get_localPosition(System::Object* self, Vector3f* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetLocalPosition();
}

void Transform_INTERNAL_get_localRotation(System::Object* self, Quaternionf* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetLocalRotation();
}

void Transform_INTERNAL_get_localScale(System::Object* self, Vector3f* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetLocalScale();
}

void Transform_INTERNAL_get_localToWorldMatrix(System::Object* self, Matrix4x4f* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetLocalToWorldMatrix();
}

void Transform_INTERNAL_get_lossyScale(System::Object* self, Vector3f* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetLossyScale();
}

void Transform_INTERNAL_get_position(System::Object* self, Vector3f* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetPosition();
}

void Transform_INTERNAL_get_rotation(System::Object* self, Quaternionf* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetRotation();
}

void Transform_INTERNAL_get_worldToLocalMatrix(System::Object* self, Matrix4x4f* value)
{
    *value = ScriptingObjectToNative<Transform>(self).GetWorldToLocalMatrix();
}

void Transform_INTERNAL_set_localEulerAngles(System::Object* self, const Vector3f* value)
{
    ScriptingObjectToNative<Transform>(self).SetLocalEulerAngles(*value);
}

void Transform_INTERNAL_set_localPosition(System::Object* self, const Vector3f* value)
{
    ScriptingObjectToNative<Transform>(self).SetLocalPosition(*value);
}

void Transform_INTERNAL_set_localRotation(System::Object* self, const Quaternionf* value)
{
    ScriptingObjectToNative<Transform>(self).SetLocalRotation(*value);
}

void Transform_INTERNAL_set_localScale(System::Object* self, const Vector3f* value)
{
    ScriptingObjectToNative<Transform>(self).SetLocalScale(*value);
}

void Transform_INTERNAL_set_position(System::Object* self, const Vector3f* value)
{
    ScriptingObjectToNative<Transform>(self).SetPosition(*value);
}

void Transform_INTERNAL_set_rotation(System::Object* self, const Quaternionf* value)
{
    ScriptingObjectToNative<Transform>(self).SetRotation(*value);
}

void Transform_SetAsFirstSibling(System::Object* self)
{
    ScriptingObjectToNative<Transform>(self).SetSiblingIndex(0, true);
}

// The parent is converted to a pointer, so a null one can reach SetParent, while self has to have
// a native transform. The flag chooses whether the world or the local position is kept.
void Transform_SetParent(System::Object* self, System::Object* parent, bool worldPositionStays)
{
    Transform& transform = ScriptingObjectToNative<Transform>(self);
    transform.SetParent(ScriptingArgumentToNative<Transform>(parent),
                        worldPositionStays ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
}

// Equivalent to Transform_SetParent with worldPositionStays set to true.
void Transform_set_parentInternal(System::Object* self, System::Object* parent)
{
    Transform& transform = ScriptingObjectToNative<Transform>(self);
    transform.SetParent(ScriptingArgumentToNative<Transform>(parent), Transform::kWorldPositionStays);
}

System::Object* Transform_Find(System::Object* self, System::String* path)
{
    Transform& transform = ScriptingObjectToNative<Transform>(self);
    return Wrap(transform.FindDescendantByPath(ScriptingStringArgumentToUTF8(path).c_str(), false));
}

System::Object* Transform_GetChild(System::Object* self, int32_t index)
{
    Transform& transform = ScriptingObjectToNative<Transform>(self);
    // GetChild returns a reference and so cannot report a missing child, which is why the index is
    // tested first. With three children, 0 to 2 are accepted and -1 and 3 raise.
    if (index < 0 || index >= transform.GetChildCount())
        RaiseZentuException("Transform child out of bounds");
    return Wrap(&transform.GetChild(index));
}

System::Object* Transform_get_parentInternal(System::Object* self)
{
    // The parent arrives as a pointer and goes to Wrap unchecked, whereas the root in the next
    // call is a reference and therefore always present.
    return Wrap(ScriptingObjectToNative<Transform>(self).GetParent());
}

System::Object* Transform_get_root(System::Object* self)
{
    return Wrap(&ScriptingObjectToNative<Transform>(self).GetRoot());
}

Vector3f Transform_INTERNAL_CALL_InverseTransformDirection(System::Object* self, const Vector3f* direction)
{
    return ScriptingObjectToNative<Transform>(self).InverseTransformDirection(*direction);
}

Vector3f Transform_INTERNAL_CALL_InverseTransformPoint(System::Object* self, const Vector3f* point)
{
    return ScriptingObjectToNative<Transform>(self).InverseTransformPoint(*point);
}

Vector3f Transform_INTERNAL_CALL_TransformDirection(System::Object* self, const Vector3f* direction)
{
    return ScriptingObjectToNative<Transform>(self).TransformDirection(*direction);
}

Vector3f Transform_INTERNAL_CALL_TransformPoint(System::Object* self, const Vector3f* point)
{
    return ScriptingObjectToNative<Transform>(self).TransformPoint(*point);
}

// ---- RectTransform ---------------------------------------------------------------------------------

void RectTransform_INTERNAL_get_anchorMax(System::Object* self, Vector2f* value)
{
    *value = ScriptingObjectToNative<RectTransform>(self).GetAnchorMax();
}

void RectTransform_INTERNAL_get_anchorMin(System::Object* self, Vector2f* value)
{
    *value = ScriptingObjectToNative<RectTransform>(self).GetAnchorMin();
}

void RectTransform_INTERNAL_get_anchoredPosition(System::Object* self, Vector2f* value)
{
    *value = ScriptingObjectToNative<RectTransform>(self).GetAnchoredPosition();
}

void RectTransform_INTERNAL_get_pivot(System::Object* self, Vector2f* value)
{
    *value = ScriptingObjectToNative<RectTransform>(self).GetPivot();
}

void RectTransform_INTERNAL_get_rect(System::Object* self, Rectf* value)
{
    *value = ScriptingObjectToNative<RectTransform>(self).GetRect();
}

void RectTransform_INTERNAL_get_sizeDelta(System::Object* self, Vector2f* value)
{
    *value = ScriptingObjectToNative<RectTransform>(self).GetSizeDelta();
}

// Small changes are filtered out by SetRectValue. Going from 0.5 to 0.50005 differs by 5e-5, below
// the 8e-5 floor, and is skipped; going to 0.5001 is written.
void RectTransform_INTERNAL_set_anchorMax(System::Object* self, const Vector2f* value)
{
    SetRectValue<&RectTransform::GetAnchorMax, &RectTransform::SetAnchorMax>(self, value);
}

void RectTransform_INTERNAL_set_anchorMin(System::Object* self, const Vector2f* value)
{
    SetRectValue<&RectTransform::GetAnchorMin, &RectTransform::SetAnchorMin>(self, value);
}

void RectTransform_INTERNAL_set_anchoredPosition(System::Object* self, const Vector2f* value)
{
    SetRectValue<&RectTransform::GetAnchoredPosition, &RectTransform::SetAnchoredPosition>(self, value);
}

void RectTransform_INTERNAL_set_pivot(System::Object* self, const Vector2f* value)
{
    SetRectValue<&RectTransform::GetPivot, &RectTransform::SetPivot>(self, value);
}

void RectTransform_INTERNAL_set_sizeDelta(System::Object* self, const Vector2f* value)
{
    SetRectValue<&RectTransform::GetSizeDelta, &RectTransform::SetSizeDelta>(self, value);
}

// ---- Behaviour -------------------------------------------------------------------------------------

bool Behaviour_get_enabled(System::Object* self)
{
    return ScriptingObjectToNative<Behaviour>(self).GetEnabled();
}

// Reads whether the behaviour has been added to its manager, not its enabled setting, so it can
// differ from Behaviour_get_enabled.
bool Behaviour_get_isActiveAndEnabled(System::Object* self)
{
    return ScriptingObjectToNative<Behaviour>(self).IsAddedToManager();
}

void Behaviour_set_enabled(System::Object* self, bool value)
{
    ScriptingObjectToNative<Behaviour>(self).SetEnabled(value);
}

// ---- MonoBehaviour ---------------------------------------------------------------------------------

void MonoBehaviour_CancelInvoke(System::Object* self, System::String* methodName)
{
    MonoBehaviour& behaviour = ScriptingObjectToNative<MonoBehaviour>(self);
    behaviour.CancelInvoke(ScriptingStringArgumentToUTF8(methodName).c_str());
}

void MonoBehaviour_Internal_CancelInvokeAll(System::Object* self)
{
    ScriptingObjectToNative<MonoBehaviour>(self).CancelAllInvokes();
}

// A one-time call is scheduled as a repeating one with a rate of 0. MonoBehaviour_InvokeRepeating
// with a repeatRate of 0 therefore makes exactly the same request.
void MonoBehaviour_Invoke(System::Object* self, System::String* methodName, float time)
{
    ScheduleScriptInvoke(ScriptingObjectToNative<Object>(self), methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(System::Object* self, System::String* methodName, float time, float repeatRate)
{
    ScheduleScriptInvoke(ScriptingObjectToNative<Object>(self), methodName, time, repeatRate);
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(System::Object* self, System::Object* enumerator)
{
    // The enumerator is checked before the receiver, so when both are wrong the null argument is
    // the one reported.
    ScriptingNullGuard(enumerator);
    ScriptComponentReceiver(self, kCannotStop).StopCoroutineByEnumerator(enumerator);
}

void MonoBehaviour_StopCoroutine_Auto(System::Object* self, System::Object* coroutine)
{
    // Two guards are needed: the inner one covers the managed coroutine object, the outer one a
    // managed object that has no native record behind it.
    Coroutine* record = ScriptingNullGuard(GetCoroutineFromManaged(ScriptingNullGuard(coroutine)));
    ScriptComponentReceiver(self, kCannotStop).StopCoroutine(record);
}

System::Object* MonoBehaviour_StartCoroutine(System::Object* self, System::String* methodName, System::Object* value)
{
    // The name is guarded while it is still a managed string, before the receiver check and the
    // conversion. The other start and stop calls also guard their argument first.
    ScriptingNullGuard(methodName);
    MonoBehaviour& behaviour = ScriptComponentReceiver(self, kCannotStart);
    // The start may run script code that changes what the managed string's converted text lived in;
    // the name is the native's own copy for the whole start.
    EngineString name = ScriptingStringArgumentToUTF8(methodName);
    return behaviour.StartCoroutineByNameManaged(name.c_str(), value);
}

System::Object* MonoBehaviour_StartCoroutine_Auto(System::Object* self, System::Object* enumerator)
{
    ScriptingNullGuard(enumerator);
    return ScriptComponentReceiver(self, kCannotStart).StartCoroutineFromManaged(enumerator);
}

// ---- Resources -------------------------------------------------------------------------------------

System::Object* Resources_Load(System::String* path, System::Object* type)
{
    // Returns the first asset stored under the path that fits the requested type, or null when
    // none does. A null type raises, but a type without a scripting class or an absent resource
    // manager simply gives null.
    ScriptingNullGuard(type);
    zm::ClassRecord* requested = GetScriptingClassFromSystemType(type);
    ResourceManager* resources = GetResourceManager();
    if (requested == nullptr || resources == nullptr)
        return nullptr;
    // The lookup uses a lowercase path, so "Textures/Wood" is searched as "textures/wood". Only
    // the letters A to Z are changed; the bytes of other UTF-8 characters pass through untouched.
    EngineString lowered = ScriptingStringArgumentToUTF8(path);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // Preloading dependencies runs no script code but may read files: walk a copy of the entries.
    ResourceManager::Range range = resources->FindPathRange(lowered.c_str());
    // Holds instance IDs and not iterators or pointers, so the loop below does not depend on the
    // manager's entries staying in place while files are read.
    dynamic_array<int32_t> entries(kMemTempAlloc);
    for (auto it = range.first; it != range.second; ++it)
        entries.push_back(it->second.GetInstanceID());
    for (int32_t instanceID : entries)
    {
        // An entry that resolves to no object is skipped before any work is spent on its
        // dependencies.
        if (DereferenceInstanceID(instanceID) == nullptr)
            continue;
        resources->PreloadDependencies(instanceID);
        // The object is looked up again after the preload, so no pointer is carried across that
        // step.
        Object* object = DereferenceInstanceID(instanceID);
        System::Object* wrapper = Wrap(object);
        // The type test is made on the wrapper's managed class. Several entries can share one
        // path, so a mismatch moves on to the next test or entry instead of ending the search.
        if (wrapper != nullptr && IsScriptingSubclassOf(wrapper->GetClass(), requested))
            return wrapper;
        // Lets a script ask for a component type by the path of a game object. The game object
        // itself fails the class test above, and its matching component is returned in its place.
        if (GameObject* gameObject = CastToGameObject(object))
        {
            ComponentQuery query = MakeQuery(gameObject, type, nullptr);
            query.firstOnly = true;
            query.typedArray = true;
            query.includeInactive = true;
            if (System::Object* component = FindComponentsByManagedType(query))
                return component;
        }
    }
    return nullptr;
}
