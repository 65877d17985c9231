#pragma once
// What the tests of the built scene variants share: running the data builder and the player program as
// commands on a bundle of their own, reading the player's screenshots and comparing them with golden
// images per channel within 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Runs the shell command with its error output joined to its output; status is pclose's.
std::string RunSceneCommand(const std::string& command, int& status);

// A program named relative to the test's working directory (the build folder), made absolute.
std::string SceneProgramPath(const char* relative);

// Adds a test failure for the first few pixels that differ from the golden image by more than 2 in any
// channel (RGBA, width pixels a row) and answers how many differ; a golden image that cannot be read or
// differs in size fails as a whole (answers -1).
int CountPixelsOffGolden(const std::vector<uint8_t>& pixels, int width, const std::string& goldenPath);

// A bundle folder in the temporary directory for one test: the data builder writes a scene into its Data
// folder and the player runs on it. The folder goes with the object.
class SceneBundle
{
public:
    // The folder is named after the test and the process; the programs are as the test program names them.
    SceneBundle(const std::string& name, const char* dataBuilder, const char* player);
    ~SceneBundle();
    SceneBundle(const SceneBundle&) = delete;
    SceneBundle& operator=(const SceneBundle&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

    // The data builder with that scene option (e.g. "--lit-cubes") writes the bundle's data.
    testing::AssertionResult Build(const std::string& sceneOption) const;

    // The player on the bundle for that many frames of 0.02 s on a width x height screen at scale 1, with
    // its data home inside the bundle, then the extra options (device settings, a timeline, screenshots).
    // Answers the output with the errors joined; status is pclose's.
    std::string RunPlayer(int frames, int width, int height, const std::string& options, int& status) const;

private:
    std::filesystem::path m_Path;
    std::string m_DataBuilder, m_Player;
};

// A screenshot a player run wrote: RGBA rows of the expected size, or a failure naming the file.
testing::AssertionResult ReadScreenshot(const std::filesystem::path& file, int width, int height,
                                        std::vector<uint8_t>& pixels);
