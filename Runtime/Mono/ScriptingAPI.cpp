/*
 * Carries out the engine's scripting calls by passing them to the managed runtime, with work of
 * its own in string conversion, list detection, error text and method lookup. Name searches meet
 * in FindScriptingMethodInHierarchy, which filters candidates through MethodMatches and adds to a
 * process-wide counter, the one piece of state kept here. What a call hands out is the caller's to
 * end: a GC handle is created, read and then freed, and a liveness pass is begun, fed roots or
 * statics, and then ended with the same state pointer.
 */
#include "Runtime/Mono/ScriptingAPI.h"

#include <atomic>
#include <cstring>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/Liveness.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/TextConversion.h"
#include "Runtime/Mono/ScriptingStackTraces.h"

System::Object* CreateScriptingObject(zm::ClassRecord* klass)
{
    return zm::NewObjectOrNull(klass);
}

void RunScriptingDefaultConstructor(System::Object* object, System::Exception** exception)
{
    zm::RunDefaultConstructor(object, exception);
}

void RunDefaultConstructorLoggingException(System::Object* object)
{
    // Starts as null because the test after the call is what tells a throwing constructor from one
    // that returned normally.
    System::Exception* exception = nullptr;
    zm::RunDefaultConstructor(object, &exception);
    if (exception)
        LogScriptingException(exception, 0, "");
}

// The object's own class decides which override is returned, so object must not be null. The flag
// byte of the incoming method is dropped: the result carries 0.
ScriptingMethodRef GetScriptingVirtualMethod(System::Object* object, ScriptingMethodRef method)
{
    return MakeScriptingMethodRef(zm::VirtualMethodFor(object->GetClass(), method.method));
}

// ---- Strings ---------------------------------------------------------------------------------------

System::String* CreateScriptingString(const char* utf8)
{
    return zm::NewString(utf8);
}

System::String* CreateScriptingStringWithLength(const char* utf8, size_t byteLength)
{
    return zm::NewString(utf8, byteLength);
}

EngineString ScriptingStringToUTF8(System::String* string)
{
    if (string == nullptr || string->Length() == 0)
        return EngineString();
    int count = string->Length();
    // Four bytes per UTF-16 unit is always enough: a lone unit needs at most 3 bytes in UTF-8, and
    // a surrogate pair needs 4 for its two units. A string of 5 units reserves 20 bytes and fills
    // at most 15.
    char* buffer = static_cast<char*>(ZENTU_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * 4, 16));
    int length = 0;
    UTF16ToUTF8(reinterpret_cast<const uint16_t*>(string->Chars()), count, buffer, &length);
    EngineString result(buffer, size_t(length));
    ZENTU_FREE(kMemTempAlloc, buffer);
    return result;
}

// ---- Arrays ----------------------------------------------------------------------------------------

System::Array* CreateScriptingArray(zm::ClassRecord* elementClass, int count)
{
    return zm::NewArray(elementClass, count);
}

zm::ClassRecord* GetScriptingArrayClass(zm::ClassRecord* elementClass, int rank)
{
    return zm::ArrayClassOf(elementClass, rank);
}

// ---- Classes ---------------------------------------------------------------------------------------

zm::ImageRecord* GetCoreLibraryImage()
{
    return zm::CoreImage();
}

bool IsCoreLibraryGenericList(zm::ClassRecord* klass)
{
    if (klass == nullptr)
        return false;
    // An instance made during static initialisation may predate its definition's image: ask the definition.
    zm::ClassRecord* definition = klass->genericDefinition ? klass->genericDefinition : klass;
    // The name alone is not enough, since another assembly may declare its own List`1; the image
    // has to be the core library's too.
    return std::strcmp(definition->name, "List`1") == 0 && definition->image == zm::CoreImage();
}

const zm::FieldRecord* GetGenericListItemsField(zm::ClassRecord* klass)
{
    if (!IsCoreLibraryGenericList(klass) || klass->fieldCount < 2)
        return nullptr;
    // The field is taken by position, not by name, so this depends on the declaration order of the
    // core library's list class.
    return &klass->fields[1];
}

void CollectScriptingFields(zm::ClassRecord* klass, dynamic_array<const zm::FieldRecord*>& out)
{
    for (uint32_t i = 0; i < klass->fieldCount; ++i)
        out.push_back(&klass->fields[i]);
}

EngineString FormatUnsupportedEnumTypeMessage(const zm::FieldRecord* field)
{
    char* typeName = zm::TypeFullName(&field->type->klass->byValue);
    EngineString message = "Unsupported enum type '";
    message += typeName;
    message += "' used for field '";
    message += field->name;
    message += "' in class '";
    message += field->declaringClass->name;
    message += "'";
    // The name is runtime memory, released only after the message has taken its text.
    zm::FreeRuntimeText(typeName);
    return message;
}

// ---- Methods ---------------------------------------------------------------------------------------

