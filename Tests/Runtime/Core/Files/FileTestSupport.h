/*
 * Provides the fixture that the test files use under their own suite names. Its helpers call the C
 * library and POSIX directly, so they can prepare and check files without relying on the code
 * under test.
 */
#pragma once
// A fresh file-system registry and an empty temporary folder for every test, removed afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Files/AssetBundleFileSystem.h"
#include "Runtime/Core/Files/FileSystem.h"

class FileSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/zentu-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Root = pattern;
    }

    void TearDown() override
    {
        DestroyAssetBundleFileSystem();
        DestroyFileSystem();
        // Otherwise a directory set by one test would change how the next one resolves relative
        // paths.
        FileSystem::SetCurrentDirectory("");
        RemoveTree(m_Root);
    }

    std::string Path(const std::string& name) const { return m_Root + "/" + name; }

    // Contents go before their folder, since remove takes only empty directories, and links are
    // removed without being followed.
    static void RemoveTree(const std::string& path)
    {
        ::nftw(
            path.c_str(), [](const char* item, const struct stat*, int, FTW*) { return ::remove(item); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    static void WriteText(const std::string& path, const std::string& text)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    // An unreadable file gives a marker text, so it cannot pass for an empty one.
    static std::string ReadText(const std::string& path)
    {
        std::string text;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return "<missing>";
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, count);
        std::fclose(file);
        return text;
    }

    static bool PathExists(const std::string& path)
    {
        struct stat status;
        // lstat does not follow links, so a dangling link still exists.
        return ::lstat(path.c_str(), &status) == 0;
    }

    static void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

    std::string m_Root;
};
