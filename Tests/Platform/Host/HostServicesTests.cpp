// The host's services: property-list dictionaries, the notification centre, the main queue, device
// profiles, the input timeline, PNG files and the headless run loop with its display link.
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/InputTimeline.h"
#include "Platform/Host/MainQueue.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/PlatformDictionary.h"
#include "Platform/Host/PngWriter.h"
#include "Tests/Support/ConsoleCapture.h"

using namespace host;

namespace
{
// Holds one entry for each value type the test reads. The dictionary under "inner" counts as one
// top-level entry, so the expected count is 5 and its own key is not part of it.
const char kSettingsXML[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>74</key><string>https://example.invalid/ads.plist</string>
<key>count</key><integer>-3</integer>
<key>ratio</key><real>0.5</real>
<key>on</key><true/>
<key>inner</key><dict><key>a</key><string>b</string></dict>
</dict></plist>)";

TEST(PlatformDictionary, ReadsEveryValueTypeAndFallsBackOnMissingOrOtherTypes)
{
    PlatformDictionary dictionary;
    std::string error;
    // The length leaves out the literal's closing NUL, which is no part of the XML.
    ASSERT_TRUE(dictionary.Parse(kSettingsXML, sizeof(kSettingsXML) - 1, error)) << error;
    EXPECT_EQ(5u, dictionary.Count());
    EXPECT_EQ("https://example.invalid/ads.plist", dictionary.GetString("74"));
    EXPECT_EQ(-3, dictionary.GetInteger("count"));
    EXPECT_EQ(0.5, dictionary.GetReal("ratio"));
    EXPECT_TRUE(dictionary.GetBool("on"));
    PlatformDictionary inner;
    ASSERT_TRUE(dictionary.GetDictionary("inner", inner));
    EXPECT_EQ("b", inner.GetString("a"));
    EXPECT_EQ("none", dictionary.GetString("missing", "none"));
    // The key exists but holds another type, and the getter answers with the fallback just as for
    // a missing key. It does not convert -3 to text.
    EXPECT_EQ("none", dictionary.GetString("count", "none")) << "a number is no string";
    EXPECT_EQ(7, dictionary.GetInteger("74", 7));
    EXPECT_FALSE(dictionary.GetDictionary("74", inner));

    // Written out and read back, the tree is the same.
    const std::string xml = dictionary.ToXML();
    // Keys covers the names and one integer is compared as a sample of the values.
    PlatformDictionary copy;
    ASSERT_TRUE(copy.Parse(xml.data(), xml.size(), error)) << error;
    EXPECT_EQ(dictionary.Keys(), copy.Keys());
    EXPECT_EQ(-3, copy.GetInteger("count"));
}

TEST(PlatformDictionary, RefusesWhatIsNoDictionaryAndKeepsNothingOfIt)
{
    // In order: no bytes, plain text, a well-formed list whose root is an array, XML cut off
    // inside the dictionary, and the binary format's magic followed by garbage. The last one
    // passes its length of 16, 8 characters of magic and 8 bytes of 0xff.
    const std::string cases[] = {
        "",
        "not a property list at all",
        R"(<?xml version="1.0"?><plist version="1.0"><array><string>x</string></array></plist>)",
        R"(<?xml version="1.0"?><plist version="1.0"><dict><key>a</key>)",
        std::string("bplist00\xff\xff\xff\xff\xff\xff\xff\xff", 16),
    };
    for (const std::string& bytes : cases)
    {
        PlatformDictionary dictionary;
        // The dictionary starts with an entry, so the count of 0 below shows that a failed parse
        // also drops what was there before, and does not merely add nothing.
        dictionary.SetString("before", "x");
        std::string error;
        EXPECT_FALSE(dictionary.Parse(bytes.data(), bytes.size(), error)) << bytes;
        EXPECT_FALSE(error.empty()) << bytes;
        EXPECT_EQ(0u, dictionary.Count()) << bytes;
    }
}

// The first argument is an address that identifies the observer and serves later for its removal.
// A null sender in AddObserver subscribes to the name whoever posts it.
TEST(NotificationCenter, DeliversByNameAndSenderInSubscriptionOrder)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    int senderA = 0, senderB = 0;
    center.AddObserver(&calls, "tick", nullptr, [&](const HostNotification&) { calls.push_back("any"); });
    center.AddObserver(&senderA, "tick", &senderA, [&](const HostNotification&) { calls.push_back("onlyA"); });
    center.AddObserver(&senderB, "other", nullptr, [&](const HostNotification&) { calls.push_back("other"); });
    // The post from senderA reaches the first two observers in the order they were added. The post
    // from senderB reaches the first alone, since the second asks for senderA and the third
    // listens to another name.
    center.Post("tick", &senderA);
    center.Post("tick", &senderB);
    EXPECT_EQ((std::vector<std::string>{"any", "onlyA", "any"}), calls);

