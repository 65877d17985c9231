// Saving 1,000 changed player preferences: PlayerPrefs::Sync writes them in one transaction; the peer
// is the plain way of using SQLite, one autocommitted statement per key, with the same durability
// settings. Both count the fsync and fdatasync calls the C library receives. The store lives in a
// fresh folder under the working directory, so run it from a folder on the disk being measured
// (/tmp is often a RAM disk, where a sync costs nothing).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/Platform/PlayerPrefs.h"

namespace
{
std::atomic<long> s_SyncCalls{0};

constexpr int kKeyCount = 1000;

template <class Function>
Function RealFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

class BenchmarkFolder
{
public:
    BenchmarkFolder()
    {
        char pattern[] = "zentu-prefs-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_Path = std::filesystem::absolute(pattern).string();
    }
    ~BenchmarkFolder() { std::filesystem::remove_all(m_Path); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

std::string Key(int index)
{
    char key[32];
    std::snprintf(key, sizeof(key), "progress@level%d", index);
    return key;
}

void PlayerPrefsSync1000ChangedKeys(benchmark::State& state)
{
    BenchmarkFolder folder;
    if (folder.Path().empty() || !PlayerPrefs::UseStoreFolder(folder.Path().c_str()))
    {
        state.SkipWithError("no store folder");
        return;
    }
    int round = 0;
    long syncs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < kKeyCount; ++i)
            PlayerPrefs::SetInt(Key(i), round * kKeyCount + i);
        long before = s_SyncCalls.load();
        state.ResumeTiming();
        benchmark::DoNotOptimize(PlayerPrefs::Sync());
        syncs += s_SyncCalls.load() - before;
    }
    state.counters["fsyncs/sync"] = benchmark::Counter(double(syncs) / double(state.iterations()));
    PlayerPrefs::UseStoreFolder(nullptr);
}
BENCHMARK(PlayerPrefsSync1000ChangedKeys)->Unit(benchmark::kMillisecond);

// The peer: the same table and settings, each key written by its own autocommitted statement.
void SqliteAutocommit1000ChangedKeys(benchmark::State& state)
{
    BenchmarkFolder folder;
    sqlite3* database = nullptr;
    std::string path = folder.Path() + "/peer.db";
    if (folder.Path().empty() || sqlite3_open(path.c_str(), &database) != SQLITE_OK)
    {
        state.SkipWithError("no peer database");
        return;
    }
    sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE defaults (key TEXT "
                           "PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(database, "INSERT OR REPLACE INTO defaults VALUES (?1, 'i', ?2)", -1, &upsert, nullptr);
    int round = 0;
    long syncs = 0;
    for (auto _ : state)
    {
        ++round;
        long before = s_SyncCalls.load();
        for (int i = 0; i < kKeyCount; ++i)
        {
            std::string key = Key(i);
            sqlite3_reset(upsert);
            sqlite3_bind_text(upsert, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(upsert, 2, round * kKeyCount + i);
            sqlite3_step(upsert);
        }
        syncs += s_SyncCalls.load() - before;
    }
    state.counters["fsyncs/sync"] = benchmark::Counter(double(syncs) / double(state.iterations()));
    sqlite3_finalize(upsert);
    sqlite3_close(database);
}
BENCHMARK(SqliteAutocommit1000ChangedKeys)->Unit(benchmark::kMillisecond);
} // namespace

// SQLite reaches the disk through the C library; these definitions in the program come first.
extern "C" int fsync(int fd)
{
    static auto real = RealFunction<int (*)(int)>("fsync");
    ++s_SyncCalls;
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static auto real = RealFunction<int (*)(int)>("fdatasync");
    ++s_SyncCalls;
    return real(fd);
}
