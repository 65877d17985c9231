/*
 * Checks the hardware statistics report from the formatting of its values to the single HTTP post
 * that carries them. The formatting tests call the escaping, hashing, flag and body functions
 * directly with fixed input. The fixture tests send to a local server with a gather function that
 * counts its calls, and show both the one successful send and the conditions that stop it. The
 * last test loads the address and salt from dictionary files. Preferences and report settings are
 * process-wide, so the tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Platform/Host/PlatformDictionary.h"
#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/Network/Web/HardwareStatsReport.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Tests/Runtime/Network/Web/LocalHttpServer.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Fixed values shared by the body test and the sending tests. The expected body and the hashed
// text are spelled out by hand from them, so a change here must be repeated there. projectId is
// left unset, which keeps that field out of the body.
HardwareStatsValues SampleStatsValues()
{
    HardwareStatsValues values;
    values.os = "Linux 6.1";
    values.cpu = "x86_64";
    values.gfxName = "llvmpipe";
    values.gfxVendor = "Mesa";
    values.gfxVersion = "OpenGL ES 3.2";
    values.gfxDriver = "n/a";
    values.cpuCount = 8;
    values.ramMB = 16000;
    values.vramMB = 512;
    values.screenWidth = 1280;
    values.screenHeight = 720;
    values.flags = MakeHardwareStatsFlags(true, true);
    values.appId = "com.example.harpoon";
    values.uuid = "0123456789abcdef0123456789abcdef";
    values.model = "PC";
    values.build = "1.0";
    return values;
}

// At namespace scope because the gather callback is passed as a plain function and cannot carry
// state of its own. SetUp zeroes it, so a count belongs to one test.
int s_StatsGatherCount;
HardwareStatsValues CountingStatsGather()
{
    ++s_StatsGatherCount;
    return SampleStatsValues();
}

// Starts each test from a state in which sending is allowed: not yet sent, opted in, an address
// and a salt set, and plain http to loopback permitted. A test then takes away what it wants to
// see refused.
class HardwareStatsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_StatsGatherCount = 0;
        // SendHardwareStatsOnce records its success in this preference, and a value left by an
        // earlier run would make the next send return null.
        SetStringPreference("StatsDone", "");
        SetBoolPreference("HardwareStatsOptIn", true);
        SetHardwareStatsAllowLoopbackHttp(true);
        m_Server.Route("/HWStats.cgi", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
            LocalHttpServer::Respond(socket, 200, "OK", "");
        });
        SetHardwareStatsSettings({m_Server.Url("/HWStats.cgi").c_str(), "a salt of twenty-eight chars"});
    }
    void TearDown() override
    {
        // m_Server is destroyed only after TearDown returns, so the request is let go while its
        // server still exists.
        ReleaseHardwareStatsRequest();
        SetHardwareStatsSettings({});
        SetHardwareStatsAllowLoopbackHttp(false);
        SetStringPreference("StatsDone", "");
        SetStringPreference("HardwareStatsOptIn", "");
    }
    LocalHttpServer m_Server;
};
} // namespace

TEST(HardwareStatsFormatting, UrlEscapeFormValue)
{
    EXPECT_EQ(UrlEscapeFormValue("a b&c"), "a+b%26c");
    // A lone byte of a UTF-8 pair is escaped on its own, so the function works on bytes and does
    // not need valid UTF-8.
    EXPECT_EQ(UrlEscapeFormValue("\xC3"), "%c3");
    EXPECT_EQ(UrlEscapeFormValue("@&;:<>=?\"'/\\!#%+"), "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b");
    EXPECT_EQ(UrlEscapeFormValue("\x1f~A-z.9"), "%1f~A-z.9");
}

TEST(HardwareStatsFormatting, DriverTextIsRemovedFromTheVersion)
{
    // The driver text starts at index 14 and the result has 13 characters, so the space before it
    // goes too. Without that the escaped form would end in a stray plus sign.
    EXPECT_EQ(StripDriverFromVersion("OpenGL ES 3.0 Mesa-22", "Mesa-22"), "OpenGL ES 3.0");
    EXPECT_EQ(UrlEscapeFormValue(StripDriverFromVersion("OpenGL ES 3.0 Mesa-22", "Mesa-22")), "OpenGL+ES+3.0");
    // At position 0 or 1 the version stays whole.
    EXPECT_EQ(StripDriverFromVersion("Mesa-22 3.0", "Mesa-22"), "Mesa-22 3.0");
    EXPECT_EQ(StripDriverFromVersion("xMesa", "Mesa"), "xMesa");
    EXPECT_EQ(StripDriverFromVersion("OpenGL ES 3.0", "absent"), "OpenGL ES 3.0");
}

TEST(HardwareStatsFormatting, FlagsAreNegativeAndCarryTheCapabilities)
{
    // The two capabilities add 0x03000000 to a constant base of 0xC0000840. The top bit is in the
    // base, so the signed value is negative whatever the arguments are.
    EXPECT_EQ(static_cast<uint32_t>(MakeHardwareStatsFlags(false, false)), 0xC0000840u);
    EXPECT_EQ(static_cast<uint32_t>(MakeHardwareStatsFlags(true, true)), 0xC3000840u);
    EXPECT_LT(MakeHardwareStatsFlags(true, true), 0);
}

TEST(HardwareStatsFormatting, BodyFieldsInOrderWithTheSaltedHash)
{
    HardwareStatsValues values = SampleStatsValues();
    uint8_t digest[16];
    // The hash covers the salt, the uuid, then os, cpu and the graphics name, vendor and version,
    // joined without separators. It is taken over the raw text: "Linux 6.1" keeps its space here
    // although the body sends it as "Linux+6.1".
    const std::string hashed = std::string("salt") + "0123456789abcdef0123456789abcdef" +
                               "Linux 6.1x86_64llvmpipeMesaOpenGL ES 3.2";
    ComputeMD5(hashed.data(), hashed.size(), digest);
    // Sixteen bytes give 32 digits plus a terminator. Each snprintf writes two digits and a zero
    // that the next one overwrites; the last starts at index 30 and ends exactly at index 32.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + i * 2, 3, "%02x", digest[i]);
    // The flags appear as signed decimal: 0xC3000840 is 3271559232 unsigned, and less 2^32 that is
    // -1023408064. The slash in "n/a" is escaped as %2f.
    const std::string expected = std::string("os=Linux+6.1&cpu=x86_64&gfxname=llvmpipe&gfxvendor=Mesa&gfxversion="
                                             "OpenGL+ES+3.2&gfxdriver=n%2fa&cpucount=8&ram=16000&vram=512&screen="
                                             "1280+x+720&platform=8&flags=-1023408064&hash=") +
                                 hex +
                                 "&appId=com.example.harpoon&uuid=0123456789abcdef0123456789abcdef&model=PC&zentu="
                                 "5.2.1f1&build=1.0";
    EXPECT_EQ(BuildHardwareStatsBody(values, "salt"), expected.c_str());
    // An optional field comes last, after build, and its slash is sent as it stands, unlike the
    // one in gfxdriver. The hash is unchanged, so projectId is not part of the hashed text.
    values.projectId = "project-1/a";
    EXPECT_EQ(BuildHardwareStatsBody(values, "salt"), (expected + "&projectId=project-1/a").c_str());
}

TEST(HardwareStatsFormatting, Md5OfAKnownText)
{
    uint8_t digest[16];
    EXPECT_EQ(ComputeMD5("abc", 3, digest), 1);
    EXPECT_EQ(digest[0], 0x90);
    EXPECT_EQ(digest[15], 0x72);
}

TEST(HardwareStatsFormatting, InstallIdentifierIsRandomAndKept)
{
    // Clearing the preference forces a new identifier. The second call must then return the stored
    // one, and clearing again must give a different one.
    SetStringPreference("InstallIdentifier", "");
    const EngineString first = GetInstallIdentifier();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), EngineString::npos);
    EXPECT_EQ(GetInstallIdentifier(), first);
    SetStringPreference("InstallIdentifier", "");
    EXPECT_NE(GetInstallIdentifier(), first);
}

TEST_F(HardwareStatsTest, SendsOnceAsAFormPost)
{
    WWW* request = SendHardwareStatsOnce({}, &CountingStatsGather);
    ASSERT_NE(request, nullptr);
    // The mark is set as soon as the request is created, before the transfer has been pumped to
    // its end.
    EXPECT_TRUE(GetBoolPreference("StatsDone", false));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The transfer advances through PumpWebTransfers on this thread, so sleeping alone would not
    // finish it. The deadline turns a hang into a failed assertion.
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        PumpWebTransfers();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(request->IsDone());
    // The server records a request before its handler answers, so a client holding the answer
    // finds its request here.
    const ReceivedHttpRequest received = m_Server.Received().back();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(received.headers.at("x-zentu-version"), "5.2.1f1");
    EXPECT_EQ(received.body.find("os=Linux+6.1&cpu=x86_64&"), 0u);
    // The identifier sent is the install's own, not the one gathered.
    EXPECT_NE(received.body.find(("&uuid=" + GetInstallIdentifier() + "&").c_str()), std::string::npos);
    // The second call stops at the mark left by the first. The count of one shows that it returned
    // before gathering anything.
    EXPECT_EQ(SendHardwareStatsOnce({}, &CountingStatsGather), nullptr);
    EXPECT_EQ(s_StatsGatherCount, 1);
}

// Each case lacks exactly one requirement while the others are met, so a null result can be put
// down to that one.
TEST_F(HardwareStatsTest, NothingIsSentWithoutEveryConsent)
{
    struct Case
    {
        const char* name;
        HardwareStatsConditions conditions;
        bool optedIn;
        const char* url;
        const char* salt;
        bool loopbackHttp;
    };
    // Kept in a local because the cases hold pointers into it.
    const std::string url = m_Server.Url("/HWStats.cgi");
    const Case cases[] = {
        {"batch mode", {false, true}, true, url.c_str(), "salt", true},
        {"submitAnalytics off", {true, false}, true, url.c_str(), "salt", true},
        {"not opted in", {true, true}, false, url.c_str(), "salt", true},
        {"no address", {true, true}, true, "", "salt", true},
        {"no salt", {true, true}, true, url.c_str(), "", true},
        {"plain http", {true, true}, true, url.c_str(), "salt", false},
    };
    for (const Case& test : cases)
    {
        // Everything is set again on each round, since the case before has changed one of these
        // values.
        SetBoolPreference("HardwareStatsOptIn", test.optedIn);
        SetHardwareStatsSettings({test.url, test.salt});
        SetHardwareStatsAllowLoopbackHttp(test.loopbackHttp);
        EXPECT_EQ(SendHardwareStatsOnce(test.conditions, &CountingStatsGather), nullptr) << test.name;
        // A refusal must not use up the one send: once the missing condition is met, the report
        // can still go out.
        EXPECT_FALSE(GetBoolPreference("StatsDone", false)) << test.name;
    }
    EXPECT_EQ(s_StatsGatherCount, 0);
    EXPECT_TRUE(m_Server.Received().empty());
}

// ---- The settings from the bundle's information dictionary -------------------------------------------

namespace
{
// Writes the contents to a new temporary file and returns its path, which the caller must remove.
// mkstemp fills in the X characters in place, so the template is a writable array and not a
// pointer to a literal.
std::string WriteInformationFile(const std::string& contents)
{
    char path[] = "/tmp/zentu-information-XXXXXX";
    const int file = mkstemp(path);
    EXPECT_EQ(write(file, contents.data(), contents.size()), ssize_t(contents.size()));
    close(file);
    return path;
}
} // namespace

// Four inputs: both keys present, a valid dictionary without them, a missing file and broken XML.
// Only the broken one may log; absent settings are an ordinary state.
TEST(HardwareStatsSettings, LoadedFromTheInformationDictionaryEmptyWithoutIt)
{
    host::PlatformDictionary information;
    information.SetString("Zentu_HardwareStatsURL", "https://stats.example/HWStats.cgi");
    information.SetString("Zentu_HardwareStatsSalt", "a salt of twenty-eight chars");
    information.SetString("UIStatusBarStyle", "other keys are left alone");
    const std::string configured = WriteInformationFile(information.ToXML());
    const std::string unconfigured = WriteInformationFile(host::PlatformDictionary().ToXML());
    const std::string corrupt = WriteInformationFile("<plist><dict><key>");
    struct Case
    {
        std::string path;
        const char* url;
        const char* salt;
        bool logs;
    };
    for (const Case& test :
         {Case{configured, "https://stats.example/HWStats.cgi", "a salt of twenty-eight chars", false},
          Case{unconfigured, "", "", false}, Case{"/nonexistent/BundleInformation.plist", "", "", false},
          Case{corrupt, "", "", true}})
    {
        // Stale values go in first, so an empty result proves that loading clears the old settings
        // when it finds none.
        SetHardwareStatsSettings({"https://left.over", "left over"});
        // Made anew on each round, before the load, so the text checked below comes from this file
        // alone.
        ConsoleCapture console;
        LoadHardwareStatsSettings(test.path.c_str());
        EXPECT_EQ(std::string(GetHardwareStatsSettings().url.c_str()), test.url) << test.path;
        EXPECT_EQ(std::string(GetHardwareStatsSettings().salt.c_str()), test.salt) << test.path;
        EXPECT_EQ(console.Text().find("cannot be read") != std::string::npos, test.logs) << console.Text();
    }
    SetHardwareStatsSettings({});
    for (const std::string& path : {configured, unconfigured, corrupt})
        std::remove(path.c_str());
}