    // Removal goes by observer and name, so the second "tick" subscription, held under another
    // address, stays.
    center.RemoveObserver(&calls, "tick");
    calls.clear();
    center.Post("tick", &senderA);
    EXPECT_EQ((std::vector<std::string>{"onlyA"}), calls);
}

TEST(NotificationCenter, AnObserverRemovedDuringADeliveryIsNotCalledAfterwards)
{
    NotificationCenter center;
    int first = 0, second = 0;
    int secondCalls = 0;
    // The first handler removes the second observer while the post is still going round. A centre
    // that walked a copy of its list without checking again would still call it, and secondCalls
    // would be 1.
    center.AddObserver(&first, "n", nullptr, [&](const HostNotification&) { center.RemoveObserver(&second); });
    center.AddObserver(&second, "n", nullptr, [&](const HostNotification&) { ++secondCalls; });
    center.Post("n", nullptr);
    EXPECT_EQ(0, secondCalls);
    // The first observer is still there: the removal took out its target and nothing else.
    EXPECT_EQ(1u, center.ObserverCount());
}

TEST(MainQueue, TaskQueuedWhileDrainingRunsOnTheNextPass)
{
    MainQueue queue;
    std::vector<int> order;
    // The outer task queues another one while Drain is running. Drain takes the two tasks present
    // at its start and returns 2; the third waits for the next call, which returns 1. A task that
    // keeps queueing itself therefore cannot hold a single pass forever.
    queue.Async([&] {
        order.push_back(1);
        queue.Async([&] { order.push_back(3); });
    });
    queue.Async([&] { order.push_back(2); });
    EXPECT_EQ(2u, queue.Drain());
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    EXPECT_EQ(1u, queue.Drain());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(DeviceProfile, SettingsApplyCheckedValuesAndRefuseTheRest)
{
    struct Case
    {
        const char* setting;
        bool accepted;
    };
    // The refused ones are a word outside the known set, a width that is zero or not whole, a
    // scale or DPI out of range, an unknown key, an empty key and a setting without an equals
    // sign.
    const Case cases[] = {
        {"OSVersion=7.1", true},   {"Metal=true", true},         {"Camera=yes", true},  {"ScreenWidth=768", true},
        {"Scale=3", true},         {"Idiom=pad", true},          {"Idiom=watch", false}, {"Metal=maybe", false},
        {"ScreenWidth=0", false},  {"ScreenWidth=2.5", false},   {"Scale=9", false},    {"DPI=-1", false},
        {"Colour=red", false},     {"=3", false},                {"OSVersion", false},
    };
    for (const Case& c : cases)
    {
        // A new profile and error for each case keep one setting from affecting the next.
        DeviceProfile profile;
        std::string error;
        EXPECT_EQ(c.accepted, ApplyDeviceProfileSetting(c.setting, profile, error)) << c.setting;
        // The error text has to agree with the result: empty on success, filled on refusal.
        EXPECT_EQ(c.accepted, error.empty()) << c.setting << ": " << error;
    }
    // Here two settings go into the same profile, which shows that they add up and that the second
    // does not reset the first.
    DeviceProfile profile;
    std::string error;
    ASSERT_TRUE(ApplyDeviceProfileSetting("OSVersion=7.1", profile, error));
    ASSERT_TRUE(ApplyDeviceProfileSetting("Metal=1", profile, error));
    EXPECT_EQ("7.1", profile.osVersion);
    EXPECT_TRUE(profile.metalAvailable);
    EXPECT_EQ(375, profile.screenWidthPoints) << "untouched keys keep their defaults";
}

TEST(DeviceProfile, LoadsFromAPropertyListFile)
{
    // The process id in the name keeps test runs that go on at the same time from using each
    // other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zentu-profile-" + std::to_string(getpid()) + ".plist");
    PlatformDictionary settings;
    settings.SetString("OSVersion", "8.0");
    settings.SetString("Idiom", "pad");
    settings.SetInteger("ScreenWidth", 768);
    settings.SetInteger("ScreenHeight", 1024);
    settings.SetBool("Metal", true);
    {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, file);
        const std::string xml = settings.ToXML();
        std::fwrite(xml.data(), 1, xml.size(), file);
        // The write is buffered, so the file has to be closed before the profile is loaded from
        // the same path.
        std::fclose(file);
    }
    DeviceProfile profile;
    std::string error;
    ASSERT_TRUE(LoadDeviceProfile(path.string(), profile, error)) << error;
    EXPECT_EQ("8.0", profile.osVersion);
    EXPECT_EQ("pad", profile.idiom);
    EXPECT_EQ(768, profile.screenWidthPoints);
    EXPECT_EQ(1024, profile.screenHeightPoints);
    EXPECT_TRUE(profile.metalAvailable);
    std::filesystem::remove(path);

    // The file has just been removed, so the same path now gives the missing-file case.
    EXPECT_FALSE(LoadDeviceProfile(path.string(), profile, error));
    EXPECT_NE(std::string::npos, error.find("cannot be opened")) << error;
}

