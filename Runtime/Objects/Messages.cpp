/*
 * Owns the message handler and the staging entries through which classes register, and sends
 * messages by the finished tables. The order matters: CreateMessageHandler numbers the messages,
 * registration fills the staging entries by those numbers, and BuildMessageTables merges in the
 * base classes and hands a copy over. SendMessageToComponent then uses only the handler; without
 * one, registration and sending do nothing.
 */
#include "Runtime/Objects/Messages.h"

#include <algorithm>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"

namespace
{
MessageHandler* s_MessageHandler = nullptr;
// Handlers registered during start-up, by class ID; handed to the handler by BuildMessageTables.
MessageHandlerClassEntries* s_RegistrationEntries = nullptr;
int s_HighestComponentClassID = -1;

MessageHandlerClassEntry& RegistrationEntryFor(int classID)
{
    // Growing straight to the highest component ID spares repeated resizing: class 4 with a
    // highest ID of 200 makes 201 entries at once. The returned reference holds only until the
    // next growth.
    size_t count = size_t(std::max(classID, GetHighestComponentClassID())) + 1;
    if (s_RegistrationEntries->size() < count)
        s_RegistrationEntries->resize(count);
    return (*s_RegistrationEntries)[classID];
}
} // namespace

MessageHandler& CreateMessageHandler()
{
    DestroyMessageHandler();
    s_MessageHandler = ZentuNew<MessageHandler>(kMemNewDelete);
    s_RegistrationEntries = ZentuNew<MessageHandlerClassEntries>(kMemNewDelete);
    s_MessageHandler->Initialize(GetMessageIdentifierList());
    return *s_MessageHandler;
}

void DestroyMessageHandler()
{
    if (s_MessageHandler != nullptr)
        ZentuDelete(s_MessageHandler, kMemNewDelete);
    if (s_RegistrationEntries != nullptr)
        ZentuDelete(s_RegistrationEntries, kMemNewDelete);
    s_MessageHandler = nullptr;
    s_RegistrationEntries = nullptr;
    s_HighestComponentClassID = -1;
}

MessageHandler* GetMessageHandlerTable()
{
    return s_MessageHandler;
}

int GetHighestComponentClassID()
{
    if (s_HighestComponentClassID < 0)
    {
        dynamic_array<int32_t> classIDs(kMemTempAlloc);
        CollectDerivedClassIDs(kClassComponent, classIDs, false);
        // Taking the last ID as the highest relies on ascending order. When no component class is
        // found the value stays -1, and the next call searches again.
        if (!classIDs.empty())
            s_HighestComponentClassID = classIDs.back();
    }
    return s_HighestComponentClassID;
}

void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                            int parameterClassID)
{
    if (s_RegistrationEntries == nullptr || !IsValidClassID(classID))
        return;
    RegistrationEntryFor(classID).AddHandler(message.messageID, handler, parameterClassID);
}

void RegisterScriptMessageHandlers(int classID, MessageHandlerFunction fallback, ScriptMessageQuery query)
{
    if (s_RegistrationEntries == nullptr || !IsValidClassID(classID))
        return;
    RegistrationEntryFor(classID).SetScriptHandlers(fallback, query);
}

void BuildMessageTables()
{
    if (s_MessageHandler == nullptr)
        return;
    dynamic_array<int32_t> classIDs(kMemTempAlloc);
    CollectDerivedClassIDs(kClassObject, classIDs, false);
    size_t count = classIDs.empty() ? 0 : size_t(classIDs.back()) + 1;
    MessageHandlerClassEntries& entries = *s_RegistrationEntries;
    entries.resize(count);

    for (int32_t classID : classIDs)
    {
        // Nearest base first, as InheritFrom fills only gaps. The walk ends at class ID 0, whose
        // entry is not merged in.
        for (int base = GetBaseClassID(classID); base != 0; base = GetBaseClassID(base))
            entries[classID].InheritFrom(entries[base]);
    }
    s_MessageHandler->ResolveCallbacks(entries);
    // The handler has its own copy by now; later registrations land in these emptied entries and
    // do not change the built tables.
    entries.clear();
}

void SendMessageToComponent(Component& component, const MessageIdentifier& message, MessageData& data)
{
    MessageHandler* handler = s_MessageHandler;
    int classID = component.GetClassID();
    // An unnumbered message has ID -1 and fails this test, which must come before Invoke because
    // that indexes the class entries unchecked.
    if (handler != nullptr && handler->HasMessageCallback(message.messageID, classID))
        handler->Invoke(&component, classID, message.messageID, data);
}
