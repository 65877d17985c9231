#pragma once
// Links between engine objects that depend on each other, so that either side can drop a link in
// constant time and an object can send a message to everything linked to it. An animation clip
// tells its users that it changed through its list; a controller links its list both ways with the
// lists of its clips; an animator keeps a one-way node in another object's list.
//
// A list and a node are embedded in their owner object and name it, so the owner at the other end of
// a link is reached through the link. Every entry of a list knows the position of its partner entry
// in the other list (or that its other end is a node), which is what makes removal constant time:
//
//     list A                      list B                    node N
//     [0] -> B, back 1 ---.       [0] -> X, back 4          target A, index 1
//     [1] -> N, back -1 --|-----> ...                          ^
//                         '-----> [1] -> A, back 0             |
//     (entry 1 of A points at N; N's index points back at it) -'
//
// Owners must clear their lists and unlink their nodes in their clean-up, before the memory goes.
// Main thread only, no lock.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

class Object;
class ObjectUserNode;
struct MessageData;
struct MessageIdentifier;

class ObjectUserList
{
public:
    explicit ObjectUserList(Object* owner);
    ~ObjectUserList();
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;

    // Links the two lists both ways.
    static void AddUser(ObjectUserList& a, ObjectUserList& b);
    // Drops entry index and repairs the link of the entry that moves into its place.
    void RemoveAt(int32_t index);
    // Drops every link, at both ends; the list is empty afterwards and holds no memory.
    void Clear();
    void Reserve(size_t count) { m_Entries.Reserve(count); }

    // Delivers the message to the owner of every linked end, from the last entry to the first, each at
    // most once; receivers may drop links (their own or others') while it runs. An owner whose class
    // does not handle the message is passed over.
    void SendMessageToUsers(const MessageIdentifier& message, MessageData& data);

    Object* GetOwner() const { return m_Owner; }
    size_t size() const { return m_Entries.size(); }
    // The owner of the other end of entry index.
    Object* GetUserOwner(size_t index) const;

private:
    friend class ObjectUserNode;
    struct Entry
    {
        // An ObjectUserList, or an ObjectUserNode when backIndex is -1.
        void* other;
        int32_t backIndex;
    };
    void Append(void* other, int32_t backIndex);

    Object* m_Owner;
    dynamic_array<Entry> m_Entries;
};

class ObjectUserNode
{
public:
    explicit ObjectUserNode(Object* owner) : m_Owner(owner) {}
    ~ObjectUserNode();
    ObjectUserNode(const ObjectUserNode&) = delete;
    ObjectUserNode& operator=(const ObjectUserNode&) = delete;

    // Links the node into list one way, dropping its previous link.
    void LinkTo(ObjectUserList& list);
    void Unlink();

    Object* GetOwner() const { return m_Owner; }
    ObjectUserList* GetTarget() const { return m_Target; }
    int32_t GetIndex() const { return m_Index; }

private:
    friend class ObjectUserList;
    Object* m_Owner;
    ObjectUserList* m_Target = nullptr;
    int32_t m_Index = -1;
};
