#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSet.h"
#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Tests/Runtime/Animation/AnimationClipTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

using namespace kinemot;

namespace
{
uint32_t FloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// A key stream frame: time, then (curve, a, b, c, d) per key.
void AddFrame(std::vector<uint32_t>& words, float time, std::initializer_list<std::array<float, 5>> keys)
{
    words.push_back(FloatWord(time));
    words.push_back(uint32_t(keys.size()));
    for (const auto& key : keys)
    {
        words.push_back(uint32_t(key[0]));
        for (int k = 1; k < 5; ++k)
            words.push_back(FloatWord(key[k]));
    }
}

// Two streamed curves (the first t, the second 5 until time 1, then 2 (t - 1) + 7), two dense curves over
// three frames at 10 per second ((0, 10), (1, 20), (2, 30)) and three constant curves (100, 200, 300). The
// stream also carries a key for a curve the clip does not have.
struct SampleClip
{
    memory::ChainedAllocator allocator;
    std::vector<uint32_t> words;
    std::vector<float> samples{0, 10, 1, 20, 2, 30};
    std::vector<float> constants{100, 200, 300};
    Clip clip;

    SampleClip()
    {
        AddFrame(words, 0.0f, {{0, 0, 0, 1, 0}, {1, 0, 0, 0, 5}, {9, 0, 0, 0, 99}});
        AddFrame(words, 1.0f, {{1, 0, 0, 2, 7}});
        clip.m_StreamedClip.curveCount = 2;
        clip.m_StreamedClip.m_DataCount = uint32_t(words.size());
        clip.m_StreamedClip.m_Data.Set(words.data());
        clip.m_DenseClip.m_CurveCount = 2;
        clip.m_DenseClip.m_FrameCount = 3;
        clip.m_DenseClip.m_SampleRate = 10.0f;
        clip.m_DenseClip.m_SampleCount = uint32_t(samples.size());
        clip.m_DenseClip.m_SampleArray.Set(samples.data());
        clip.m_ConstantClip.m_DataCount = uint32_t(constants.size());
        clip.m_ConstantClip.m_Data.Set(constants.data());
    }
};

std::vector<float> Evaluate(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    EvaluateClip(clip, time, memory, output);
    return std::vector<float>(output.m_Values, output.m_Values + output.m_Count);
}
} // namespace

TEST(ClipMemory, EvaluationGivesEveryCurveInItsNumbering)
{
    SampleClip s;
    ClipMemory* memory = CreateClipMemory(s.clip, 6, s.allocator); // the last constant curve left out
    ClipOutput* output = CreateClipOutputForClip(s.clip, s.allocator);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_Count, 7u);
    EXPECT_EQ(memory->m_CacheCount, 2u);
    EXPECT_EQ(memory->m_ConstantCount, 2u);
    EXPECT_EQ(memory->m_LastTime, -INFINITY);

    std::vector<float> at = Evaluate(s.clip, 0.125f, *memory, *output);
    EXPECT_EQ(at, (std::vector<float>{0.125f, 5, 1.25f, 22.5f, 100, 200, 0}));
    EXPECT_EQ(memory->m_ReadPosition, int32_t(4 * (2 + 15))) << "the second frame is not read yet";

    at = Evaluate(s.clip, 1.5f, *memory, *output); // forward: the second frame, dense rows held at the last
    EXPECT_EQ(at, (std::vector<float>{1.5f, 8, 2, 30, 100, 200, 0}));
    at = Evaluate(s.clip, 0.125f, *memory, *output); // backward: the stream starts again
    EXPECT_EQ(at[1], 5.0f);

    EXPECT_EQ(EvaluateClipCurve(s.clip, 1.5f, *memory, 1), 8.0f);
    EXPECT_EQ(EvaluateClipCurve(s.clip, -1.0f, *memory, 3), 10.0f) << "before the first frame: the first row";
    EXPECT_EQ(EvaluateClipCurve(s.clip, 0.0f, *memory, 6), 300.0f) << "whatever the constant count";
    EXPECT_EQ(EvaluateClipCurve(s.clip, 0.0f, *memory, 7), 0.0f);
    EXPECT_EQ(EvaluateClipCurve(s.clip, NAN, *memory, 2), 0.0f);

    ClipMuscleConstant* constant = CreateClipMuscleConstant(s.allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(GetClipCurveCount(*constant), 0u);
    constant->m_Clip.Set(&s.clip);
    EXPECT_EQ(GetClipCurveCount(*constant), 7u);

    ClipOutput* empty = CreateClipOutput(0, s.allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_Values, nullptr);
    EvaluateClip(s.clip, 0.5f, *memory, *empty); // writes nothing
    DestroyClipOutput(empty, s.allocator);
    DestroyClipOutput(output, s.allocator);
    DestroyClipMemory(memory, s.allocator);
    DestroyClipMemory(nullptr, s.allocator);
}

