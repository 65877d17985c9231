#pragma once
// The message tables: per-class handler entries and the message-by-class bit matrix that lets a sender
// skip, with one bit test, every component whose class cannot handle a message. Built once at start-up
// (Messages.h drives it: numbering, registration, inheritance, resolution) and only read afterwards.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"

// A native handler: (receiving object, message ID, data).
typedef void (*MessageHandlerFunction)(void* receiver, int messageID, MessageData& data);
// Asks a script object whether it defines the method of a message.
typedef bool (*ScriptMessageQuery)(void* receiver, int messageID);

// What one class does with each message.
class MessageHandlerClassEntry
{
public:
    MessageHandlerClassEntry() : m_Handlers(kMemNewDelete), m_ParameterTypes(kMemNewDelete) {}

    // Grows both arrays to messageID + 1 when needed. parameterClassID 0 accepts any message.
    void AddHandler(int messageID, MessageHandlerFunction handler, int parameterClassID);
    void SetScriptHandlers(MessageHandlerFunction fallback, ScriptMessageQuery query);
    // Fills every message this entry has no handler for from the base, and a missing script fallback
    // together with the base's query. Called nearest base first, so the nearest handler wins.
    void InheritFrom(const MessageHandlerClassEntry& base);

    // The class's handler, else the script fallback. The caller has tested the bit matrix.
    void Invoke(void* receiver, int messageID, MessageData& data) const;
    bool CanHandle(const MessageIdentifier& message) const;
    bool WillHandle(void* receiver, const MessageIdentifier& message) const;

    MessageHandlerFunction HandlerFor(int messageID) const
    {
        return size_t(messageID) < m_Handlers.size() ? m_Handlers[messageID] : nullptr;
    }
    int ParameterTypeFor(int messageID) const
    {
        return size_t(messageID) < m_ParameterTypes.size() ? m_ParameterTypes[messageID] : 0;
    }
    MessageHandlerFunction ScriptFallback() const { return m_ScriptFallback; }

private:
    void GrowTo(size_t count);

    dynamic_array<MessageHandlerFunction> m_Handlers;
    dynamic_array<int32_t> m_ParameterTypes;
    MessageHandlerFunction m_ScriptFallback = nullptr;
    ScriptMessageQuery m_ScriptQuery = nullptr;
};

typedef std::vector<MessageHandlerClassEntry, stl_allocator<MessageHandlerClassEntry, kMemNewDelete>>
    MessageHandlerClassEntries;

class MessageHandler
{
public:
    MessageHandler();

    // Numbers the messages of the list: byte-wise name order, one number per name shared by all of its
    // definitions; definitions with the "no number" option keep -1. Writes the numbers back into the
    // identifiers.
    void Initialize(const MessageIdentifierList& list);
    // Takes a copy of the class entries (already inherited from their bases) and builds the matrix. A
    // handler whose parameter type disagrees with its message is logged and its bit cleared.
    void ResolveCallbacks(const MessageHandlerClassEntries& entries);

    int MessageCount() const { return m_MessageCount; }
    int ClassCount() const { return m_ClassCount; }

    // One bit read. Class IDs outside the table (read from a file, say) answer false.
    bool HasMessageCallback(int messageID, int classID) const
    {
        if (uint32_t(classID) >= uint32_t(m_ClassCount) || uint32_t(messageID) >= uint32_t(m_MessageCount))
            return false;
        uint32_t bit = uint32_t(messageID) * uint32_t(m_ClassCount) + uint32_t(classID);
        return (m_Matrix[bit >> 5] >> (bit & 31)) & 1u;
    }
    // Switches one class's delivery of one message on or off after the tables are built (physics turns
    // the colliders' transform messages off while it writes simulated poses). On only restores a
    // handler the class has; IDs outside the table are ignored.
    void SetMessageCallbackEnabled(int messageID, int classID, bool enabled);
    void Invoke(void* receiver, int classID, int messageID, MessageData& data) const
    {
        m_ClassEntries[classID].Invoke(receiver, messageID, data);
    }
    bool WillHandleMessage(void* receiver, int classID, int messageID) const;

    const char* MessageName(int messageID) const { return m_Messages[messageID].messageName; }
    int MessageParameterClassID(int messageID) const { return m_Messages[messageID].parameterClassID; }
    MessageIdentifier MessageIdentifierForID(int messageID) const { return m_Messages[messageID]; }
    // -1 for a name without a number.
    int MessageIDForName(const char* name) const;

private:
    dynamic_array<MessageIdentifier> m_Messages;
    std::map<const char*, int, MessageNameLess, stl_allocator<std::pair<const char* const, int>, kMemNewDelete>>
        m_NameIndex;
    MessageHandlerClassEntries m_ClassEntries;
    int m_MessageCount = 0;
    int m_ClassCount = 0;
    dynamic_array<uint32_t> m_Matrix;
};
