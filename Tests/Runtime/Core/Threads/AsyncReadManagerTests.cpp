/*
 * Checks file reads that the caller queues and a separate thread carries out. A request is filled
 * in, passed to QueueAsyncRead and waited on with WaitForAsyncRead; only after that are its status
 * and buffer looked at, and until then the caller must keep the request, its path and its buffer
 * alive. The fixture creates the manager for each test and destroys it afterwards, so no handle
 * cached by one test is left for the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/AsyncReadManager.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Cached handles outlive the file's name: a file that was removed can still be read exactly when
// the reading thread kept it open, which shows what it opened, kept and closed.
class AsyncReadTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        // Runs before the base class cleans up, the reverse of SetUp, so that no read is still
        // under way at that point.
        DestroyAsyncReadManager();
        FileSystemTest::TearDown();
    }

    std::string MakeFile(const std::string& name, const std::string& text)
    {
        std::string path = Path(name);
        WriteText(path, text);
        return path;
    }

    // Reads size bytes at offset and answers the status; the bytes go to text.
    int Read(const std::string& path, uint64_t offset, uint64_t size, std::string* text = nullptr)
    {
        std::vector<char> buffer(size);
        AsyncReadRequest request;
        // Only a pointer into the caller's string is stored; it stays valid because this method
        // waits before it returns.
        request.path = path.c_str();
        request.offset = offset;
        request.size = size;
        request.buffer = buffer.data();
        QueueAsyncRead(request);
        WaitForAsyncRead(request);
        // The text is assigned after a failure too and then still has the full size, so callers
        // must check the status before relying on it.
        if (text)
            text->assign(buffer.begin(), buffer.end());
        return request.status;
    }
};

TEST_F(AsyncReadTest, WaitingOnARequestThatWasNeverQueuedReturnsAtOnce)
{
    AsyncReadRequest request;
    WaitForAsyncRead(request);
    EXPECT_EQ(request.status, kAsyncReadNeverQueued);
}

TEST_F(AsyncReadTest, ReadsTheRequestedRangeAndKeepsTheFileOpenBetweenBlocks)
{
    std::string path = MakeFile("data.bin", "0123456789abcdef");
    std::string text;
    EXPECT_EQ(Read(path, 4, 6, &text), kAsyncReadDone);
    EXPECT_EQ(text, "456789");
    ::unlink(path.c_str());
    // The range ends exactly at the end of the file, 10 + 6 = 16 bytes, and so still counts as a
    // full read.
    EXPECT_EQ(Read(path, 10, 6, &text), kAsyncReadDone);
    EXPECT_EQ(text, "abcdef");
}

TEST_F(AsyncReadTest, ASixthFileEvictsTheLeastRecentlyUsed)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(MakeFile("file" + std::to_string(i), "content" + std::to_string(i)));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Read(paths[i], 0, 4), kAsyncReadDone);
    // The order from oldest to newest was 0, 1, 2, 3, 4 and becomes 1, 2, 3, 4, 0. Five handles
    // are kept, so opening file5 pushes out file1.
    ASSERT_EQ(Read(paths[0], 0, 4), kAsyncReadDone); // file1 is now the least recently used
    ASSERT_EQ(Read(paths[5], 0, 4), kAsyncReadDone);
    for (const std::string& path : paths)
        ::unlink(path.c_str());

    // These five are all cached, so reading them opens nothing and evicts nothing, whatever the
    // order.
    for (int i : {0, 2, 3, 4, 5})
    {
        std::string text;
        EXPECT_EQ(Read(paths[i], 0, 8, &text), kAsyncReadDone) << i;
        EXPECT_EQ(text, "content" + std::to_string(i));
    }
    // Last, since trying to open it evicts another file.
    ConsoleCapture console;
    EXPECT_EQ(Read(paths[1], 0, 4), kAsyncReadFailed);
    EXPECT_NE(console.Text().find("Could not open file " + paths[1] + " for read"), std::string::npos);
}

TEST_F(AsyncReadTest, AShortReadFailsAndKeepsTheFileCached)
{
    std::string path = MakeFile("short.bin", "12345");
    // Only two of the ten bytes exist after offset 3.
    EXPECT_EQ(Read(path, 3, 10), kAsyncReadFailed);
    ::unlink(path.c_str());
    std::string text;
    EXPECT_EQ(Read(path, 0, 5, &text), kAsyncReadDone);
    EXPECT_EQ(text, "12345");
}

TEST_F(AsyncReadTest, ClosingRequestsDropCachedHandles)
{
    std::string first = MakeFile("first", "aaaa");
    std::string second = MakeFile("second", "bbbb");
    ASSERT_EQ(Read(first, 0, 4), kAsyncReadDone);
    ASSERT_EQ(Read(second, 0, 4), kAsyncReadDone);
    ::unlink(first.c_str());
    ::unlink(second.c_str());

    // Closing a path that is not cached must leave the other handles alone; the second file is
    // still read below.
    CloseAsyncReadFile(Path("not-cached").c_str());
    CloseAsyncReadFile(first.c_str());
    ConsoleCapture console;
    EXPECT_EQ(Read(first, 0, 4), kAsyncReadFailed);
    EXPECT_EQ(Read(second, 0, 4), kAsyncReadDone);

    // Closing everything goes through the same queue as the reads, so its effect is certain only
    // after the wait.
    AsyncReadRequest closeAll;
    closeAll.kind = kAsyncCloseAllFiles;
    QueueAsyncRead(closeAll);
    WaitForAsyncRead(closeAll);
    EXPECT_EQ(closeAll.status, kAsyncReadDone);
    EXPECT_EQ(Read(second, 0, 4), kAsyncReadFailed);

    AsyncReadRequest unknown;
    // A kind the reading thread does not know must still complete, with a failure, or the wait
    // below would never return.
    unknown.kind = 7;
    QueueAsyncRead(unknown);
    WaitForAsyncRead(unknown);
    EXPECT_EQ(unknown.status, kAsyncReadFailed);
}

// Requests on the waiters' stacks are destroyed the moment the wait returns, from many threads at
// once: the reading thread must be done with each request, its semaphore included, by then.
TEST_F(AsyncReadTest, ManyThreadsReadAndDestroyTheirRequestsAtOnce)
{
    std::string text(4096, '\0');
    // The letters repeat every 26 bytes, so bytes taken from a slightly wrong offset do not match.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    std::string path = MakeFile("shared.bin", text);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
            {
                // Each thread walks its own stretch. The furthest read, by thread 3 at i = 499,
                // starts at 1999 and ends at 2031, well inside the 4096 bytes.
                uint64_t offset = (t * 500 + i) % 4000;
                char bytes[32];
                AsyncReadRequest request;
                request.path = path.c_str();
                request.offset = offset;
                request.size = sizeof(bytes);
                request.buffer = bytes;
                QueueAsyncRead(request);
                if (i % 3 == 0) // sometimes arrive late, when the read is long done
                    std::this_thread::yield();
                WaitForAsyncRead(request);
                // Threads only count mismatches; the total is checked once all of them have been
                // joined.
                if (request.status != kAsyncReadDone || std::string(bytes, 32) != text.substr(offset, 32))
                    wrong++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(AsyncReadTest, ShutdownLeavesNoRequestQueued)
{
    std::string path = MakeFile("last.bin", "zzzz");
    // Sized once and never resized, since the queue refers to the elements by address.
    std::vector<AsyncReadRequest> requests(50);
    // All fifty reads share these four bytes, which is fine because only the statuses are
    // examined.
    char bytes[4];
    for (AsyncReadRequest& request : requests)
    {
        request.path = path.c_str();
        request.size = 4;
        request.buffer = bytes;
        QueueAsyncRead(request);
    }
    DestroyAsyncReadManager();
    // Nobody waited for these requests, so each may have been read or failed, but none may be left
    // pending.
    for (AsyncReadRequest& request : requests)
        EXPECT_NE(request.status, kAsyncReadQueued);

    AsyncReadRequest afterwards;
    // With no manager the request fails inside this call, so the status can be checked without a
    // wait.
    QueueAsyncRead(afterwards);
    EXPECT_EQ(afterwards.status, kAsyncReadFailed);
    CreateAsyncReadManager(); // for TearDown
}
} // namespace