// Stored counts that disagree with the arrays: a frame whose keys run past the stream ends it, dense rows
// the sample array lacks read as 0 or are never reached, and a small output is never written past.
TEST(ClipMemory, CountsBeyondTheirArraysReadNothingOutside)
{
    SampleClip s;
    s.words.push_back(FloatWord(1.2f)); // a third frame claiming 1000 keys
    s.words.push_back(1000);
    s.words.push_back(0);
    s.clip.m_StreamedClip.m_DataCount = uint32_t(s.words.size());
    s.clip.m_StreamedClip.m_Data.Set(s.words.data());
    s.clip.m_DenseClip.m_FrameCount = 1000; // three rows stored
    ClipMemory* memory = CreateClipMemory(s.clip, 1000, s.allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_ConstantCount, 3u) << "no more than the clip has";
    ClipOutput* output = CreateClipOutput(3, s.allocator);
    EXPECT_EQ(Evaluate(s.clip, 50.0f, *memory, *output), (std::vector<float>{50, 105, 2}));
    EXPECT_EQ(memory->m_ReadPosition, int32_t(4 * (2 + 15 + 2 + 5)));

    s.clip.m_DenseClip.m_SampleCount = 1; // not even one row
    EXPECT_EQ(EvaluateClipCurve(s.clip, 0.0f, *memory, 2), 0.0f);
    DestroyClipOutput(output, s.allocator);
    DestroyClipMemory(memory, s.allocator);
}

// A clip memory per clip with a constant, sized by the stored counts or the clips' own, and one output for
// the largest; a missing clip or one without a constant gets none.
TEST(AnimationSetMemory, ClipsWithAConstantGetAMemoryAndShareOneOutput)
{
    SampleClip s;
    AnimationClip* withConstant = NewClip();
    AnimationClip* without = NewClip();
    withConstant->m_MuscleClip = CreateClipMuscleConstant(withConstant->GetClipAllocator());
    ASSERT_NE(withConstant->m_MuscleClip, nullptr);
    withConstant->m_MuscleClip->m_Clip.Set(&s.clip);
    withConstant->m_MuscleClipSize = 1; // the animator sees the constant
    memory::ChainedAllocator allocator;
    AnimationSet* set = CreateAnimationSet(3, 0, 0, allocator);
    ASSERT_NE(set, nullptr);
    set->m_ClipEntries[0].m_Clip = withConstant;
    set->m_ClipEntries[0].m_TotalCurveCount = 5;
    set->m_ClipEntries[1].m_Clip = without;

    for (bool stored : {true, false})
    {
        AnimationSetMemory* memory = CreateAnimationSetMemory(*set, stored, allocator);
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(memory->m_ClipCount, 3u);
        ASSERT_NE(memory->m_ClipMemories[0], nullptr);
        EXPECT_EQ(memory->m_ClipMemories[0]->m_ConstantCount, stored ? 1u : 3u);
        EXPECT_EQ(memory->m_ClipMemories[1], nullptr);
        EXPECT_EQ(memory->m_ClipMemories[2], nullptr);
        EXPECT_EQ(memory->m_ClipOutput->m_Count, stored ? 5u : 7u);
        DestroyAnimationSetMemory(memory, allocator);
    }
    AnimationSet* none = CreateAnimationSet(0, 0, 0, allocator);
    AnimationSetMemory* empty = CreateAnimationSetMemory(*none, false, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_ClipMemories, nullptr);
    ASSERT_NE(empty->m_ClipOutput, nullptr);
    EXPECT_EQ(empty->m_ClipOutput->m_Count, 0u);
    DestroyAnimationSetMemory(empty, allocator);
    DestroyAnimationSet(none, allocator);
    DestroyAnimationSet(set, allocator);
    withConstant->m_MuscleClip->m_Clip.Set(nullptr);
    DeleteObject(withConstant);
    DeleteObject(without);
}
