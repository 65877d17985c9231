#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Tests/Runtime/Network/Web/LocalHttpServer.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
template <class Predicate> bool PumpUntil(Predicate done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        PumpWebTransfers();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void PumpFor(int milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

std::string DataOf(WWW& request)
{
    return std::string(reinterpret_cast<const char*>(request.GetData()), request.GetSize());
}

// Releases the request at the end of the test, so a failing assertion leaks nothing.
struct RequestHolder
{
    WWW* request;
    ~RequestHolder()
    {
        if (request != nullptr)
            request->Release();
    }
    WWW* operator->() const { return request; }
    WWW& operator*() const { return *request; }
};

void EchoHandler(int socket, const ReceivedHttpRequest&, LocalHttpServer&)
{
    LocalHttpServer::Respond(socket, 200, "OK", "hello", "X-Test-Header: first\r\nX-Other: second\r\n");
}

class WWWTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Limits = GetWebRequestLimits();
        m_Server.Route("/ok", &EchoHandler);
    }
    void TearDown() override
    {
        SetWebRequestLimits(m_Limits);
        PumpWebTransfers();
        EXPECT_EQ(GetLiveWebRequestCount(), 0u);
    }
    RequestHolder Get(const std::string& path, const HeaderMap& headers = {})
    {
        return RequestHolder{WWW::Create(m_Server.Url(path).c_str(), nullptr, -1, headers)};
    }

    WebRequestLimits m_Limits;
    LocalHttpServer m_Server;
};
} // namespace

TEST_F(WWWTest, OkResponseDeliversBodyHeaderTextAndFullProgress)
{
    RequestHolder request = Get("/ok");
    EXPECT_FALSE(request->IsDone());
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_EQ(DataOf(*request), "hello");
    EXPECT_EQ(request->GetProgress(), 1.0f);
    EXPECT_EQ(request->GetETA(), 0.0);
    EXPECT_EQ(request->GetResponseHeaders(), "Status: HTTP/1.1 200 OK\nContent-Length: 5\nConnection: close\n"
                                             "X-Test-Header: first\nX-Other: second\n");
}

TEST_F(WWWTest, VersionHeaderGoesOnlyToLowerCaseHttpAddresses)
{
    struct Case
    {
        std::string scheme;
        bool expectHeader;
    };
    for (const Case& test : {Case{"http", true}, Case{"HTTP", false}})
    {
        const std::string url = test.scheme + m_Server.Url("/ok").substr(4);
        HeaderMap headers;
        headers["X-Zentu-Version"] = "script value";
        RequestHolder request{WWW::Create(url.c_str(), nullptr, -1, headers)};
        ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); })) << url;
        const auto received = m_Server.Received().back().headers;
        const auto found = received.find("x-zentu-version");
        ASSERT_NE(found, received.end()) << url;
        EXPECT_EQ(found->second, test.expectHeader ? "5.2.1f1" : "script value") << url;
    }
}

TEST_F(WWWTest, EmptyOrMissingPostIsAGetAndTenBytesArePosted)
{
    struct Case
    {
        const char* body;
        int64_t length;
        const char* method;
    };
    const char tenBytes[] = "0123456789";
    for (const Case& test : {Case{nullptr, -1, "GET"}, Case{tenBytes, 0, "GET"}, Case{tenBytes, 10, "POST"}})
    {
        RequestHolder request{WWW::Create(m_Server.Url("/ok").c_str(), test.body, test.length, {})};
        ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
        const ReceivedHttpRequest received = m_Server.Received().back();
        EXPECT_EQ(received.method, test.method);
        if (test.length > 0)
        {
            EXPECT_EQ(received.headers.at("content-length"), "10");
            EXPECT_EQ(received.body, "0123456789");
        }
        else
            EXPECT_TRUE(received.body.empty());
        EXPECT_EQ(request->GetUploadProgress(), 1.0f);
    }
}

TEST_F(WWWTest, ErrorStatusIsDoneAtOnceWithStatusAndReason)
{
    // The server announces a body it never sends: the request must not wait for it.
    m_Server.Route("/fail", [](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
        LocalHttpServer::SendAll(socket, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\n\r\nabc");
        server.WaitUntilReleased(10000);
    });
    RequestHolder request = Get("/fail");
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }, 3000));
    ASSERT_NE(request->GetError(), nullptr);
    EXPECT_STREQ(request->GetError(), "500: Internal Server Error");
    EXPECT_EQ(request->GetProgress(), 1.0f);
    EXPECT_EQ(request->GetResponseCode(), 500);
    m_Server.Release();
}

