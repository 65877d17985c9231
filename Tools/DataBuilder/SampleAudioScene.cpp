/*
 * Builds the audio check scene in memory and hands its objects to the asset writer. The tone comes
 * first, because both the distant source and the script behaviour refer to its clip; then come the
 * placed objects, their components, and last the behaviour. The helpers share the produce callback
 * and the writer, and report failure with null or false, which the entry function turns into one
 * error text. Several values are set after an object was added, so the scene relies on the writer
 * reading objects later, when the file is written.
 */
#include "Tools/DataBuilder/SampleAudioScene.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"
#include "Tools/DataBuilder/SampleScripts/SoundCheck.h"

namespace
{
// The one-shot's gain is this volume times the scale below: 0.8 * 0.5 = 0.4.
constexpr float kOneShotVolume = 0.8f;
constexpr float kOneShotScale = 0.5f;
// Twice the minimum distance of 1 set on the source, so logarithmic roll-off gives a gain of 1 / 2
// = 0.5. Changing either distance changes the expected level.
constexpr float kDistantPlace = 2.0f;

// A 16-bit mono PCM WAV of the tone.
std::vector<uint8_t> EncodeTone()
{
    // 0.5 s at 48000 Hz gives 24000 frames; rounding keeps a float product just under a whole
    // number from losing a frame.
    const uint32_t frames = uint32_t(std::lround(kAudioCheckToneLength * kAudioCheckToneRate));
    // 0.5 * 32768 = 16384. The level has to stay below 1, since 32768 does not fit in 16 bits.
    const int16_t sample = int16_t(std::lround(kAudioCheckToneLevel * 32768.0f));
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + size_t(frames) * 2);
    // Writes the low byte first, as WAV requires, whatever the host's byte order: 48000 (0xBB80)
    // in four bytes becomes 80 BB 00 00.
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    auto tag = [&bytes](const char* text) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(text[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36 plus the samples:
    // 36 + 48000 = 48036.
    put(36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    // Format 1 is plain PCM; the second 1 is the channel count.
    put(1, 2);
    put(1, 2);
    put(kAudioCheckToneRate, 4);
    // Bytes per second, then bytes per frame: one channel of 2 bytes gives 96000 and 2. Both must
    // change with the channel count or sample width.
    put(kAudioCheckToneRate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(uint16_t(sample), 2);
    return bytes;
}

AudioClip* AddTone(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const std::string& dataFolder,
                   std::string& error)
{
    const std::vector<uint8_t> encoded = EncodeTone();
    std::ofstream file(JoinPath(dataFolder, kAudioCheckResourceFile).c_str(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
    auto* clip = static_cast<AudioClip*>(produce(kClassAudioClip));
    // A failed open leaves the stream in its failed state, so this one test covers opening as well
    // as writing.
    if (!file || clip == nullptr)
    {
        error = std::string(kAudioCheckResourceFile) + ": cannot be written, or the audio clip class cannot be produced";
        return nullptr;
    }
    clip->SetName("Check Tone");
    clip->m_Channels = 1;
    clip->m_Frequency = kAudioCheckToneRate;
    clip->m_BitsPerSample = 16;
    clip->m_Length = kAudioCheckToneLength;
    clip->m_LoadType = SampleClip::kDecompressOnLoad;
    // Only the bare file name is stored, not the data folder's path. The range covers the whole
    // WAV with its header, 48044 bytes.
    clip->m_Resource.m_Source = kAudioCheckResourceFile;
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = encoded.size();
    writer.AddObject(*clip);
    return clip;
}

// A game object with its transform at a place under the parent (none: a root), added to the file.
GameObject* AddPlacedObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                            const Vector3f& position, Transform* parent, bool active)
{
    auto* gameObject = static_cast<GameObject*>(produce(kClassGameObject));
    auto* transform = static_cast<Transform*>(produce(kClassTransform));
    // Returning early leaks nothing, as the builder owns whatever it produced.
    if (gameObject == nullptr || transform == nullptr)
        return nullptr;
    gameObject->SetName(name);
    gameObject->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(parent);
    // The position is local to the parent. The distant source's 2 units are also its world
    // distance from the listener only because the board sits at the origin.
    transform->SetLocalPosition(position);
    gameObject->SetActiveFlagRecursively(active);
    writer.AddObject(*gameObject);
    writer.AddObject(*transform);
    return gameObject;
}

// The cast is unchecked, so classID has to be the class ID of T.
template <class T>
T* AddComponent(const ProduceBuiltinObject& produce, AssetFileWriter& writer, GameObject& gameObject, int classID)
{
    auto* component = static_cast<T*>(produce(classID));
    if (component == nullptr)
        return nullptr;
    gameObject.AddComponentInternal(component);
    writer.AddObject(*component);
    return component;
}

// Makes the script asset, attaches a behaviour that uses it and fills the fields of its managed
// instance. The scripting manager must already be awake in its slot, or the class is not found.
bool AddSoundCheck(const ProduceBuiltinObject& produce, AssetFileWriter& writer, GameObject& board, AudioClip& tone)
{
    auto* script = static_cast<MonoScript*>(produce(kClassMonoScript));
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (script == nullptr || behaviour == nullptr)
        return false;
    script->Init(EngineString(), "SoundCheck", "Samples", kSampleScriptsAssembly, false);
    script->SetName("SoundCheck");
    script->Resolve();
    // Matching the exact class, not just a non-null one, is what makes the cast of the instance
    // below valid.
    if (script->GetClass() != Samples::SoundCheck::StaticClass())
        return false;
    writer.AddObject(*script);
    board.AddComponentInternal(behaviour);
    // The script has to be set before GetInstance, since it decides which class the instance has.
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    auto* check = static_cast<Samples::SoundCheck*>(behaviour->GetInstance());
    if (check == nullptr)
        return false;
    check->clip = static_cast<ZentuEngine::AudioClip*>(GetOrCreateScriptingWrapper(&tone));
    check->oneShotScale = kOneShotScale;
    // The start at 0.6 s lies beyond the tone's 0.5 s, which leaves a silent gap between the two
    // sounds.
    check->distantStart = kAudioCheckDistantStart;
    writer.AddObject(*behaviour);
    return check->clip != nullptr;
}
} // namespace

// On failure, what was already added stays in the writer and the resource file stays on disk.
bool AddAudioCheckScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const std::string& dataFolder,
                        std::string& error)
{
    AudioClip* tone = AddTone(produce, writer, dataFolder, error);
    if (tone == nullptr)
        return false;
    GameObject* camera = AddPlacedObject(produce, writer, "Listener Camera", Vector3f(0, 0, 0), nullptr, true);
    GameObject* board = AddPlacedObject(produce, writer, "Sound Board", Vector3f(0, 0, 0), nullptr, true);
    // The parent's transform is needed here, so a missing board gives a null distant source; the
    // test below therefore need not look at board.
    GameObject* distant = board == nullptr ? nullptr
                                           : AddPlacedObject(produce, writer, "Distant Source",
                                                             Vector3f(0, 0, kDistantPlace), &board->GetTransform(), false);
    // Set ahead for the plain false returns that follow, and cleared again on success.
    error = "the audio check's objects cannot be made";
    if (camera == nullptr || distant == nullptr ||
        AddComponent<Camera>(produce, writer, *camera, kClassCamera) == nullptr ||
        AddComponent<AudioListener>(produce, writer, *camera, kClassAudioListener) == nullptr)
        return false;

    // This source gets no clip of its own; the behaviour holds the clip it plays.
    auto* flat = AddComponent<AudioSource>(produce, writer, *board, kClassAudioSource);
    auto* placed = AddComponent<AudioSource>(produce, writer, *distant, kClassAudioSource);
    if (flat == nullptr || placed == nullptr)
        return false;
    flat->SetVolume(kOneShotVolume);
    flat->SetPlayOnAwake(false);
    placed->SetAudioClip(tone);
    placed->SetRolloffMode(kRolloffLogarithmic);
    placed->SetMinDistance(1.0f);
    // Writes straight into the first key, so a new source's curve must already hold one. The value
    // 1 makes the source fully 3D.
    placed->GetSpatialBlendCurve().GetKeysForRead()[0].value = 1.0f;
    if (!AddSoundCheck(produce, writer, *board, *tone))
    {
        error = std::string("the script Samples.SoundCheck cannot be found in ") + kSampleScriptsAssembly +
                " or its behaviour cannot be made";
        return false;
    }
    error.clear();
    return true;
}