TEST(DeviceProfile, VersionsCompareNumerically)
{
    EXPECT_EQ(0, CompareVersionStrings("8.2", "8.2"));
    // Compared as text, "8.10" would come before "8.2" and "10.0" before "9.3". Part by part as
    // numbers, 10 is greater than 2 and 10 is greater than 9.
    EXPECT_EQ(1, CompareVersionStrings("8.10", "8.2"));
    EXPECT_EQ(-1, CompareVersionStrings("7.1.2", "8.0"));
    // Parts that one side lacks count as zero, so "8" equals "8.0.0".
    EXPECT_EQ(0, CompareVersionStrings("8", "8.0.0"));
    EXPECT_EQ(1, CompareVersionStrings("10.0", "9.3"));
}

TEST(InputTimeline, ReadsEveryKindAndSkipsBadLinesWithTheirNumbers)
{
    const char contents[] = "# a comment\n"
                            "@0 touch began 1 100 200\n"
                            "@0 accel 0.1 -0.2 -1\n"
                            "@3 resign\n"
                            "@1 openurl https://example.invalid/x com.example.app\n"
                            "@2 key hello world\n"
                            "@2 ad banner-loaded\n"
                            "\n"
                            "@x resign\n"
                            "@4 fly away\n"
                            "@5 touch began 1 100\n"
                            "@5 rotate 9\n"
                            "@6 resign now\n"
                            "@7 quit\n";
    InputTimeline timeline;
    ConsoleCapture console;
    // Parse returns the number of lines it refused, not the number of events. The good lines
    // around them are kept.
    EXPECT_EQ(5, timeline.Parse(contents, "run.timeline"));
    for (const char* line : {"run.timeline:9: ", "run.timeline:10: unknown event kind \"fly\"", "run.timeline:11: ",
                             "run.timeline:12: ", "run.timeline:13: "})
        EXPECT_NE(std::string::npos, console.Text().find(line)) << line << "\n" << console.Text();

    std::vector<HostEvent> frame0 = timeline.TakeEventsForFrame(0);
    ASSERT_EQ(2u, frame0.size());
    EXPECT_EQ(HostEventKind::kTouch, frame0[0].kind);
    EXPECT_EQ("began", frame0[0].word);
    EXPECT_EQ((std::vector<double>{1, 100, 200}), frame0[0].numbers);
    EXPECT_EQ(HostEventKind::kAcceleration, frame0[1].kind);
    EXPECT_TRUE(timeline.TakeEventsForFrame(0).empty()) << "each event is handed out once";

    // A frame that was passed over delivers its events with the next one, in frame order.
    std::vector<HostEvent> upTo2 = timeline.TakeEventsForFrame(2);
    ASSERT_EQ(3u, upTo2.size());
    EXPECT_EQ(HostEventKind::kOpenURL, upTo2[0].kind);
    EXPECT_EQ("https://example.invalid/x", upTo2[0].text);
    EXPECT_EQ("com.example.app", upTo2[0].text2);
    EXPECT_EQ("hello world", upTo2[1].text);
    EXPECT_EQ("banner-loaded", upTo2[2].word);
    // at(0) throws on an empty vector, so a missing event fails the test instead of reading past
    // the end.
    EXPECT_EQ(HostEventKind::kResignActive, timeline.TakeEventsForFrame(3).at(0).kind);
    EXPECT_EQ(HostEventKind::kQuit, timeline.TakeEventsForFrame(100).at(0).kind);
}

