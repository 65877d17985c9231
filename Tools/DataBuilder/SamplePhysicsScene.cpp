/*
 * Builds a small trigger and collision scene from the kPhysicsBoxes table. AddPhysicsScene passes
 * each entry to AddPhysicsBox, which makes a game object with a transform and a box collider, and
 * for an entry marked body also a rigid body and, through AddContactLogger, the logging script.
 * The first failure ends the build with its reason in error, and objects added before it stay in
 * the writer.
 */
#include "Tools/DataBuilder/SamplePhysicsScene.h"

#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleScripts/ContactLogger.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
struct PhysicsBox
{
    const char* name;
    Vector3f position;
    Vector3f size;
    bool trigger;
    bool body; // a rigid body with the contact logger
};
// The falling box spans x = -0.5 to 0.5, inside the trigger's -1 to 1 and clear of the crate,
// which starts at x = 2.5. Moving an entry can change which contacts are logged, and in what
// order.
const PhysicsBox kPhysicsBoxes[] = {
    {"Ground", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f), false, false},
    {"Trigger Zone", Vector3f(0.0f, 2.0f, 0.0f), Vector3f(2.0f, 1.0f, 2.0f), true, false},
    {"Crate", Vector3f(3.0f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), false, false},
    {"Falling Box", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), false, true},
};

// The contact logger with the scene's jump, checked to read back as written through scratch.
bool AddContactLogger(const ProduceBuiltinObject& produce, AssetFileWriter& writer, GameObject& gameObject,
                      std::string& error)
{
    Object* script = GetMonoManager().FindScriptByClassName("ContactLogger");
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    // A second behaviour that only receives the read-back; it is neither attached to the object
    // nor written.
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (script == nullptr || behaviour == nullptr || scratch == nullptr)
    {
        error = "the script asset and script behaviour of the contact logger cannot be made";
        return false;
    }
    gameObject.AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    // The instance is asked for only after the script is set, as the script says which class it
    // is. The jump values go into this instance and are stored with the behaviour.
    auto* logger = static_cast<Samples::ContactLogger*>(behaviour->GetInstance());
    if (logger == nullptr)
    {
        error = "the script behaviour Samples.ContactLogger cannot be instantiated";
        return false;
    }
    logger->jumpFrame = kPhysicsSceneJumpFrame;
    // Under a gravity of 9.81, a speed of 6 lifts the box by 36 / 19.62 = 1.8 m. Its top rises
    // from 1.0 to about 2.8, into the trigger between 1.5 and 2.5.
    logger->jumpSpeed = kPhysicsSceneJumpSpeed;
    std::vector<uint8_t> bytes;
    if (!StreamRoundTrips(*behaviour, *scratch, bytes))
    {
        error = "the script behaviour Samples.ContactLogger does not read back as written";
        return false;
    }
    writer.AddObject(*behaviour);
    return true;
}

bool AddPhysicsBox(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const PhysicsBox& box,
                   std::string& error)
{
    auto* gameObject = static_cast<GameObject*>(produce(kClassGameObject));
    auto* transform = static_cast<Transform*>(produce(kClassTransform));
    auto* collider = static_cast<BoxCollider*>(produce(kClassBoxCollider));
    // Null is the normal result for a box without a body, so the check below counts it as a
    // failure only when box.body is set.
    auto* body = box.body ? static_cast<Rigidbody*>(produce(kClassRigidbody)) : nullptr;
    if (gameObject == nullptr || transform == nullptr || collider == nullptr || (box.body && body == nullptr))
    {
        error = "the game object, transform, box collider and rigid body classes cannot be produced";
        return false;
    }
    gameObject->SetName(box.name);
    gameObject->AddComponentInternal(transform);
    transform->SetLocalPosition(box.position);
    gameObject->AddComponentInternal(collider);
    // The size goes into the collider and the transform's scale is left alone.
    collider->SetSize(box.size);
    collider->SetIsTrigger(box.trigger);
    writer.AddObject(*gameObject);
    writer.AddObject(*transform);
    writer.AddObject(*collider);
    if (body != nullptr)
    {
        gameObject->AddComponentInternal(body);
        writer.AddObject(*body);
        if (!AddContactLogger(produce, writer, *gameObject, error))
            return false;
    }
    // Stored active, so that the bodies fall and the messages go out from the first frame.
    gameObject->SetActiveFlagRecursively(true);
    return true;
}
} // namespace

bool AddPhysicsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    for (const PhysicsBox& box : kPhysicsBoxes)
        if (!AddPhysicsBox(produce, writer, box, error))
            return false;
    return true;
}
