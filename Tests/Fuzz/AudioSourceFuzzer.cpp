// Fuzz target: an audio source's stored settings over untrusted bytes. The first byte chooses the reader
// (plain streamed, byte-swapped, or the type-tree read as layout version 1, 2 or 4, which take the
// upgrade paths). Every read ends with the source's own checks and a walk over the roll-off and
// distance curves the spatial update evaluates: each value must come out finite and within its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
TypeTree g_SourceTrees[3];
constexpr int kTreeVersions[3] = {1, 2, 4};

AudioSource* NewAudioSource()
{
    auto* source = static_cast<AudioSource*>(ProduceObject(kClassAudioSource, 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    return source;
}

void StartSourceFuzzing()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAudioModuleClasses});
    AudioSource* source = NewAudioSource();
    for (int i = 0; i < 3; ++i)
    {
        GenerateObjectTypeTree(*source, g_SourceTrees[i], kNoTransferFlags);
        g_SourceTrees[i].GetNode(g_SourceTrees[i].Root()).m_Version = int16_t(kTreeVersions[i]);
    }
    DeleteObject(source);
}

void CheckFinite(float value, float low, float high)
{
    if (!std::isfinite(value) || value < low || value > high)
        std::abort();
}

void UseAudioSource(AudioSource* source)
{
    // A stored reference names nothing this process has loaded.
    source->SetAudioClip(nullptr);
    source->CheckConsistency();
    for (RolloffMode mode : {kRolloffLogarithmic, kRolloffLinear, kRolloffCustom})
    {
        source->SetRolloffMode(mode);
        for (float distance : {0.0f, 0.5f, 1.0f, 7.0f, 499.0f, 1e9f, INFINITY})
            CheckFinite(source->GetDistanceAttenuation(distance), 0.0f, 1.0f);
    }
    for (float distance : {0.0f, 3.0f, 250.0f, INFINITY})
    {
        CheckFinite(source->EvaluateDistanceCurve(source->GetSpatialBlendCurve(), distance), -INFINITY, INFINITY);
        CheckFinite(source->EvaluateDistanceCurve(source->GetReverbZoneMixCurve(), distance), -INFINITY, INFINITY);
    }
    DeleteObject(source);
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        StartSourceFuzzing();
        AudioSource* source = NewAudioSource();
        seed = StreamedSeed(4, *source);
        DeleteObject(source);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSourceFuzzing();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0] % 5;
    data += 1;
    size -= 1;
    AudioSource* source = NewAudioSource();
    if (selector == 0)
        ReadStreamedFromFuzzInput<StreamedReader>(*source, data, size, kNoTransferFlags);
    else if (selector == 1)
        ReadStreamedFromFuzzInput<SwappedReader>(*source, data, size, kTransferByteSwapped);
    else
        ReadThroughTreeFromFuzzInput(*source, data, size, g_SourceTrees[selector - 2]);
    UseAudioSource(source);
    return 0;
}
