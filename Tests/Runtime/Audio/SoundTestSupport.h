#pragma once
// What the sound-layer and clip tests share: an open audio manager on the manual sink with its sound
// manager, WAV files written into a fresh folder, and helpers to wait for background loads.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"

// A 16-bit PCM WAV file of frames silent-ish frames (a ramp) at rate with channels; returns its path.
inline std::string WriteSoundTestWav(const std::string& path, int frames, int rate = 44100, int channels = 1)
{
    std::vector<int16_t> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 37) % 2000);
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return path;
    auto put32 = [file](uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto put16 = [file](uint16_t v) { std::fwrite(&v, 2, 1, file); };
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);
    put16(uint16_t(channels));
    put32(uint32_t(rate));
    put32(uint32_t(rate * channels * 2));
    put16(uint16_t(channels * 2));
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(dataBytes);
    std::fwrite(samples.data(), 2, samples.size(), file);
    std::fclose(file);
    return path;
}

class SoundManagerTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        // The kit reads resources through the engine's file callbacks.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            createdFileSystem = true;
        }
        AudioManagerTest::SetUp();
        manager->Awake(kAwakeDefault);
        sounds = GetSoundManager();
        ASSERT_NE(nullptr, sounds);
        folder =
            std::filesystem::temp_directory_path() / ("zentu-sound-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        AudioManagerTest::TearDown();
        if (createdFileSystem)
            DestroyFileSystem();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Wav(const char* name, int frames, int rate = 44100, int channels = 1)
    {
        return WriteSoundTestWav((folder / name).string(), frames, rate, channels);
    }
    static StreamedResource Resource(const std::string& path, uint64_t offset = 0, uint64_t size = 0)
    {
        StreamedResource resource;
        resource.m_Source = path.c_str();
        resource.m_Offset = offset;
        resource.m_Size = size;
        return resource;
    }
    // Runs the sound manager's update until done() or 5 s passed; whether done() held.
    template <class Done> bool UpdateUntil(Done done)
    {
        for (int i = 0; i < 500; ++i)
        {
            sounds->Update();
            GetFMODSystem()->update();
            if (done())
                return true;
            SleepSeconds(0.01);
        }
        return false;
    }

    SoundManager* sounds = nullptr;
    bool createdFileSystem = false;
    std::filesystem::path folder;
};
