/*
 * Checks the table of start-up and shut-down callbacks and the static objects built on it.
 * Initialisation runs in ascending order of the registered number and cleanup in descending order.
 * Most tests use a table of their own and callbacks that append a tag to a journal, so the journal
 * shows which callbacks ran and when. The last test instead finds the entry of a RegisteredStatic
 * in the process-wide table and calls its two callbacks directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Utilities/RegisteredStatic.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace
{
// Each callback appends "<tag>" to the journal its user data points at.
struct Step
{
    std::string* journal;
    const char* tag;
    // Needed only by a callback that registers another one while the table is being walked.
    InitCleanupTable* table = nullptr;
};

void Record(void* userData)
{
    Step* step = static_cast<Step*>(userData);
    *step->journal += step->tag;
}

// Static, because the table keeps only a pointer to the user data, and this entry runs after the
// callback that registered it has returned. The journal is filled in at that moment.
Step s_Late{nullptr, "late "};

void RecordAndRegisterLate(void* userData)
{
    Record(userData);
    Step* step = static_cast<Step*>(userData);
    s_Late.journal = step->journal;
    step->table->Register(&Record, &Record, -100, &s_Late);
}
} // namespace

TEST(StartupCallbacks, InitialisationAscendsAndCleanupDescends)
{
    // The braces zero the table, so it starts with no entries.
    InitCleanupTable table{};
    std::string journal;
    Step one{&journal, "1 "}, minusOne{&journal, "-1 "}, zero{&journal, "0 "};
    table.Register(&Record, &Record, 1, &one);
    table.Register(&Record, &Record, -1, &minusOne);
    table.Register(&Record, &Record, 0, &zero);
    table.RunInitCallbacksInOrder();
    EXPECT_EQ(journal, "-1 0 1 ");
    journal.clear();
    table.RunCleanupCallbacksInReverse();
    EXPECT_EQ(journal, "1 0 -1 ");
}

TEST(StartupCallbacks, NullCallbacksAreSkippedAndCleanupRunsWithoutInitialisation)
{
    InitCleanupTable table{};
    std::string journal;
    Step cleanupOnly{&journal, "cleanup "};
    // Both entries share one step, so a wrongly run initialisation would also show up as "cleanup
    // ". Of the two, only the first has a cleanup callback, hence a single tag.
    table.Register(nullptr, &Record, 0, &cleanupOnly);
    table.Register(&Record, nullptr, 0, &cleanupOnly);
    table.RunCleanupCallbacksInReverse(); // before any initialisation
    EXPECT_EQ(journal, "cleanup ");
}

TEST(StartupCallbacks, EntriesAddedDuringTheWalkRunInTheSameWalk)
{
    InitCleanupTable table{};
    std::string journal;
    Step registering{&journal, "first ", &table}, second{&journal, "second "};
    table.Register(&RecordAndRegisterLate, nullptr, 0, &registering);
    table.Register(&Record, nullptr, 5, &second);
    table.RunInitCallbacksInOrder();
    // The late entry has the lowest order but was added after the sort: it runs last.
    EXPECT_EQ(journal, "first second late ");
}

TEST(StartupCallbacks, ASecondRunOnlyRunsNewEntries)
{
    InitCleanupTable table{};
    std::string journal;
    Step a{&journal, "a "}, b{&journal, "b "};
    table.Register(&Record, nullptr, 3, &a);
    table.RunInitCallbacksInOrder();
    table.Register(&Record, nullptr, -3, &b);
    table.RunInitCallbacksInOrder();
    // Although -3 sorts before 3, "b" comes last, because "a" had already run and is not run
    // again.
    EXPECT_EQ(journal, "a b ");
}

TEST(StartupCallbacksDeathTest, The351stRegistrationEndsTheProcessWithAMessage)
{
    // The child prints its own line after the 350th registration, which proves that the full
    // capacity is accepted and only the next call ends the process. The closing $ requires that
    // nothing follows the message.
    EXPECT_EXIT(
        {
            static InitCleanupTable table{};
            for (int i = 0; i < InitCleanupTable::kCapacity; ++i)
                table.Register(nullptr, nullptr, i, nullptr);
            std::fprintf(stderr, "350 registered\n");
            table.Register(nullptr, nullptr, 0, nullptr);
        },
        testing::ExitedWithCode(255), "350 registered\nToo many start-up callbacks: the table holds 350 entries\n$");
}

namespace
{
// Counts the living objects, so the test can tell that cleanup really runs the destructor.
struct Counted
{
    Counted() { ++s_Alive; }
    ~Counted() { --s_Alive; }
    static inline int s_Alive = 0;
    int value = 42;
};

// Its construction, before main, puts an entry into the process-wide table with this object as
// user data; the test below searches for that pointer.
RegisteredStatic<Counted> s_Registered("TestRegisteredStatic", "with a name longer than thirty-one characters", 0,
                                       kMemUtility, 64);
} // namespace

TEST(RegisteredStatic, LivesBetweenItsStartupAndShutdownCallbacks)
{
    // Find this object's entry in the process-wide table and drive it alone.
    InitCleanupTable& table = GetInitCleanupTable();
    InitCleanupEntry* entry = nullptr;
    for (int i = 0; i < table.count; ++i)
    {
        if (table.entries[i].userData == &s_Registered)
            entry = &table.entries[i];
    }
    ASSERT_NE(entry, nullptr);
    // The second name is cut to 31 characters.
    EXPECT_EQ(std::string(s_Registered.GetSecondName()), "with a name longer than thirty-");
    EXPECT_EQ(std::string(s_Registered.GetSecondName()).size(), 31u);

    // Cleanup comes first to reach a known state, whether or not the start-up callbacks have
    // already created the object.
    entry->cleanup(entry->userData);
    EXPECT_EQ(s_Registered.Get(), nullptr);
    entry->initialize(entry->userData);
    ASSERT_NE(s_Registered.Get(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s_Registered.Get()) % 64, 0u);
    Counted* first = s_Registered.Get();
    entry->initialize(entry->userData); // an existing object is kept
    EXPECT_EQ(s_Registered.Get(), first);
    EXPECT_EQ(Counted::s_Alive, 1);
    entry->cleanup(entry->userData);
    EXPECT_EQ(s_Registered.Get(), nullptr);
    EXPECT_EQ(Counted::s_Alive, 0);
}
