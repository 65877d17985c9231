/*
 * Tests the pool that recycles playable nodes, then the connections between playables that live in
 * those nodes. The pool tests acquire, release, replenish and grow nodes by hand and watch the
 * created and in-use counts of a size class. The connection tests build small trees of counting
 * playables and look at both ends of a link. A refusal is judged by the return value, often with
 * the console text and the state of the tree afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableNode.h"
#include "Tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// ---- Node pool -------------------------------------------------------------------------------------

TEST(PlayableNodePool, AcquireCreatesOnlyWhenTheClassHasNoFreeNodeAndEmptiesTheArrays)
{
    PlayableNodePool pool;
    PlayableNode* first = pool.Acquire(2);
    EXPECT_EQ(2, first->sizeClass);
    EXPECT_GE(first->inputs.capacity(), 16u);
    EXPECT_EQ(1, pool.GetCreatedCount(2));
    EXPECT_EQ(1, pool.GetInUseCount(2));
    EXPECT_TRUE(pool.NodesWereCreated());

    // Both arrays get an entry before the release. The next Acquire returns this same node, so
    // anything left over would show there.
    first->inputs.push_back(PlayableConnection{1.0f, nullptr});
    first->outputs.push_back(PlayableConnection{0.0f, nullptr});
    pool.Release(first);
    EXPECT_EQ(0, pool.GetInUseCount(2));

    PlayableNode* again = pool.Acquire(2);
    EXPECT_EQ(first, again);
    EXPECT_TRUE(again->inputs.empty());
    EXPECT_TRUE(again->outputs.empty());
    EXPECT_EQ(1, pool.GetCreatedCount(2));
    pool.Release(again);
}

TEST(PlayableNodePool, ReplenishRestocksDryClassesOnceAfterAFrameThatCreatedNodes)
{
    PlayableNodePool pool;
    // Class 0 ends up with two nodes in use and none free, which makes it dry. Class 1 has its
    // single node back in the pool.
    PlayableNode* a = pool.Acquire(0);
    PlayableNode* b = pool.Acquire(0);
    PlayableNode* c = pool.Acquire(1);
    pool.Release(c); // class 1 has a free node: not restocked
    pool.Replenish();
    EXPECT_EQ(4, pool.GetCreatedCount(0)); // two created, two spares
    EXPECT_EQ(2, pool.GetInUseCount(0));
    EXPECT_EQ(1, pool.GetCreatedCount(1));
    // Replenish clears the created mark, and the spares it made do not set it again. That is why
    // the second Replenish below adds nothing.
    EXPECT_FALSE(pool.NodesWereCreated());

    // The spares serve the next acquisitions without creating.
    PlayableNode* d = pool.Acquire(0);
    PlayableNode* e = pool.Acquire(0);
    EXPECT_EQ(4, pool.GetCreatedCount(0));
    EXPECT_FALSE(pool.NodesWereCreated());
    pool.Replenish(); // nothing was created: nothing happens
    EXPECT_EQ(4, pool.GetCreatedCount(0));
    for (PlayableNode* node : {a, b, d, e})
        pool.Release(node);
}

TEST(PlayableNodePool, GrowMovesToTheNextClassAndTheLastClassGrowsInPlace)
{
    PlayableNodePool pool;
    PlayableNode* node = pool.Acquire(0);
    // A weight of 0.5 and the player marker make the connections recognizable, so finding them on
    // the grown node shows they were carried over.
    node->inputs.push_back(PlayableConnection{0.5f, kPlayerConnection});
    node->outputs.push_back(PlayableConnection{0.0f, kPlayerConnection});
    PlayableNode* grown = pool.Grow(node);
    ASSERT_NE(node, grown);
    EXPECT_EQ(1, grown->sizeClass);
    ASSERT_EQ(1u, grown->inputs.size());
    EXPECT_EQ(0.5f, grown->inputs[0].weight);
    ASSERT_EQ(1u, grown->outputs.size());
    EXPECT_EQ(kPlayerConnection, grown->outputs[0].value);
    // Grow has already given the old node back to the pool, so node must not be used or released
    // after it; only grown is.
    EXPECT_EQ(0, pool.GetInUseCount(0));
    pool.Release(grown);

    // Class 4 has no class above it. Grow therefore returns the same pointer and doubles the
    // capacity of both arrays.
    PlayableNode* last = pool.Acquire(4);
    const size_t capacity = last->inputs.capacity();
    EXPECT_EQ(last, pool.Grow(last));
    EXPECT_EQ(capacity * 2, last->inputs.capacity());
    EXPECT_EQ(capacity * 2, last->outputs.capacity());
    pool.Release(last);
}

// ---- Connections -----------------------------------------------------------------------------------

class PlayableTest : public testing::Test
{
protected:
    // Deletes in creation order without disconnecting first, so a parent made early goes while its
    // inputs still exist.
    void TearDown() override
    {
        for (Playable* playable : m_Playables)
            DeletePlayable(playable);
    }
    // The fixture owns the playable. The reference survives later calls because the vector stores
    // pointers, which is all that moves when it grows.
    CountingPlayable& New()
    {
        m_Playables.push_back(NewCountingPlayable());
        return static_cast<CountingPlayable&>(*m_Playables.back());
    }

    std::vector<Playable*> m_Playables;
};

TEST_F(PlayableTest, TheFourthAppendedInputMovesToAClassOneNodeKeepingTheConnections)
{
    Playable& root = New();
    Playable* inputs[5];
    for (int i = 0; i < 5; ++i)
    {
        inputs[i] = &New();
        ASSERT_TRUE(Playable::Connect(inputs[i], &root, 0, -1));
        // Three inputs fit a class 0 node. At i = 3 the fourth one moves root to class 1, and the
        // fifth still fits there.
        EXPECT_EQ(i < 3 ? 0 : 1, root.GetNode().sizeClass) << "after input " << i + 1;
    }
    root.SetOutput(kPlayerConnection, 0);
    ASSERT_EQ(5, root.GetInputCount());
    for (int i = 0; i < 5; ++i)
    {
        // Links name playables and not nodes, so the children still point at root after its node
        // was replaced.
        EXPECT_EQ(inputs[i], root.GetInput(i));
        EXPECT_EQ(1.0f, root.GetInputWeight(i));
        EXPECT_EQ(&root, inputs[i]->GetOutput(0));
    }
    EXPECT_EQ(1, root.GetOutputCount());
    EXPECT_EQ(kPlayerConnection, root.GetOutput(0));
}

TEST_F(PlayableTest, SetInputAppendsReplacesOrRefuses)
{
    Playable& root = New();
    Playable& a = New();
    Playable& b = New();
    EXPECT_FALSE(root.SetInput(&a, 0)); // no inputs yet
    EXPECT_TRUE(root.SetInput(&a, -1));
    root.SetInputWeight(0, 0.25f);
    EXPECT_TRUE(root.SetInput(&b, 0));
    EXPECT_EQ(&b, root.GetInput(0));
    EXPECT_EQ(0.25f, root.GetInputWeight(0)); // the weight stays with the slot
    // With one input the only index that can be replaced is 0. Here 1 lies past the end, and -2 is
    // not the append value -1.
    EXPECT_FALSE(root.SetInput(&a, 1));
    EXPECT_FALSE(root.SetInput(&a, -2));
    EXPECT_EQ(1, root.GetInputCount());
}

TEST_F(PlayableTest, InputWeightsOutsideTheInputsReadMinusOneAndNegativeWeightsAreIgnored)
{
    Playable& root = New();
    Playable& a = New();
    Playable::Connect(&a, &root, 0, -1);
    // Since negative weights are refused, -1 cannot be mistaken for the weight of a real input.
    EXPECT_EQ(-1.0f, root.GetInputWeight(1));
    EXPECT_EQ(-1.0f, root.GetInputWeight(-1));
    root.SetInputWeight(0, -0.5f);
    root.SetInputWeight(3, 0.5f);
    EXPECT_EQ(1.0f, root.GetInputWeight(0));
    root.SetInputWeight(0, 0.0f);
    EXPECT_EQ(0.0f, root.GetInputWeight(0));
}

TEST_F(PlayableTest, SetOutputReplacesThePlayerMarkerAndRefusesOccupiedOrMissingOutputs)
{
    Playable& root = New();
    Playable& parent = New();
    ASSERT_TRUE(root.SetOutput(kPlayerConnection, -1));
    EXPECT_EQ(kPlayerConnection, root.GetOutput(0));

    ConsoleCapture console;
    // The player marker does not count as an occupied output: the parent takes over slot 0 without
    // a message.
    EXPECT_TRUE(root.SetOutput(&parent, -1));
    EXPECT_EQ(&parent, root.GetOutput(0));
    EXPECT_EQ("", console.Text());

    // Slot 0 now holds a real playable, so the same call that replaced the marker is refused.
    EXPECT_FALSE(root.SetOutput(&root, 0));
    EXPECT_NE(std::string::npos, console.Text().find("Cannot connect output 0, it is already connected, the tree "
                                                     "topology will be invalid. Disconnect it first"));
    console.Clear();
    // Only output 0 exists. The console is cleared after each index, so both have to produce the
    // message themselves.
    for (int index : {1, -2})
    {
        EXPECT_FALSE(root.SetOutput(&parent, index));
        EXPECT_NE(std::string::npos,
                  console.Text().find("attempting to explicitely set an output connection to a non-existing port"))
            << index;
        console.Clear();
    }
    EXPECT_EQ(&parent, root.GetOutput(0));
}

TEST_F(PlayableTest, ASecondParentThroughTheSameOutputIsRefusedButKeepsItsNewInput)
{
    Playable& child = New();
    Playable& first = New();
    Playable& second = New();
    ASSERT_TRUE(Playable::Connect(&child, &first, 0, -1));
    ConsoleCapture console;
    // False does not mean that nothing changed: second has gained child as input 0, while the
    // child's output still names first.
    EXPECT_FALSE(Playable::Connect(&child, &second, 0, -1));
    EXPECT_NE(std::string::npos, console.Text().find("Cannot connect output 0, it is already connected"));
    EXPECT_EQ(&first, child.GetOutput(0));
    ASSERT_EQ(1, second.GetInputCount());
    EXPECT_EQ(&child, second.GetInput(0));
}

TEST_F(PlayableTest, ConnectRefusesAConnectionThatWouldCloseACycle)
{
    Playable& top = New();
    Playable& middle = New();
    Playable& bottom = New();
    // The first argument becomes an input of the second, so the chain runs from bottom through
    // middle to top.
    ASSERT_TRUE(Playable::Connect(&middle, &top, 0, -1));
    ASSERT_TRUE(Playable::Connect(&bottom, &middle, 0, -1));
    struct Case
    {
        Playable* child;
        Playable* parent;
    };
    // A loop through the whole chain, a loop over a single link, and a playable as its own input.
    for (const Case& attempt : {Case{&top, &bottom}, Case{&top, &middle}, Case{&bottom, &bottom}})
    {
        ConsoleCapture console;
        // Unlike a refused second parent, a refused cycle must leave the parent without a new
        // input.
        const int inputsBefore = attempt.parent->GetInputCount();
        EXPECT_FALSE(Playable::Connect(attempt.child, attempt.parent, 0, -1));
        EXPECT_NE(std::string::npos, console.Text().find("would create a cycle"));
        EXPECT_EQ(inputsBefore, attempt.parent->GetInputCount());
    }
    EXPECT_EQ(nullptr, top.GetOutput(0));
    EXPECT_EQ(&middle, bottom.GetOutput(0));
}

TEST_F(PlayableTest, DisconnectInputEmptiesTheSlotKeepsItsWeightAndFreesTheChildsOutput)
{
    Playable& root = New();
    Playable& child = New();
    Playable::Connect(&child, &root, 0, -1);
    root.SetInputWeight(0, 0.75f);
    Playable::DisconnectInput(&root, 0);
    EXPECT_EQ(nullptr, root.GetInput(0));
    EXPECT_EQ(0.75f, root.GetInputWeight(0));
    EXPECT_EQ(nullptr, child.GetOutput(0));
    // The child can be connected again now.
    EXPECT_TRUE(Playable::Connect(&child, &root, 0, 0));

    // Root has one slot, so 5 is out of range and the message quotes it. The search for "(0)"
    // below relies on that format to show that a null parent stays silent.
    ConsoleCapture console;
    Playable::DisconnectInput(&root, 5);
    EXPECT_NE(std::string::npos, console.Text().find("Attempt to disconnect invalid input (5)"));
    Playable::DisconnectInput(nullptr, 0); // nothing, no message
    EXPECT_EQ(std::string::npos, console.Text().find("(0)"));
}

TEST_F(PlayableTest, LastLeafFollowsTheLastNonEmptyInput)
{
    Playable& root = New();
    Playable& a = New();
    Playable& b = New();
    Playable& c = New();
    EXPECT_EQ(&root, root.GetLastLeaf());
    // The tree is root with inputs a and b, and c below a. The walk first ends at b, which has no
    // inputs. Once slot 1 is empty it falls back to a and goes on down to c.
    Playable::Connect(&a, &root, 0, -1);
    Playable::Connect(&b, &root, 0, -1);
    Playable::Connect(&c, &a, 0, -1);
    EXPECT_EQ(&b, root.GetLastLeaf());
    Playable::DisconnectInput(&root, 1);
    EXPECT_EQ(&c, root.GetLastLeaf());
}

TEST_F(PlayableTest, NativePlayStatesAndTimesReachEveryPlayableBelow)
{
    Playable& root = New();
    Playable& child = New();
    Playable& grandchild = New();
    Playable::Connect(&child, &root, 0, -1);
    Playable::Connect(&grandchild, &child, 0, -1);
    // Set on the root alone; the two playables below must report it as well.
    root.SetPlayState(0);
    EXPECT_EQ(0, child.GetPlayState());
    EXPECT_EQ(0, grandchild.GetPlayState());
    EXPECT_TRUE(root.IsJobSafe());
    // Neither a native playable nor the player marker has a managed object, so both give null.
    EXPECT_EQ(nullptr, Playable::GetScriptingObjectIfValid(&root));
    EXPECT_EQ(nullptr, Playable::GetScriptingObjectIfValid(kPlayerConnection));
    EXPECT_EQ(0.0, root.GetDuration());
}
} // namespace
