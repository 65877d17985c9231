// Fuzz target: a whole animation clip read from untrusted bytes — streamed, byte-swapped and matched
// against the clip's type tree in both byte orders, events included — then used as the player would
// (awake, range, motion queries, event walks) and written again (which compresses rotation curves of
// a compressed clip). The input's first byte chooses the transfer flags (bit 0: compressed rotation
// curves left out); the clip's bytes follow. The built-in seed is a compressed legacy clip like those
// the data builder writes for the test scenes (the builder's own clips seed it from a folder).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
constexpr TransferFlags kLeaveOutCompressedCurves = 0x02000000;

TypeTree g_ClipTree;

AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(ProduceObject(kClassAnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
}

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    RegisterStandardConversionFunctions();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterAnimationModuleClasses});
    AnimationClip* clip = NewClip();
    GenerateObjectTypeTree(*clip, g_ClipTree, kNoTransferFlags);
    DeleteObject(clip);
}

std::vector<uint8_t> Write(AnimationClip& clip, TransferFlags flags)
{
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { clip.TransferStreamedWrite(w); }, flags);
    return bytes;
}

// What the player does with a loaded clip.
void Use(AnimationClip& clip, TransferFlags flags)
{
    clip.Awake(kAwakeFromLoad);
    float start, stop;
    clip.GetRange(start, stop);
    volatile float sink = start + stop + clip.GetApparentSpeed() + clip.GetLength();
    sink = sink + float(clip.IsHumanMotion());
    VisitAnimationEventsInRange(
        clip.m_Events.data(), clip.m_Events.size(), false, stop, start,
        [](AnimationEvent& event, void*) { volatile size_t length = event.functionName.size(); (void)length; },
        nullptr);
    Write(clip, flags);
}

template <class Reader>
void ReadStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    AnimationClip* clip = NewClip();
    ReadStreamedFromFuzzInput<Reader>(*clip, data, size, flags);
    Use(*clip, flags & kLeaveOutCompressedCurves);
    DeleteObject(clip);
}

void ReadThroughTree(const uint8_t* data, size_t size, TransferFlags flags)
{
    AnimationClip* clip = NewClip();
    ReadThroughTreeFromFuzzInput(*clip, data, size, g_ClipTree, flags);
    Use(*clip, flags & kLeaveOutCompressedCurves);
    DeleteObject(clip);
}

// A legacy clip of a test scene: a swaying rotation, a bobbing position, a light's intensity, a
// material swap and two events.
void FillSceneClip(AnimationClip& clip, bool compressed)
{
    clip.SetName(compressed ? "KelpSwayCompressed" : "KelpSway");
    clip.m_Legacy = true;
    clip.m_Compressed = compressed;
    clip.m_WrapMode = 2;
    QuaternionCurve& rotation = clip.m_RotationCurves.emplace_back();
    rotation.path = "Stem";
    KeyframeQuaternion keys[3] = {KeyframeQuaternion(0, Quaternionf(0, 0, 0, 1)),
                                  KeyframeQuaternion(1, Quaternionf(0, 0, 0.2f, 0.98f)),
                                  KeyframeQuaternion(2, Quaternionf(0, 0, 0, 1))};
    rotation.curve.Assign(keys, keys + 3);
    Vector3Curve& position = clip.m_PositionCurves.emplace_back();
    position.path = "Stem/Tip";
    position.curve.AddKey(KeyframeVector3(0, Vector3f(0, 1, 0)));
    position.curve.AddKey(KeyframeVector3(2, Vector3f(0, 1.2f, 0)));
    FloatCurve& intensity = clip.m_FloatCurves.emplace_back();
    intensity.path = "Glow";
    intensity.attribute = "m_Intensity";
    intensity.classID = 108;
    intensity.curve.AddKey(Keyframe(0, 0.5f));
    intensity.curve.AddKey(Keyframe(2, 1.0f));
    PPtrCurve& material = clip.m_PPtrCurves.emplace_back();
    material.attribute = "m_Materials.Array.data[0]";
    material.classID = 23;
    material.curve.push_back({0.0f, PPtr<Object>()});
    AnimationEvent& event = clip.m_Events.emplace_back();
    event.time = 1.0f;
    event.functionName = "OnSway";
    event.data = "left";
    AnimationEvent& last = clip.m_Events.emplace_back();
    last.time = 2.0f;
    last.functionName = "OnSwayEnd";
    last.intParameter = 3;
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static const std::vector<uint8_t> seed = [] {
        Start();
        AnimationClip* clip = NewClip();
        FillSceneClip(*clip, true);
        std::vector<uint8_t> bytes(1, 0);
        const std::vector<uint8_t> written = Write(*clip, kNoTransferFlags);
        bytes.insert(bytes.end(), written.begin(), written.end());
        DeleteObject(clip);
        return bytes;
    }();
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size < 1)
        return 0;
    const TransferFlags flags = (data[0] & 1) ? kLeaveOutCompressedCurves : kNoTransferFlags;
    ++data;
    --size;
    ReadStreamed<StreamedReader>(data, size, flags);
    ReadStreamed<SwappedReader>(data, size, flags | kTransferByteSwapped);
    ReadThroughTree(data, size, flags);
    ReadThroughTree(data, size, flags | kTransferByteSwapped);
    return 0;
}