TEST_F(WWWTest, StatusWithoutReasonPhraseGetsTheStandardOne)
{
    m_Server.Route("/bare", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::SendAll(socket, "HTTP/1.1 404\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    RequestHolder request = Get("/bare");
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_STREQ(request->GetError(), "404: Not Found");
}

TEST_F(WWWTest, ChunkedBodyWithoutLengthKeepsProgressAtZeroUntilDone)
{
    m_Server.Route("/chunked", [](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
        LocalHttpServer::SendAll(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                         "5\r\nfirst\r\n");
        if (server.WaitUntilReleased(10000))
            LocalHttpServer::SendAll(socket, "6\r\nsecond\r\n0\r\n\r\n");
    });
    RequestHolder request = Get("/chunked");
    ASSERT_TRUE(PumpUntil([&] { return request->GetSize() == 5; }));
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetProgress(), 0.0f);
    EXPECT_EQ(request->GetExpectedSize(), 0u);
    EXPECT_EQ(request->GetReceiveBufferCapacity(), 1024u);
    m_Server.Release();
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(DataOf(*request), "firstsecond");
    EXPECT_EQ(request->GetProgress(), 1.0f);
    EXPECT_EQ(request->GetError(), nullptr);
}

TEST_F(WWWTest, AnnouncedLengthAllocatesTheReceiveBufferOnce)
{
    m_Server.Route("/large", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::Respond(socket, 200, "OK", std::string(300000, 'x'));
    });
    RequestHolder request = Get("/large");
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetSize(), 300000u);
    EXPECT_EQ(request->GetReceiveBufferCapacity(), 300000u);
    EXPECT_EQ(request->GetExpectedSize(), 300000u);
}

TEST_F(WWWTest, RedirectKeepsTheRequestedUrlAndReportsTheFinalHeaders)
{
    m_Server.Route("/moved", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::Respond(socket, 302, "Found", "", "Location: /ok\r\nX-Hop: first\r\n");
    });
    const std::string url = m_Server.Url("/moved");
    RequestHolder request = Get("/moved");
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_STREQ(request->GetUrl(), url.c_str());
    EXPECT_EQ(DataOf(*request), "hello");
    const EngineString headers = request->GetResponseHeaders();
    EXPECT_EQ(headers.find("Status: HTTP/1.1 200 OK\n"), 0u);
    EXPECT_EQ(headers.find("X-Hop"), EngineString::npos);
}

TEST_F(WWWTest, OnlyHttpAndHttpsAreRequestedEvenAfterARedirect)
{
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/file", "gopher://127.0.0.1/", "no scheme"})
    {
        RequestHolder request{WWW::Create(url, nullptr, -1, {})};
        EXPECT_TRUE(request->IsDone()) << url;
        EXPECT_NE(request->GetError(), nullptr) << url;
        EXPECT_EQ(request->GetSize(), 0u) << url;
    }
    m_Server.Route("/to-file", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::Respond(socket, 302, "Found", "", "Location: file:///etc/passwd\r\n");
    });
    RequestHolder redirected = Get("/to-file");
    ASSERT_TRUE(PumpUntil([&] { return redirected->IsDone(); }));
    EXPECT_NE(redirected->GetError(), nullptr);
    EXPECT_EQ(redirected->GetSize(), 0u);
}

TEST_F(WWWTest, CredentialsOfAPlainHttpUrlAreNeitherSentNorReported)
{
    ConsoleCapture console;
    const std::string url = "http://player:secret@127.0.0.1:" + std::to_string(m_Server.Port()) + "/ok";
    RequestHolder request{WWW::Create(url.c_str(), nullptr, -1, {})};
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(m_Server.Received().back().headers.count("authorization"), 0u);
    EXPECT_EQ(std::string(request->GetUrl()).find("secret"), std::string::npos);
    EXPECT_EQ(std::string(request->GetUrl()).find("player"), std::string::npos);
    EXPECT_EQ(console.Text().find("secret"), std::string::npos);
}

TEST_F(WWWTest, HeaderWithALineBreakIsLeftOut)
{
    ConsoleCapture console;
    HeaderMap headers;
    headers["X-Good"] = "yes";
    headers["X-Bad"] = "value\r\nX-Injected: 1";
    RequestHolder request = Get("/ok", headers);
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    const auto received = m_Server.Received().back().headers;
    EXPECT_EQ(received.at("x-good"), "yes");
    EXPECT_EQ(received.count("x-bad"), 0u);
    EXPECT_EQ(received.count("x-injected"), 0u);
    EXPECT_NE(console.Text().find("line break"), std::string::npos);
}

