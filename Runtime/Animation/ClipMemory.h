#pragma once
// Clip sampling: one float per curve of a clip at a clip time. A clip playable keeps a ClipMemory for its
// clip (the streamed keys in force and how far the key stream was read), and each evaluation fills a
// ClipOutput with the values of the clip's curves in their one numbering: the S streamed curves, then the
// D dense ones, then the C constant ones.
//
// The clip's arrays come from stored data: every key, frame and count is checked against the array that
// holds it. A key for a curve the clip does not have is skipped, a frame cut short ends the stream, dense
// rows missing from the sample array read as 0, and no evaluation writes past its output.
//
// Records come from the caller's kinemot allocator. A memory belongs to one playable and is touched by one
// job at a time; the clip is shared read-only. Evaluation allocates nothing.
#include <cstdint>

#include "Runtime/Animation/ClipMuscleConstant.h"

namespace kinemot
{
// A streamed curve's key in force: its frame's time and the cubic in dt = t - time.
struct StreamedCacheEntry
{
    float time = 0.0f;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

struct ClipMemory
{
    StreamedCacheEntry* m_Cache = nullptr; // S entries; null when S is 0
    uint32_t m_CacheCount = 0;
    float m_LastTime;             // the last seek; negative infinity before the first
    int32_t m_ReadPosition = 0;   // byte offset of the first frame of the key stream not read yet
    uint32_t m_ConstantCount = 0; // constant curves an evaluation copies

    ClipMemory();
};

struct ClipOutput
{
    uint32_t m_Count = 0;
    float* m_Values = nullptr; // m_Count values, zeroed at creation; null for 0
};

// S + D + C of the constant's clip; 0 without one.
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);

// curveCount is the clip's total, or fewer to leave trailing constant curves out. Null when the allocator
// has no room (nothing stays allocated).
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);

ClipOutput* CreateClipOutput(uint32_t count, memory::Allocator& allocator);
ClipOutput* CreateClipOutputForClip(const Clip& clip, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

// Every curve's value at time into the output, in curve order.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// One curve's value at time; 0 for an index the clip does not have.
float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t index);
} // namespace kinemot
