/*
 * Produces a game object and its transform, joins, places and activates them, and only then hands
 * both to the writer. A caller that wants more components attaches them to the returned object and
 * writes those itself.
 */
#include "Tools/DataBuilder/SampleGameObject.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

GameObject* AddSampleGameObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                                const SamplePlacement& placement)
{
    auto* gameObject = static_cast<GameObject*>(produce(kClassGameObject));
    auto* transform = static_cast<Transform*>(produce(kClassTransform));
    // Both are checked before either is used, so a failure here leaves nothing of this object in
    // the file.
    if (gameObject == nullptr || transform == nullptr)
        return nullptr;
    gameObject->SetName(name);
    gameObject->AddComponentInternal(transform);
    // Parented first, so that the local values are the ones asked for.
    if (placement.parent != nullptr)
        transform->SetParent(placement.parent, Transform::kWorldPositionStays);
    transform->SetLocalPosition(placement.position);
    transform->SetLocalEulerAngles(placement.euler);
    transform->SetLocalScale(placement.scale);
    gameObject->SetActiveFlagRecursively(true);
    writer.AddObject(*gameObject);
    writer.AddObject(*transform);
    return gameObject;
}
