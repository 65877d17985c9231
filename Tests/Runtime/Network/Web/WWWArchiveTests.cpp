// A download whose first bytes are a web archive is handed to a web stream as it arrives, and the
// request is done when the stream is.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Runtime/Serialization/WebStream.h"
#include "Tests/Runtime/Network/Web/LocalHttpServer.h"
#include "Tests/Runtime/Serialization/WebArchiveTestSupport.h"

namespace
{
class WWWArchiveTest : public WebArchiveTest
{
protected:
    // Release lets a handler still waiting in WaitUntilReleased go on, and the transfers are
    // pumped once more before the base class cleans up.
    void TearDown() override
    {
        m_Server.Release();
        PumpWebTransfers();
        WebArchiveTest::TearDown();
    }
    LocalHttpServer m_Server;
};

// Runs transfers and web streams together, as a frame would, until the predicate holds or five
// seconds pass. The predicate is asked once more at the end, so the result reflects the last
// round.
template <class Predicate> bool PumpFramesUntil(Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
        PumpWebTransfers();
        UpdateAllWebStreams();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}
} // namespace

TEST_F(WWWArchiveTest, ArchiveDownloadIsDoneWhenItsStreamIs)
{
    const BuiltArchive archive = BuildArchive({{"level0", PatternText(5000, 3)}}, ArchiveLayout{});
    const std::string bytes(archive.bytes.begin(), archive.bytes.end());
    // The whole archive header and 100 bytes after it, enough for the stream to begin while the
    // download is still incomplete.
    const size_t firstPart = archive.headerSize + 100;
    // Captures by value because it runs on a server thread. Content-Length announces the full
    // archive, though only the first part is sent before the wait.
    m_Server.Route("/archive", [bytes, firstPart](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
        LocalHttpServer::SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) +
                                             "\r\n\r\n" + bytes.substr(0, firstPart));
        // Ten seconds outlasts the five that PumpFramesUntil allows, so the server does not give
        // up first. False means no release came or the server is stopping, and the rest is not
        // sent.
        if (server.WaitUntilReleased(10000))
            LocalHttpServer::SendAll(socket, bytes.substr(firstPart));
    });
    WWW* request = WWW::Create(m_Server.Url("/archive").c_str(), nullptr, -1, {});
    // GetSize counts body bytes without the response headers, so equality means that exactly the
    // first part has arrived.
    ASSERT_TRUE(PumpFramesUntil([&] { return request->GetSize() == firstPart; }));
    ASSERT_NE(request->GetWebStream(), nullptr);
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetExpectedSize(), bytes.size());
    m_Server.Release();
    ASSERT_TRUE(PumpFramesUntil([&] { return request->IsDone(); }));
    EXPECT_TRUE(request->IsTransferDone());
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_FALSE(request->GetWebStream()->HasFailed());
    request->Release();
}

TEST_F(WWWArchiveTest, OrdinaryDownloadGetsNoStream)
{
    // A complete seven-byte body that is not an archive: the request must finish by itself, with
    // no stream to wait for.
    m_Server.Route("/plain", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::Respond(socket, 200, "OK", "ZentuWe");
    });
    WWW* request = WWW::Create(m_Server.Url("/plain").c_str(), nullptr, -1, {});
    ASSERT_TRUE(PumpFramesUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetWebStream(), nullptr);
    request->Release();
}
