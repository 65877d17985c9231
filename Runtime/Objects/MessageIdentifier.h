#pragma once
// Message identifiers: the names of the events engine code tells components about (collisions,
// visibility, transform and hierarchy changes, added and removed components, focus). Each definition
// is one static record; the process-wide identifier list holds them in definition order, and
// MessageHandler::Initialize numbers them at start-up by byte-wise name order, so a message ID is
// fixed for a run but not across builds. Nothing here is stored in files.
//
// Main thread; the list is filled at start-up and only read afterwards.
#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"

struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        // A class with a script fallback handles the message: scripts may receive it.
        kSendToScripts = 1,
        // The message takes no number and is in no table; it cannot be sent.
        kDontNumber = 2,
        // Disabled script behaviours do not receive it (the script fallback checks).
        kDontSendToDisabled = 4
    };

    // Parameter kinds that are not engine classes; class IDs (0-320) name object parameters.
    enum ParameterKind
    {
        kParameterInt = 100000,
        kParameterBool = 100001,
        kParameterFloat = 100002,
        kParameterManagedObject = 100003,
        kParameterCollision = 100004,
        kParameterVelocityChange = 100005,
        kParameterRootMotion = 100006,
        kParameterCollision2D = 100007,
        kParameterAudioMixerValue = 100008,
        kParameterAudioMixerSwitch = 100009
    };

    const char* messageName;
    const char* scriptParameterName; // managed type of the parameter, or null
    int32_t messageID;               // -1 until numbered
    int32_t parameterClassID;        // 0 when the message carries nothing
    int32_t options;

    constexpr MessageIdentifier(const char* name, int32_t inOptions, int32_t parameter = 0,
                                const char* scriptParameter = nullptr)
        : messageName(name), scriptParameterName(scriptParameter), messageID(-1), parameterClassID(parameter),
          options(inOptions)
    {
    }
};

typedef dynamic_array<MessageIdentifier*> MessageIdentifierList;

// The process-wide list, created on first use under the NewDelete label. Identifiers are appended at
// start-up, before the handler tables are created; appending later has no effect on the tables.
MessageIdentifierList& GetMessageIdentifierList();
void AddMessageIdentifier(MessageIdentifier& identifier);
// Appends the built-in identifiers in their fixed order. The start-up callback table runs it (order 0);
// programs that set the object model up by hand call it themselves.
void AppendBuiltinMessageIdentifiers();
// Frees the list (the start-up table's cleanup); the next use starts an empty one.
void DestroyMessageIdentifierList();

struct MessageNameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
typedef std::map<const char*, MessageIdentifier*, MessageNameLess,
                 stl_allocator<std::pair<const char* const, MessageIdentifier*>, kMemNewDelete>>
    MessageIdentifierMap;

// Every listed identifier whose "no number" option equals dontNumber, by name in byte order. A later
// definition of a name that disagrees with the first in parameter, script parameter type or options is
// logged as an error; the first definition is kept.
void CollectMessageIdentifiers(const MessageIdentifierList& list, bool dontNumber, MessageIdentifierMap& out);

// The built-in messages (kOnTriggerEnter and so on). Their parameter kinds and options decide what
// scripts may receive.
#define ZENTU_MESSAGE(name, parameter, scriptParameter, options) extern MessageIdentifier k##name;
#include "Runtime/Objects/BuiltinMessageList.h"
#undef ZENTU_MESSAGE
