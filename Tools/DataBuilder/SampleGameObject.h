#pragma once
// The game objects of the sample scenes: named, active, with a transform placed in the scene, and both
// written to the scene's file.
#include "Runtime/Core/Math/Vector3.h"
#include "Tools/DataBuilder/ProduceBuiltinObject.h"

class AssetFileWriter;
class GameObject;
class Transform;

// Where a sample object stands: its local place, turn (Euler degrees) and scale, at the root or under a
// parent.
struct SamplePlacement
{
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f euler = Vector3f(0, 0, 0);
    Vector3f scale = Vector3f(1, 1, 1);
    Transform* parent = nullptr;
};

// Null when the build cannot produce a game object or a transform.
GameObject* AddSampleGameObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                                const SamplePlacement& placement = SamplePlacement());
