#pragma once
// The one layer through which the engine reaches the managed runtime: small free functions over the
// runtime's objects, strings, arrays, classes, fields, methods, GC handles, domain, threads and
// liveness passes. Engine code never calls the runtime (zm::) directly; it calls these.
//
// Classes, methods, fields, images and type descriptors are runtime records that live for the whole
// process: store them freely, never free them. Managed objects live on the collector's heap: keep one
// across frames only through a GC handle (or a wrapper an engine object holds by handle).
//
// Threads: any thread attached to the runtime (ScriptingThreadAttach.h); lookups by name are meant
// for start-up (the scripting manager keeps what per-frame code needs). Costs: each call is the
// runtime operation and nothing more, except the null tests stated; array element addresses are
// computed here from the 32-byte header rule.
#include <cstddef>
#include <cstdint>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Domain.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Records.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Threads.h"
#include "Platform/ManagedRuntime/Type.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"

// A method as the engine keeps it: the runtime method and a flag byte that lookups always set to 0.
struct ScriptingMethodRef
{
    const zm::MethodRecord* method = nullptr;
    uint8_t flag = 0;

    bool IsNull() const { return method == nullptr; }
    explicit operator bool() const { return method != nullptr; }
};
inline ScriptingMethodRef MakeScriptingMethodRef(const zm::MethodRecord* method)
{
    return ScriptingMethodRef{method, 0};
}

// ---- Objects ---------------------------------------------------------------------------------------

// A zeroed object of the class without running its constructor; null when allocation raised.
System::Object* CreateScriptingObject(zm::ClassRecord* klass);
// Runs the parameterless constructor; a managed exception comes back in *exception.
void RunScriptingDefaultConstructor(System::Object* object, System::Exception** exception);
// Runs it and logs an exception it throws (instance ID 0).
void RunDefaultConstructorLoggingException(System::Object* object);
inline zm::ClassRecord* GetScriptingObjectClass(System::Object* object)
{
    return object ? object->GetClass() : nullptr;
}
ScriptingMethodRef GetScriptingVirtualMethod(System::Object* object, ScriptingMethodRef method);

// ---- Strings ---------------------------------------------------------------------------------------

System::String* CreateScriptingString(const char* utf8);
System::String* CreateScriptingStringWithLength(const char* utf8, size_t byteLength);
// UTF-8 of the string; empty for null. One temporary buffer of 4 bytes per unit is used and freed.
EngineString ScriptingStringToUTF8(System::String* string);
inline bool IsScriptingStringRefNull(System::String* string)
{
    return string == nullptr;
}
inline EngineString ScriptingStringRefToUTF8(System::String* string)
{
    return ScriptingStringToUTF8(string);
}
inline EngineString ScriptingStringArgumentToUTF8(System::String* string)
{
    return ScriptingStringToUTF8(string);
}
inline int GetScriptingStringLength(System::String* string)
{
    return string ? string->Length() : 0;
}

// ---- Arrays ----------------------------------------------------------------------------------------

System::Array* CreateScriptingArray(zm::ClassRecord* elementClass, int count);
zm::ClassRecord* GetScriptingArrayClass(zm::ClassRecord* elementClass, int rank);
inline int GetScriptingArrayLength(System::Array* array)
{
    return array ? array->Length() : 0;
}
inline int GetScriptingArrayElementCount(System::Array* array)
{
    return array->Length();
}
inline int GetScriptingArrayClassElementSize(zm::ClassRecord* arrayClass)
{
    return int(arrayClass->elementClass->arrayElementSize);
}
inline int GetScriptingClassArrayElementSize(zm::ClassRecord* klass)
{
    return int(klass->arrayElementSize);
}
inline void* ScriptingArrayElementAddress(System::Array* array, int32_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + zm::kArrayHeaderSize + elementSize * ptrdiff_t(index);
}
inline System::Object** ScriptingArrayReferenceElementAddress(System::Array* array, int32_t index)
{
    return static_cast<System::Object**>(ScriptingArrayElementAddress(array, index, sizeof(void*)));
}
inline System::Object* GetScriptingArrayReferenceElement(System::Array* array, int32_t index)
{
    return *ScriptingArrayReferenceElementAddress(array, index);
}
inline void SetScriptingArrayReferenceElement(System::Array* array, int32_t index, System::Object* reference)
{
    *ScriptingArrayReferenceElementAddress(array, index) = reference;
}

// ---- Classes ---------------------------------------------------------------------------------------

