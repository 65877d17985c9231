// The GI worker thread group: thread set-up and its console lines, one entry per thread per phase,
// the limiter, restarts and stops.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"

namespace
{
// Console lines come from the worker threads too, so the capture locks.
class ThreadSafeConsoleCapture
{
public:
    // The text is static and outlives each capture, so it is emptied first; otherwise an earlier
    // test's lines would be added to this one's counts. The hook goes in only after that.
    ThreadSafeConsoleCapture()
    {
        Text().clear();
        SetConsolePrintHook(&Hook);
    }
    // Null takes the hook out altogether and does not restore an earlier one, so captures must not
    // be nested.
    ~ThreadSafeConsoleCapture() { SetConsolePrintHook(nullptr); }
    std::string Get()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Text();
    }

private:
    // The mutex and the text are static because the hook is a plain function that gets no pointer
    // to the capture object.
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::string& Text()
    {
        static std::string s_Text;
        return s_Text;
    }
    // Formats into a local buffer before taking the lock, so only the append is serialised.
    // vsnprintf cuts a line at 1023 characters and still terminates it.
    static int Hook(int, const char* format, va_list arguments)
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), format, arguments);
        std::lock_guard<std::mutex> lock(Mutex());
        Text() += buffer;
        return 0;
    }
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A kit phase whose pieces record the thread index that ran them.
struct RecordingPhase
{
    // -1 marks a piece that no thread has run. The phase keeps a pointer to this object, so the
    // object must stay in place while the phase is in use; a copy's phase would still write into
    // the original.
    explicit RecordingPhase(size_t pieces) : takenBy(pieces, -1)
    {
        phase.count = pieces;
        phase.context = this;
        // The lambda captures nothing so that it can serve as a plain function pointer; the object
        // comes back through the context. Each piece writes only its own element, so different
        // pieces need no lock between them.
        phase.run = [](void* context, size_t piece, int32_t threadIndex) {
            static_cast<RecordingPhase*>(context)->takenBy[piece] = threadIndex;
        };
    }
    // Gives one entry per thread, all sharing the same phase and limiter, with the position as
    // thread index. The entries hold bare pointers, so this object and the limiter must outlive
    // the call that runs them. The limiter may be null.
    std::vector<Enlighten::TaskProcessor> Entries(int threads, Enlighten::ILimiter* limiter)
    {
        std::vector<Enlighten::TaskProcessor> entries(static_cast<size_t>(threads));
        for (int i = 0; i < threads; ++i)
            entries[size_t(i)].worker = &phase, entries[size_t(i)].limiter = limiter, entries[size_t(i)].threadIndex = i;
        return entries;
    }
    size_t Taken() const
    {
        size_t taken = 0;
        for (int by : takenBy)
            taken += by >= 0;
        return taken;
    }
    Enlighten::TaskPhase phase;
    std::vector<int> takenBy;
};

// Gives a fixed answer and counts how often it is asked. The counter is atomic because one limiter
// is shared by the entries of all threads.
class CountingLimiter : public Enlighten::ILimiter
{
public:
    explicit CountingLimiter(bool stop) : m_Stop(stop) {}
    bool ShouldStop() override
    {
        ++asked;
        return m_Stop;
    }
    std::atomic<int> asked{0};

private:
    bool m_Stop;
};
} // namespace

TEST(HLRTThreadGroup, CountIsFixedAtCreationAndDefaultsToOne)
{
    HLRTThreadGroup single;
    EXPECT_EQ(single.GetNumThreads(), 1);
    HLRTThreadGroup four(4);
    EXPECT_EQ(four.GetNumThreads(), 4);
    // Creation only fixes the count; the thread list stays empty until StartThreads.
    EXPECT_TRUE(four.GetThreads().empty());
    // Never started: stopping returns at once.
    four.StopThreads();
}

TEST(HLRTThreadGroup, StartNamesThreadsAndPrintsEachTime)
{
    ThreadSafeConsoleCapture console;
    HLRTThreadGroup group(3);
    group.StartThreads();
    ASSERT_EQ(group.GetThreads().size(), 3u);
    std::set<const Thread*> first;
    for (const Thread* thread : group.GetThreads())
    {
        ASSERT_NE(thread, nullptr);
        EXPECT_STREQ(thread->GetName(), "EnlightenWorker");
        first.insert(thread);
    }
    // A second start joins and deletes the first set before the new one starts.
    group.StartThreads();
    group.StopThreads();
    // After a stop, entries still in the list must read null, so no pointer to an ended thread is
    // left behind.
    for (const Thread* thread : group.GetThreads())
        EXPECT_EQ(thread, nullptr);
    const std::string text = console.Get();
    // Two starts print the header twice, and three threads at each start give 2 x 3 = 6 of each
    // thread line. The text is read after StopThreads, once the workers are done.
    EXPECT_EQ(Count(text, "Setting up 3 worker threads for Enlighten.\n"), 2u);
    EXPECT_EQ(Count(text, " -> priority: 1 \n"), 6u);
    EXPECT_EQ(Count(text, "  Thread -> id: "), 6u);
}

