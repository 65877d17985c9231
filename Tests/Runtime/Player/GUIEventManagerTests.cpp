/*
 * Checks input events and the queue that holds them until the GUI takes them. The event tests
 * establish that each event owns its command name, which the queue tests then rely on when events
 * are copied in and popped out. Events leave the queue either oldest first or by position, and the
 * order of the rest must hold in both cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/NativeInputEvent.h"

namespace
{
NativeInputEvent MakeEvent(int32_t type, int32_t button, const char* command = nullptr)
{
    NativeInputEvent event;
    event.type = type;
    event.button = button;
    event.SetCommandName(command);
    return event;
}

TEST(NativeInputEvent, DefaultIsTheUnqueuedTypeWithEverythingZero)
{
    NativeInputEvent event;
    EXPECT_EQ(11, event.type);
    EXPECT_EQ(0, event.extra);
    EXPECT_EQ(0.0f, event.mousePositionX);
    EXPECT_EQ(0, event.keyCode);
    EXPECT_EQ(nullptr, event.GetCommandName());
}

TEST(NativeInputEvent, CopyOwnsItsCommandName)
{
    // The source lives on the heap so that it can be destroyed before the copy's name is read. A
    // copy that shared the pointer would then read freed memory.
    NativeInputEvent* source = new NativeInputEvent(MakeEvent(0, 2, "Copy"));
    source->extra = 7;
    source->character = u'x';
    NativeInputEvent copy(*source);
    EXPECT_NE(source->GetCommandName(), copy.GetCommandName());
    delete source;
    EXPECT_STREQ("Copy", copy.GetCommandName());
    EXPECT_EQ(7, copy.extra);
    EXPECT_EQ(u'x', copy.character);
    EXPECT_EQ(2, copy.button);
}

TEST(NativeInputEvent, AssignmentReplacesOrDropsTheName)
{
    NativeInputEvent target = MakeEvent(0, 1, "Old");
    // The new value has no name, so the old one must be dropped and not kept beside the new type
    // and button.
    target = MakeEvent(4, 3);
    EXPECT_EQ(nullptr, target.GetCommandName());
    EXPECT_EQ(4, target.type);

    target = MakeEvent(5, 0, "New");
    EXPECT_STREQ("New", target.GetCommandName());
    const NativeInputEvent& self = target;
    // Self-assignment: releasing the old name before copying the new one would destroy the very
    // string that is being copied.
    target = self;
    EXPECT_STREQ("New", target.GetCommandName());
    EXPECT_EQ(5, target.type);
}

class GUIEventManagerTest : public testing::Test
{
protected:
    void TearDown() override { m_Queue.Clear(); }
    GUIEventManager m_Queue;
};

TEST_F(GUIEventManagerTest, IgnoredTypesAreDroppedAndOthersKeepTheirOrder)
{
    m_Queue.QueueEvent(MakeEvent(0, 1));
    // Types 11 and 16 are filtered on entry. 11 is also the type of a default event, so an event
    // whose type was never set does not get into the queue.
    m_Queue.QueueEvent(MakeEvent(11, 9));
    m_Queue.QueueEvent(MakeEvent(16, 9));
    m_Queue.QueueEvent(MakeEvent(1, 2, "Paste"));
    ASSERT_EQ(2, m_Queue.GetEventCount());
    EXPECT_EQ(1, m_Queue.GetEvent(0).button);
    EXPECT_STREQ("Paste", m_Queue.GetEvent(1).GetCommandName());
}

TEST_F(GUIEventManagerTest, PopTakesTheOldestAndLeavesOutUntouchedWhenEmpty)
{
    m_Queue.QueueEvent(MakeEvent(0, 1, "First"));
    m_Queue.QueueEvent(MakeEvent(0, 2));
    NativeInputEvent out = MakeEvent(3, 7, "Kept");
    ASSERT_TRUE(m_Queue.PopEvent(out));
    EXPECT_STREQ("First", out.GetCommandName());
    // This event has no name, so popping it must also clear the "First" left in out by the pop
    // before.
    ASSERT_TRUE(m_Queue.PopEvent(out));
    EXPECT_EQ(2, out.button);
    EXPECT_EQ(nullptr, out.GetCommandName());

    // Filled again with recognisable values, so that any write by the failing pop would show.
    out = MakeEvent(3, 7, "Kept");
    EXPECT_FALSE(m_Queue.PopEvent(out));
    EXPECT_EQ(7, out.button);
    EXPECT_STREQ("Kept", out.GetCommandName());
}

TEST_F(GUIEventManagerTest, RemovingByPositionKeepsTheRestInOrder)
{
    for (int button = 1; button <= 3; ++button)
        m_Queue.QueueEvent(MakeEvent(0, button));
    // Positions count from the oldest event, and later ones move down by one: button 3 goes from
    // position 2 to 1.
    m_Queue.RemoveEvent(1);
    ASSERT_EQ(2, m_Queue.GetEventCount());
    EXPECT_EQ(1, m_Queue.GetEvent(0).button);
    EXPECT_EQ(3, m_Queue.GetEvent(1).button);

    // The GUI's consumer removes from the highest position down.
    for (int i = m_Queue.GetEventCount() - 1; i >= 0; --i)
        m_Queue.RemoveEvent(i);
    EXPECT_EQ(0, m_Queue.GetEventCount());
}

TEST(GUIEventManagerGlobal, OneInstanceThatClearEmpties)
{
    GUIEventManager& queue = GetGUIEventManager();
    EXPECT_EQ(&queue, &GetGUIEventManager());
    queue.QueueEvent(MakeEvent(0, 1, "Unconsumed"));
    // The instance is shared by the whole process, so an event left here would be seen by other
    // users of the queue.
    queue.Clear();
    EXPECT_EQ(0, queue.GetEventCount());
}
} // namespace
