/*
 * Forwards script calls on engine objects to the engine's native functions and registers the
 * wrapper class with the managed runtime. A call enters a wrapper, opens ZM_FRAME() and goes
 * through an internal-call slot; short overloads only fill in a default and hand over to the
 * longer one. Equality needs no native call: it works from the instance ID and cached pointer held
 * in the wrapper. Cloning checks its source before the native call, and the single-object search
 * is built on the array search.
 */
#include "Managed/ZentuEngine/Object.h"

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"

ZM_DEFINE_IMAGE(ZentuEngineImage, "ZentuEngine");

namespace ZentuEngine
{
ZM_DEFINE_ENUM(HideFlags, ZentuEngineImage, "ZentuEngine", "HideFlags")

namespace
{
// The list macro applies ZM_DECLARE_SLOT to the object natives, and the unnamed namespace keeps
// the resulting names local to this file. A native used below through ZM_INTERNAL_CALL has to be
// in that list.
ZENTU_OBJECT_INTERNAL_CALLS(ZM_DECLARE_SLOT)

const char kCloneOfNullMessage[] = "Instantiate needs an object to clone, and null was given.";

void CheckCloneSource(Object* original)
{
    // Null is tested here first so that the message string is built only on the failing path;
    // CheckNullArgument then raises.
    if (original == nullptr)
        Object::CheckNullArgument(original, zm::NewString(kCloneOfNullMessage));
}
} // namespace

// Touches neither m_InstanceID nor m_CachedPtr, so running it does not disturb a binding already
// stored there.
void Object::ctor() {}

System::String* Object::get_name()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Object_get_name)(this);
}

void Object::set_name(System::String* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_set_name)(this, value);
}

void Object::set_hideFlags(HideFlags value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_set_hideFlags)(this, static_cast<int32_t>(value));
}

System::String* Object::ToString()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Object_ToString)(this);
}

bool Object::Equals(System::Object* other)
{
    // The null test must come before GetClass(), and the class test before static_cast, which
    // checks nothing at run time. With a live wrapper and an unrelated object such as a string,
    // engineObject is null, the live m_CachedPtr is not, and the result is false.
    Object* engineObject = other && zm::IsSubclassOf(other->GetClass(), StaticClass(), false)
                               ? static_cast<Object*>(other)
                               : nullptr;
    return CompareObjects(this, engineObject);
}

void Object::CheckNullArgument(System::Object* argument, System::String* message)
{
    // A plain reference test: the wrapper of a destroyed object is not null and passes.
    if (argument != nullptr)
        return;
    // zm::New and ctor are separate steps, so the message is set by the explicit constructor call
    // before the exception is raised.
    auto* exception = zm::New<System::ArgumentException>();
    exception->ctor(message);
    zm::Raise(exception);
}

void Object::Destroy(Object* object)
{
    // A delay of 0 seconds; the two-argument overload opens the frame and makes the native call.
    Destroy(object, 0.0f);
}

void Object::Destroy(Object* object, float delay)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_Destroy)(object, delay);
}

void Object::DestroyImmediate(Object* object)
{
    // Passing false means that destroying an asset has to be asked for through the other overload.
    DestroyImmediate(object, false);
}

void Object::DestroyImmediate(Object* object, bool allowDestroyingAssets)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_DestroyImmediate)(object, allowDestroyingAssets);
}

void Object::DontDestroyOnLoad(Object* target)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_DontDestroyOnLoad)(target);
}

Object* Object::Instantiate(Object* original)
{
    ZM_FRAME();
    // Must precede the native call: a null original raises here, so the clone function is not
    // reached with it.
    CheckCloneSource(original);
    return static_cast<Object*>(ZM_INTERNAL_CALL(Object_Internal_CloneSingle)(original));
}

Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    ZM_FRAME();
    CheckCloneSource(original);
    // Engine() gives the native pointers to the by-value parameters, which stay valid until this
    // call returns.
    return static_cast<Object*>(
        ZM_INTERNAL_CALL(Object_INTERNAL_CALL_Internal_InstantiateSingle)(original, Engine(position), Engine(rotation)));
}

