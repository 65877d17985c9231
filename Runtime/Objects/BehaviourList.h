#pragma once
// The intrusive lists behind the update managers. Every behaviour class that joins an update manager
// embeds one BehaviourListNode per manager, so registering and unregistering are pointer swaps and never
// allocate. Lists are circular around a head element; an element is linked exactly when its previous
// pointer is set. Main thread only.
class Behaviour;

struct ListElement
{
    ListElement* prev = nullptr;
    ListElement* next = nullptr;

    ListElement() = default;
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;
    ~ListElement() { Unlink(); }

    bool IsLinked() const { return prev != nullptr; }
    // Joins the neighbours and clears both pointers; nothing when not linked.
    void Unlink()
    {
        if (prev == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }
    // Links this (unlinked) element just before position.
    void InsertBefore(ListElement& position)
    {
        prev = position.prev;
        next = &position;
        position.prev->next = this;
        position.prev = this;
    }
};

struct BehaviourListNode : ListElement
{
    explicit BehaviourListNode(Behaviour* owner) : behaviour(owner) {}
    Behaviour* behaviour;
};

// A circular list of BehaviourListNodes around its own head.
class BehaviourList
{
public:
    BehaviourList() { MakeEmpty(); }
    BehaviourList(const BehaviourList&) = delete;
    BehaviourList& operator=(const BehaviourList&) = delete;
    // Leaves every node unlinked, so a node's owner never touches a list that is gone.
    ~BehaviourList() { UnlinkAll(); }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    BehaviourListNode* Front() const { return IsEmpty() ? nullptr : static_cast<BehaviourListNode*>(m_Head.next); }
    void PushBack(BehaviourListNode& node) { node.InsertBefore(m_Head); }
    // Moves every node of other to the end of this list in constant time; other ends empty.
    void SpliceBack(BehaviourList& other)
    {
        if (other.IsEmpty())
            return;
        ListElement* first = other.m_Head.next;
        ListElement* last = other.m_Head.prev;
        first->prev = m_Head.prev;
        m_Head.prev->next = first;
        last->next = &m_Head;
        m_Head.prev = last;
        other.MakeEmpty();
    }
    void UnlinkAll()
    {
        while (!IsEmpty())
            m_Head.next->Unlink();
    }

    const ListElement& Head() const { return m_Head; }

private:
    void MakeEmpty()
    {
        m_Head.prev = &m_Head;
        m_Head.next = &m_Head;
    }
    ListElement m_Head;
};
