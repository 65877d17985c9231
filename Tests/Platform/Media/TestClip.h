#pragma once
// Writes a small movie for tests and benchmarks (MPEG-4 video in an MP4 file, no B-frames): frame i
// is one flat grey of level TestClipLevel(i), so a decoded picture says which frame it is despite
// the lossy codec. Answers an empty string on success, else why it failed.
#include <cstdint>
#include <string>

struct TestClipSettings
{
    uint32_t width = 64;
    uint32_t height = 48;
    int framesPerSecond = 10;
    int frameCount = 30;
};

std::string WriteTestClip(const std::string& path, const TestClipSettings& settings);
inline int TestClipLevel(int frame)
{
    return 20 + (frame * 7) % 210; // 30 levels 7 apart, told apart after lossy coding
}