// Through the scripting manager: the core library first, then its images in order; null when absent
// or when no scripting manager exists. The assembly name is not used.
zm::ClassRecord* FindScriptingClass(const char* assemblyName, const char* namespaze, const char* name);
inline zm::ClassRecord* FindScriptingClassInImage(zm::ImageRecord* image, const char* namespaze, const char* name)
{
    return image ? zm::FindClass(image, namespaze, name) : nullptr;
}
zm::ImageRecord* GetCoreLibraryImage();
inline const char* GetScriptingClassName(zm::ClassRecord* klass)
{
    return klass->name;
}
inline const char* GetScriptingClassNamespace(zm::ClassRecord* klass)
{
    return klass->namespaze;
}
inline const char* GetScriptingClassAssemblyName(zm::ClassRecord* klass)
{
    return zm::AssemblyName(klass);
}
inline zm::ClassRecord* GetScriptingClassParent(zm::ClassRecord* klass)
{
    return klass->parent;
}
inline zm::ClassRecord* GetScriptingClassDeclaringType(zm::ClassRecord* klass)
{
    return klass->declaringType;
}
inline zm::ImageRecord* GetScriptingClassImage(zm::ClassRecord* klass)
{
    return klass->image;
}
// Reflexive; interfaces count.
inline bool IsScriptingSubclassOf(zm::ClassRecord* klass, zm::ClassRecord* other)
{
    return zm::IsSubclassOf(klass, other, true);
}
inline uint32_t GetScriptingClassFlags(zm::ClassRecord* klass)
{
    return klass->typeAttributes;
}
inline bool IsScriptingClassAbstract(zm::ClassRecord* klass)
{
    return zm::IsAbstract(klass);
}
inline bool IsScriptingClassInterface(zm::ClassRecord* klass)
{
    return zm::IsInterface(klass);
}
inline bool IsScriptingClassGeneric(zm::ClassRecord* klass)
{
    return zm::IsGeneric(klass);
}
inline bool IsScriptingClassEnum(zm::ClassRecord* klass)
{
    return zm::IsEnum(klass);
}
inline bool IsScriptingClassValueType(zm::ClassRecord* klass)
{
    return zm::IsValueType(klass);
}
inline const zm::TypeRecord* GetScriptingEnumBaseType(zm::ClassRecord* klass)
{
    return zm::EnumBaseType(klass);
}
inline int GetScriptingClassInstanceSize(zm::ClassRecord* klass)
{
    return int(klass->instanceSize);
}
inline bool ScriptingClassHasAttribute(zm::ClassRecord* klass, zm::ClassRecord* attributeClass)
{
    return zm::ClassHasAttribute(klass, attributeClass);
}

// ---- Types -----------------------------------------------------------------------------------------

inline const zm::TypeRecord* GetScriptingClassType(zm::ClassRecord* klass)
{
    return zm::ClassType(klass);
}
inline zm::ClassRecord* GetScriptingClassFromType(const zm::TypeRecord* type)
{
    return type->klass;
}
inline zm::ClassRecord* GetScriptingClassOrElementClass(const zm::TypeRecord* type)
{
    return zm::ClassOrElementClass(type);
}
// The class's System.Type object and back; null in, null out.
inline System::Type* GetScriptingTypeObject(zm::ClassRecord* klass)
{
    return zm::TypeObjectOf(klass);
}
inline zm::ClassRecord* GetScriptingClassFromSystemType(System::Object* typeObject)
{
    return zm::ClassOfTypeObject(typeObject);
}
inline int GetScriptingTypeCode(const zm::TypeRecord* type)
{
    return int(zm::GetTypeCode(type));
}
// Full name in runtime memory: the caller frees it with FreeScriptingText.
inline char* GetScriptingTypeName(const zm::TypeRecord* type)
{
    return zm::TypeFullName(type);
}
inline void FreeScriptingText(char* text)
{
    zm::FreeRuntimeText(text);
}
// The core library's generic list class (List`1) and the field of its items array.
bool IsCoreLibraryGenericList(zm::ClassRecord* klass);
const zm::FieldRecord* GetGenericListItemsField(zm::ClassRecord* klass);

// ---- Fields ----------------------------------------------------------------------------------------

inline const zm::FieldRecord* FindScriptingField(zm::ClassRecord* klass, const char* name)
{
    return zm::FindField(klass, name);
}
// Appends the class's own fields in declaration order.
void CollectScriptingFields(zm::ClassRecord* klass, dynamic_array<const zm::FieldRecord*>& out);
inline const char* GetScriptingFieldName(const zm::FieldRecord* field)
{
    return field->name;
}
inline uint32_t GetScriptingFieldFlags(const zm::FieldRecord* field)
{
    return field->attributes;
}
inline zm::ClassRecord* GetScriptingFieldParent(const zm::FieldRecord* field)
{
    return field->declaringClass;
}
inline uint32_t GetScriptingFieldOffset(const zm::FieldRecord* field)
{
    return field->offset;
}
inline const zm::TypeRecord* GetScriptingFieldType(const zm::FieldRecord* field)
{
    return field->type;
}
inline bool ScriptingFieldHasAttribute(zm::ClassRecord*, const zm::FieldRecord* field, zm::ClassRecord* attributeClass)
{
    return zm::FieldHasAttribute(field, attributeClass);
}
inline bool IsPublicFieldAccess(uint32_t flags)
{
    return (flags & 0xF) == 6;
}
// "Unsupported enum type '%s' used for field '%s' in class '%s'" for an enum field.
EngineString FormatUnsupportedEnumTypeMessage(const zm::FieldRecord* field);

