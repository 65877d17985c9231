// Requests over https to a local server with a certificate made for the test: verification is on
// (an untrusted certificate fails), the credentials of an https address answer the server's
// challenge, and they never follow a redirect to another server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Tests/Runtime/Network/Web/LocalHttpServer.h"
#include "Tests/Runtime/Network/Web/LocalHttpsServer.h"

namespace
{
bool PumpUntilDone(WWW& request)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        PumpWebTransfers();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return request.IsDone();
}

std::string Answer(int status, const std::string& reason, const std::string& body, const std::string& headers = "")
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

class WWWHttpsTest : public testing::Test
{
protected:
    WWWHttpsTest()
        : m_Https([this](const ReceivedHttpRequest& request) {
              const auto authorization = request.headers.find("authorization");
              if (authorization == request.headers.end())
                  return Answer(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"test\"\r\n");
              if (request.path == "/jump")
                  return Answer(302, "Found", "", "Location: " + m_Plain.Url("/landing") + "\r\n");
              return Answer(200, "OK", authorization->second);
          })
    {
        m_Plain.Route("/landing", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
            LocalHttpServer::Respond(socket, 200, "OK", "landed");
        });
    }
    void SetUp() override { SetWebRequestCertificateAuthorityFile(m_Https.CertificateFile().c_str()); }
    void TearDown() override
    {
        SetWebRequestCertificateAuthorityFile("");
        PumpWebTransfers();
        EXPECT_EQ(GetLiveWebRequestCount(), 0u);
    }
    std::string Fetch(const std::string& url, std::string& error)
    {
        WWW* request = WWW::Create(url.c_str(), nullptr, -1, {});
        EXPECT_TRUE(PumpUntilDone(*request));
        error = request->GetError() != nullptr ? request->GetError() : "";
        const std::string body(reinterpret_cast<const char*>(request->GetData()), request->GetSize());
        request->Release();
        return body;
    }

    LocalHttpServer m_Plain;
    LocalHttpsServer m_Https;
};
} // namespace

TEST_F(WWWHttpsTest, CredentialsOfAnHttpsAddressAnswerTheChallenge)
{
    std::string error;
    const std::string body = Fetch(m_Https.Url("/secret", "diver:blue"), error);
    EXPECT_EQ(error, "");
    // "diver:blue" in base 64.
    EXPECT_EQ(body, "Basic ZGl2ZXI6Ymx1ZQ==");
    const std::vector<ReceivedHttpRequest> received = m_Https.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].headers.count("authorization"), 0u);
}

TEST_F(WWWHttpsTest, AnUntrustedCertificateFails)
{
    SetWebRequestCertificateAuthorityFile("");
    std::string error;
    Fetch(m_Https.Url("/secret", "diver:blue"), error);
    EXPECT_NE(error, "");
    EXPECT_TRUE(m_Https.Received().empty());
}

TEST_F(WWWHttpsTest, CredentialsDoNotFollowARedirectToAnotherServer)
{
    std::string error;
    EXPECT_EQ(Fetch(m_Https.Url("/jump", "diver:blue"), error), "landed");
    EXPECT_EQ(error, "");
    const std::vector<ReceivedHttpRequest> landed = m_Plain.Received();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].headers.count("authorization"), 0u);
}
