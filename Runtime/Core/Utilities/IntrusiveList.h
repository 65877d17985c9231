#pragma once
// Intrusive doubly linked lists for records a manager walks every frame or step (the physics
// managers' interpolation records and depth lists, queued collider errors, the sound layer's channels
// and sounds). A node lives inside the
// record it links, so linking, unlinking and walking never allocate. A list's head is a node without
// owner; an unlinked node has null links.
//
// One thread at a time: the lists carry no lock.
template <class T>
struct IntrusiveListNode
{
    IntrusiveListNode* next = nullptr;
    IntrusiveListNode* previous = nullptr;
    T* owner = nullptr;

    explicit IntrusiveListNode(T* inOwner = nullptr) : owner(inOwner) {}
    IntrusiveListNode(const IntrusiveListNode&) = delete;
    IntrusiveListNode& operator=(const IntrusiveListNode&) = delete;
    ~IntrusiveListNode() { Unlink(); }

    bool IsInList() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        next = previous = nullptr;
    }
};

template <class T>
class IntrusiveList
{
public:
    typedef IntrusiveListNode<T> Node;

    IntrusiveList() { m_Head.next = m_Head.previous = &m_Head; }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;
    ~IntrusiveList() { UnlinkAll(); }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // The first member's owner; null when empty.
    T* Front() const { return IsEmpty() ? nullptr : m_Head.next->owner; }
    // For walks that stop early; ForEach for whole walks.
    Node* Begin() { return m_Head.next; }
    Node* End() { return &m_Head; }
    // Each unlinks the node from the list it is in first.
    void PushBack(Node& node) { InsertBefore(node, m_Head); }
    void PushFront(Node& node) { InsertBefore(node, *m_Head.next); }
    // Leaves every node unlinked; the records stay with their owners.
    void UnlinkAll()
    {
        while (!IsEmpty())
            m_Head.next->Unlink();
    }
    int Count() const
    {
        int count = 0;
        for (const Node* node = m_Head.next; node != &m_Head; node = node->next)
            ++count;
        return count;
    }

    // Front to back. The visit may unlink the node it is given, nothing else.
    template <class Visit>
    void ForEach(Visit visit)
    {
        for (Node* node = m_Head.next; node != &m_Head;)
        {
            Node* following = node->next;
            visit(*node->owner);
            node = following;
        }
    }

private:
    static void InsertBefore(Node& node, Node& position)
    {
        if (&node == &position)
            return;
        node.Unlink();
        node.previous = position.previous;
        node.next = &position;
        position.previous->next = &node;
        position.previous = &node;
    }

    Node m_Head;
};
