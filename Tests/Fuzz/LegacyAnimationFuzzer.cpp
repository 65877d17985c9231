// Fuzz target: the legacy Animation component's stored form over untrusted bytes. The first byte
// chooses the reader: the plain streamed read, the byte-swapped read, or the type-tree-driven read
// against the tree the code generates, stored as layout version 3 or (odd selector) version 2, whose
// reader also looks for m_AnimateOnlyIfVisible and the former field names. The component is copied
// whole (no game-object link is read) and then used as scripts use it: its states built, its culling
// type applied, its default clip played and an update run.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
TypeTree g_AnimationTrees[2];

Animation* NewAnimation()
{
    return static_cast<Animation*>(ProduceObject(kClassAnimation, 0, kMemBaseObject, kCreateObjectDefault));
}

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAnimationModuleClasses});
    CreateManagerFromCode(kTimeManagerSlot);
    Animation* animation = NewAnimation();
    GenerateObjectTypeTree(*animation, g_AnimationTrees[0], kTransferCloning);
    GenerateObjectTypeTree(*animation, g_AnimationTrees[1], kTransferCloning);
    g_AnimationTrees[1].GetNode(g_AnimationTrees[1].Root()).m_Version = 2;
    DeleteObject(animation);
}

void Use(Animation& animation)
{
    animation.SetCullingType(animation.GetCullingType());
    volatile int count = animation.GetStateCount();
    (void)count;
    animation.PlayDefaultClip(kPlayStopAll);
    animation.UpdateAnimation(0.5);
}

template <class Reader> void ReadAnimationStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    Animation* animation = NewAnimation();
    ReadStreamedFromFuzzInput<Reader>(*animation, data, size, flags | kTransferCloning);
    Use(*animation);
    DeleteObject(animation);
}

void ReadAnimationThroughTree(const uint8_t* data, size_t size, const TypeTree& tree)
{
    Animation* animation = NewAnimation();
    ReadThroughTreeFromFuzzInput(*animation, data, size, tree, kTransferCloning);
    Use(*animation);
    DeleteObject(animation);
}
} // namespace

// A component as the streamed writer writes it, behind the selector byte 3 (the version-2 tree read).
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Start();
        Animation* animation = NewAnimation();
        animation->m_CullingType = 3;
        animation->m_Animations.push_back(PPtr<AnimationClip>(12345));
        seed.push_back(3);
        std::vector<uint8_t> bytes =
            StreamedBytes([&](StreamedWriter& w) { animation->TransferStreamedWrite(w); }, kTransferCloning);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        DeleteObject(animation);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0] % 4;
    data += 1;
    size -= 1;
    switch (selector)
    {
    case 0:
        ReadAnimationStreamed<StreamedReader>(data, size, kNoTransferFlags);
        break;
    case 1:
        ReadAnimationStreamed<SwappedReader>(data, size, kTransferByteSwapped);
        break;
    default:
        ReadAnimationThroughTree(data, size, g_AnimationTrees[selector - 2]);
        break;
    }
    return 0;
}
