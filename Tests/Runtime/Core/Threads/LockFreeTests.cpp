/*
 * Exercises an intrusive lock-free stack and queue, first from one thread to pin down order and
 * node ownership, then from several threads to look for lost or duplicated nodes. Stack nodes
 * belong to the tests and come back as the same nodes. The queue keeps one node as a dummy, so a
 * payload comes back in a different node from the one it was queued in, and the tests free what is
 * returned rather than what they queued.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

namespace
{
// Creates the stack before the test body and destroys it after. The nodes are locals of the test
// bodies, so the tests take them off again before they end.
struct LockFreeStackTest : testing::Test
{
    LockFreeStack* stack = LockFreeStack::Create();
    ~LockFreeStackTest() override { LockFreeStack::Destroy(stack); }
};

TEST_F(LockFreeStackTest, LockFreeStackEmptyPopsAnswerNull)
{
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->PopAll(), nullptr);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST_F(LockFreeStackTest, LockFreeStackPopsLastPushedFirstAndChainsKeepTheirOrder)
{
    LockFreeNode a{}, b{}, c{}, d{};
    stack->Push(&a);
    // PushChain is given just the two ends, so the links between them must be in place before the
    // call.
    StoreLink(&b, &c);
    stack->PushChain(&b, &c); // b on top, then c, then a
    stack->Push(&d);
    EXPECT_EQ(stack->Pop(), &d);
    EXPECT_EQ(stack->Pop(), &b);
    EXPECT_EQ(stack->Pop(), &c);
    EXPECT_EQ(stack->Pop(), &a);
    EXPECT_EQ(stack->Pop(), nullptr);
}

TEST_F(LockFreeStackTest, LockFreeStackPopAllTakesTheWholeChain)
{
    LockFreeNode a{}, b{};
    stack->Push(&a);
    stack->Push(&b);
    // The whole list is detached in one step, newest node first. The links stay readable, b to a
    // to null, so the caller can walk it.
    LockFreeNode* chain = stack->PopAll();
    ASSERT_EQ(chain, &b);
    EXPECT_EQ(LoadLink(chain), &a);
    EXPECT_EQ(LoadLink(&a), nullptr);
    EXPECT_TRUE(stack->IsEmpty());
}

// Threads pop a node, stamp it as theirs, and push it back: a lost or duplicated node shows as a
// missing node at the end or as a node held by two threads at once.
TEST_F(LockFreeStackTest, LockFreeStackConcurrentPushPopNeverLosesOrDuplicatesANode)
{
    // The link must stay the first member: Pop returns a pointer to the link, and the cast back to
    // Node relies on both having the same address.
    struct Node
    {
        LockFreeNode link;
        std::atomic<int> holders;
    };
    const int kNodes = 64;
    const int kThreads = 4;
    const int kRounds = 20000;
    // The vector gets its full size at once and never grows, because the stack keeps pointers into
    // it.
    std::vector<Node> nodes(kNodes);
    for (Node& node : nodes)
    {
        node.holders = 0;
        stack->Push(&node.link);
    }
    std::atomic<int> doubleHeld{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
            {
                // Four threads hold at most one node each, so at least 60 of the 64 should be on
                // the stack at any time. An empty answer just uses up the round.
                Node* node = reinterpret_cast<Node*>(stack->Pop());
                if (node == nullptr)
                    continue;
                // fetch_add returns the value from before, so anything but 0 means another thread
                // holds this node at the same moment.
                if (node->holders.fetch_add(1) != 0)
                    doubleHeld++;
                // The hold must be dropped before the push. Once pushed, the node may be popped by
                // another thread at once, and a late decrement would look like a double hold.
                node->holders.fetch_sub(1);
                stack->Push(&node->link);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(doubleHeld.load(), 0);
    int count = 0;
    std::vector<bool> seen(kNodes, false);
    while (LockFreeNode* link = stack->Pop())
    {
        // The distance from the start of the vector identifies the node. The range check has to
        // stop the test here, since a foreign pointer would index outside seen.
        size_t index = reinterpret_cast<Node*>(link) - nodes.data();
        ASSERT_LT(index, size_t(kNodes));
        EXPECT_FALSE(seen[index]);
        seen[index] = true;
        ++count;
    }
    EXPECT_EQ(count, kNodes);
}

// Owns the queue and tracks the nodes that have to be freed. A test that dequeues must replace the
// contents of owned with the nodes it got back, because the last queued node has become the dummy
// and is freed with the queue.
struct LockFreeQueueTest : testing::Test
{
    LockFreeQueue* queue = LockFreeQueue::Create();
    std::vector<LockFreeQueueNode*> owned;

    // Allocates a node with the payload in slot 0 and records it in owned.
    LockFreeQueueNode* NewNode(void* payload)
    {
        LockFreeQueueNode* node = AllocateLockFreeQueueNode();
        node->StorePayload(0, payload);
        owned.push_back(node);
        return node;
    }
    // Nodes change hands inside the queue; whatever is not its dummy at the end is ours to free.
    ~LockFreeQueueTest() override
    {
        // Draining comes before Destroy, so that nodes still queued after a test are handed back
        // and freed below.
        while (LockFreeQueueNode* node = queue->Dequeue())
            owned.push_back(node);
        LockFreeQueue::Destroy(queue);
        for (LockFreeQueueNode* node : owned)
            if (node != nullptr)
                FreeLockFreeQueueNode(node);
    }
};

TEST_F(LockFreeQueueTest, LockFreeQueueHandsBackPayloadsInOrderInOtherNodes)
{
    EXPECT_EQ(queue->Dequeue(), nullptr);
    int a = 1, b = 2;
    LockFreeQueueNode* nodeA = NewNode(&a);
    LockFreeQueueNode* nodeB = NewNode(&b);
    queue->Enqueue(nodeA);
    queue->Enqueue(nodeB);

    // With dummy D the queue is D, A, B. This call returns D carrying A's payload and makes A the
    // dummy. The next returns A carrying B's payload and makes B the dummy.
    LockFreeQueueNode* first = queue->Dequeue();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->LoadPayload(0), &a);
    // The first dequeue returns the queue's original dummy; A's node is the dummy now.
    EXPECT_NE(first, nodeA);
    EXPECT_NE(first, nodeB);
    LockFreeQueueNode* second = queue->Dequeue();
    ASSERT_EQ(second, nodeA);
    EXPECT_EQ(second->LoadPayload(0), &b);
    // Node B is still inside the queue, but as the dummy, so the queue counts as empty.
    EXPECT_EQ(queue->Dequeue(), nullptr);

    // nodeB is the dummy and belongs to the queue; the two returned nodes are ours.
    owned = {first, second};
}

TEST_F(LockFreeQueueTest, LockFreeQueueEnqueueChainKeepsItsOrder)
{
    int values[3] = {10, 20, 30};
    LockFreeQueueNode* nodes[3];
    for (int i = 0; i < 3; ++i)
        nodes[i] = NewNode(&values[i]);
    // The inner links are set by hand, as EnqueueChain is told only the first and last node.
    StoreLink(&nodes[0]->link, &nodes[1]->link);
    StoreLink(&nodes[1]->link, &nodes[2]->link);
    queue->EnqueueChain(nodes[0], nodes[2]);
    std::vector<LockFreeQueueNode*> returned;
    for (int i = 0; i < 3; ++i)
    {
        LockFreeQueueNode* node = queue->Dequeue();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->LoadPayload(0), &values[i]);
        returned.push_back(node);
    }
    // These are the original dummy, nodes[0] and nodes[1]. Keeping the old list would free
    // nodes[2] twice, once here and once with the queue.
    owned = returned;
    owned.push_back(nullptr); // nodes[2] is the dummy now
}

// Several producers and consumers: every item arrives exactly once, and each producer's items
// arrive in the order it queued them as seen by any one consumer.
TEST(LockFreeQueueConcurrency, LockFreeQueueManyProducersAndConsumersDeliverEveryItemOnceInOrder)
{
    LockFreeQueue* queue = LockFreeQueue::Create();
    const int kProducers = 3;
    const int kConsumers = 3;
    const int kItems = 20000;
    std::vector<std::vector<LockFreeQueueNode*>> producerNodes(kProducers);
    for (auto& nodes : producerNodes)
        for (int i = 0; i < kItems; ++i)
            nodes.push_back(AllocateLockFreeQueueNode());

    std::vector<std::vector<LockFreeQueueNode*>> consumerNodes(kConsumers);
    // One counter per item, at producer x 20000 + item: item 5 of producer 2 is counted at 40005.
    std::vector<std::atomic<int>> received(kProducers * kItems);
    std::atomic<int> total{0};
    std::atomic<int> outOfOrder{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        // The producer number is captured by value because the loop goes on changing it. The other
        // captures are references to locals that outlive the joined threads.
        threads.emplace_back([&, p] {
            for (int i = 0; i < kItems; ++i)
            {
                LockFreeQueueNode* node = producerNodes[p][i];
                // Both slots are filled before Enqueue, since a consumer may read the node as soon
                // as it is queued. The numbers travel as pointer values and are never
                // dereferenced.
                node->StorePayload(0, reinterpret_cast<void*>(intptr_t(p)));
                node->StorePayload(1, reinterpret_cast<void*>(intptr_t(i)));
                queue->Enqueue(node);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back([&, c] {
            // Kept per consumer, because two consumers may record their items in another order
            // than they dequeued them. Starting at -1 lets item 0 pass.
            std::vector<int> lastSeen(kProducers, -1);
            // An empty queue does not mean the end, as producers may still be running, so
            // consumers stop on the number of items delivered.
            while (total.load() < kProducers * kItems)
            {
                LockFreeQueueNode* node = queue->Dequeue();
                if (node == nullptr)
                    continue;
                int p = int(intptr_t(node->LoadPayload(0)));
                int i = int(intptr_t(node->LoadPayload(1)));
                if (i <= lastSeen[p])
                    outOfOrder++;
                lastSeen[p] = i;
                received[p * kItems + i]++;
                consumerNodes[c].push_back(node);
                total++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(outOfOrder.load(), 0);
    int wrong = 0;
    // A comparison adds 0 or 1, so a lost item (0) and a doubled one (2) each count as one wrong
    // item.
    for (auto& count : received)
        wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(queue->Dequeue(), nullptr);
    // One enqueued node stays behind as the dummy; the queue frees it.
    LockFreeQueue::Destroy(queue);
    // 60000 queued nodes plus the original dummy, minus the dummy left behind, makes 60000 nodes
    // to free.
    size_t returned = 0;
    for (auto& nodes : consumerNodes)
    {
        returned += nodes.size();
        for (LockFreeQueueNode* node : nodes)
            FreeLockFreeQueueNode(node);
    }
    EXPECT_EQ(returned, size_t(kProducers * kItems));
}
} // namespace