namespace
{
// A plain tally that orders no other data, so relaxed atomics are enough when several threads
// search at once.
std::atomic<uint64_t> s_NameLookups{0};

// Tests run as successive rejections, so flags combine as "and": asking for both static-only and
// instance-only matches nothing. A parameterCount of -1 accepts any count.
bool MethodMatches(const zm::MethodRecord& method, const char* name, int parameterCount, int flags)
{
    if (std::strcmp(method.name, name) != 0)
        return false;
    if (parameterCount != -1 && method.parameterCount != uint32_t(parameterCount))
        return false;
    // A method marked both as definition and as instance is kept; only the open definition is
    // skipped.
    bool instantiated = (method.genericFlags & zm::kMethodGenericInstance) != 0;
    if ((method.genericFlags & zm::kMethodGenericDefinition) && !instantiated)
        return false;
    if ((flags & kScriptingStaticMethodsOnly) && !zm::IsStatic(&method))
        return false;
    if ((flags & kScriptingInstanceMethodsOnly) && zm::IsStatic(&method))
        return false;
    if ((flags & kScriptingParameterlessOnly) && method.parameterCount > 0)
        return false;
    return true;
}
} // namespace

uint64_t GetScriptingNameLookupCount()
{
    return s_NameLookups.load(std::memory_order_relaxed);
}

void CountScriptingNameLookup()
{
    s_NameLookups.fetch_add(1, std::memory_order_relaxed);
}

// Counts one lookup per call, however many bases are walked, and even when klass is null and the
// result is empty. Derived classes come first, so their method hides a base's. With count -1 the
// first declared overload wins: if Foo(int) precedes Foo(), Foo(int) is returned unless
// kScriptingParameterlessOnly is set.
ScriptingMethodRef FindScriptingMethodInHierarchy(zm::ClassRecord* klass, const char* name, int parameterCount,
                                                  int flags)
{
    CountScriptingNameLookup();
    for (; klass; klass = klass->parent)
    {
        for (uint32_t i = 0; i < klass->methodCount; ++i)
            if (MethodMatches(klass->methods[i], name, parameterCount, flags))
                return MakeScriptingMethodRef(&klass->methods[i]);
        if (flags & kScriptingThisClassOnly)
            break;
    }
    return ScriptingMethodRef();
}

ScriptingMethodRef FindScriptingMethodWithFlags(zm::ClassRecord* klass, const char* name, int flags)
{
    // Returns before the search, so a null class adds nothing to the lookup count.
    if (klass == nullptr)
        return ScriptingMethodRef();
    return FindScriptingMethodInHierarchy(klass, name, -1, flags);
}

ScriptingMethodRef FindScriptingMethodBelowClass(const char* name, zm::ClassRecord* klass, zm::ClassRecord* stopClass)
{
    for (zm::ClassRecord* current = klass; current; current = current->parent)
    {
        // stopClass is left out unless it is the starting class itself, which is always searched.
        // With C deriving from B and B from A, starting at C and stopping at A searches C and B,
        // and a miss adds two to the lookup count.
        if (current == stopClass && current != klass)
            break;
        ScriptingMethodRef method = FindScriptingMethodInHierarchy(current, name, -1, kScriptingThisClassOnly);
        if (method)
            return method;
    }
    return ScriptingMethodRef();
}

// Gives the first non-generic class up the chain, or stopClass if that is reached first, even when
// it is generic. The result is null when the chain runs out.
zm::ClassRecord* SkipGenericScriptingClasses(zm::ClassRecord* klass, zm::ClassRecord* stopClass)
{
    while (klass && klass != stopClass && zm::IsGeneric(klass))
        klass = klass->parent;
    return klass;
}

// Appends the class's own methods unfiltered, generic definitions included, and keeps what out
// already holds. klass must not be null.
void CollectScriptingMethods(zm::ClassRecord* klass, dynamic_array<ScriptingMethodRef>& out)
{
    for (uint32_t i = 0; i < klass->methodCount; ++i)
        out.push_back(MakeScriptingMethodRef(&klass->methods[i]));
}

System::Object* InvokeScriptingMethod(ScriptingMethodRef method, System::Object* target, void** arguments,
                                      System::Exception** exception)
{
    return zm::Invoke(method.method, target, arguments, exception);
}

// ---- GC handles ------------------------------------------------------------------------------------

uint32_t CreateScriptingGCHandle(System::Object* object)
{
    return zm::NewGCHandle(object, zm::GCHandleKind::Pinned);
}

System::Object* GetScriptingObjectFromGCHandle(uint32_t handle)
{
    return zm::GCHandleTarget(handle);
}

void FreeScriptingGCHandle(uint32_t handle)
{
    zm::FreeGCHandle(handle);
}

void CollectScriptingGarbage()
{
    zm::CollectGarbage();
}

// ---- Threads and liveness --------------------------------------------------------------------------

zm::ThreadRecord* AttachThreadToScripting(zm::DomainRecord*)
{
    return zm::AttachCurrentThread();
}

void DetachThreadFromScripting(zm::ThreadRecord* thread)
{
    zm::DetachThread(thread);
}

struct ScriptingLivenessState
{
};

ScriptingLivenessState* BeginScriptingLivenessCalculation(zm::ClassRecord* filterClass, int maxObjects,
                                                          ScriptingLivenessCallback callback, void* userData)
{
    return reinterpret_cast<ScriptingLivenessState*>(zm::BeginLiveness(filterClass, maxObjects, callback, userData));
}

void ScriptingLivenessFromRoot(System::Object* object, ScriptingLivenessState* state)
{
    zm::LivenessFromRoot(object, reinterpret_cast<zm::LivenessState*>(state));
}

void ScriptingLivenessFromStatics(ScriptingLivenessState* state)
{
    zm::LivenessFromStatics(reinterpret_cast<zm::LivenessState*>(state));
}

void EndScriptingLivenessCalculation(ScriptingLivenessState* state)
{
    zm::EndLiveness(reinterpret_cast<zm::LivenessState*>(state));
}