TEST(InputTimeline, ControllerAndKeyboardKeyEventsAreChecked)
{
    // The first five lines are good and belong to frame 0; the six of frame 1 are each refused for
    // a reason of their own: an unknown controller kind, index 16, a fractional index, an unknown
    // element, an unsupported key and a missing value.
    const char contents[] = "@0 pad-connect extended 0\n"
                            "@0 pad a 0 1\n"
                            "@0 pad-disconnect 0\n"
                            "@0 keypress return\n"
                            "@0 keypress pageup\n"
                            "@1 pad-connect wireless 0\n"
                            "@1 pad a 16 1\n"
                            "@1 pad a 1.5 1\n"
                            "@1 pad trigger 0 1\n"
                            "@1 keypress space\n"
                            "@1 pad a 0\n";
    InputTimeline timeline;
    ConsoleCapture console;
    EXPECT_EQ(6, timeline.Parse(contents, "t"));
    std::vector<HostEvent> events = timeline.TakeEventsForFrame(0);
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ(HostEventKind::kGamepadConnect, events[0].kind);
    EXPECT_EQ("extended", events[0].word);
    EXPECT_EQ(HostEventKind::kGamepadElement, events[1].kind);
    // The element's name goes into word, so the numbers hold just the controller index 0 and the
    // value 1.
    EXPECT_EQ((std::vector<double>{0, 1}), events[1].numbers);
    EXPECT_EQ(HostEventKind::kGamepadDisconnect, events[2].kind);
    EXPECT_EQ(HostEventKind::kKeyboardKey, events[3].kind);
    EXPECT_EQ("return", events[3].word);
    EXPECT_EQ("pageup", events[4].word);
    EXPECT_NE(std::string::npos, console.Text().find("t:7: pad takes a controller index from 0 to 15"));
}

TEST(PngReader, ReadsWhatLibpngWroteAndRefusesWhatIsNoPng)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zentu-png-" + std::to_string(getpid()) + ".png")).string();
    std::vector<uint8_t> pixels;
    // Red rises by 40 and green falls by 1 with each of the six pixels, from (0, 255) to (200,
    // 250). No two pixels are alike, so swapped rows, columns or channels would show in the
    // comparison.
    for (int i = 0; i < 3 * 2; ++i)
        pixels.insert(pixels.end(), {uint8_t(i * 40), uint8_t(255 - i), 7, 255});
    png_image image;
    // libpng's simplified API expects the struct to be zeroed before the version and the image's
    // shape are filled in.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // Written by libpng directly, so the reader is tested against an independent writer. A row
    // stride of 0 tells libpng that the rows are packed without gaps.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    std::string error;
    int width = 0, height = 0;
    std::vector<uint8_t> read;
    ASSERT_TRUE(ReadPngRGBA(path, width, height, read, error)) << error;
    EXPECT_EQ(3, width);
    EXPECT_EQ(2, height);
    EXPECT_EQ(pixels, read);
    std::filesystem::remove(path);

    EXPECT_FALSE(ReadPngRGBA(path, width, height, read, error)) << "no file";
    EXPECT_FALSE(error.empty());
}

// Records what the host delivers; starts the display link when the first activation arrives, the
// way the shell schedules its start.
class RecordingApplication : public HostApplication
{
public:
    // The interval is handed to the display link later, when the first activation creates it.
    explicit RecordingApplication(int interval) : m_Interval(interval) {}
    void DidFinishLaunching(Host& host, const PlatformDictionary&) override
    {
        // The other callbacks read the tick count through this pointer, so the launch has to be
        // delivered before them.
        m_Host = &host;
        log.push_back("launch");
    }
    void DidBecomeActive() override
    {
        log.push_back("active@" + std::to_string(m_Host->TickCount()));
        // The link is created by a task on the main queue, not inside the activation callback.
        // Once it exists, a later activation, such as the one from a "become" event, adds its log
        // line but no second link.
        if (!m_Host->HasDisplayLink())
            m_Host->Main().Async([this] {
                // Both lambdas hold this, so the application has to outlive the run that calls
                // them.
                m_Host->CreateDisplayLink([this] { log.push_back("tick" + std::to_string(m_Host->TickCount())); },
                                          m_Interval);
            });
    }
    void WillResignActive() override { log.push_back("resign@" + std::to_string(m_Host->TickCount())); }
    void DidEnterBackground() override { log.push_back("background"); }
    void WillEnterForeground() override { log.push_back("foreground"); }
    void WillTerminate() override { log.push_back("terminate@" + std::to_string(m_Host->TickCount())); }
    void DidReceiveMemoryWarning() override { log.push_back("memwarning"); }
    void HandleEvent(const HostEvent& event) override { log.push_back("event:" + event.word); }

