#pragma once
// The intrusive lists the physics manager walks every step (interpolation records, the depth lists of
// rigid bodies, queued collider errors). A node lives inside the record it links, so linking,
// unlinking and walking never allocate. A list's head is a node without owner; an unlinked node has
// null links.
//
// Main thread only.
template <class T>
struct PhysicsListNode
{
    PhysicsListNode* next = nullptr;
    PhysicsListNode* previous = nullptr;
    T* owner = nullptr;

    explicit PhysicsListNode(T* inOwner = nullptr) : owner(inOwner) {}
    PhysicsListNode(const PhysicsListNode&) = delete;
    PhysicsListNode& operator=(const PhysicsListNode&) = delete;
    ~PhysicsListNode() { Unlink(); }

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
class PhysicsList
{
public:
    typedef PhysicsListNode<T> Node;

    PhysicsList() { m_Head.next = m_Head.previous = &m_Head; }
    PhysicsList(const PhysicsList&) = delete;
    PhysicsList& operator=(const PhysicsList&) = delete;
    ~PhysicsList() { UnlinkAll(); }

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
