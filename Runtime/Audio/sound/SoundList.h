#pragma once
// The circular lists of the sound layer (the sound manager's channel, loading, loaded, disposed and
// modified-clip lists; a sound's channel and waiting lists). Nodes are the engine's IntrusiveListNode, kept
// inside the listed object, so membership never allocates and a node is in at most one list. Unlike
// IntrusiveList this one hands out its first member and inserts at the front, which the sound layer's
// "take the first until empty" loops need.
//
// One thread at a time (the main thread for the sound layer).
#include "Runtime/Core/Utilities/IntrusiveList.h"

template <class T> class SoundList
{
public:
    typedef IntrusiveListNode<T> Node;

    SoundList() { m_Head.next = m_Head.previous = &m_Head; }
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;
    ~SoundList() { Reset(); }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    T* Front() const { return IsEmpty() ? nullptr : m_Head.next->owner; }
    Node* Begin() { return m_Head.next; }
    Node* End() { return &m_Head; }

    // Each unlinks the node from whatever list it was in first.
    void PushBack(Node& node) { InsertBefore(node, m_Head); }
    void PushFront(Node& node) { InsertBefore(node, *m_Head.next); }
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

    // Leaves every member unlinked.
    void Reset()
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

private:
    Node m_Head;
};
