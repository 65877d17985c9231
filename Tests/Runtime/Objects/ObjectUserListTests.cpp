/*
 * Checks that the two ends of a user link stay in step however the link is dropped. A link between
 * two lists is stored in both, each entry knowing its index in the other, while a node holds one
 * link to a list. Removal fills the gap with the list's last entry, so that entry's partner has to
 * learn its new index. The later tests send messages through a list whose receivers change it
 * during the walk.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/ObjectUserList.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"

namespace
{
// Each list and node is owned by a component of its own, so a link's other end is told by its owner.
class ObjectUserListTest : public GameObjectTest
{
protected:
    ObjectUserList& NewList(int classID = kClassMeshFilter)
    {
        m_Lists.push_back(std::make_unique<ObjectUserList>(&NewDetachedComponent(classID)));
        return *m_Lists.back();
    }
    ObjectUserNode& NewNode()
    {
        m_Nodes.push_back(std::make_unique<ObjectUserNode>(&NewDetachedComponent(kClassMeshFilter)));
        return *m_Nodes.back();
    }
    void TearDown() override
    {
        // Lists and nodes point at components obtained from the base fixture, so they are dropped
        // before its teardown runs.
        m_Nodes.clear();
        m_Lists.clear();
        GameObjectTest::TearDown();
    }
    // Owners come back in index order, so a comparison checks positions as well as membership.
    static std::vector<Object*> Users(const ObjectUserList& list)
    {
        std::vector<Object*> owners;
        for (size_t i = 0; i < list.size(); ++i)
            owners.push_back(list.GetUserOwner(i));
        return owners;
    }

    // Held by pointer because tests keep references, and links keep addresses, while the vector
    // grows and moves its elements.
    std::vector<std::unique_ptr<ObjectUserList>> m_Lists;
    std::vector<std::unique_ptr<ObjectUserNode>> m_Nodes;
};

TEST_F(ObjectUserListTest, ClearingOneSideEmptiesBoth)
{
    ObjectUserList& a = NewList();
    ObjectUserList& b = NewList();
    ObjectUserList::AddUser(a, b);
    // Linking the same pair again is not merged: it adds a second link, so both must go when one
    // side is cleared.
    ObjectUserList::AddUser(a, b);
    ASSERT_EQ(2u, b.size());
    a.Clear();
    EXPECT_EQ(0u, a.size());
    EXPECT_EQ(0u, b.size());
}

TEST_F(ObjectUserListTest, RemovalMovesTheLastEntryAndRepairsItsPartner)
{
    ObjectUserList& a = NewList();
    ObjectUserList& b = NewList();
    ObjectUserList& c = NewList();
    ObjectUserList& d = NewList();
    for (ObjectUserList* user : {&b, &c, &d})
        ObjectUserList::AddUser(a, *user);

    // A holds B, C, D at 0, 1, 2. Dropping index 1 moves D from 2 to 1.
    c.Clear();
    EXPECT_EQ((std::vector<Object*>{b.GetOwner(), d.GetOwner()}), Users(a)) << "D's entry takes C's place";
    // D must now remove index 1. A stale back index of 2 would lie past the end of the two entries
    // left.
    d.Clear();
    EXPECT_EQ((std::vector<Object*>{b.GetOwner()}), Users(a)) << "D's repaired back index removed its own entry";
    b.Clear();
    EXPECT_EQ(0u, a.size());
}

TEST_F(ObjectUserListTest, ClearingAListWhoseEntriesMoveUnderItStillDropsEveryLink)
{
    // B holds A, C, A. Clearing A removes B's entry 0 first, which moves B's last entry (A's second
    // link) into place 0 and rewrites A's second back index while A is being walked.
    ObjectUserList& a = NewList();
    ObjectUserList& b = NewList();
    ObjectUserList& c = NewList();
    ObjectUserList::AddUser(b, a);
    ObjectUserList::AddUser(b, c);
    ObjectUserList::AddUser(b, a);
    a.Clear();
    // B goes from A, C, A to A, C and then to C alone, so C's back index has changed from 1 to 0
    // by the time C is cleared.
    EXPECT_EQ((std::vector<Object*>{c.GetOwner()}), Users(b));
    c.Clear();
    EXPECT_EQ(0u, b.size());
}

TEST_F(ObjectUserListTest, NodesLinkOneWayAndOnlyOnce)
{
    ObjectUserList& list = NewList();
    ObjectUserList& other = NewList();
    ObjectUserNode& first = NewNode();
    ObjectUserNode& second = NewNode();
    first.LinkTo(list);
    first.LinkTo(list);
    EXPECT_EQ(1u, list.size()) << "linking again replaces the link";
    second.LinkTo(list);
    EXPECT_EQ(1, second.GetIndex());

    // The first node leaves index 0, so the second moves from 1 to 0.
    first.Unlink();
    EXPECT_EQ(0, second.GetIndex()) << "the moved entry's node learns its new position";
    EXPECT_EQ((std::vector<Object*>{second.GetOwner()}), Users(list));
    // Linking to another list gives up the old link first, which leaves the former list empty.
    second.LinkTo(other);
    EXPECT_EQ(0u, list.size());
    EXPECT_EQ(&other, second.GetTarget());

    // Clearing from the list's side has to reset the node too, or it would keep a target and an
    // index that no longer hold.
    other.Clear();
    EXPECT_EQ(nullptr, second.GetTarget());
    EXPECT_EQ(-1, second.GetIndex());
    second.Unlink(); // an unlinked node has nothing to drop
}

TEST_F(ObjectUserListTest, ListsAndNodesDropTheirLinksWhenDestroyed)
{
    ObjectUserList& list = NewList();
    ObjectUserNode& node = NewNode();
    auto partner = std::make_unique<ObjectUserList>(&NewDetachedComponent(kClassMeshFilter));
    ObjectUserList::AddUser(list, *partner);
    node.LinkTo(*partner);
    // Destruction has to unlink as Clear does. Otherwise the list and the node would be left
    // pointing at freed memory.
    partner.reset();
    EXPECT_EQ(0u, list.size());
    EXPECT_EQ(nullptr, node.GetTarget());
}

TEST_F(ObjectUserListTest, ReceiversThatDropLinksDuringTheMessageAreVisitedOnce)
{
    ObjectUserList& sender = NewList();
    std::vector<ObjectUserList*> receivers;
    for (int i = 0; i < 4; ++i)
    {
        receivers.push_back(&NewList());
        ObjectUserList::AddUser(sender, *receivers.back());
    }
    ObjectUserNode& node = NewNode();
    node.LinkTo(sender);
    ObjectUserList& silent = NewList(kClassAudioSource); // its class does not handle the message
    // The sender now holds the four receivers at 0 to 3, the node at 4 and the silent list at 5.
    ObjectUserList::AddUser(sender, silent);

    std::vector<Object*> order;
    auto record = [&](TestComponent& component, const std::string&) { order.push_back(&component); };
    for (ObjectUserList* receiver : receivers)
        static_cast<TestComponent*>(receiver->GetOwner())->m_OnMessage = record;
    static_cast<TestComponent*>(node.GetOwner())->m_OnMessage = record;
    // The second receiver unlinks itself: the last entry (the silent one, already passed) moves into
    // its place.
    static_cast<TestComponent*>(receivers[1]->GetOwner())->m_OnMessage = [&](TestComponent& component,
                                                                               const std::string&)
    {
        order.push_back(&component);
        receivers[1]->Clear();
    };

    MessageData data;
    sender.SendMessageToUsers(kOnLayersChanged, data);
    // Users are visited from last to first. When index 1 clears itself, the entry from index 5
    // drops into its place, and the walk goes on to index 0 without meeting it again.
    std::vector<Object*> expected = {node.GetOwner(), receivers[3]->GetOwner(), receivers[2]->GetOwner(),
                                     receivers[1]->GetOwner(), receivers[0]->GetOwner()};
    EXPECT_EQ(expected, order);
    // Six links less the one dropped during the message.
    EXPECT_EQ(5u, sender.size());
}

TEST_F(ObjectUserListTest, AReceiverThatClearsTheSenderEndsTheMessage)
{
    ObjectUserList& sender = NewList();
    ObjectUserList& first = NewList();
    ObjectUserList& last = NewList();
    ObjectUserList::AddUser(sender, first);
    ObjectUserList::AddUser(sender, last);
    int firstCalls = 0;
    static_cast<TestComponent*>(first.GetOwner())->m_OnMessage = [&](TestComponent&, const std::string&)
    { ++firstCalls; };
    // This receiver sits at index 1 and is called first. It empties the sender, so the walk must
    // stop before index 0, which no longer exists.
    static_cast<TestComponent*>(last.GetOwner())->m_OnMessage = [&](TestComponent&, const std::string&)
    { sender.Clear(); };
    MessageData data;
    sender.SendMessageToUsers(kOnLayersChanged, data);
    EXPECT_EQ(0, firstCalls);
    EXPECT_EQ(0u, first.size());
}
} // namespace
