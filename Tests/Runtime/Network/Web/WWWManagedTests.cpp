// The managed ManagedWWW as scripts use it, against the local server: text and its encoding, headers, the
// disposed state, and the managed-only parts (URL escaping, header parsing).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Managed/ZentuEngine/WWW.h"
#include "Managed/ZentuEngine/Network.h"
#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebRequestWait.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Runtime/Network/Web/LocalHttpServer.h"
#include "Tests/Support/ConsoleCapture.h"

using ManagedWWW = ZentuEngine::WWW;

namespace
{
System::String* S(const char* utf8)
{
    return zm::NewString(utf8);
}

class ManagedWWWTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Server.Route("/text", [](int socket, const ReceivedHttpRequest& request, LocalHttpServer&) {
            const std::string query = request.path.substr(request.path.find('?') + 1);
            std::string body = "caf\xC3\xA9";
            std::string type = "text/plain";
            if (query == "latin1")
            {
                body = "caf\xE9";
                type = "text/plain; charset = \"ISO-8859-1\" ; format=flowed";
            }
            else if (query == "quoted")
                type = "text/plain;charset=' utf-8 '";
            else if (query == "unknown")
                type = "text/plain; charset=klingon";
            LocalHttpServer::Respond(socket, 200, "OK", body, "Content-Type: " + type + "\r\nx-Mixed-Case: v\r\n");
        });
        m_Server.Route("/stall", [](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
            LocalHttpServer::SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
            server.WaitUntilReleased(10000);
        });
    }
    void TearDown() override
    {
        m_Server.Release();
        for (ManagedWWW* www : m_Made)
            www->Dispose();
        PumpWebTransfers();
        EXPECT_EQ(GetLiveWebRequestCount(), 0u);
    }
    ManagedWWW* Start(const std::string& path)
    {
        auto* www = zm::New<ManagedWWW>();
        www->ctor(S(m_Server.Url(path).c_str()));
        m_Made.push_back(www);
        return www;
    }
    static bool PumpUntilDone(ManagedWWW* www)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!www->get_isDone() && std::chrono::steady_clock::now() < deadline)
        {
            PumpWebTransfers();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return www->get_isDone();
    }

    LocalHttpServer m_Server;
    std::vector<ManagedWWW*> m_Made;
};
} // namespace

TEST(ManagedWWWBinding, RegistrationBindsEveryWWWAndNetworkKey)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    EXPECT_EQ(bound.size(), 9u);
    for (const std::string& key : bound)
        EXPECT_TRUE(key.rfind("ZentuEngine.WWW::", 0) == 0 || key.rfind("ZentuEngine.Network::", 0) == 0) << key;
}

TEST_F(ManagedWWWTest, TextIsDecodedWithTheResponseCharset)
{
    struct Case
    {
        const char* query;
        bool logsFallback;
    };
    for (const Case& test : {Case{"utf8", false}, Case{"latin1", false}, Case{"quoted", false}, Case{"unknown", true}})
    {
        ConsoleCapture console;
        ManagedWWW* www = Start(std::string("/text?") + test.query);
        ASSERT_TRUE(PumpUntilDone(www)) << test.query;
        EXPECT_EQ(Text(www->get_text()), "caf\xC3\xA9") << test.query;
        EXPECT_EQ(console.Text().find("Unsupported encoding: 'klingon'") != std::string::npos, test.logsFallback)
            << test.query << console.Text();
    }
}

TEST_F(ManagedWWWTest, ResponseHeadersAreUpperCasedAfterDone)
{
    ManagedWWW* www = Start("/text?utf8");
    ASSERT_TRUE(PumpUntilDone(www));
    ManagedWWW::HeaderDictionary* headers = www->get_responseHeaders();
    EXPECT_EQ(Text(headers->get_Item(S("X-MIXED-CASE"))), "v");
    EXPECT_EQ(Text(headers->get_Item(S("STATUS"))), "HTTP/1.1 200 OK");
    EXPECT_EQ(Text(www->get_error()), "<null>");
    EXPECT_EQ(www->get_bytes()->Length(), 5);
}

TEST_F(ManagedWWWTest, BeforeDoneTextAndHeadersRaiseAndBytesAreEmpty)
{
    ManagedWWW* www = Start("/stall");
    EXPECT_FALSE(www->get_isDone());
    EXPECT_EQ(RaisedBy([&] { www->get_text(); }).rfind("ZentuEngine.ZentuException: ", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { www->get_responseHeaders(); }).rfind("ZentuEngine.ZentuException: ", 0), 0u);
    EXPECT_EQ(www->get_bytes()->Length(), 0);
}

TEST_F(ManagedWWWTest, DisposedWWWRaisesOnEveryRequestMember)
{
    ManagedWWW* www = Start("/stall");
    www->Dispose();
    www->Dispose();
    const std::string disposed = "System.NullReferenceException: WWW class has already been disposed.";
    EXPECT_EQ(RaisedBy([&] { www->get_isDone(); }), disposed);
    EXPECT_EQ(RaisedBy([&] { www->get_error(); }), disposed);
    EXPECT_EQ(RaisedBy([&] { www->get_bytes(); }), disposed);
    EXPECT_EQ(RaisedBy([&] { www->get_responseHeadersString(); }), disposed);
    EXPECT_EQ(GetLiveWebRequestCount(), 0u);
}

