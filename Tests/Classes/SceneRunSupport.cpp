#include "Tests/Classes/SceneRunSupport.h"

#include <gtest/gtest.h>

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
        status = -1;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t read;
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
        if (differs && wrong++ < 3)
            ADD_FAILURE() << goldenPath << ": pixel " << (i / 4) % size_t(width) << "," << (i / 4) / size_t(width)
                          << " is " << int(pixels[i]) << " " << int(pixels[i + 1]) << " " << int(pixels[i + 2]) << " "
                          << int(pixels[i + 3]) << ", golden " << int(golden[i]) << " " << int(golden[i + 1]) << " "
                          << int(golden[i + 2]) << " " << int(golden[i + 3]);
    }
    return wrong;
}
