/*
 * Computes curve values of a clip at a given time and manages the records this needs. Streamed
 * curves go through SeekStreamedClip, which moves the cache in ClipMemory to the requested time
 * before Cubic evaluates it; dense curves blend two neighbouring sample rows; constant curves are
 * copied. A ClipMemory has to be used with the clip it was created for, because its cache size,
 * read position and constant count come from that clip. Records must be destroyed with the
 * allocator that created them.
 */
#include "Runtime/Animation/ClipMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace kinemot
{
namespace
{
constexpr uint32_t kFrameHeaderWords = 2; // time, key count
constexpr uint32_t kKeyWords = 5;         // curve index, a, b, c, d

float WordAsFloat(uint32_t word)
{
    // Copying the bits keeps to the aliasing rules, which reading the word through a float pointer
    // would break.
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

float Cubic(const StreamedCacheEntry& key, float t)
{
    // Horner form of a cubic in the time since the key. With key time 1, a = b = 0, c = 2 and d =
    // 3, t = 1.5 gives dt = 0.5 and the value 4. An entry no key has filled is all zeros and
    // yields 0.
    const float dt = t - key.time;
    return ((key.a * dt + key.b) * dt + key.c) * dt + key.d;
}

// Reads the frames at or before t into the cache; an earlier t starts again from the first frame.
void SeekStreamedClip(const StreamedClip& streamed, float t, ClipMemory& memory)
{
    // The cache already stands at this time, so evaluating several curves at one time reads the
    // stream once.
    if (t == memory.m_LastTime)
        return;
    // The stream can only be walked forward and each new key overwrites its curve's previous one,
    // so going back means reading again from the start.
    if (t < memory.m_LastTime)
        memory.m_ReadPosition = 0;
    const uint32_t* words = streamed.m_Data.Get();
    const uint32_t wordCount = words != nullptr ? streamed.m_DataCount : 0;
    // The position is kept in bytes, the stream is indexed in words.
    uint32_t at = uint32_t(memory.m_ReadPosition) / 4;
    while (at + kFrameHeaderWords <= wordCount)
    {
        // Written as a negated comparison below so that a NaN frame time also stops the loop. The
        // key count is compared by division because multiplying a huge count could wrap: with 12
        // words left, (12 - 2) / 5 allows at most 2 keys.
        const float frameTime = WordAsFloat(words[at]);
        const uint32_t keys = words[at + 1];
        // A frame whose keys run past the stream is cut short: the stream ends before it.
        if (!(frameTime <= t) || keys > (wordCount - at - kFrameHeaderWords) / kKeyWords)
            break;
        const uint32_t* key = words + at + kFrameHeaderWords;
        for (uint32_t k = 0; k < keys; ++k, key += kKeyWords)
            if (key[0] < memory.m_CacheCount)
                memory.m_Cache[key[0]] = {frameTime, WordAsFloat(key[1]), WordAsFloat(key[2]), WordAsFloat(key[3]),
                                          WordAsFloat(key[4])};
        at += kFrameHeaderWords + keys * kKeyWords;
    }
    // Points at the first frame not taken, where the next forward seek resumes. After one frame of
    // 2 keys that is 12 words, or byte 48.
    memory.m_ReadPosition = int32_t(at * 4);
    memory.m_LastTime = t;
}

struct DenseFrames
{
    const float* a = nullptr; // null when the clip has no stored row
    const float* b = nullptr;
    float f = 0.0f;
};

DenseFrames FindDenseFrames(const DenseClip& dense, float t)
{
    DenseFrames frames;
    const uint32_t d = dense.m_CurveCount;
    const float* samples = dense.m_SampleArray.Get();
    if (d == 0 || samples == nullptr)
        return frames;
    // Rows the sample array really holds, whatever the frame count says.
    const int64_t rows = std::min<int64_t>(dense.m_FrameCount, dense.m_SampleCount / d);
    // Also catches a negative frame count. With 10 frames claimed, 3 curves and 25 samples, only
    // 25 / 3 = 8 whole rows are used.
    if (rows <= 0)
        return frames;
    float x = (t - dense.m_BeginTime) * dense.m_SampleRate;
    // Infinities become a finite row position and NaN becomes 0, since converting either to an
    // integer is undefined.
    if (!std::isfinite(x))
        x = std::isnan(x) ? 0.0f : std::copysign(float(rows), x);
    x = std::clamp(x, -float(rows) - 1.0f, float(rows) + 1.0f); // the whole part fits an integer
    const int64_t i = int64_t(x);
    frames.f = x - float(i);
    // Both row indexes are clamped separately. With 4 rows, x = 2.25 blends rows 2 and 3 with f =
    // 0.25, while x = 3.5 takes row 3 twice and so holds the last value.
    const int64_t i0 = std::clamp<int64_t>(i, 0, rows - 1);
    const int64_t i1 = i + 1 <= 0 ? 0 : std::min<int64_t>(i + 1, rows - 1);
    // Rows lie one after another with d samples each; the product is formed in size_t so it does
    // not wrap at 32 bits on 64-bit targets.
    frames.a = samples + size_t(i0) * d;
    frames.b = samples + size_t(i1) * d;
    return frames;
}

float DenseValue(const DenseFrames& frames, uint32_t j)
{
    // Callers must keep j below the dense curve count, as only the missing-rows case is checked
    // here.
    if (frames.a == nullptr)
        return 0.0f;
    return frames.a[j] + frames.f * (frames.b[j] - frames.a[j]);
}

uint32_t ConstantCurves(const ConstantClip& constant)
{
    // A count without data is treated as no curves, so callers may read the array whenever this is
    // above 0.
    return constant.m_Data.IsNull() ? 0 : constant.m_DataCount;
}

template <class T> T* AllocateZeroed(uint32_t count, memory::Allocator& allocator)
{
    void* data = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (data == nullptr)
        return nullptr;
    T* items = static_cast<T*>(data);
    // Value-initialization makes plain floats 0 but runs a record's own defaults, so a ClipMemory
    // starts with its last time at negative infinity.
    for (uint32_t i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}
} // namespace

// Lower than every finite time, so the first seek at a finite time does not take the early return.
ClipMemory::ClipMemory() : m_LastTime(-std::numeric_limits<float>::infinity()) {}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return 0;
    return clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount + ConstantCurves(clip->m_ConstantClip);
}

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator)
{
    ClipMemory* memory = AllocateZeroed<ClipMemory>(1, allocator);
    if (memory == nullptr)
        return nullptr;
    const uint32_t s = clip.m_StreamedClip.curveCount;
    if (s > 0)
    {
        memory->m_Cache = AllocateZeroed<StreamedCacheEntry>(s, allocator);
        if (memory->m_Cache == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        // Set only once the cache exists, so a count above 0 implies a usable cache pointer.
        memory->m_CacheCount = s;
    }
    // Constants get what remains of curveCount after the varying curves, capped by what the clip
    // holds. With 3 streamed, 4 dense and 5 constant curves, a curveCount of 9 keeps 2 constants
    // and one of 6 keeps none.
    const uint64_t varying = uint64_t(s) + clip.m_DenseClip.m_CurveCount;
    const uint64_t constants = curveCount > varying ? curveCount - varying : 0;
    memory->m_ConstantCount = uint32_t(std::min<uint64_t>(constants, ConstantCurves(clip.m_ConstantClip)));
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The cache goes first, because its pointer lives in the record freed after it.
    if (memory->m_Cache != nullptr)
        allocator.Deallocate(memory->m_Cache);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(uint32_t count, memory::Allocator& allocator)
{
    ClipOutput* output = AllocateZeroed<ClipOutput>(1, allocator);
    // A count of 0 gives a valid record without values, while null means the allocation failed.
    if (output == nullptr || count == 0)
        return output;
    output->m_Values = AllocateZeroed<float>(count, allocator);
    if (output->m_Values == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    output->m_Count = count;
    return output;
}

ClipOutput* CreateClipOutputForClip(const Clip& clip, memory::Allocator& allocator)
{
    // Summed in 64 bits so that a total too large for the output's count gives null instead of a
    // small wrapped count.
    const uint64_t count =
        uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + ConstantCurves(clip.m_ConstantClip);
    return count > UINT32_MAX ? nullptr : CreateClipOutput(uint32_t(count), allocator);
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_Values != nullptr)
        allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.m_Values;
    // Values still allowed in the output. Each group takes its share and moves out on, so a short
    // output loses the last curves: 3 streamed and 4 dense curves with room for 5 write 3 and 2,
    // and no constants.
    uint32_t room = out != nullptr ? output.m_Count : 0;
    if (memory.m_CacheCount > 0)
    {
        SeekStreamedClip(clip.m_StreamedClip, time, memory);
        const uint32_t n = std::min(memory.m_CacheCount, room);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = Cubic(memory.m_Cache[i], time);
        out += n, room -= n;
    }
    if (const uint32_t d = clip.m_DenseClip.m_CurveCount; d > 0)
    {
        const DenseFrames frames = FindDenseFrames(clip.m_DenseClip, time);
        const uint32_t n = std::min(d, room);
        for (uint32_t j = 0; j < n; ++j)
            out[j] = DenseValue(frames, j);
        out += n, room -= n;
    }
    // m_ConstantCount was capped by the clip's constant data at creation, so a count above 0 means
    // the source array is present.
    const uint32_t n = std::min(memory.m_ConstantCount, room);
    if (n > 0)
        std::memcpy(out, clip.m_ConstantClip.m_Data.Get(), n * sizeof(float));
}

float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t index)
{
    if (index < clip.m_StreamedClip.curveCount)
    {
        if (index >= memory.m_CacheCount)
            return 0.0f;
        // Shares the cache and read position with EvaluateClip, so alternating between two times
        // makes the stream rewind again and again.
        SeekStreamedClip(clip.m_StreamedClip, time, memory);
        return Cubic(memory.m_Cache[index], time);
    }
    // Cannot wrap, as smaller indexes returned above. With 3 streamed and 4 dense curves, index 8
    // gives k = 5 and then constant 1.
    const uint32_t k = index - clip.m_StreamedClip.curveCount;
    if (k >= clip.m_DenseClip.m_CurveCount)
    {
        const uint32_t c = k - clip.m_DenseClip.m_CurveCount;
        // Checks the clip's own constants rather than m_ConstantCount, so constants left out of
        // the memory can still be read here.
        return c < ConstantCurves(clip.m_ConstantClip) ? clip.m_ConstantClip.m_Data.Get()[c] : 0.0f;
    }
    return DenseValue(FindDenseFrames(clip.m_DenseClip, time), k);
}
} // namespace kinemot
