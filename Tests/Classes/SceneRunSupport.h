#pragma once
// What the tests of the built scene variants share: running the data builder and the player program as
// commands, and comparing a player screenshot with a golden image per channel within 2.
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