    // One entry for each delivery, in order. Some carry the tick count, which lets a test compare
    // the order and the timing with a single list.
    std::vector<std::string> log;

private:
    Host* m_Host = nullptr;
    int m_Interval;
};

TEST(HeadlessHost, TimelineEventsArriveBeforeTheirTickAndQuitTerminates)
{
    InputTimeline timeline;
    // The quit event ends this run; no tick limit is set.
    timeline.Parse("@1 resign\n@1 touch began 1 2 3\n@2 become\n@2 memwarning\n@3 quit\n", "t");
    HeadlessHost host(DeviceProfile(), std::move(timeline), false);
    RecordingApplication application(1);
    EXPECT_EQ(0, host.Run(application));
    // Events of frame 1 appear once the tick count is 1, after "tick1" and before "tick2". At
    // frame 2 the second activation is logged as "active@2", and the ticks go on one by one
    // because no second link was made.
    const std::vector<std::string> expected = {"launch", "active@0", "tick1", "resign@1", "event:began", "tick2",
                                               "active@2", "memwarning", "tick3", "terminate@3"};
    EXPECT_EQ(expected, application.log);
}

// Records the local notifications the host delivers with the clock of their delivery.
class NotificationApplication : public RecordingApplication
{
public:
    NotificationApplication() : RecordingApplication(1) {}
    // The base class needs the host as well and keeps its own pointer private, so it is called
    // first and the pointer is stored again here.
    void DidFinishLaunching(Host& host, const PlatformDictionary& options) override
    {
        RecordingApplication::DidFinishLaunching(host, options);
        m_Host = &host;
    }
    void DidReceiveLocalNotification(const PlatformDictionary& notification) override
    {
        // The time is taken at the moment of delivery, so a test can compare it with the time that
        // was asked for.
        delivered.push_back({notification.GetString("alertBody"), m_Host->Now()});
        // A delivery that schedules another one: due at once, so it arrives on the next pass.
        if (notification.GetString("alertBody") == "chain")
            Schedule(*m_Host, "chained", m_Host->Now());
    }
    // Static, so that a test can schedule notifications on a host before there is an application.
    static void Schedule(Host& host, const char* body, double fireTime)
    {
        PlatformDictionary notification;
        notification.SetString("alertBody", body);
        host.ScheduleLocalNotification(notification, fireTime);
    }

    std::vector<std::pair<std::string, double>> delivered;

private:
    Host* m_Host = nullptr;
};

TEST(HeadlessHost, ScheduledLocalNotificationsArriveAtTheirTimeInTimeOrder)
{
    HeadlessHost host(DeviceProfile(), InputTimeline(), false);
    host.SetTickLimit(60);
    // The later one is scheduled first, so delivery has to go by time and not by order of
    // scheduling. "early" and "chain" share 0.26 and keep the order in which they were added.
    NotificationApplication::Schedule(host, "late", 0.51);
    NotificationApplication::Schedule(host, "early", 0.26);
    NotificationApplication::Schedule(host, "chain", 0.26);
    // Due long after the 60 ticks are over, so it is still waiting when the run ends and makes up
    // the count of 1 below.
    NotificationApplication::Schedule(host, "never", 10.0);
    NotificationApplication application;
    EXPECT_EQ(0, host.Run(application));

    const std::vector<std::string> order = {"early", "chain", "chained", "late"};
    ASSERT_EQ(order.size(), application.delivered.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], application.delivered[i].first) << i;
    // Each on the first refresh at or after its time, never before.
    EXPECT_GE(application.delivered[0].second, 0.26);
    // Together with the check before it, this puts the delivery within one refresh after 0.26.
    EXPECT_LT(application.delivered[0].second, 0.26 + Host::kRefreshInterval);
    // "chained" was due at the very time of the delivery that scheduled it, yet it arrives one
    // refresh later: a pass does not deliver what is added during it. The small tolerance covers
    // rounding in the summed clock.
    EXPECT_NEAR(application.delivered[2].second, application.delivered[1].second + Host::kRefreshInterval, 1e-9);
    EXPECT_GE(application.delivered[3].second, 0.51);
    EXPECT_LT(application.delivered[3].second, 0.51 + Host::kRefreshInterval);
    EXPECT_EQ(1u, host.ScheduledLocalNotificationCount());
    host.CancelAllLocalNotifications();
    EXPECT_EQ(0u, host.ScheduledLocalNotificationCount());
}

