#pragma once
// The progress record of one load operation, which the persistent manager's bulk loaders advance on the
// loading thread: one step per listed object, whether it was read or skipped. The operation reads the
// target value from the main thread at any time, so the value is stored atomically.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

class Object;

struct LoadProgress
{
    typedef void (*ObjectCallback)(Object* object, void* userData);
    struct Callback
    {
        ObjectCallback function;
        void* userData;
    };

    // Receives processed x maximum / total after each step (1 when total is 0); none when null.
    volatile float* target = nullptr;
    float maximum = 1.0f;
    float totalObjects = 0;
    float processedObjects = 0;
    // Called with every object read by a bulk load, after its read.
    dynamic_array<Callback> callbacks{kMemSerialization};

    // One listed object done.
    void Step()
    {
        processedObjects = processedObjects + 1 < totalObjects ? processedObjects + 1 : totalObjects;
        if (target != nullptr)
        {
            // The main thread reads the value while the loading thread writes it.
            float value = totalObjects == 0 ? 1.0f : processedObjects * maximum / totalObjects;
            __atomic_store(target, &value, __ATOMIC_RELAXED);
        }
    }
};
