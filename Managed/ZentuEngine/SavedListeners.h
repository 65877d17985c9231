#pragma once
// The listeners of a persistent event that are stored with the scene or asset: an engine object, the
// name of one of its methods, how the method takes its argument and the stored argument values. They
// become calls on the event's first invocation, bound by method name; a listener whose object is gone,
// whose method is not found or that is switched off gives no call and no message.
#include <cstdint>

#include "Managed/ZentuEngine/Attributes.h"
#include "Managed/ZentuEngine/ListenerCalls.h"
#include "Platform/ManagedRuntime/List.h"

namespace ZentuEngine::Events
{
class ZentuEventCore;
class ListenerCallList;

enum class ListenerMode : int32_t
{
    FromEvent = 0, // the method takes the event's own arguments
    NoArgument = 1,
    ObjectArgument = 2,
    IntArgument = 3,
    FloatArgument = 4,
    StringArgument = 5,
    BoolArgument = 6,
};
ZM_DECLARE_ENUM(ListenerMode);

class SavedListenerArguments : public System::Object
{
    ZM_CLASS(SavedListenerArguments, System::Object)
public:
    ZentuEngine::Object* objectValue;
    System::String* objectTypeName; // the declared type of the object argument, qualified
    int32_t intValue;
    float floatValue;
    System::String* stringValue;
    bool boolValue;

    void ctor() {}
    ZentuEngine::Object* get_objectValue() { return objectValue; }
    System::String* get_objectTypeName() { return objectTypeName; }
    int32_t get_intValue() { return intValue; }
    float get_floatValue() { return floatValue; }
    System::String* get_stringValue() { return stringValue; }
    bool get_boolValue() { return boolValue; }

    // The class objectTypeName names, or ZentuEngine.Object when it names none; never raises.
    zm::ClassRecord* ObjectArgumentClass();
    // Drops the version, culture and key parts of the type name, so that stored names do not change
    // when the assemblies are rebuilt.
    void ShortenTypeName();
    void OnBeforeSerialize() { ShortenTypeName(); }
    void OnAfterDeserialize() { ShortenTypeName(); }
};

class SavedListener : public System::Object
{
    ZM_CLASS(SavedListener, System::Object)
public:
    ZentuEngine::Object* listenerObject;
    System::String* functionName;
    ListenerMode argumentMode;
    SavedListenerArguments* argumentValues;
    int32_t enabledState; // 0: never called

    void ctor();
    // The object is alive and a function is named.
    bool IsUsable();
    // The call this listener makes on the event, or null when it makes none.
    ListenerCall* CreateRuntimeCall(ZentuEventCore* event);
    // A fixed-argument call passing the stored object, or null in its place when the object is not of
    // the type the method takes.
    static ListenerCall* CreateObjectArgumentCall(ZentuEngine::Object* target, const zm::MethodRecord* method,
                                                  SavedListenerArguments* argumentValues);
};

class SavedListenerGroup : public System::Object
{
    ZM_CLASS(SavedListenerGroup, System::Object)
public:
    System::Collections::Generic::List<SavedListener*>* listeners;

    void ctor();
    // The calls of the usable listeners, in stored order, as saved calls of the list.
    void AddCallsTo(ListenerCallList* list, ZentuEventCore* event);
};
} // namespace ZentuEngine::Events
