#pragma once
// Script classes of the type-tree tests: one behaviour whose fields cover the stored shapes with
// special rules (alignment of small arrays, references, nested classes and their arrays, packed
// colours, layer masks) and the conversions between stored and current types.
#include <cstdint>

#include "Tests/Runtime/Mono/ScriptFieldTestScripts.h"

class SfItem : public System::Object
{
    ZM_CLASS(SfItem, System::Object)
public:
    int32_t count;
    float weight;
    int32_t constructed; // not serialized: set by the constructor
    void ctor() { constructed = 1; }
};

class SfLayout : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SfLayout, ZentuEngine::MonoBehaviour)
public:
    bool flag;
    char16_t letter;
    int32_t number;
    int64_t big;
    uint64_t huge;
    float ratio;
    System::String* text;
    zm::Array<uint8_t>* bytes;
    zm::Array<int8_t>* signedBytes;
    zm::Array<int32_t>* numbers;
    zm::Array<System::String*>* texts;
    zm::Array<ZentuEngine::Vector3>* points;
    ZentuEngine::Component* part;
    zm::Array<ZentuEngine::Component*>* parts;
    SfItem* item;
    SfList<SfItem*>* items;
    SfList<int32_t>* scores;
    ZentuEngine::Color32 tint;
    zm::Array<ZentuEngine::Color32>* tints;
    ZentuEngine::LayerMask layers;
};