TEST(HLRTThreadGroup, WorkersRunAtBelowNormalPriority)
{
    HLRTThreadGroup group(2);
    group.StartThreads();
    // One phase orders the workers' priority change before this read.
    std::vector<Enlighten::TaskProcessor> entries(2);
    // No worker is set in these entries; the call is made for its ordering effect alone.
    group.ExecuteOnAllThreads(entries.data(), "Enlighten Solvers");
    for (const Thread* thread : group.GetThreads())
        EXPECT_EQ(thread->GetPriority(), kBelowNormalPriority);
    group.StopThreads();
}

TEST(CalculateGIWorkerThreadCount, ShareOfProcessorsAtLeastOne)
{
    struct Case
    {
        int processors;
        float usage;
        int expected;
    };
    // The usage is a percentage: 8 processors at 25 give 2, and 16 at 75 give 12. For 2 at 25 the
    // share is 0.5, which is raised to 1. A usage of 150 yields no more than the 8 processors, and
    // a negative one still yields 1.
    const Case cases[] = {{8, 25, 2}, {4, 25, 1}, {2, 25, 1}, {8, 50, 4}, {8, 150, 8}, {8, -10, 1}, {16, 75, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(CalculateGIWorkerThreadCount(c.processors, c.usage), c.expected) << c.processors << " " << c.usage;
}

TEST(HLRTThreadGroup, EveryPieceRunsOnceOnTheEntrysThread)
{
    for (int threads : {1, 4})
    {
        HLRTThreadGroup group(threads);
        group.StartThreads();
        // The phase name, even an empty one, must not change which pieces run.
        for (const char* name : {"Enlighten Input Lighting", "Enlighten Solvers", "", "anything"})
        {
            RecordingPhase recording(100);
            std::vector<Enlighten::TaskProcessor> entries = recording.Entries(threads, nullptr);
            group.ExecuteOnAllThreads(entries.data(), name);
            EXPECT_EQ(recording.Taken(), 100u) << name;
            for (int by : recording.takenBy)
                EXPECT_TRUE(by >= 0 && by < threads);
            // With one thread the set of indices must be exactly {0}. With four, the split depends
            // on scheduling, so only the range is checked.
            if (threads == 1)
            {
                EXPECT_EQ(std::set<int>(recording.takenBy.begin(), recording.takenBy.end()), std::set<int>{0});
            }
        }
        group.StopThreads();
    }
}

TEST(HLRTThreadGroup, LimiterThatStopsAtOnceAllowsOneStepPerThread)
{
    HLRTThreadGroup group(4);
    group.StartThreads();
    CountingLimiter limiter(true);
    RecordingPhase recording(100);
    std::vector<Enlighten::TaskProcessor> entries = recording.Entries(4, &limiter);
    group.ExecuteOnAllThreads(entries.data(), "Enlighten Solvers");
    // Each thread runs one piece, asks the limiter and stops: four pieces taken, four questions,
    // and 96 pieces left at -1.
    EXPECT_EQ(recording.Taken(), 4u);
    EXPECT_EQ(limiter.asked.load(), 4);
    // The limiter hears of the last, empty step too: two pieces and one empty step per thread.
    CountingLimiter patient(false);
    // The sum is 2 + 4 = 6 whichever threads get the two pieces, so the check does not depend on
    // scheduling.
    RecordingPhase few(2);
    entries = few.Entries(4, &patient);
    group.ExecuteOnAllThreads(entries.data(), "Enlighten Solvers");
    EXPECT_EQ(few.Taken(), 2u);
    EXPECT_EQ(patient.asked.load(), 6);
    group.StopThreads();
}

TEST(HLRTThreadGroup, ReleaseStopsAndFreesTheGroup)
{
    // The group is allocated with ZentuNew because Release frees it; the pointer is dead after
    // that call. The recording lives on the stack and can still be read.
    HLRTThreadGroup* group = ZentuNew<HLRTThreadGroup>(kMemGI, 2);
    group->StartThreads();
    RecordingPhase recording(10);
    std::vector<Enlighten::TaskProcessor> entries = recording.Entries(2, nullptr);
    group->ExecuteOnAllThreads(entries.data(), "x");
    group->Release();
    EXPECT_EQ(recording.Taken(), 10u);
}
