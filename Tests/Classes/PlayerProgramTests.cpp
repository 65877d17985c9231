/*
 * Checks the player's command line in process through ParsePlayerOptions, and the built player by
 * running it as a child process and reading its exit status and output. Each program test gets its
 * own temporary bundle folder, which the fixture creates and removes; the timeline tests also fill
 * it with the data builder and write an event file for the run. RunPlayer turns the arguments into
 * a shell command and collects the result. The tests expect status 0 for a completed run, 1 for a
 * failed start-up and 2 for refused options.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Zentu/PlayerOptions.h"
#include "Platform/Host/PngWriter.h"

namespace
{
// The build names the programs relative to the folder the tests run in; a test may change folders
// in its commands, so they are made absolute once.
std::string ProgramPath(const char* relative)
{
    // The path is joined to this process's working directory. A cd in a test's command happens in
    // the child shell and leaves that directory as it is.
    return std::filesystem::absolute(relative).string();
}

struct OptionsCase
{
    // The program's own name is not among them: element 0 is already the first option.
    std::vector<const char*> arguments;
    bool accepted;
    const char* bundle; // expected bundle folder, or null for the program's folder
    // 0 here and in the frame time is what the parser must leave when the option is not given.
    long frames;
    double frameTime;
    // Compared as a whole with the parser's error text, in accepted cases as well.
    const char* error;
};

TEST(PlayerOptions, ParsesTheRunSettingsAndRefusesBadValues)
{
    // The limits are tried from both sides: a frame time of 10 is accepted and 1e308 refused.
    // "12x" checks that digits followed by other characters do not count as a number, and "nan"
    // that a value which parses as a floating-point number can still be out of range.
    const OptionsCase cases[] = {
        {{}, true, nullptr, 0, 0.0, ""},
        {{"--headless", "--bundle", "/games/one", "--frames", "300", "--frame-time", "0.02"}, true, "/games/one", 300,
         0.02, ""},
        {{"--frames", "0"}, false, nullptr, 0, 0.0, "--frames needs a whole number above 0, not 0"},
        {{"--frames", "12x"}, false, nullptr, 0, 0.0, "--frames needs a whole number above 0, not 12x"},
        {{"--frame-time", "-1"}, false, nullptr, 0, 0.0,
         "--frame-time needs a number of seconds above 0 and at most 10, not -1"},
        {{"--frame-time", "nan"}, false, nullptr, 0, 0.0,
         "--frame-time needs a number of seconds above 0 and at most 10, not nan"},
        // A clock fed with such frames overflows within a few frames.
        {{"--frame-time", "1e308"}, false, nullptr, 0, 0.0,
         "--frame-time needs a number of seconds above 0 and at most 10, not 1e308"},
        {{"--frame-time", "10"}, true, nullptr, 0, 10.0, ""},
        // Relative bundles are made absolute before start-up changes the working directory.
        {{"--bundle", "b"}, true, "$PWD/b", 0, 0.0, ""},
        {{"--bundle", "./b/"}, true, "$PWD/b", 0, 0.0, ""},
        {{"--bundle", "."}, true, "$PWD", 0, 0.0, ""},
        {{"--bundle"}, false, nullptr, 0, 0.0, "--bundle needs a value"},
        {{"--window"}, true, nullptr, 0, 0.0, ""},
        {{"--window", "--headless"}, false, nullptr, 0, 0.0, "--window and --headless exclude each other"},
        {{"--screenshot", "12:shot.png", "--screenshot", "0:first.png"}, true, nullptr, 0, 0.0, ""},
        {{"--screenshot", "shot.png"}, false, nullptr, 0, 0.0,
         "--screenshot needs FRAME:FILE.png (FRAME a whole number from 0), not shot.png"},
        {{"--screenshot", "-1:shot.png"}, false, nullptr, 0, 0.0,
         "--screenshot needs FRAME:FILE.png (FRAME a whole number from 0), not -1:shot.png"},
        {{"--screenshot", "3:"}, false, nullptr, 0, 0.0,
         "--screenshot needs FRAME:FILE.png (FRAME a whole number from 0), not 3:"},
        {{"--threaded-rendering", "--frames", "2"}, true, nullptr, 2, 0.0, ""},
        {{"--camera", "/dev/video0"}, true, nullptr, 0, 0.0, ""},
        {{"--camera"}, false, nullptr, 0, 0.0, "--camera needs a value"},
        {{"--audio-wav", "sound.wav"}, true, nullptr, 0, 0.0, ""},
        {{"--audio-wav"}, false, nullptr, 0, 0.0, "--audio-wav needs a value"},
    };
    for (const OptionsCase& c : cases)
    {
        PlayerOptions options;
        std::string error;
        const bool accepted = ParsePlayerOptions(int(c.arguments.size()), c.arguments.data(), options, error);
        // The first argument labels a failure. The case without arguments has no element 0 to
        // read, so it gets a label of its own.
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(c.accepted, accepted) << name;
        EXPECT_EQ(c.error, error) << name;
        // After a refusal nothing is expected of the options, so their fields are compared for
        // accepted cases only.
        if (!accepted)
            continue;
        std::string bundle = c.bundle ? std::string(c.bundle) : ProgramFolder();
        // The table cannot know the working directory, so "$PWD" at the start stands for it: in
        // /work, "$PWD/b" becomes "/work/b". Both "b" and "./b/" have to arrive at that same path.
        if (bundle.rfind("$PWD", 0) == 0)
            bundle.replace(0, 4, std::filesystem::current_path().string());
        // Only these three settings are compared. For the window, screenshot, threading, camera
        // and audio options the table checks just whether they are accepted and the error text.
        EXPECT_EQ(bundle, options.bundleFolder) << name;
        EXPECT_EQ(c.frames, options.frameLimit) << name;
        EXPECT_EQ(c.frameTime, options.fixedFrameTime) << name;
    }
}

struct ProgramRun
{
    // The exit status, or -1 when the command could not be started or did not exit normally; no
    // test expects -1.
    int status;
    std::string output;
};

// The player keeps its preferences in the user's data folder: runs here keep them in the test's own.
ProgramRun RunPlayer(const std::string& arguments, const std::string& dataHome, const std::string& prefix = "")
{
    // The prefix stands before the variable, so it can be a "cd ... && ", another assignment or a
    // command such as "timeout 60 env ". That last one needs env, because after a command word the
    // shell no longer treats NAME=value as an assignment. The arguments are left unquoted for the
    // shell to split, and 2>&1 adds the error stream, since popen reads standard output only.
    const std::string command = prefix + "XDG_DATA_HOME='" + dataHome + "' " + ProgramPath(ZENTU_PLAYER_PROGRAM) +
                                " " + arguments + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer;
    size_t read;
    // Reading to the end before pclose keeps the child from blocking on a full pipe. The explicit
    // length keeps zero bytes in the output.
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    // WEXITSTATUS has a meaning only after a normal exit. A crash of the player can also show as
    // the shell's own status, 128 plus the signal number, such as 139 for a segmentation fault;
    // neither form matches a status expected here.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class PlayerProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name together keep test processes that run side by side
        // out of each other's folders.
        m_Bundle = std::filesystem::temp_directory_path() /
                   ("zentu-player-test-" + std::to_string(getpid()) + "-" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and process ids come round again, so
        // leftovers are removed first. Afterwards Data exists but is empty, which is the state the
        // missing-file test relies on.
        std::filesystem::remove_all(m_Bundle);
        std::filesystem::create_directories(m_Bundle / "Data");
    }
    void TearDown() override { std::filesystem::remove_all(m_Bundle); }
    // It lies inside the bundle folder, so TearDown removes the player's preferences along with
    // everything else.
    std::string DataHome() const { return (m_Bundle / "home").string(); }

    std::filesystem::path m_Bundle;
};

TEST_F(PlayerProgramTest, MissingMainDataQuitsWithStatusOne)
{
    // SetUp has made the Data folder, so the only thing lacking is the file in it.
    const ProgramRun run = RunPlayer("--bundle " + m_Bundle.string() + " --frames 5", DataHome());
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("No mainData file was found, quitting player!\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("   engine intialization failed\n")) << run.output;
    // A completed run prints this line at its end, so its absence shows that the run never got
    // that far.
    EXPECT_EQ(std::string::npos, run.output.find("Frames:")) << run.output;
    // Nothing of the engine starts for a bundle without data.
    EXPECT_EQ(std::string::npos, run.output.find("Initialize engine version")) << run.output;
}

TEST_F(PlayerProgramTest, AFolderNamedMainDataIsNoMainDataFile)
{
    // A plain existence check would accept this folder, so the player has to test for a regular
    // file.
    std::filesystem::create_directories(m_Bundle / "Data" / "mainData");
    const ProgramRun run = RunPlayer("--bundle " + m_Bundle.string() + " --frames 5", DataHome());
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("No mainData file was found, quitting player!")) << run.output;
}

TEST_F(PlayerProgramTest, UnreadableMainDataFailsTheStartUpWithItsStepName)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // player starts. The file exists this time, so the start-up gets past the search for it and
    // fails in a later step, whose name must appear in the output.
    std::ofstream(m_Bundle / "Data" / "mainData") << "not a serialized file";
    const ProgramRun run = RunPlayer("--bundle " + m_Bundle.string() + " --frames 5", DataHome());
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("PlayerInitEngineNoGraphics")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Frames:")) << run.output;
}

TEST_F(PlayerProgramTest, AFifoAsMainDataIsRefusedInsteadOfWaitedOn)
{
    // Opening a FIFO for reading normally blocks until a writer opens it, and no writer ever comes
    // here.
    ASSERT_EQ(0, mkfifo((m_Bundle / "Data" / "mainData").c_str(), 0600));
    // The timeout only keeps a regression from hanging the test run.
    const ProgramRun run = RunPlayer("--bundle " + m_Bundle.string() + " --frames 5", DataHome(), "timeout 60 env ");
    // When the time runs out, timeout exits with 124, so a status of 1 also shows that the player
    // ended by itself.
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("mainData' is corrupted! Remove it and launch zentu again!\n"
                                                 "[It cannot be opened as a regular file.]"))
        << run.output;
}

#if defined(ZENTU_DATA_BUILDER_PROGRAM)
TEST_F(PlayerProgramTest, RelativeBundleCountsFromTheWorkingDirectory)
{
    const std::string build = ProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " " + (m_Bundle / "Data").string();
    // Checked at once, because a run on an incomplete bundle would fail for a reason that has
    // nothing to do with the path.
    ASSERT_EQ(0, std::system(build.c_str()));
    // Both forms are relative to the bundle's parent folder, which the prefix makes the working
    // directory. For a bundle at /tmp/x they are "x" and "./x/" after cd '/tmp'.
    for (const std::string& bundle : {m_Bundle.filename().string(), "./" + m_Bundle.filename().string() + "/"})
    {
        const ProgramRun run = RunPlayer("--bundle " + bundle + " --frames 3 --frame-time 0.02", DataHome(),
                                         "cd '" + m_Bundle.parent_path().string() + "' && ");
        EXPECT_EQ(0, run.status) << bundle << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find("Frames: 3\n")) << bundle << "\n" << run.output;
    }
}

TEST_F(PlayerProgramTest, CorruptMainDataNamesTheFileAndTheCause)
{
    const std::string build = ProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " " + (m_Bundle / "Data").string();
    ASSERT_EQ(0, std::system(build.c_str()));
    // A data offset of 0 puts the objects on top of the header and the metadata.
    {
        // Opening for both reading and writing keeps the rest of the file, where an output stream
        // alone would truncate it. The block closes the stream, so the change is written before
        // the player reads the file.
        std::fstream file(m_Bundle / "Data" / "mainData", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(12);
        // The length is given because the literal starts with a zero byte and would count as empty
        // if written as a C string.
        file.write("\0\0\0\0", 4);
    }
    const ProgramRun run = RunPlayer("--bundle " + m_Bundle.string() + " --frames 5", DataHome());
    EXPECT_EQ(1, run.status) << run.output;
    const std::string message = "The file '" + (m_Bundle / "Data" / "mainData").string() +
                                "' is corrupted! Remove it and launch zentu again!\n"
                                "[The data offset lies outside the object data.]";
    const size_t first = run.output.find(message);
    EXPECT_NE(std::string::npos, first) << run.output;
    // The second search starts one character after the first match, so it finds only a repetition.
    // If the first search failed, npos + 1 wraps to 0 and this one simply scans the whole output
    // again.
    EXPECT_EQ(std::string::npos, run.output.find(message, first + 1)) << "once:\n" << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Frames:")) << run.output;
}

// Runs the player on a freshly built bundle with an input timeline.
class TimelineRunTest : public PlayerProgramTest
{
protected:
    void SetUp() override
    {
        // The base class must go first: it deletes and recreates the bundle folder and would wipe
        // data built before it.
        PlayerProgramTest::SetUp();
        const std::string build = ProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " " + (m_Bundle / "Data").string();
        ASSERT_EQ(0, std::system((build + " >/dev/null").c_str()));
    }
    ProgramRun Run(const std::string& timeline, const std::string& options)
    {
        const std::filesystem::path file = m_Bundle / "run.timeline";
        // The stream is a temporary, closed at the end of the statement, so the player finds the
        // complete file. The file's name also shows up in the messages about bad lines.
        std::ofstream(file) << timeline;
        // The fixed frame time advances the clock by the same step in each run, however fast the
        // machine is.
        return RunPlayer("--bundle " + m_Bundle.string() + " --frame-time 0.02 --timeline " + file.string() + " " +
                             options,
                         DataHome());
    }
    // The positions of the lines in the output, in order; npos for a missing one.
    static void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines)
    {
        // Each search starts where the last match ended, so other output may lie between the
        // lines, and a line listed twice has to occur twice, as applicationDidBecomeActive does in
        // the life cycle test.
        size_t from = 0;
        for (const std::string& line : lines)
        {
            const size_t at = output.find(line, from);
            // A failure here leaves only this helper; the calling test goes on with its next
            // statement.
            ASSERT_NE(std::string::npos, at) << "missing or out of order: " << line << "\n" << output;
            from = at + line.size();
        }
    }
};

TEST_F(TimelineRunTest, LaunchOrderAndTheLifeCycleLines)
{
    // Of the 8 ticks, numbers 2 and 3 fall between resign and become and run no frame. Ticks 0, 1,
    // 4, 5, 6 and 7 do, which gives the "Frames: 6" below. An event takes effect before the frame
    // of its own tick.
    const ProgramRun run = Run("@2 resign\n@2 background\n@4 foreground\n@4 become\n@5 memwarning\n", "--frames 8");
    EXPECT_EQ(0, run.status) << run.output;
    // The engine starts without graphics at launch, with graphics after the first activation.
    ExpectInOrder(run.output, {"-> registered mono modules 0x", "-> applicationDidFinishLaunching()\n",
                               "Player data folder: ", "Rendering interface: OpenGL ES 2\n",
                               "Distionery not set...\n", "-> applicationDidBecomeActive()\n",
                               "OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n",
                               "Initialize engine version: ",
                               "-> applicationWillResignActive()\n", "-> applicationDidEnterBackground()\n",
                               "-> applicationWillEnterForeground()\n", "Distionery not set...\n",
                               "-> applicationDidBecomeActive()\n",
                               "WARNING -> applicationDidReceiveMemoryWarning()\n",
                               "-> applicationWillTerminate()\n", "Frames: 6\n", "Time per frame: "});
}

TEST_F(TimelineRunTest, TicksWhileInactiveRunNoFrame)
{
    // Inactive from tick 1 to the end: only the first tick ran a frame.
    const ProgramRun run = Run("@1 resign\n", "--frames 10");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Frames: 1\n")) << run.output;
}

TEST_F(TimelineRunTest, QuitTerminatesWithStatusZeroAndBadLinesAreSkipped)
{
    // No frame limit is given, so the quit event alone ends the run. Ticks 0, 1 and 2 have run
    // their frames by then, hence "Frames: 3".
    const ProgramRun run = Run("@0 wobble\n@1 touch began 1 2\n@3 quit\n@9 resign\n", "");
    EXPECT_EQ(0, run.status) << run.output;
    ExpectInOrder(run.output, {"run.timeline:1: unknown event kind \"wobble\"; the line is skipped",
                               "run.timeline:2: touch needs 3 numbers; the line is skipped",
                               "-> applicationWillTerminate()\n", "Frames: 3\n"});
    // The resign event at tick 9 lies after the quit and must not be carried out.
    EXPECT_EQ(std::string::npos, run.output.find("applicationWillResignActive")) << run.output;
}

TEST_F(TimelineRunTest, ExternalScreensComeAndGoBetweenFrames)
{
    // The second disconnection names a screen that is already gone.
    const ProgramRun run = Run("@2 screen-connect 800 600\n@4 screen-disconnect 1\n@5 screen-disconnect 1\n", "--frames 8");
    EXPECT_EQ(0, run.status) << run.output;
    // The repeated disconnection is reported but does no harm to the run: the status stays 0 and
    // all 8 ticks run a frame.
    ExpectInOrder(run.output, {"screen-disconnect: no external screen 1\n", "Frames: 8\n"});
}

TEST_F(TimelineRunTest, ScreenshotWritesTheMainDisplayAfterItsFrame)
{
    const std::string shot = (m_Bundle / "frame2.png").string();
    // The run has ticks 0 to 3, so the picture for 2 is taken and the one for 9 is never due. With
    // a scale of 1 the image has as many pixels as the screen has points.
    const ProgramRun run = Run("", "--frames 4 --device ScreenWidth=40 --device ScreenHeight=30 --device Scale=1 "
                                   "--screenshot 2:" + shot + " --screenshot 9:" + (m_Bundle / "never.png").string());
    EXPECT_EQ(0, run.status) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::string error;
    ASSERT_TRUE(host::ReadPngRGBA(shot, width, height, pixels, error)) << error << "\n" << run.output;
    // The loop below uses both sizes to step through the pixel data, so a wrong size ends the test
    // here.
    ASSERT_EQ(40, width);
    ASSERT_EQ(30, height);
    // The first scene's two cameras: the diver's clears the screen with the water colour, the depth-1
    // scope camera its upper right quarter. Every pixel is exact (whole 8-bit colours on llvmpipe).
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The scope camera covers 20 x 15 of the 40 x 30 pixels: (20,14) belongs to it, while
            // (19,14) and (20,15) show the water colour.
            const bool scope = x >= 20 && y < 15; // rows from the top
            const std::vector<uint8_t> expected =
                scope ? std::vector<uint8_t>{200, 180, 40, 255} : std::vector<uint8_t>{16, 64, 96, 255};
            // Four bytes a pixel, row after row: pixel (20,1) starts at (1 * 40 + 20) * 4 = 240.
            const auto at = pixels.begin() + (ptrdiff_t(y) * width + x) * 4;
            // The counter rises only for a pixel that differs, because && skips its right side
            // otherwise. All differences are counted, but only the first three are printed.
            if (std::vector<uint8_t>(at, at + 4) != expected && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(at[0]) << " " << int(at[1]) << " "
                              << int(at[2]) << " " << int(at[3]);
        }
    EXPECT_EQ(0, wrong);
    EXPECT_FALSE(std::filesystem::exists(m_Bundle / "never.png")) << "frame 9 never ran";
}

TEST_F(TimelineRunTest, MetalFromTheDeviceProfilePresentsItsFramesAndTakesScreenshotsFromTheLayer)
{
    const std::string shot = (m_Bundle / "metal.png").string();
    const ProgramRun run = Run("", "--frames 4 --device Metal=1 --device ScreenWidth=40 --device ScreenHeight=30 "
                                   "--device Scale=1 --screenshot 2:" + shot);
    EXPECT_EQ(0, run.status) << run.output;
    ExpectInOrder(run.output, {"Rendering interface: Metal\n", "Initializing Metal device caps",
                               "Screenshot of frame 2 written to " + shot, "Frames: 4\n"});
    // The OpenGL device announces itself with this prefix, so none may have been created beside
    // the Metal one.
    EXPECT_EQ(std::string::npos, run.output.find("OPENGL LOG")) << run.output;
    // The image is the layer's drawable as presented: the display's size.
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::string error;
    ASSERT_TRUE(host::ReadPngRGBA(shot, width, height, pixels, error)) << error << "\n" << run.output;
    // Only the size is checked here; the colours of this picture are not compared.
    EXPECT_EQ(40, width);
    EXPECT_EQ(30, height);
}

TEST_F(TimelineRunTest, ThreadedRenderingRunsTheSameFramesWithTheSameScreenshots)
{
    for (const std::string interface : {"--device Metal=0", "--device Metal=1"})
    {
        // Index 0 holds the picture of the run without the option, index 1 the one with
        // --threaded-rendering.
        std::vector<uint8_t> images[2];
        for (int threaded = 0; threaded < 2; ++threaded)
        {
            const std::string shot = (m_Bundle / ("shot" + std::to_string(threaded) + ".png")).string();
            // The pause in ticks 2 and 3 makes the threaded run stop and resume as well. The
            // screenshot number counts ticks, idle ones included: only 6 frames run, yet number 6
            // is taken, two ticks after the return.
            const ProgramRun run = Run("@2 resign\n@2 background\n@4 foreground\n@4 become\n",
                                       "--frames 8 --device ScreenWidth=40 --device ScreenHeight=30 --device Scale=1 " +
                                           interface + " --screenshot 6:" + shot +
                                           (threaded ? " --threaded-rendering" : ""));
            EXPECT_EQ(0, run.status) << run.output;
            // The line must appear with the option and be missing without it; otherwise both runs
            // could take the same path and the comparison of pictures would prove nothing.
            EXPECT_EQ(threaded == 1, run.output.find("creating device client; threaded=1") != std::string::npos)
                << run.output;
            EXPECT_NE(std::string::npos, run.output.find("Frames: 6\n")) << run.output;
            int width = 0, height = 0;
            std::string error;
            ASSERT_TRUE(host::ReadPngRGBA(shot, width, height, images[threaded], error)) << error << run.output;
        }
        // The pictures must agree byte for byte, but only within one interface; OpenGL ES and
        // Metal are not compared with each other.
        EXPECT_EQ(images[0], images[1]) << interface;
    }
}

TEST_F(TimelineRunTest, WithoutMetalInTheDeviceProfileTheDataFallsBackToOpenGLES2)
{
    // One tick is enough, since the interface is reported during launch, before the first
    // activation.
    const ProgramRun run = Run("", "--frames 1 --device Metal=0");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Rendering interface: OpenGL ES 2\n")) << run.output;
}

TEST_F(TimelineRunTest, WindowRunPresentsIntoTheWindowAndEndsAtItsFrameLimit)
{
    // Without a display SDL draws off screen; the window system's libraries keep blocks for the
    // process's life, which the leak checker of a sanitizer build would report.
    const std::string shot = (m_Bundle / "window.png").string();
    // RunPlayer is called directly because Run has no way to pass a prefix. This run therefore has
    // no timeline and no fixed frame time, and its frame limit has to end it.
    const ProgramRun run = RunPlayer("--window --bundle " + m_Bundle.string() +
                                         " --frames 4 --device ScreenWidth=80 --device ScreenHeight=60 "
                                         "--screenshot 1:" + shot,
                                     DataHome(), "ASAN_OPTIONS=detect_leaks=0 ");
    // This comes before the status check, so a machine that cannot open a window skips the test
    // instead of failing it.
    if (run.output.find("no window can be opened") != std::string::npos)
        GTEST_SKIP() << run.output;
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Frames: 4\n")) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::string error;
    ASSERT_TRUE(host::ReadPngRGBA(shot, width, height, pixels, error)) << error << "\n" << run.output;
    EXPECT_EQ(80, width) << "one pixel a point in a window";
    EXPECT_EQ(60, height);
}

TEST_F(TimelineRunTest, BadDeviceProfileIsRefusedBeforeStartUp)
{
    // A bad device value ends with status 2, like a bad option, and before the launch callback has
    // printed its line.
    const ProgramRun run = Run("", "--frames 2 --device Scale=12");
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Scale must be from 1 to 4, not 12")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("applicationDidFinishLaunching")) << run.output;
}

TEST_F(PlayerProgramTest, BuiltBundleRunsItsFramesAndEndsWithStatusZero)
{
    const std::string build = ProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " " + (m_Bundle / "Data").string();
    ASSERT_EQ(0, std::system(build.c_str()));
    // 300 frames of 0.02 s are 6 s of game time, far more than the 30 frames after which the
    // sample script prints its line.
    const ProgramRun run =
        RunPlayer("--headless --bundle " + m_Bundle.string() + " --frames 300 --frame-time 0.02", DataHome());
    EXPECT_EQ(0, run.status) << run.output;
    // The last line is the sample script's: the program ran the bundle's managed code.
    for (const char* line : {"Initialize engine version: 5.2.1f1 (", "Frames: 300\n", "Time per frame: ",
                             "Diver surfaced after 30 frames\n"})
        EXPECT_NE(std::string::npos, run.output.find(line)) << line << "\n" << run.output;
}
#endif

TEST_F(PlayerProgramTest, BadOptionPrintsUsageAndStatusTwo)
{
    // No bundle is named, because the options are refused before one is needed. The test also
    // stands outside the data builder condition, so it runs in builds without that program.
    const ProgramRun run = RunPlayer("--frames none", DataHome());
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("usage: zentu-player")) << run.output;
}
} // namespace
