/*
 * Turns listeners stored with an event into calls that can be invoked.
 * SavedListenerGroup::AddCallsTo walks its list, skips entries that are not usable, and asks each
 * remaining one for a runtime call. SavedListener::CreateRuntimeCall has the event resolve the
 * method, then picks the kind of call from argumentMode, binding a stored argument where the mode
 * has one. For an object argument, the stored type name is first resolved to a class, which
 * decides whether the stored object may be passed. Problems with a single listener mostly show as
 * a null call, which the group leaves out.
 */
#include "Managed/ZentuEngine/SavedListeners.h"

#include <string>

#include "Managed/ZentuEngine/ZentuEvent.h"
#include "Platform/ManagedRuntime/Image.h"

namespace ZentuEngine::Events
{
namespace
{
// Only the assembly name matters to the lookup below, which reads no further than the second
// comma.
constexpr const char* kEngineAssemblySuffix = ", ZentuEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Removes every ", Field=value" of a qualified type name, the value running up to the next ',' or ']'.
void RemoveField(std::string& name, const char* field)
{
    const size_t fieldLength = std::char_traits<char>::length(field);
    for (size_t at = name.find(field); at != std::string::npos; at = name.find(field, at))
    {
        const size_t end = name.find_first_of(",]", at + fieldLength);
        name.erase(at, (end == std::string::npos ? name.size() : end) - at);
    }
}

std::string Trimmed(const std::string& text)
{
    // Strips spaces only, not tabs. Text made of spaces alone has to return early, since substr
    // throws when its start is npos.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "Namespace.Outer+Inner" in the image: nested classes go by their own name and the outermost
// class's namespace.
zm::ClassRecord* FindClassByFullName(zm::ImageRecord* image, const std::string& fullName)
{
    // For "Game.Ui.Panel+Row+Cell" the outer part is "Game.Ui.Panel", the namespace "Game.Ui" and
    // the name "Cell". Without a dot the namespace is empty.
    size_t plus = fullName.find('+');
    std::string outer = fullName.substr(0, plus);
    size_t dot = outer.rfind('.');
    std::string namespaze = dot == std::string::npos ? std::string() : outer.substr(0, dot);
    std::string name = plus == std::string::npos ? outer.substr(dot == std::string::npos ? 0 : dot + 1)
                                                 : fullName.substr(fullName.rfind('+') + 1);
    return zm::FindClass(image, namespaze.c_str(), name.c_str());
}

// "Full.Name, Assembly, ..." in that assembly; a name without an assembly in the class library. Null
// when nothing is found; never raises.
zm::ClassRecord* FindClassByQualifiedName(const std::string& qualifiedName)
{
    size_t comma = qualifiedName.find(',');
    std::string typePart = Trimmed(qualifiedName.substr(0, comma));
    std::string assembly = "mscorlib";
    // Takes the text between the first and second commas. If there is no second comma, the count
    // comes out very large and substr cuts it to the end of the string, so "A.B, Game" still gives
    // "Game".
    if (comma != std::string::npos)
        assembly = Trimmed(qualifiedName.substr(comma + 1, qualifiedName.find(',', comma + 1) - comma - 1));
    zm::ImageRecord* image = zm::AssemblyImage(assembly.c_str());
    if (image == nullptr || typePart.empty())
        return nullptr;
    return FindClassByFullName(image, typePart);
}

template <class T> ListenerCall* NewFixedArgumentCall(ZentuEngine::Object* target, const zm::MethodRecord* method, T value)
{
    auto* call = zm::New<FixedArgumentListenerCall<T>>();
    call->ctor(target, method, value);
    return call;
}
} // namespace

zm::ClassRecord* SavedListenerArguments::ObjectArgumentClass()
{
    zm::ClassRecord* found = nullptr;
    if (!System::String::IsNullOrEmpty(objectTypeName))
    {
        std::string name = zm::ToUTF8(objectTypeName);
        // A name without an assembly is tried in ZentuEngine first. If that fails, the plain
        // lookup below searches the class library, so the order decides which class wins when both
        // have the name.
        if (name.find(',') == std::string::npos)
            found = FindClassByQualifiedName(name + kEngineAssemblySuffix);
        if (found == nullptr)
            found = FindClassByQualifiedName(name);
    }
    // An empty or unknown type name falls back to the base Object class, so callers get a class to
    // test against.
    return found ? found : ZentuEngine::Object::StaticClass();
}

void SavedListenerArguments::ShortenTypeName()
{
    if (System::String::IsNullOrEmpty(objectTypeName))
        return;
    std::string name = zm::ToUTF8(objectTypeName);
    for (const char* field : {", Version=", ", Culture=", ", PublicKeyToken="})
        RemoveField(name, field);
    objectTypeName = zm::NewString(name.c_str());
}

void SavedListener::ctor()
{
    // CreateRuntimeCall tests this only against 0, so a new listener starts enabled.
    enabledState = 2;
    argumentValues = zm::New<SavedListenerArguments>();
    argumentValues->ctor();
}

bool SavedListener::IsUsable()
{
    // CreateRuntimeCall does not repeat this check; AddCallsTo makes it beforehand.
    return ZentuEngine::Object::IsAlive(listenerObject) && !System::String::IsNullOrEmpty(functionName);
}

ListenerCall* SavedListener::CreateRuntimeCall(ZentuEventCore* event)
{
    if (enabledState == 0 || event == nullptr)
        return nullptr;
    const zm::MethodRecord* method = event->ResolveMethod(this);
    if (method == nullptr)
        return nullptr;
    switch (argumentMode)
    {
    // Here the event builds the call itself. The argument modes below hand over the stored value
    // now, so assigning a new one to argumentValues later does not change a call already made.
    case ListenerMode::FromEvent:
        return event->MakeListenerCall(listenerObject, method);
    case ListenerMode::NoArgument:
    {
        auto* call = zm::New<DelegateListenerCall>();
        call->ctor(listenerObject, method);
        return call;
    }
    case ListenerMode::ObjectArgument:
        return CreateObjectArgumentCall(listenerObject, method, argumentValues);
    case ListenerMode::IntArgument:
        return NewFixedArgumentCall<int32_t>(listenerObject, method, argumentValues->intValue);
    case ListenerMode::FloatArgument:
        return NewFixedArgumentCall<float>(listenerObject, method, argumentValues->floatValue);
    case ListenerMode::StringArgument:
        return NewFixedArgumentCall<System::String*>(listenerObject, method, argumentValues->stringValue);
    case ListenerMode::BoolArgument:
        return NewFixedArgumentCall<bool>(listenerObject, method, argumentValues->boolValue);
    }
    // Reached when argumentMode holds a number outside the handled modes; the listener then yields
    // no call.
    return nullptr;
}

ListenerCall* SavedListener::CreateObjectArgumentCall(ZentuEngine::Object* target, const zm::MethodRecord* method,
                                                      SavedListenerArguments* argumentValues)
{
    zm::ClassRecord* argumentClass = zm::NotNull(argumentValues)->ObjectArgumentClass();
    // A stored type name may name a value type; a reference in its place would be read as the value.
    if (zm::IsValueType(argumentClass))
        return nullptr;
    // Any object the method cannot take goes as null, destroyed or not: the method would otherwise
    // read it as a class it is not.
    ZentuEngine::Object* value = argumentValues->objectValue;
    if (value != nullptr && !zm::IsSubclassOf(value->GetClass(), argumentClass))
        value = nullptr;
    // A mismatched object costs only the argument: the method is still called, with null. The call
    // is typed on the base Object whatever the method declares, which is why the class was tested
    // first.
    return NewFixedArgumentCall<ZentuEngine::Object*>(target, method, value);
}

void SavedListenerGroup::ctor()
{
    listeners = zm::New<System::Collections::Generic::List<SavedListener*>>();
    listeners->ctor();
}

void SavedListenerGroup::AddCallsTo(ListenerCallList* list, ZentuEventCore* event)
{
    zm::NotNull(listeners);
    for (int32_t i = 0; i < listeners->get_Count(); ++i)
    {
        SavedListener* listener = listeners->get_Item(i);
        // One empty or unusable entry does not stop the rest, and the remaining calls are added in
        // list order.
        if (listener == nullptr || !listener->IsUsable())
            continue;
        // Null is an ordinary result here, for instance for a disabled listener or a method that
        // was not found. The list itself is checked only once there is a call to add.
        if (ListenerCall* call = listener->CreateRuntimeCall(event))
            zm::NotNull(list)->AddSavedCall(call);
    }
}

ZM_DEFINE_ENUM(ListenerMode, ZentuEngineImage, "ZentuEngine.Events", "ListenerMode");
} // namespace ZentuEngine::Events

// Each attribute line applies to the field entry just above it, so a new field must not be placed
// between the two. The fields are private, and SerializeField is what marks them for saving.
ZM_BEGIN_CLASS(ZentuEngine::Events::SavedListenerArguments, ZentuEngineImage, "ZentuEngine.Events",
               "SavedListenerArguments")
ZM_SERIALIZABLE()
ZM_IMPLEMENTS(ZentuEngine::ISerializationCallbackReceiver)
ZM_FIELD(objectValue, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(objectTypeName, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(intValue, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(floatValue, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(stringValue, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(boolValue, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_CTOR(ctor)
ZM_PROPERTY_GET(objectValue, zm::MethodAttr::Public)
ZM_PROPERTY_GET(objectTypeName, zm::MethodAttr::Public)
ZM_PROPERTY_GET(intValue, zm::MethodAttr::Public)
ZM_PROPERTY_GET(floatValue, zm::MethodAttr::Public)
ZM_PROPERTY_GET(stringValue, zm::MethodAttr::Public)
ZM_PROPERTY_GET(boolValue, zm::MethodAttr::Public)
ZM_METHOD(ShortenTypeName, zm::MethodAttr::Private)
ZM_METHOD(OnBeforeSerialize, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(OnAfterDeserialize, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ZentuEngine::Events::SavedListener, ZentuEngineImage, "ZentuEngine.Events", "SavedListener")
ZM_SERIALIZABLE()
ZM_FIELD(listenerObject, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(functionName, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(argumentMode, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(argumentValues, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(enabledState, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_CTOR(ctor)
ZM_METHOD(IsUsable, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ZentuEngine::Events::SavedListenerGroup, ZentuEngineImage, "ZentuEngine.Events", "SavedListenerGroup")
ZM_SERIALIZABLE()
ZM_FIELD(listeners, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_CTOR(ctor)
ZM_END_CLASS()
