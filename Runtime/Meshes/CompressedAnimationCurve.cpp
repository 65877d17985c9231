/*
 * Packs a quaternion curve into separate streams of times, rotations and slopes, and rebuilds the
 * keys from them. Times become differences of whole hundredths, and out-slopes are stored only
 * when some differ from the in-slopes. Decompression infers the slope layout from the stream
 * lengths and limits the key count to what the streams jointly cover, so both directions must
 * agree on the order of values.
 */
#include "Runtime/Meshes/CompressedAnimationCurve.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Runtime/Serialization/TransferKindsAll.h"

template <class TransferFunction>
void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
}
ZENTU_INSTANTIATE_TRANSFER(QuaternionCurve)

namespace
{
uint32_t HundredthsSaturating(float value)
{
    // Written as a negated test so that NaN also gives 0. Together with the upper bound it keeps
    // the conversion in range, which would otherwise be undefined; fractions are cut off.
    if (!(value >= 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}
} // namespace

void CompressedAnimationCurve::StoreTimes(const KeyframeQuaternion* keys, uint32_t count)
{
    // Starting from 0, the offset is only ever zero or negative: curves starting later keep their
    // start, while earlier ones are shifted to zero. Times -0.5, 0, 1 become 0, 50, 150 and are
    // stored as 0, 50, 100.
    float offset = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        offset = std::min(offset, keys[i].time);
    dynamic_array<uint32_t> items(kMemTempAlloc);
    items.resize_uninitialized(count);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t hundredths = HundredthsSaturating((keys[i].time - offset) * 100.0f);
        items[i] = hundredths - previous;
        previous = hundredths;
    }
    m_Times.StoreInts(items.data(), count);
}

// Returns how many times were written, which may be fewer than count; an inconsistent stream
// writes none.
uint32_t CompressedAnimationCurve::LoadTimes(float* times, uint32_t count) const
{
    if (!m_Times.IsConsistent())
        return 0;
    const uint32_t stored = std::min(count, m_Times.m_NumItems);
    dynamic_array<uint32_t> items(kMemTempAlloc);
    items.resize_uninitialized(stored);
    m_Times.LoadInts(items.data(), stored);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < stored; ++i)
    {
        sum += items[i];
        // A double holds any 32-bit sum exactly, so rounding to float happens only once, after
        // scaling.
        times[i] = float(double(sum) * 0.01);
    }
    return stored;
}

void CompressedAnimationCurve::CompressCurve(const QuaternionCurve& source)
{
    const dynamic_array<KeyframeQuaternion>& keys = source.curve.GetKeys();
    const uint32_t count = uint32_t(keys.size());
    StoreTimes(keys.data(), count);

    dynamic_array<float> buffer(kMemTempAlloc);
    // Eight floats per key leave room for both slope sets; the rotations use the first half, and
    // the buffer is reused once they are stored.
    buffer.resize_uninitialized(size_t(count) * 8);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Quaternionf& q = keys[i].value;
        const float value[4] = {q.x, q.y, q.z, q.w};
        std::memcpy(&buffer[size_t(i) * 4], value, sizeof(value));
    }
    m_Values.StoreQuaternions(buffer.data(), count);

    bool sameSlopes = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Quaternionf& in = keys[i].inSlope;
        const Quaternionf& out = keys[i].outSlope;
        const float inFloats[4] = {in.x, in.y, in.z, in.w};
        const float outFloats[4] = {out.x, out.y, out.z, out.w};
        for (int c = 0; c < 4; ++c)
        {
            buffer[size_t(i) * 4 + c] = inFloats[c];
            // All in-slopes come first, then all out-slopes: with 3 keys, the out-slope of key 1
            // starts at 12 + 4 = 16.
            buffer[size_t(count) * 4 + size_t(i) * 4 + c] = outFloats[c];
            // The comparison is exact, and a NaN slope also counts as different, so both sets are
            // then stored.
            sameSlopes = sameSlopes && inFloats[c] == outFloats[c];
        }
    }
    m_Slopes.StoreFloats(buffer.data(), 1, 4, sameSlopes ? count * 4 : count * 8, 6, false);

    m_PreInfinity = source.curve.GetPreInfinity();
    m_PostInfinity = source.curve.GetPostInfinity();
    m_Path = source.path;
}

void CompressedAnimationCurve::DecompressCurve(QuaternionCurve& destination) const
{
    // The key run every stream covers: a time, a rotation and in-slopes (and out-slopes when 8 per
    // key are stored) for each key.
    const uint32_t rotations = std::min<uint32_t>(m_Values.m_NumItems, uint32_t(m_Values.m_Data.size() / 4));
    const uint32_t slopes = m_Slopes.IsConsistent() ? m_Slopes.m_NumItems : 0;
    // Three rotations with 24 slope values have separate out-slopes; with 12, both sides share one
    // set. Zero rotations are excluded because 0 == 0 would match, and the 64-bit product cannot
    // wrap.
    const bool separateOutSlopes = rotations != 0 && uint64_t(slopes) == uint64_t(rotations) * 8;
    const uint32_t storedTimes = m_Times.IsConsistent() ? m_Times.m_NumItems : 0u;
    // The shortest stream decides: 5 times, 3 rotations and 12 slope values give 3 keys.
    const uint32_t keyCount = std::min({storedTimes, rotations, separateOutSlopes ? rotations : slopes / 4});

    dynamic_array<float> times(kMemTempAlloc);
    dynamic_array<float> values(kMemTempAlloc);
    dynamic_array<float> slopeValues(kMemTempAlloc);
    times.resize_uninitialized(keyCount);
    // LoadQuaternions takes no count, so the room is for the rotations, not just the keys used.
    values.resize_uninitialized(size_t(rotations) * 4);
    // Only the slopes the keys use: a 0-bit vector may claim any number of items.
    const uint32_t slopesUsed = separateOutSlopes ? rotations * 8 : keyCount * 4;
    slopeValues.resize_uninitialized(slopesUsed);
    LoadTimes(times.data(), keyCount);
    m_Values.LoadQuaternions(values.data());
    m_Slopes.LoadFloats(slopeValues.data(), 1, 4, 0, slopesUsed);

    // The keys are rewritten through a direct reference, so the curve's cache has to be
    // invalidated afterwards.
    dynamic_array<KeyframeQuaternion>& keys = destination.curve.GetKeysForRead();
    keys.resize_uninitialized(keyCount);
    for (uint32_t i = 0; i < keyCount; ++i)
    {
        KeyframeQuaternion& key = keys[i];
        key.time = times[i];
        const float* q = &values[size_t(i) * 4];
        key.value = Quaternionf(q[0], q[1], q[2], q[3]);
        const float* in = &slopeValues[size_t(i) * 4];
        // The out-slope block starts after the in-slopes of all rotations, even when fewer keys
        // are rebuilt, so the offset uses rotations and not keyCount.
        const float* out = separateOutSlopes ? &slopeValues[size_t(rotations) * 4 + size_t(i) * 4] : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    destination.curve.SetPreInfinity(m_PreInfinity);
    destination.curve.InvalidateCache();
    destination.curve.SetPostInfinity(m_PostInfinity);
    destination.curve.InvalidateCache();
    destination.path = m_Path;
}
