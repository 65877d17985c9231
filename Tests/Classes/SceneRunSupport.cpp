/*
 * Runs the data builder and the player as shell commands on a temporary folder and checks the
 * pictures that come back. A SceneBundle creates the folder, Build has to fill its Data folder
 * before RunPlayer can use it, and the destructor deletes it. Both go through RunSceneCommand,
 * which hands back text and a wait status. ReadScreenshot then loads a picture the player wrote,
 * and CountPixelsOffGolden compares such pixels with a stored image.
 */
#include "Tests/Classes/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Platform/Host/PngWriter.h"

std::string RunSceneCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        // No process ran, so the status is set to a value that callers comparing with 0 take as a
        // failure.
        status = -1;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t read;
    // Reads to the end of the output before pclose waits, since a command blocked on a full pipe
    // would never end.
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    status = pclose(pipe);
    return output;
}

std::string SceneProgramPath(const char* relative)
{
    return std::filesystem::absolute(relative).string();
}

int CountPixelsOffGolden(const std::vector<uint8_t>& pixels, int width, const std::string& goldenPath)
{
    std::vector<uint8_t> golden;
    int goldenWidth = 0, goldenHeight = 0;
    std::string error;
    if (!host::ReadPngRGBA(goldenPath, goldenWidth, goldenHeight, golden, error))
    {
        ADD_FAILURE() << goldenPath << ": " << error;
        return -1;
    }
    // Equal widths and equal byte counts imply equal heights, so the loop below can index both
    // buffers alike.
    if (goldenWidth != width || golden.size() != pixels.size())
    {
        ADD_FAILURE() << goldenPath << " is " << goldenWidth << " x " << goldenHeight << ", not the picture's size";
        return -1;
    }
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        bool differs = false;
        for (size_t c = 0; c < 4; ++c)
            differs |= std::abs(int(pixels[i + c]) - int(golden[i + c])) > 2;
        // The count rises only for a differing pixel, and for each one, while just the first three
        // are reported. At width 80, byte offset 648 is pixel 162, reported as 2,2.
        if (differs && wrong++ < 3)
            ADD_FAILURE() << goldenPath << ": pixel " << (i / 4) % size_t(width) << "," << (i / 4) / size_t(width)
                          << " is " << int(pixels[i]) << " " << int(pixels[i + 1]) << " " << int(pixels[i + 2]) << " "
                          << int(pixels[i + 3]) << ", golden " << int(golden[i]) << " " << int(golden[i + 1]) << " "
                          << int(golden[i + 2]) << " " << int(golden[i + 3]);
    }
    return wrong;
}

SceneBundle::SceneBundle(const std::string& name, const char* dataBuilder, const char* player)
    : m_Path(std::filesystem::temp_directory_path() / ("zentu-" + name + "-" + std::to_string(getpid()))),
      m_DataBuilder(SceneProgramPath(dataBuilder)), m_Player(SceneProgramPath(player))
{
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(m_Path);
    std::filesystem::create_directories(m_Path / "Data");
}

SceneBundle::~SceneBundle()
{
    // The overload taking an error code does not throw on a file system error, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

testing::AssertionResult SceneBundle::Build(const std::string& sceneOption) const
{
    int status = 0;
    const std::string output =
        RunSceneCommand(m_DataBuilder + " " + sceneOption + " " + (m_Path / "Data").string(), status);
    if (status != 0)
        return testing::AssertionFailure() << "the data builder " << sceneOption << " ended with " << status << ":\n"
                                           << output;
    return testing::AssertionSuccess();
}

std::string SceneBundle::RunPlayer(int frames, int width, int height, const std::string& options, int& status) const
{
    // The assignment in front sets the variable for this one command, leaving the test's own
    // environment alone.
    return RunSceneCommand("XDG_DATA_HOME='" + (m_Path / "home").string() + "' " + m_Player + " --bundle " +
                               m_Path.string() + " --frame-time 0.02 --frames " + std::to_string(frames) +
                               " --device ScreenWidth=" + std::to_string(width) + " --device ScreenHeight=" +
                               std::to_string(height) + " --device Scale=1 " + options,
                           status);
}

testing::AssertionResult ReadScreenshot(const std::filesystem::path& file, int width, int height,
                                        std::vector<uint8_t>& pixels)
{
    int shotWidth = 0, shotHeight = 0;
    std::string error;
    if (!host::ReadPngRGBA(file.string(), shotWidth, shotHeight, pixels, error))
        return testing::AssertionFailure() << file.string() << ": " << error;
    if (shotWidth != width || shotHeight != height)
        return testing::AssertionFailure() << file.string() << " is " << shotWidth << " x " << shotHeight << ", not "
                                           << width << " x " << height;
    return testing::AssertionSuccess();
}
