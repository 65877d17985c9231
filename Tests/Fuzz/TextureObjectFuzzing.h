#pragma once
// What the fuzz targets of texture objects share: a device that reads every byte it is handed and traps
// when a texture names more levels than it hands over, the object model with the texture classes, the
// code's own type tree of a class, and reading an object with each reader kind (the first input byte
// chooses: plain streamed, byte-swapped, type-tree-driven plain and byte-swapped).
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace texture_fuzzing
{
inline uint32_t SumBytes(const uint8_t* data, size_t size)
{
    volatile uint32_t sink = 0;
    for (size_t i = 0; i < size; ++i)
        sink = sink + data[i];
    return sink;
}

class ReadingDevice : public GfxDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t* data, size_t dataSize, int width, int height, int format,
                         int mipCount, uint32_t, int, int) override
    {
        SumBytes(data, dataSize);
        if (ComputeMipChainSize(width, height, format, mipCount) > dataSize)
            __builtin_trap();
    }
    void UploadTextureCube(TextureID, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size, int format,
                           int mipCount, uint32_t, int) override
    {
        SumBytes(data, dataSize);
        if (faceDataSize * 6 > dataSize || ComputeMipChainSize(size, size, format, mipCount) > faceDataSize)
            __builtin_trap();
    }
    void UploadTexture3D(TextureID, const uint8_t* data, size_t dataSize, int width, int height, int depth, int format,
                         int mipCount, uint32_t) override
    {
        SumBytes(data, dataSize);
        if (Texture3D::ComputeVolumeDataSize(width, height, depth, format, mipCount) > dataSize)
            __builtin_trap();
    }
};

inline void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    SetGfxDevice(ZentuNew<ReadingDevice>(kMemGfxDevice));
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 16384;
    caps.npotTextureLevel = 2;
    caps.has3DTextures = true;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses});
}

template <class T> T* NewObject()
{
    return static_cast<T*>(ProduceObject(ObjectClassTraits<T>::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

template <class T> const TypeTree& ClassTree()
{
    static TypeTree tree;
    static bool made = false;
    if (!made)
    {
        made = true;
        T* object = NewObject<T>();
        GenerateObjectTypeTree(*object, tree, kNoTransferFlags);
        DeleteObject(object);
    }
    return tree;
}

// Reads data (after the selector byte) into a new T, hands it to walk, then deletes it.
template <class T, class Walk> void ReadAndWalk(const uint8_t* data, size_t size, Walk walk)
{
    if (size < 1)
        return;
    const uint8_t selector = data[0];
    data += 1;
    size -= 1;
    T* object = NewObject<T>();
    const TransferFlags flags = (selector & 1) ? kTransferByteSwapped : kNoTransferFlags;
    if (selector & 2)
        ReadThroughTreeFromFuzzInput(*object, data, size, ClassTree<T>(), flags);
    else if (selector & 1)
        ReadStreamedFromFuzzInput<SwappedReader>(*object, data, size, flags);
    else
        ReadStreamedFromFuzzInput<StreamedReader>(*object, data, size, flags);
    walk(*object);
    DeleteObject(object);
}

} // namespace texture_fuzzing
