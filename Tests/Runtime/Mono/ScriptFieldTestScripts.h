#pragma once
// Script classes of the script-field serialization tests, in the test scripts' image: a boss and its
// waves (bases, callbacks, a list of a nested class, a reference), selection cases, a composition cycle,
// fixed layouts for the byte checks, and one script with a bit of everything for round trips.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/NativeHolders.h"
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/List.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"

template <class T>
using SfList = System::Collections::Generic::List<T>;

class SfUnit : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SfUnit, ZentuEngine::MonoBehaviour)
public:
    int32_t health;
};

class SfWave : public System::Object
{
    ZM_CLASS(SfWave, System::Object)
public:
    float delay;
    ZentuEngine::MonoBehaviour* target;
    int32_t constructed; // not serialized: set by the constructor
    void ctor() { constructed = 1; }
};

class SfBoss : public SfUnit
{
    ZM_CLASS(SfBoss, SfUnit)
public:
    ZentuEngine::Vector3 home;
    static int32_t count;
    SfList<SfWave*>* waves;
    int32_t beforeCalls; // not serialized
    int32_t afterCalls;  // not serialized
    void OnBeforeSerialize() { ++beforeCalls; }
    void OnAfterDeserialize() { ++afterCalls; }
};

class SfSignal : public System::MulticastDelegate
{
    ZM_CLASS(SfSignal, System::MulticastDelegate)
};

enum class SfDepthBand : int16_t
{
    Shallow,
    Deep
};
ZM_DECLARE_ENUM(SfDepthBand);
enum class SfTone : uint8_t
{
    Low,
    High
};
ZM_DECLARE_ENUM(SfTone);
enum class SfMode : int32_t
{
    Idle,
    Hunt
};
ZM_DECLARE_ENUM(SfMode);

// A serializable class holding a field of its own type, which is never followed.
class SfNode : public System::Object
{
    ZM_CLASS(SfNode, System::Object)
public:
    SfNode* next;
    int32_t value;
};

class SfSelection : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SfSelection, ZentuEngine::MonoBehaviour)
public:
    int32_t hidden;     // private
    int32_t kept;       // private with SerializeField
    static int32_t shared;
    int32_t fixedValue; // readonly
    int32_t skipped;    // NonSerialized
    int32_t dotted;     // registered as "dotted.name"
    SfSignal* signal;
    bool flag;
    char16_t letter;
    SfDepthBand band; // int16 enum: unsupported
    SfTone tone;
    SfMode mode;
    SfNode* node;
};

class SfPrivates : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SfPrivates, ZentuEngine::MonoBehaviour)
public:
    int32_t secret; // private, but the class serializes its private fields
};

class SfCycleB;
class SfCycleA : public System::Object
{
    ZM_CLASS(SfCycleA, System::Object)
public:
    SfCycleB* b;
    int32_t a;
    zm::Array<int32_t>* numbers;
};
class SfCycleB : public System::Object
{
    ZM_CLASS(SfCycleB, System::Object)
public:
    SfCycleA* a;
    int32_t b;
};
class SfCycleHolder : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SfCycleHolder, ZentuEngine::MonoBehaviour)
public:
    SfCycleA* start;
};

// Scalars and strings whose bytes the tests spell out.
class SfScalars : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SfScalars, ZentuEngine::MonoBehaviour)
public:
    bool flag;
    int32_t number;
    int64_t big;
    System::String* text;
    char16_t letter;
    uint8_t small;
    ZentuEngine::Matrix4x4 matrix;
};

class SfArrays : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SfArrays, ZentuEngine::MonoBehaviour)
public:
    zm::Array<uint8_t>* bytes;
    zm::Array<int16_t>* shorts;
    zm::Array<int32_t>* ints;
    SfList<int32_t>* list;
    zm::Array<System::String*>* texts;
};

struct SfSpot
{
    ZM_VALUE_TYPE(SfSpot, true)
    float depth;
    ZentuEngine::Vector2 offset;
};

// One of everything, for round trips, cloning and the benchmark.
class SfEverything : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SfEverything, ZentuEngine::MonoBehaviour)
public:
    bool flag;
    uint8_t small;
    int16_t shortValue;
    int32_t number;
    int64_t big;
    float ratio;
    double precise;
    char16_t letter;
    SfMode mode;
    SfTone tone;
    System::String* name;
    System::String* motto;
    ZentuEngine::Vector2 v2;
    ZentuEngine::Vector3 v3;
    ZentuEngine::Vector4 v4;
    ZentuEngine::Quaternion rotation;
    ZentuEngine::Rect area;
    ZentuEngine::Color color;
    ZentuEngine::Color32 tint;
    ZentuEngine::LayerMask layers;
    ZentuEngine::Bounds box;
    ZentuEngine::Matrix4x4 matrix;
    zm::Array<float>* samples;
    zm::Array<System::String*>* labels;
    SfList<int32_t>* scores;
    SfSpot spot;
    zm::Array<SfSpot>* spots;
    SfWave* wave;
    zm::Array<SfWave*>* waves;
    ZentuEngine::MonoBehaviour* buddy;
    zm::Array<ZentuEngine::MonoBehaviour*>* crew;
    ZentuEngine::AnimationCurve* curve;
    ZentuEngine::Gradient* gradient;
};
