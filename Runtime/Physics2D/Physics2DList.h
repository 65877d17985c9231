#pragma once
// The intrusive lists the 2D physics manager walks every step (the 64 body lists, the interpolation
// list, the fixed-step behaviours). A node lives inside the record it links, so linking, unlinking and
// walking never allocate. A list's head is a node without owner; an unlinked node has null links.
//
// Main thread only.
template <class T>
struct Physics2DListNode
{
    Physics2DListNode* next = nullptr;
    Physics2DListNode* previous = nullptr;
    T* owner = nullptr;

    explicit Physics2DListNode(T* inOwner = nullptr) : owner(inOwner) {}
    Physics2DListNode(const Physics2DListNode&) = delete;
    Physics2DListNode& operator=(const Physics2DListNode&) = delete;
    ~Physics2DListNode() { Unlink(); }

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
class Physics2DList
{
public:
    typedef Physics2DListNode<T> Node;

    Physics2DList() { m_Head.next = m_Head.previous = &m_Head; }
    Physics2DList(const Physics2DList&) = delete;
    Physics2DList& operator=(const Physics2DList&) = delete;
    ~Physics2DList() { UnlinkAll(); }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Unlinks the node from the list it is in first.
    void PushBack(Node& node)
    {
        node.Unlink();
        node.previous = m_Head.previous;
        node.next = &m_Head;
        m_Head.previous->next = &node;
        m_Head.previous = &node;
    }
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
    Node m_Head;
};
