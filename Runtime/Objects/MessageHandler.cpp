/*
 * Numbers the messages, merges the handlers of classes with those of their bases, and condenses
 * the result into a bit matrix with one row per message and one column per class. Initialize has
 * to come first, since handlers are stored by message number; the merged entries then go to
 * ResolveCallbacks, which sets the bits. Senders test a bit and call Invoke, which picks the
 * native handler or the script fallback. Switching a callback later changes only its bit, not the
 * entries.
 */
#include "Runtime/Objects/MessageHandler.h"

#include <cstdio>

#include "Runtime/Core/Utilities/Logging.h"

// Keeps both arrays equally long, so one message number indexes either. They never shrink, and new
// places hold a null handler, meaning none is registered.
void MessageHandlerClassEntry::GrowTo(size_t count)
{
    if (m_Handlers.size() < count)
        m_Handlers.ResizeWithValue(count, nullptr);
    if (m_ParameterTypes.size() < count)
        m_ParameterTypes.ResizeWithValue(count, 0);
}

void MessageHandlerClassEntry::AddHandler(int messageID, MessageHandlerFunction handler, int parameterClassID)
{
    if (messageID < 0)
        return; // an unnumbered message has no place in any table
    GrowTo(size_t(messageID) + 1);
    m_Handlers[messageID] = handler;
    m_ParameterTypes[messageID] = parameterClassID;
}

void MessageHandlerClassEntry::SetScriptHandlers(MessageHandlerFunction fallback, ScriptMessageQuery query)
{
    m_ScriptFallback = fallback;
    m_ScriptQuery = query;
}

void MessageHandlerClassEntry::InheritFrom(const MessageHandlerClassEntry& base)
{
    GrowTo(base.m_Handlers.size());
    for (size_t i = 0; i < base.m_Handlers.size(); ++i)
    {
        if (m_Handlers[i] == nullptr)
        {
            m_Handlers[i] = base.m_Handlers[i];
            m_ParameterTypes[i] = base.m_ParameterTypes[i];
        }
    }
    if (m_ScriptFallback == nullptr)
    {
        m_ScriptFallback = base.m_ScriptFallback;
        m_ScriptQuery = base.m_ScriptQuery;
    }
}

void MessageHandlerClassEntry::Invoke(void* receiver, int messageID, MessageData& data) const
{
    // The fallback runs without a look at kSendToScripts: CanHandle applied that option when the
    // matrix bit was decided.
    MessageHandlerFunction handler = HandlerFor(messageID);
    if (handler == nullptr)
        handler = m_ScriptFallback;
    if (handler != nullptr)
        handler(receiver, messageID, data);
}

bool MessageHandlerClassEntry::CanHandle(const MessageIdentifier& message) const
{
    if (HandlerFor(message.messageID) != nullptr)
        return true;
    return m_ScriptFallback != nullptr && (message.options & MessageIdentifier::kSendToScripts) != 0;
}

// Narrower than CanHandle: a script fallback alone is enough there, but here the query must also
// confirm the message for this receiver, and without a query the answer is false.
bool MessageHandlerClassEntry::WillHandle(void* receiver, const MessageIdentifier& message) const
{
    if (HandlerFor(message.messageID) != nullptr)
        return true;
    if (m_ScriptFallback == nullptr || (message.options & MessageIdentifier::kSendToScripts) == 0)
        return false;
    return m_ScriptQuery != nullptr && m_ScriptQuery(receiver, message.messageID);
}

MessageHandler::MessageHandler() : m_Messages(kMemNewDelete), m_Matrix(kMemPermanent) {}