TEST_F(WWWTest, CancelBeforeDataEndsAtOnceWithTheBytesSoFar)
{
    m_Server.Route("/stall", [](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
        LocalHttpServer::SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        server.WaitUntilReleased(10000);
    });
    RequestHolder request = Get("/stall");
    ASSERT_TRUE(PumpUntil([&] { return !m_Server.Received().empty(); }));
    PumpFor(20);
    request->Cancel();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->GetSize(), 0u);
    EXPECT_EQ(request->GetError(), nullptr);
    // Cancelling again, or pumping on, changes nothing.
    request->Cancel();
    PumpFor(20);
    EXPECT_EQ(request->GetError(), nullptr);
    m_Server.Release();
}

TEST_F(WWWTest, CancelAfterDoneKeepsTheResult)
{
    m_Server.Route("/missing", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::Respond(socket, 404, "Not Found", "");
    });
    RequestHolder request = Get("/missing");
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    request->Cancel();
    EXPECT_STREQ(request->GetError(), "404: Not Found");
}

TEST_F(WWWTest, DestroyedRequestGetsNoMoreCallbacks)
{
    m_Server.Route("/slow", [](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
        LocalHttpServer::SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcde");
        if (server.WaitUntilReleased(10000))
            LocalHttpServer::SendAll(socket, "fghij");
    });
    WWW* request = WWW::Create(m_Server.Url("/slow").c_str(), nullptr, -1, {});
    ASSERT_TRUE(PumpUntil([&] { return request->GetSize() == 5; }));
    request->Release();
    EXPECT_EQ(GetLiveWebRequestCount(), 0u);
    m_Server.Release();
    PumpFor(50);
}

TEST_F(WWWTest, LastReleaseOnAnotherThreadDestroysOnTheNextPump)
{
    WWW* request = WWW::Create(m_Server.Url("/ok").c_str(), nullptr, -1, {});
    std::thread([request] { request->Release(); }).join();
    EXPECT_EQ(GetLiveWebRequestCount(), 1u);
    PumpWebTransfers();
    EXPECT_EQ(GetLiveWebRequestCount(), 0u);
}

TEST_F(WWWTest, BodiesOverTheLimitEndWithAnError)
{
    WebRequestLimits limits = m_Limits;
    limits.maxBodySize = 1000;
    SetWebRequestLimits(limits);
    m_Server.Route("/announced", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::Respond(socket, 200, "OK", std::string(5000, 'a'));
    });
    m_Server.Route("/unannounced", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (int i = 0; i < 10; ++i)
            answer += "1f4\r\n" + std::string(500, 'b') + "\r\n";
        LocalHttpServer::SendAll(socket, answer + "0\r\n\r\n");
    });
    for (const char* path : {"/announced", "/unannounced"})
    {
        RequestHolder request = Get(path);
        ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); })) << path;
        ASSERT_NE(request->GetError(), nullptr) << path;
        EXPECT_STREQ(request->GetError(), "The download is larger than the maximum of 1000 bytes.") << path;
        EXPECT_LE(request->GetSize(), 1000u) << path;
        EXPECT_LE(request->GetReceiveBufferCapacity(), 1024u) << path;
    }
}

TEST_F(WWWTest, StalledTransferEndsAtTheLowSpeedLimit)
{
    WebRequestLimits limits = m_Limits;
    limits.lowSpeedBytesPerSecond = 1;
    limits.lowSpeedSeconds = 1;
    SetWebRequestLimits(limits);
    m_Server.Route("/stall", [](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
        LocalHttpServer::SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab");
        server.WaitUntilReleased(10000);
    });
    RequestHolder request = Get("/stall");
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }, 8000));
    EXPECT_NE(request->GetError(), nullptr);
    EXPECT_EQ(DataOf(*request), "ab");
    m_Server.Release();
}

TEST_F(WWWTest, RefusedConnectionIsDoneWithAnError)
{
    LocalHttpServer* closed = new LocalHttpServer();
    const std::string url = closed->Url("/ok");
    delete closed;
    RequestHolder request{WWW::Create(url.c_str(), nullptr, -1, {})};
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_NE(request->GetError(), nullptr);
}

TEST_F(WWWTest, OnlyTheFinalResponseHeadersCountNotARedirectsOrTrailers)
{
    m_Server.Route("/moved-with-body", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::Respond(socket, 302, "Found", "12345", "Location: /trailers\r\n");
    });
    m_Server.Route("/trailers", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
        LocalHttpServer::SendAll(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Trailer\r\n"
                                         "Connection: close\r\n\r\n3\r\nabc\r\n0\r\nX-Trailer: late\r\n\r\n");
    });
    RequestHolder request = Get("/moved-with-body");
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_EQ(DataOf(*request), "abc");
    EXPECT_EQ(request->GetExpectedSize(), 0u);
    EXPECT_EQ(request->GetReceiveBufferCapacity(), 1024u);
    EXPECT_EQ(request->GetResponseHeaders(), "Status: HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n"
                                             "Trailer: X-Trailer\nConnection: close\n");
}
