#include "Runtime/Objects/ObjectUserList.h"

#include <algorithm>

#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Object.h"

namespace
{
// Object-level delivery: the owner of a list may be an asset as well as a component.
void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data)
{
    MessageHandler* handler = GetMessageHandlerTable();
    int classID = object.GetClassID();
    if (handler != nullptr && message.messageID >= 0 && handler->HasMessageCallback(message.messageID, classID))
        handler->Invoke(&object, classID, message.messageID, data);
}
} // namespace

ObjectUserList::ObjectUserList(Object* owner) : m_Owner(owner), m_Entries(kMemBaseObject)
{
}

ObjectUserList::~ObjectUserList()
{
    // The clean-up of the owner clears the list; clearing again here keeps a forgotten list from
    // leaving pointers to freed memory at the other ends.
    Clear();
}

void ObjectUserList::Append(void* other, int32_t backIndex)
{
    m_Entries.push_back(Entry{other, backIndex});
}

void ObjectUserList::AddUser(ObjectUserList& a, ObjectUserList& b)
{
    int32_t aCount = int32_t(a.m_Entries.size());
    int32_t bCount = int32_t(b.m_Entries.size());
    a.Append(&b, bCount);
    b.Append(&a, aCount);
}

void ObjectUserList::RemoveAt(int32_t index)
{
    int32_t last = int32_t(m_Entries.size()) - 1;
    if (index != last)
    {
        Entry moved = m_Entries[size_t(last)];
        m_Entries[size_t(index)] = moved;
        if (moved.backIndex == -1)
            static_cast<ObjectUserNode*>(moved.other)->m_Index = index;
        else
            static_cast<ObjectUserList*>(moved.other)->m_Entries[size_t(moved.backIndex)].backIndex = index;
    }
    m_Entries.pop_back();
}

void ObjectUserList::Clear()
{
    // Removing our partner entry from another list may move one of that list's entries, whose partner
    // is a later entry of ours: that back index is rewritten in place, so the walk reads it fresh.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry entry = m_Entries[i];
        if (entry.backIndex == -1)
        {
            ObjectUserNode& node = *static_cast<ObjectUserNode*>(entry.other);
            node.m_Target = nullptr;
            node.m_Index = -1;
        }
        else
        {
            static_cast<ObjectUserList*>(entry.other)->RemoveAt(entry.backIndex);
        }
    }
    m_Entries.ClearAndDeallocate();
}

Object* ObjectUserList::GetUserOwner(size_t index) const
{
    const Entry& entry = m_Entries[index];
    if (entry.backIndex == -1)
        return static_cast<const ObjectUserNode*>(entry.other)->m_Owner;
    return static_cast<const ObjectUserList*>(entry.other)->m_Owner;
}

void ObjectUserList::SendMessageToUsers(const MessageIdentifier& message, MessageData& data)
{
    // From the last entry down: a receiver that drops its own link moves the last entry into its
    // place, which has been visited already, and one that drops others only shortens what is left.
    size_t remaining = m_Entries.size();
    while (remaining > 0)
    {
        Object* owner = GetUserOwner(remaining - 1);
        if (owner != nullptr)
            SendMessageToObject(*owner, message, data);
        remaining = std::min(m_Entries.size(), remaining - 1);
    }
}

ObjectUserNode::~ObjectUserNode()
{
    Unlink();
}

void ObjectUserNode::LinkTo(ObjectUserList& list)
{
    Unlink();
    m_Target = &list;
    m_Index = int32_t(list.m_Entries.size());
    list.Append(this, -1);
}

void ObjectUserNode::Unlink()
{
    if (m_Target == nullptr)
        return;
    m_Target->RemoveAt(m_Index);
    m_Target = nullptr;
    m_Index = -1;
}
