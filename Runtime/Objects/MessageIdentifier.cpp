/*
 * Defines the built-in message records and gathers pointers to them in one list for
 * MessageHandler::Initialize to number. BuiltinMessageList.h is expanded here once to define the
 * records and once to append them, so both follow the same entries in the same order. A startup
 * callback does the appending, and its cleanup frees the list. CollectMessageIdentifiers reduces
 * the list to one definition per name and logs those that disagree.
 */
#include "Runtime/Objects/MessageIdentifier.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Core/Utilities/Logging.h"

// An entry named OnTriggerEnter yields the record kOnTriggerEnter with the message name
// "OnTriggerEnter".
#define ZENTU_MESSAGE(name, parameter, scriptParameter, options) \
    MessageIdentifier k##name(#name, options, parameter, scriptParameter);
#include "Runtime/Objects/BuiltinMessageList.h"
#undef ZENTU_MESSAGE

namespace
{
MessageIdentifierList* s_IdentifierList = nullptr;

// Null and empty count as equal, so a definition without a script parameter type agrees with one
// that gives an empty name.
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return (a == nullptr || *a == 0) && (b == nullptr || *b == 0);
    return std::strcmp(a, b) == 0;
}

// The conflict reports keep their historical line numbers: log readers match on the whole text.
void LogConflict(const char* prefix, const char* name, const char* suffix, int line)
{
    ScratchString text(prefix);
    text += name;
    text += suffix;
    LogMessageWithSource(text.c_str(), 0, "", line, kLogError, 0);
}
} // namespace

MessageIdentifierList& GetMessageIdentifierList()
{
    if (s_IdentifierList == nullptr)
        s_IdentifierList = ZentuNew<MessageIdentifierList>(kMemNewDelete, kMemNewDelete);
    return *s_IdentifierList;
}

// The list keeps the address, not a copy: Initialize writes the number back through it, so the
// record must outlive its use in the list.
void AddMessageIdentifier(MessageIdentifier& identifier)
{
    GetMessageIdentifierList().push_back(&identifier);
}

void AppendBuiltinMessageIdentifiers()
{
#define ZENTU_MESSAGE(name, parameter, scriptParameter, options) AddMessageIdentifier(k##name);
#include "Runtime/Objects/BuiltinMessageList.h"
#undef ZENTU_MESSAGE
}

void DestroyMessageIdentifierList()
{
    if (s_IdentifierList == nullptr)
        return;
    ZentuDelete(s_IdentifierList, kMemNewDelete);
    s_IdentifierList = nullptr;
}

namespace
{
// The built-in messages are listed when the engine starts, before the handler tables are created.
const InitCleanupRegistration s_BuiltinMessageCallbacks([](void*) { AppendBuiltinMessageIdentifiers(); },
                                                        [](void*) { DestroyMessageIdentifierList(); }, 0);
} // namespace

void CollectMessageIdentifiers(const MessageIdentifierList& list, bool dontNumber, MessageIdentifierMap& out)
{
    for (MessageIdentifier* identifier : list)
    {
        bool isUnnumbered = (identifier->options & MessageIdentifier::kDontNumber) != 0;
        if (isUnnumbered != dontNumber)
            continue;
        // emplace leaves an existing entry alone, so the first definition stays and each later one
        // is compared with it. The three checks are independent: a definition that differs in both
        // parameter and options logs two errors.
        auto inserted = out.emplace(identifier->messageName, identifier);
        if (inserted.second)
            continue;
        const MessageIdentifier& first = *inserted.first->second;
        static const char* const kParameterConflict = "There are conflicting definitions of the message: ";
        static const char* const kParameterConflictTail =
            ". The parameter of one message has to be the same across all definitions of that message.";
        if (first.parameterClassID != identifier->parameterClassID)
            LogConflict(kParameterConflict, identifier->messageName, kParameterConflictTail, 52);
        if (!SameText(first.scriptParameterName, identifier->scriptParameterName))
            LogConflict(kParameterConflict, identifier->messageName, kParameterConflictTail, 60);
        if (first.options != identifier->options)
            LogConflict("There are conflicting options of the message: ", identifier->messageName, "", 67);
    }
}