TEST(HeadlessHost, DisplayLinkTicksOnItsIntervalAndStopsAtTheLimit)
{
    HeadlessHost host(DeviceProfile(), InputTimeline(), false);
    host.SetTickLimit(3);
    RecordingApplication application(3);
    const double start = host.Now();
    EXPECT_EQ(0, host.Run(application));
    // The limit of 3 counts ticks of the link, not refreshes of the screen; the two differ because
    // the interval is 3.
    EXPECT_EQ(3, host.TickCount());
    EXPECT_EQ("terminate@3", application.log.back());
    // Three ticks at an interval of 3 take 7 refreshes (the first tick comes on the link's first
    // refresh), plus the refreshes before the link existed.
    const double refreshes = (host.Now() - start) / Host::kRefreshInterval;
    // The ticks fall on the link's refreshes 1, 4 and 7. The tolerance leaves room for one refresh
    // before the link was created, and the extra 0.01 for rounding.
    EXPECT_NEAR(7.0, refreshes, 1.01);
}

TEST(HeadlessHost, ProfileSizesTheMainDisplayInPixels)
{
    DeviceProfile profile;
    profile.screenWidthPoints = 320;
    profile.screenHeightPoints = 480;
    profile.scale = 2.0f;
    HeadlessHost host(profile, InputTimeline(), false);
    // Points times scale gives pixels: 320 * 2 = 640 and 480 * 2 = 960. The main screen keeps its
    // width in points, as the check of 320 shows.
    EXPECT_EQ(640, host.MainDisplay().Width());
    EXPECT_EQ(960, host.MainDisplay().Height());
    EXPECT_EQ(320, host.MainScreen().widthPoints);
    host.MainDisplay().Clear(1.0f, 0.5f, 0.0f, 1.0f);
    std::vector<uint8_t> pixels;
    host.MainDisplay().ReadPixels(pixels);
    // The clear would give red 255, so a 0 here shows that the colour is still held back. Only
    // after Present does ReadPixels return it.
    EXPECT_EQ(0, pixels[0]) << "nothing shows before the present";
    host.MainDisplay().Present();
    host.MainDisplay().ReadPixels(pixels);
    // A colour of 0.5 becomes 128, since 0.5 * 255 = 127.5 is rounded up.
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
}
} // namespace

namespace
{
TEST(HeadlessHost, OpensOnlyWebAndMailAddressesAndRecordsThem)
{
    host::DeviceProfile profile;
    // A display of 4 by 4 points is enough, as this test looks at no pixels.
    profile.screenWidthPoints = profile.screenHeightPoints = 4;
    // The variable is already in scope inside its own initialiser, but a name before :: is looked
    // up among namespaces and types only, so host::InputTimeline still means the namespace.
    host::HeadlessHost host(profile, host::InputTimeline(), false);
    ConsoleCapture console;
    // The scheme decides and its case does not matter, as the upper-case entry shows. A good
    // scheme is not enough by itself: the address with a line break in it is refused, and so is
    // the empty one.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.invalid/page?a=1", true},
        {"HTTP://example.invalid", true},
        {"mailto:someone@example.invalid", true},
        {"file:///etc/passwd", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"https://example.invalid/\nsecond", false},
        {"", false},
    };
    std::vector<std::string> accepted;
    for (auto [url, ok] : cases)
    {
        EXPECT_EQ(ok, host.OpenURL(url)) << url;
        if (ok)
            accepted.push_back(url);
    }
    // The host has to record the accepted addresses in the order of the calls and unchanged, so
    // the upper-case scheme is kept as it was given. Refused ones leave no entry, just a message
    // on the console.
    EXPECT_EQ(accepted, host.OpenedURLs());
    EXPECT_NE(std::string::npos, console.Text().find("Refusing to open \"file:///etc/passwd\"")) << console.Text();
}
} // namespace
