// Built for arm64 and run under user-mode emulation (see CMakeLists.txt): the blitter's NEON rows
// against its scalar reference rows on random images, byte for byte, so the arm64 backend is tested
// on an x86-64 machine too. A plain program linked against the blitter's sources only: the Core entry
// points they call are served here by the C library. The exit status is the number of
// mismatching blits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Textures/BlitterRows.h"
#include "Runtime/Textures/PixelSimd.h"

// The inline entry points of Memory.h take their fast path only for a thread with a temporary stack;
// this program has none, so every request reaches these.
thread_local constinit std::atomic<uint64_t>* t_OwnAllocationCounters = nullptr;
thread_local constinit StackAllocator* t_CurrentTempStack = nullptr;

void* AllocateWithLabelSlow(size_t size, size_t alignment, MemoryLabel, int, const char*, int)
{
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void FreeWithLabelSlow(void* pointer, MemoryLabel)
{
    std::free(pointer);
}

void LogMessageWithSource(const char* message, int, const char*, int, unsigned, int)
{
    std::fprintf(stderr, "%s\n", message);
}

namespace
{
struct Image
{
    std::vector<uint8_t> bytes;
    BlitterImage image;
    Image(uint64_t width, uint64_t height, BlitterFormat format)
    {
        image.width = width;
        image.height = height;
        image.pitch = int64_t(width) * GetBlitterBytesPerPixel(format);
        image.format = format;
        bytes.assign(size_t(image.pitch) * height, 0xCD);
        image.pixels = bytes.data();
    }
};

int Compare(BlitterFormat from, BlitterFormat to, BlitMode mode, uint64_t sw, uint64_t sh, uint64_t dw, uint64_t dh)
{
    static std::mt19937 random(9);
    Image source(sw, sh, from);
    if (IsBlitterFloatGroup(from))
        for (size_t i = 0; i + 4 <= source.bytes.size(); i += 4)
        {
            const float v = std::uniform_real_distribution<float>(-0.5f, 1.5f)(random);
            std::memcpy(&source.bytes[i], &v, 4);
        }
    else
        for (uint8_t& b : source.bytes)
            b = uint8_t(random());
    Image reference(dw, dh, to), native(dw, dh, to);
    SoftwareBlitWithRows(GetScalarBlitterRows(), reference.image, source.image, mode);
    SoftwareBlitWithRows(GetNativeBlitterRows(), native.image, source.image, mode);
    if (reference.bytes == native.bytes)
        return 0;
    std::printf("mismatch: %d -> %d mode %d, %llux%llu -> %llux%llu\n", from, to, mode, (unsigned long long)sw,
                (unsigned long long)sh, (unsigned long long)dw, (unsigned long long)dh);
    return 1;
}
} // namespace

int main()
{
    const uint64_t sizes[][4] = {{3, 2, 3, 2},   {17, 5, 17, 5},  {64, 64, 32, 32}, {65, 33, 32, 16}, {37, 29, 11, 7},
                                 {5, 3, 23, 19}, {14, 6, 7, 3},   {40, 8, 20, 5},   {100, 3, 99, 6},  {1, 1, 1, 1}};
    int failures = 0;
    for (const auto& s : sizes)
    {
        failures += Compare(kBlitRGBA32, kBlitBGRA32, kBlitCopy, s[0], s[1], s[0], s[1]);
        failures += Compare(kBlitRGBA32, kBlitRGB565, kBlitCopy, s[0], s[1], s[0], s[1]);
        failures += Compare(kBlitRGBA32, kBlitRGBA32, kBlitBilinear, s[0], s[1], s[2], s[3]);
        failures += Compare(kBlitARGB32, kBlitRGB565, kBlitBilinear, s[0], s[1], s[2], s[3]);
        failures += Compare(kBlitRGBA32F, kBlitRGBA32F, kBlitBilinear, s[0], s[1], s[2], s[3]);
    }
    std::printf("%s rows: %d mismatching blits\n", simd::NativePixelBackend::kName, failures);
    return failures;
}