TEST(ManagedWWWHeaders, ParseHeaderText)
{
    EXPECT_EQ(RaisedBy([] { ManagedWWW::ParseHeaderText(nullptr); }).rfind("System.ArgumentException: ", 0), 0u);
    ManagedWWW::HeaderDictionary* headers =
        ManagedWWW::ParseHeaderText(S("HTTP/1.1 404 Not Found\r\nContent-Type: a\r\nno separator\r\ncontent-type: b\n"
                               "X-Empty: \nX-Colon:nospace"));
    EXPECT_EQ(Text(headers->get_Item(S("STATUS"))), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(Text(headers->get_Item(S("CONTENT-TYPE"))), "b");
    EXPECT_EQ(Text(headers->get_Item(S("X-EMPTY"))), "");
    EXPECT_EQ(headers->get_Count(), 3);
}

// ---- Waiting for a request ---------------------------------------------------------------------------

namespace
{
int s_WaitFrame;
GameClockValues ReadWaitTestClocks()
{
    return {0.0, double(s_WaitFrame), double(s_WaitFrame), s_WaitFrame};
}

struct WaitRecord
{
    int resumed = 0;
    int cleanedUp = 0;
};

class WWWWaitTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        s_WaitFrame = 1;
        SetGameClockReader(&ReadWaitTestClocks);
        m_Server.Route("/held", [](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
            if (server.WaitUntilReleased(10000))
                LocalHttpServer::Respond(socket, 200, "OK", "done");
        });
    }
    void TearDown() override
    {
        m_Server.Release();
        GetDelayedCallManager().ClearAll();
        SetGameClockReader(nullptr);
        InternalCallTest::TearDown();
    }
    void NextFrame()
    {
        ++s_WaitFrame;
        PumpWebTransfers();
        GetDelayedCallManager().Update(kRunDynamicFrameRate);
    }
    LocalHttpServer m_Server;
};
} // namespace

TEST_F(WWWWaitTest, WaiterResumesOnceAfterTheRequestIsDoneAndLetsGoOfIt)
{
    ASSERT_NE(GetWebRequestWaitHooks(), nullptr);
    Provide<DelayedCallManager>(kDelayedCallManagerSlot, kClassDelayedCallManager);
    GameObject& waiter = NewGameObject("waiter");
    ::WWW* request = ::WWW::Create(m_Server.Url("/held").c_str(), nullptr, -1, {});
    WaitRecord record;
    CallWhenWWWDone(
        request, [](Object*, void* data) { ++static_cast<WaitRecord*>(data)->resumed; }, &waiter, &record,
        [](void* data) { ++static_cast<WaitRecord*>(data)->cleanedUp; });
    EXPECT_EQ(request->GetReferenceCount(), 2);
    for (int i = 0; i < 5; ++i)
        NextFrame();
    EXPECT_EQ(record.resumed, 0);
    m_Server.Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (record.resumed == 0 && std::chrono::steady_clock::now() < deadline)
        NextFrame();
    EXPECT_EQ(record.resumed, 1);
    EXPECT_EQ(record.cleanedUp, 1);
    EXPECT_EQ(request->GetReferenceCount(), 1);
    NextFrame();
    EXPECT_EQ(record.resumed, 1);
    request->Release();
}

TEST(ManagedResources, LoadWithANullTypeRaises)
{
    EXPECT_EQ(RaisedBy([] { ZentuEngine::Resources::Load(S("Shop/Harpoon"), nullptr); }),
              "System.NullReferenceException: (null)");
}

TEST(ManagedResources, ResourceRequestAssetLoadsItsPathAndType)
{
    auto* request = zm::New<ZentuEngine::ResourceRequest>();
    request->m_Path = S("Shop/Harpoon");
    EXPECT_EQ(RaisedBy([&] { request->get_asset(); }), "System.NullReferenceException: (null)");
    request->m_Type = zm::TypeObjectOf(zm::ClassOf<ZentuEngine::Object>());
    EXPECT_EQ(request->get_asset(), nullptr);
}

// ---- The legacy network ------------------------------------------------------------------------------

namespace
{
class ManagedNetworkTest : public InternalCallTest
{
};
} // namespace

TEST_F(ManagedNetworkTest, WithoutAConnectionThePeerIsNeitherAndInstantiateIsRefused)
{
    EXPECT_FALSE(ZentuEngine::Network::get_isClient());
    EXPECT_FALSE(ZentuEngine::Network::get_isServer());
    EXPECT_EQ(RaisedBy([] { ZentuEngine::Network::Instantiate(nullptr, {}, {0, 0, 0, 1}, 0); }),
              "System.NullReferenceException: ");
    auto* prefab = static_cast<ZentuEngine::Object*>(WrapperOf(NewGameObject("crate")));
    ConsoleCapture console;
    EXPECT_EQ(ZentuEngine::Network::Instantiate(prefab, {1, 2, 3}, {0, 0, 0, 1}, 0), nullptr);
    EXPECT_NE(console.Text().find("Failed Network.Instantiate because we are not connected."), std::string::npos)
        << console.Text();
}
