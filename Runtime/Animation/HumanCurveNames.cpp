/*
 * Composes the human curve names from the bone, muscle and finger name tables and finds a name's
 * position by its hash. The constructor appends the names group by group, and that order is the
 * curve index. It then hashes them into index and hash pairs and sorts the pairs, while the names
 * stay in index order. Both lookups go through one shared static table.
 */
#include "Runtime/Animation/HumanCurveNames.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/KnownNames.h"

namespace
{
struct HumanCurveTable
{
    static constexpr int kMaxNameLength = 127;
    char names[kinemot::kHumanCurveCount][kMaxNameLength + 1];
    struct Pair
    {
        uint32_t index;
        uint32_t hash;
    } pairs[kinemot::kHumanCurveCount];

    HumanCurveTable()
    {
        using namespace kinemot;
        // Running position over all groups: motion and root take 0-13, the four goals 14-41,
        // muscles 42-93, fingers 94-133 and translation curves 134-154. A group moved or resized
        // shifts every later index.
        uint32_t next = 0;
        auto add = [&](const char* a, const char* b, const char* c) {
            // A longer text would be cut to 127 characters and still end in a zero.
            std::snprintf(names[next++], sizeof(names[0]), "%s%s%s", a, b, c);
        };
        static const char* const kVector[] = {".x", ".y", ".z"};
        static const char* const kQuaternion[] = {".x", ".y", ".z", ".w"};
        for (const char* root : {"Motion", "Root"})
        {
            for (const char* axis : kVector)
                add(root, "T", axis);
            for (const char* axis : kQuaternion)
                add(root, "Q", axis);
        }
        // The goal bones: LeftFoot, RightFoot, LeftHand and RightHand.
        for (uint32_t bone : {5u, 6u, 17u, 18u})
        {
            for (const char* axis : kVector)
                add(GetHumanBoneName(bone), "T", axis);
            for (const char* axis : kQuaternion)
                add(GetHumanBoneName(bone), "Q", axis);
        }
        for (uint32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
            add(GetHumanMuscleName(muscle), "", "");
        for (const char* hand : {"LeftHand.", "RightHand."})
            for (uint32_t finger = 0; finger < kHumanFingerCount; ++finger)
                for (uint32_t muscle = 0; muscle < kHumanFingerMuscleCount; ++muscle)
                {
                    std::snprintf(names[next++], sizeof(names[0]), "%s%s.%s", hand, GetHumanFingerName(finger),
                                  GetHumanFingerMuscleName(muscle));
                }
        for (uint32_t tdof = 0; tdof < kHumanTDoFCount; ++tdof)
            for (const char* axis : kVector)
                add(GetHumanBoneName(uint32_t(GetTDoFBoneIndex(tdof))), "TDOF", axis);

        for (uint32_t i = 0; i < kHumanCurveCount; ++i)
            pairs[i] = {i, HashName(names[i])};
        // Stable, so if two names shared a hash, the lower index would stay first and be the one
        // found.
        std::stable_sort(pairs, pairs + kHumanCurveCount,
                         [](const Pair& a, const Pair& b) { return a.hash < b.hash; });
    }
};

const HumanCurveTable& Table()
{
    static const HumanCurveTable table;
    return table;
}
} // namespace

void BuildHumanCurveNameTable()
{
    Table();
}

int32_t FindHumanCurveIndex(uint32_t hash)
{
    // The pairs are sorted by hash: the first pair not below the hash is the first match, if any.
    const HumanCurveTable::Pair* begin = Table().pairs;
    const HumanCurveTable::Pair* end = begin + kinemot::kHumanCurveCount;
    const HumanCurveTable::Pair* found = std::lower_bound(
        begin, end, hash, [](const HumanCurveTable::Pair& pair, uint32_t value) { return pair.hash < value; });
    // The lower bound may be a pair with a larger hash, or the end, so equality is checked before
    // its index is used.
    return found != end && found->hash == hash ? int32_t(found->index) : -1;
}

const char* GetHumanCurveName(uint32_t index)
{
    return index < kinemot::kHumanCurveCount ? Table().names[index] : nullptr;
}
