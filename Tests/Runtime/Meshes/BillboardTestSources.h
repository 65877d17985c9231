#pragma once
// Billboard source objects (class 226) for tests: the engine provides no such class, so a test makes
// an object of another class, gives it class ID 226 and keeps its billboard here, where the manager's
// source reader finds it.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

// A billboard as a class-226 object would hold it: the arrays live here, the manager copies.
struct TestBillboard
{
    float sizes[3] = {4.0f, 5.0f, 6.0f};
    std::vector<float> rects;
    std::vector<uint8_t> flags;
    std::vector<float> vertices = {-0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f, -0.5f, 1.0f};
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    int material = 0;
};

// By the source object's instance ID.
inline std::map<int, TestBillboard>& TestBillboards()
{
    static std::map<int, TestBillboard> s_Billboards;
    return s_Billboards;
}

inline bool ReadTestBillboard(Object& source, BillboardData& out)
{
    auto found = TestBillboards().find(source.GetInstanceID());
    if (found == TestBillboards().end())
        return false;
    TestBillboard& b = found->second;
    out.size0 = b.sizes[0];
    out.size1 = b.sizes[1];
    out.size2 = b.sizes[2];
    out.imageTexCoords = b.rects.data();
    out.imageFlags = b.flags.data();
    out.imageCount = b.flags.size();
    out.vertices = b.vertices.data();
    out.vertexCount = b.vertices.size() / 2;
    out.indices = b.indices.data();
    out.indexCount = b.indices.size();
    out.material = b.material;
    return true;
}

// A class-226 object whose billboard has images images (image i at u = i / 100, flagged when
// flags[i] is set) drawn with the material of materialID.
inline Object* NewTestBillboardSource(int images, int materialID, const std::vector<uint8_t>& flags = {})
{
    Object* object = ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault);
    object->SetClassIDBits(kClassBillboardSource);
    TestBillboard& billboard = TestBillboards()[object->GetInstanceID()];
    for (int i = 0; i < images; ++i)
    {
        for (float value : {float(i) / 100.0f, 0.5f, 0.25f, 0.125f})
            billboard.rects.push_back(value);
        billboard.flags.push_back(size_t(i) < flags.size() ? flags[size_t(i)] : 0);
    }
    billboard.material = materialID;
    return object;
}

// Gives the object its own class back before deleting it.
inline void DeleteTestBillboardSource(Object* source)
{
    TestBillboards().erase(source->GetInstanceID());
    source->SetClassIDBits(kClassTexture2D);
    DeleteObject(source);
}
