// The managed WebForm posted through the managed WWW to the local server: the URL-encoded and the
// multipart bodies as the server receives them, and the form's boundary.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "Managed/ZentuEngine/WWW.h"
#include "Managed/ZentuEngine/WebForm.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Network/Web/LocalHttpServer.h"

namespace
{
System::String* Utf16(const char* utf8)
{
    return zm::NewString(utf8);
}

ZentuEngine::WebForm* NewForm()
{
    auto* form = zm::New<ZentuEngine::WebForm>();
    form->ctor();
    return form;
}

std::string Boundary(ZentuEngine::WebForm* form)
{
    return std::string(reinterpret_cast<const char*>(form->boundary->Data()), size_t(form->boundary->Length()));
}

zm::Array<uint8_t>* Bytes(const std::string& bytes)
{
    auto* array = zm::Array<uint8_t>::New(int64_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        array->Data()[i] = uint8_t(bytes[i]);
    return array;
}

class WebFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Server.Route("/form", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&)
                       { LocalHttpServer::Respond(socket, 200, "OK", "ok"); });
    }
    // Posts the form and answers what the server received.
    ReceivedHttpRequest Post(ZentuEngine::WebForm* form)
    {
        auto* www = zm::New<ZentuEngine::WWW>();
        www->ctor(Utf16(m_Server.Url("/form").c_str()), form);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!www->get_isDone() && std::chrono::steady_clock::now() < deadline)
        {
            PumpWebTransfers();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(www->get_isDone());
        EXPECT_EQ(Text(www->get_error()), "<null>");
        www->Dispose();
        PumpWebTransfers();
        const std::vector<ReceivedHttpRequest> received = m_Server.Received();
        return received.empty() ? ReceivedHttpRequest{} : received.back();
    }
    LocalHttpServer m_Server;
};
} // namespace

TEST_F(WebFormTest, TextFieldsArePostedUrlEncoded)
{
    ZentuEngine::WebForm* form = NewForm();
    form->AddField(Utf16("name"), Utf16("a b"));
    form->AddField(Utf16("score"), 42);
    form->AddField(Utf16("w\xC3\xA9"), Utf16("x=1&y"));
    const ReceivedHttpRequest request = Post(form);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "name=a+b&score=42&w%c3%a9=x%3d1%26y");
}

TEST_F(WebFormTest, BinaryDataMakesTheWholeFormMultipart)
{
    ZentuEngine::WebForm* form = NewForm();
    form->AddField(Utf16("name"), Utf16("caf\xC3\xA9"));
    form->AddField(Utf16("old"), Utf16("caf\xC3\xA9"), ZentuEngine::WWWTextEncoding::Latin1);
    form->AddBinaryData(Utf16("blob"), Bytes(std::string("\0\r\n", 3)));
    form->AddBinaryData(Utf16("shot\"\r\nX-Injected: 1"), Bytes("png"), Utf16("a.png"), Utf16("image/png"));
    const std::string boundary = Boundary(form);
    const ReceivedHttpRequest request = Post(form);
    EXPECT_EQ(request.headers.at("content-type"), "multipart/form-data; boundary=\"" + boundary + "\"");
    const std::string expected =
        "--" + boundary + "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n" +
        "Content-disposition: form-data; name=\"name\"\r\n\r\ncaf\xC3\xA9\r\n" + "--" + boundary +
        "\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n" +
        "Content-disposition: form-data; name=\"old\"\r\n\r\ncaf\xE9\r\n" + "--" + boundary +
        "\r\nContent-Type: application/octet-stream\r\n" + "Content-disposition: form-data; name=\"blob\"\r\n\r\n" +
        std::string("\0\r\n", 3) + "\r\n" + "--" + boundary + "\r\nContent-Type: image/png\r\n" +
        "Content-disposition: form-data; name=\"shot%22%0D%0AX-Injected: 1\"; filename=\"a.png\"\r\n\r\npng\r\n" +
        "--" + boundary + "--\r\n";
    EXPECT_EQ(request.body, expected);
}

TEST(WebForm, BoundaryIsFortyDigitsAndLettersAndDiffersBetweenForms)
{
    std::string seen;
    for (int i = 0; i < 20; ++i)
    {
        const std::string boundary = Boundary(NewForm());
        ASSERT_EQ(boundary.size(), 40u);
        for (const char character : boundary)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(character))) << boundary;
        EXPECT_NE(boundary, seen);
        seen = boundary;
    }
}

TEST(WebForm, BinaryDataWithoutContentsRaises)
{
    ZentuEngine::WebForm* form = NewForm();
    EXPECT_EQ(RaisedBy([&] { form->AddBinaryData(Utf16("blob"), nullptr); }).rfind("System.ArgumentNullException: ", 0),
              0u);
    EXPECT_EQ(form->fieldNames->get_Count(), 0);
}
