// The seeded mutation driver: the main of every fuzz target when it is not built with libFuzzer (the
// compiler is g++, or the run must stay bounded and reproducible in CI). It runs each seed as it is,
// then mutations of the seeds (bit flips, bytes and 16/32-bit words overwritten with values that
// break counts and offsets, cuts, repeated and removed ranges) until the time or the run count is
// used up. Each target is the libFuzzer entry point LLVMFuzzerTestOneInput, so the same target
// builds with clang's -fsanitize=fuzzer unchanged.
//
//   <target> [--seconds S] [--runs N] [--seed R] [--crash-file PATH] SEED_FILE_OR_FOLDER...
//
// A sanitizer report or a fatal signal writes the input at fault to the crash file (default
// "<target>-crash.bin" in the working directory) before the process dies; running the target with
// that file as its only seed and --runs 0 replays it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
// A target may offer one seed of its own, for formats that no tool of the build writes.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data) __attribute__((weak));
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace
{
typedef std::vector<uint8_t> Bytes;

// The input under test, for the crash handlers: they may only use what is async-signal-safe.
const uint8_t* s_CurrentData = nullptr;
size_t s_CurrentSize = 0;
char s_CrashPath[4096];

void WriteCurrentInput()
{
    static bool written = false;
    if (written || s_CurrentData == nullptr)
        return;
    written = true;
    FILE* out = std::fopen(s_CrashPath, "wb");
    if (out == nullptr)
        return;
    std::fwrite(s_CurrentData, 1, s_CurrentSize, out);
    std::fclose(out);
    const char note[] = "\nfuzz: the input at fault is in ";
    ssize_t ignored = write(2, note, sizeof(note) - 1);
    ignored = write(2, s_CrashPath, std::strlen(s_CrashPath));
    ignored = write(2, "\n", 1);
    (void)ignored;
}

void OnFatalSignal(int signal)
{
    WriteCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool ReadFile(const std::string& path, Bytes& out)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
        out.insert(out.end(), buffer, buffer + count);
    std::fclose(in);
    return true;
}

// A folder gives each regular file in it; anything else is read as a file.
void AddSeeds(const std::string& path, std::vector<Bytes>& seeds)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
    {
        std::fprintf(stderr, "fuzz: no seed at %s\n", path.c_str());
        return;
    }
    if (!S_ISDIR(status.st_mode))
    {
        Bytes bytes;
        if (S_ISREG(status.st_mode) && ReadFile(path, bytes))
            seeds.push_back(bytes);
        return;
    }
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr)
        return;
    std::vector<std::string> names;
    while (dirent* item = ::readdir(folder))
    {
        if (item->d_name[0] != '.')
            names.push_back(path + "/" + item->d_name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        if (::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            AddSeeds(name, seeds);
    }
}

class Mutator
{
public:
    explicit Mutator(uint32_t seed) : m_Random(seed) {}

    void Mutate(Bytes& bytes)
    {
        const int count = 1 + int(Below(4));
        for (int i = 0; i < count; ++i)
            MutateOnce(bytes);
    }

private:
    uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : m_Random() % bound; }

    uint32_t InterestingWord(size_t size)
    {
        const uint32_t values[] = {0u, 1u, 2u, 4u, 0x7Fu, 0x80u, 0xFFu, 0x7FFFu, 0xFFFFu, 0x7FFFFFFFu,
                                   0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, uint32_t(size), uint32_t(size + 1),
                                   uint32_t(size - 1), uint32_t(m_Random())};
        return values[Below(sizeof(values) / sizeof(values[0]))];
    }

    void MutateOnce(Bytes& bytes)
    {
        if (bytes.empty())
        {
            bytes.push_back(uint8_t(m_Random()));
            return;
        }
        const size_t at = size_t(Below(bytes.size()));
        switch (Below(8))
        {
        case 0:
        case 1:
            bytes[at] ^= uint8_t(1u << Below(8));
            break;
        case 2:
            bytes[at] = uint8_t(m_Random());
            break;
        case 3:
        case 4:
        {
            // Counts, sizes and offsets are 32-bit words at multiples of 4 in these formats.
            const size_t word = at & ~size_t(3);
            const uint32_t value = InterestingWord(bytes.size());
            const bool bigEndian = Below(2) == 0;
            for (size_t k = 0; k < 4 && word + k < bytes.size(); ++k)
                bytes[word + k] = uint8_t(value >> (bigEndian ? 8 * (3 - k) : 8 * k));
            break;
        }
        case 5:
        {
            const uint16_t value = uint16_t(InterestingWord(bytes.size()));
            bytes[at] = uint8_t(value);
            if (at + 1 < bytes.size())
                bytes[at + 1] = uint8_t(value >> 8);
            break;
        }
        case 6:
            bytes.resize(at);
            break;
        default:
        {
            // A range repeated or removed shifts everything behind it.
            const size_t length = std::min<size_t>(1 + Below(64), bytes.size() - at);
            if (Below(2) == 0)
                bytes.insert(bytes.begin() + long(at), bytes.begin() + long(at), bytes.begin() + long(at + length));
            else
                bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + length));
            break;
        }
        }
    }

    std::mt19937 m_Random;
};

void RunOne(const Bytes& input)
{
    s_CurrentData = input.data();
    s_CurrentSize = input.size();
    LLVMFuzzerTestOneInput(input.data(), input.size());
    s_CurrentData = nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    double seconds = 10.0;
    long runs = -1;
    uint32_t randomSeed = 1;
    std::string crashFile;
    std::vector<std::string> seedPaths;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (option == "--runs" && hasValue)
            runs = std::atol(argv[++i]);
        else if (option == "--seed" && hasValue)
            randomSeed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (option == "--crash-file" && hasValue)
            crashFile = argv[++i];
        else if (option.rfind("--", 0) == 0)
        {
            std::fprintf(stderr, "usage: %s [--seconds S] [--runs N] [--seed R] [--crash-file PATH] SEED...\n", argv[0]);
            return 2;
        }
        else
            seedPaths.push_back(option);
    }
    if (crashFile.empty())
    {
        const char* name = std::strrchr(argv[0], '/');
        crashFile = std::string(name ? name + 1 : argv[0]) + "-crash.bin";
    }
    std::snprintf(s_CrashPath, sizeof(s_CrashPath), "%s", crashFile.c_str());
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(&WriteCurrentInput);
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        std::signal(signal, &OnFatalSignal);

    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<Bytes> seeds;
    for (const std::string& path : seedPaths)
        AddSeeds(path, seeds);
    if (ZentuFuzzBuiltinSeed)
    {
        const uint8_t* builtin = nullptr;
        const size_t size = ZentuFuzzBuiltinSeed(&builtin);
        seeds.push_back(Bytes(builtin, builtin + size));
    }
    if (seeds.empty())
        seeds.push_back(Bytes());

    for (const Bytes& seed : seeds)
        RunOne(seed);
    Mutator mutator(randomSeed);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    std::mt19937 pick(randomSeed ^ 0x9E3779B9u);
    long done = 0;
    Bytes input;
    while ((runs < 0 || done < runs) && (runs >= 0 || std::chrono::steady_clock::now() < deadline))
    {
        input = seeds[pick() % seeds.size()];
        mutator.Mutate(input);
        RunOne(input);
        ++done;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz: %zu seeds and %ld mutations in %.1f s (seed %u), no failure\n", seeds.size(), done, took,
                unsigned(randomSeed));
    return 0;
}
