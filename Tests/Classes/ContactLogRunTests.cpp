// The physics build's scene in a whole player run in this process: its falling box drops through a
// trigger onto the ground, is thrown up through the trigger again and lands once more, and its
// Samples.ContactLogger logs every trigger and collision message with the frame and the other object.
// With a fixed frame time equal to the fixed step and a fixed frame count the log is the same on every
// run, and is compared line by line with a golden log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Zentu/EngineEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
constexpr double kFrameTime = 0.02;
constexpr int kFrames = 180;
double s_Clock;

std::vector<std::string> ContactLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("contact ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> ReadGolden(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// How often the message goes to the other object over the whole log.
int Count(const std::vector<std::string>& lines, const std::string& messageAndOther)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.ends_with(messageAndOther) ? 1 : 0;
    return count;
}

TEST(ContactLogRun, TheFallingBoxLogsItsTriggerAndCollisionMessagesAsTheGoldenLog)
{
    const std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("zentu-contact-log-run-" + std::to_string(getpid()));
    std::filesystem::remove_all(bundle);
    const std::string build = std::filesystem::absolute(ZENTU_DATA_BUILDER_PROGRAM).string() + " --physics " +
                              (bundle / "Data").string() + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(build.c_str()));

    setenv("XDG_DATA_HOME", (bundle / "home").c_str(), 1);
    RuntimeInitialize();
    SetTimeManagerClock([] { return s_Clock; });
    auto console = std::make_unique<ConsoleCapture>();
    ASSERT_TRUE(StartManagedRuntime((bundle / "Data" / "Managed").c_str()));
    ASSERT_TRUE(PlayerInitEngineNoGraphics((bundle / "Data").c_str(), bundle.c_str())) << console->Text();
    SetGfxDevice(CreateNullGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics()) << console->Text();
    EXPECT_EQ(std::string::npos, console->Text().find("script on this Behaviour is missing")) << console->Text();
    PlayerFinishStartup();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        s_Clock += kFrameTime;
        PlayerLoop(false, true);
    }
    const std::vector<std::string> log = ContactLines(console->Text());
    console.reset();
    EXPECT_TRUE(PlayerCleanup(true));
    SetGfxDevice(nullptr);
    SetTimeManagerClock(nullptr);
    RuntimeCleanup();
    std::filesystem::remove_all(bundle);

    // The trigger is passed twice and the ground touched twice, left once; the crate is never touched.
    EXPECT_EQ(2, Count(log, " OnTriggerEnter Trigger Zone"));
    EXPECT_EQ(2, Count(log, " OnTriggerExit Trigger Zone"));
    EXPECT_EQ(2, Count(log, " OnCollisionEnter Ground"));
    EXPECT_EQ(1, Count(log, " OnCollisionExit Ground"));
    EXPECT_EQ(0, Count(log, " Crate"));

    const std::string goldenPath = std::string(ZENTU_GOLDEN_FOLDER) + "/physics-contacts.log";
    const std::vector<std::string> golden = ReadGolden(goldenPath);
    std::string actual;
    for (const std::string& line : log)
        actual += line + "\n";
    ASSERT_FALSE(golden.empty()) << goldenPath << " is missing; this run's log:\n" << actual;
    EXPECT_EQ(golden, log) << "this run's log:\n" << actual;
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