zm::Array<Object*>* Object::FindObjectsOfType(System::Type* type)
{
    ZM_FRAME();
    // The native's untyped array is taken as an array of Object*. The result can be null, which is
    // why FindObjectOfType and the typed template check it.
    return zm::Array<Object*>::FromArray(ZM_INTERNAL_CALL(Object_FindObjectsOfType)(type));
}

Object* Object::FindObjectOfType(System::Type* type)
{
    ZM_FRAME();
    // Runs the whole search even though one element is wanted, so it costs as much as
    // FindObjectsOfType. A null array raises, while an empty one gives null.
    zm::Array<Object*>* found = zm::NotNull(FindObjectsOfType(type));
    return found->Length() > 0 ? found->Data()[0] : nullptr;
}

// Signatures of overloads, named for the registration macros.
using ObjectDestroyNow = void(Object*);
using ObjectDestroyAfter = void(Object*, float);
using ObjectDestroyImmediateWith = void(Object*, bool);
using ObjectClone = Object*(Object*);
using ObjectClonePlaced = Object*(Object*, Vector3, Quaternion);
using ObjectFindAll = zm::Array<Object*>*(System::Type*);
using ObjectFindFirst = Object*(System::Type*);

// Managed names and flags for the members above. ZM_METHOD_AS is used where the C++ name differs
// from the managed one, as with Equal and op_Equality, the name C# compiles == to. Overloads need
// a signature alias to pick one function; ObjectDestroyNow serves both Destroy and
// DestroyImmediate because their one-argument forms share a signature.
ZM_BEGIN_CLASS(Object, ZentuEngineImage, "ZentuEngine", "Object")
    ZM_FIELD(m_InstanceID, zm::FieldAttr::Private)
    ZM_FIELD(m_CachedPtr, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(GetInstanceID, zm::MethodAttr::Public)
    ZM_METHOD(GetCachedPtr, zm::MethodAttr::Private)
    ZM_METHOD(Equals, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(GetHashCode, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_PROPERTY(name, zm::MethodAttr::Public)
    ZM_METHOD_AS(set_hideFlags, "set_hideFlags", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(CompareObjects, zm::MethodAttr::Private | zm::MethodAttr::Static)
    ZM_METHOD_AS(Equal, "op_Equality", zm::MethodAttr::Public | zm::MethodAttr::Static | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(NotEqual, "op_Inequality",
                 zm::MethodAttr::Public | zm::MethodAttr::Static | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(IsAlive, "op_Implicit", zm::MethodAttr::Public | zm::MethodAttr::Static | zm::MethodAttr::SpecialName)
    ZM_METHOD(IsNativeObjectAlive, zm::MethodAttr::Private | zm::MethodAttr::Static)
    ZM_METHOD(CheckNullArgument, zm::MethodAttr::Private | zm::MethodAttr::Static)
    ZM_STATIC_METHOD_OVERLOAD(Destroy, ObjectDestroyNow, zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_STATIC_METHOD_OVERLOAD(Destroy, ObjectDestroyAfter, zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_STATIC_METHOD_OVERLOAD(DestroyImmediate, ObjectDestroyNow, zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_STATIC_METHOD_OVERLOAD(DestroyImmediate, ObjectDestroyImmediateWith, zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_METHOD(DontDestroyOnLoad, zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_STATIC_METHOD_OVERLOAD(Instantiate, ObjectClone, zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_STATIC_METHOD_OVERLOAD(Instantiate, ObjectClonePlaced,
                              zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_STATIC_METHOD_OVERLOAD(FindObjectsOfType, ObjectFindAll,
                              zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_STATIC_METHOD_OVERLOAD(FindObjectOfType, ObjectFindFirst, zm::MethodAttr::Public | zm::MethodAttr::Static)
ZM_END_CLASS()
} // namespace ZentuEngine