// ---- Methods ---------------------------------------------------------------------------------------

// Lookups of classes and methods by name since the process started (FindClassInAssemblies,
// FindEngineClass, FindScriptingMethodInHierarchy and what calls them): per-frame paths must add none.
uint64_t GetScriptingNameLookupCount();
void CountScriptingNameLookup();

// Search flags of FindScriptingMethodInHierarchy.
enum ScriptingMethodSearchFlags
{
    kScriptingInstanceMethodsOnly = 1,
    kScriptingStaticMethodsOnly = 2,
    kScriptingParameterlessOnly = 4,
    kScriptingThisClassOnly = 8,
};
// The first method of the name (and parameter count unless -1) in the class's order, generic
// definitions skipped, then the bases unless flags has 8. Null pair when none.
ScriptingMethodRef FindScriptingMethodInHierarchy(zm::ClassRecord* klass, const char* name, int parameterCount,
                                                  int flags);
inline ScriptingMethodRef FindScriptingMethod(zm::ClassRecord* klass, const char* name, int parameterCount)
{
    return FindScriptingMethodInHierarchy(klass, name, parameterCount, 0);
}
ScriptingMethodRef FindScriptingMethodWithFlags(zm::ClassRecord* klass, const char* name, int flags);
ScriptingMethodRef FindScriptingMethodBelowClass(const char* name, zm::ClassRecord* klass, zm::ClassRecord* stopClass);
zm::ClassRecord* SkipGenericScriptingClasses(zm::ClassRecord* klass, zm::ClassRecord* stopClass);
void CollectScriptingMethods(zm::ClassRecord* klass, dynamic_array<ScriptingMethodRef>& out);
inline const char* GetScriptingMethodName(ScriptingMethodRef method)
{
    return method.method->name;
}
inline zm::ClassRecord* GetScriptingMethodClass(ScriptingMethodRef method)
{
    return method.method->klass;
}
inline int GetScriptingMethodParameterCount(ScriptingMethodRef method)
{
    return int(method.method->parameterCount);
}
inline const zm::TypeRecord* GetScriptingMethodParameterType(ScriptingMethodRef method, int index)
{
    return uint32_t(index) < method.method->parameterCount ? method.method->parameterTypes[index] : nullptr;
}
inline const zm::TypeRecord* GetScriptingMethodReturnType(ScriptingMethodRef method)
{
    return method.method->returnType;
}
inline bool IsScriptingMethodInstance(ScriptingMethodRef method)
{
    return !zm::IsStatic(method.method);
}
inline bool ScriptingMethodHasAttribute(ScriptingMethodRef method, zm::ClassRecord* attributeClass)
{
    return zm::MethodHasAttribute(method.method, attributeClass);
}
// The runtime's invoke with the argument pointer array; the argument count is not checked here.
System::Object* InvokeScriptingMethod(ScriptingMethodRef method, System::Object* target, void** arguments,
                                      System::Exception** exception);

// ---- GC handles ------------------------------------------------------------------------------------

// A pinned handle that keeps the object alive and in place.
uint32_t CreateScriptingGCHandle(System::Object* object);
System::Object* GetScriptingObjectFromGCHandle(uint32_t handle);
void FreeScriptingGCHandle(uint32_t handle);
// A full collection; the engine's clean-up sequence runs it.
void CollectScriptingGarbage();

// ---- Domain and threads ----------------------------------------------------------------------------

inline zm::DomainRecord* GetScriptingDomain()
{
    return zm::CurrentDomain();
}
inline zm::ThreadRecord* GetCurrentScriptingThread()
{
    return zm::CurrentThread();
}
zm::ThreadRecord* AttachThreadToScripting(zm::DomainRecord* domain);
void DetachThreadFromScripting(zm::ThreadRecord* thread);

// ---- Liveness (unloading unused assets) ------------------------------------------------------------

typedef void (*ScriptingLivenessCallback)(System::Object* const* objects, int count, void* userData);
struct ScriptingLivenessState;
ScriptingLivenessState* BeginScriptingLivenessCalculation(zm::ClassRecord* filterClass, int maxObjects,
                                                          ScriptingLivenessCallback callback, void* userData);
void ScriptingLivenessFromRoot(System::Object* object, ScriptingLivenessState* state);
void ScriptingLivenessFromStatics(ScriptingLivenessState* state);
void EndScriptingLivenessCalculation(ScriptingLivenessState* state);