void MessageHandler::Initialize(const MessageIdentifierList& list)
{
    MessageIdentifierMap numbered;
    CollectMessageIdentifiers(list, false, numbered);

    m_Messages.clear();
    m_NameIndex.clear();
    m_Messages.Reserve(numbered.size());
    int messageID = 0;
    // The map iterates in name order, so each number is also the record's index in m_Messages: OnB
    // and OnA, listed in that order, get 1 and 0.
    for (const auto& [name, identifier] : numbered)
    {
        MessageIdentifier record = *identifier;
        record.messageID = messageID;
        m_Messages.push_back(record);
        m_NameIndex.emplace(name, messageID);
        ++messageID;
    }
    m_MessageCount = messageID;

    // Walks the list rather than the map, because the map holds only the first definition of a
    // name and repeated definitions need the shared number too.
    for (MessageIdentifier* identifier : list)
    {
        if (identifier->options & MessageIdentifier::kDontNumber)
            continue;
        auto found = m_NameIndex.find(identifier->messageName);
        if (found != m_NameIndex.end())
            identifier->messageID = found->second;
    }
}

void MessageHandler::ResolveCallbacks(const MessageHandlerClassEntries& entries)
{
    m_ClassEntries = entries;
    m_ClassCount = int(m_ClassEntries.size());

    // Rounded up to whole 32-bit words below: 3 messages and 20 classes make 60 bits, and 91 / 32
    // gives 2 words. Clearing first makes every word a new one filled with 0, so no earlier bit
    // survives.
    size_t bitCount = size_t(m_MessageCount) * size_t(m_ClassCount);
    m_Matrix.clear();
    m_Matrix.ResizeWithValue((bitCount + 31) / 32, 0u);

    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const MessageHandlerClassEntry& entry = m_ClassEntries[classID];
        for (int messageID = 0; messageID < m_MessageCount; ++messageID)
        {
            const MessageIdentifier& message = m_Messages[messageID];
            if (!entry.CanHandle(message))
                continue;
            int expected = entry.ParameterTypeFor(messageID);
            if (entry.HandlerFor(messageID) != nullptr && expected != 0 && expected != message.parameterClassID)
            {
                char text[4096];
                std::snprintf(text, sizeof(text),
                              "The message: %s in the class with classID: %d uses a parameter type that is "
                              "different from the message's parameter type: %d != %d.",
                              message.messageName, classID, expected, message.parameterClassID);
                LogMessageWithSource(text, 0, "", 150, kLogError, 0);
                // The bit stays 0, so HasMessageCallback refuses the message and the class's
                // script fallback is not tried either.
                continue;
            }
            // With 20 classes, message 2 and class 5 give bit 45, which is bit 13 of word 1.
            // HasMessageCallback and SetMessageCallbackEnabled compute the same position and must
            // change together with this.
            size_t bit = size_t(messageID) * size_t(m_ClassCount) + size_t(classID);
            m_Matrix[bit >> 5] |= 1u << (bit & 31);
        }
    }
}

bool MessageHandler::WillHandleMessage(void* receiver, int classID, int messageID) const
{
    // The casts turn a negative ID into a huge number, so one comparison rejects both ends of the
    // range.
    if (uint32_t(classID) >= uint32_t(m_ClassCount) || uint32_t(messageID) >= uint32_t(m_MessageCount))
        return false;
    return m_ClassEntries[classID].WillHandle(receiver, m_Messages[messageID]);
}

int MessageHandler::MessageIDForName(const char* name) const
{
    auto found = m_NameIndex.find(name);
    return found == m_NameIndex.end() ? -1 : found->second;
}

void MessageHandler::SetMessageCallbackEnabled(int messageID, int classID, bool enabled)
{
    if (uint32_t(classID) >= uint32_t(m_ClassCount) || uint32_t(messageID) >= uint32_t(m_MessageCount))
        return;
    if (enabled && !m_ClassEntries[classID].CanHandle(m_Messages[messageID]))
        return;
    uint32_t bit = uint32_t(messageID) * uint32_t(m_ClassCount) + uint32_t(classID);
    if (enabled)
        m_Matrix[bit >> 5] |= 1u << (bit & 31);
    else
        m_Matrix[bit >> 5] &= ~(1u << (bit & 31));
}
