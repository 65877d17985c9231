/*
 * Lays out an obstacle course from one box mesh: a ground slab, then for each table row an
 * obstacle and a scripted character facing it. A short-lived builder holds the producer, writer,
 * mesh, material and error text that its methods share; ramps, steps and the walkers' bodies all
 * go through its box method. The scripting manager must already know the Walker script when the
 * course is built. The first failure sets the error and stops the course.
 */
#include "Tools/DataBuilder/SampleControllerScene.h"

#include <cmath>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleScripts/Walker.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
// The obstacles begin at x = -2, so a walker of radius 0.3 has 1.7 of free ground ahead of it.
constexpr float kWalkerStartX = -4.0f;
constexpr float kWalkerSpeed = 2.0f;
constexpr int kWalkerLogEvery = 25;
// The lanes' z values are 3 apart, which leaves a gap of 1 between neighbouring obstacles.
constexpr float kLaneWidth = 2.0f;
constexpr float kRampLength = 6.0f;
constexpr float kRampThickness = 0.5f;
constexpr float kStepLength = 6.0f;

// One row of the course. A stepHeight above 0 selects a step and rampDegrees is then not read;
// otherwise rampDegrees gives the ramp's angle.
struct Lane
{
    const char* walker;
    float z;
    float stepHeight; // 0 for a ramp
    float rampDegrees;
};
const Lane kLanes[] = {
    {"Walker Step 25", 6.0f, 0.25f, 0.0f},
    {"Walker Ramp 30", 9.0f, 0.0f, 30.0f},
    {"Walker Step 50", 12.0f, 0.5f, 0.0f},
    {"Walker Ramp 60", 15.0f, 0.0f, 60.0f},
};

// Keeps references only, so what it is given must outlive it; AddControllerCourse uses it as a
// local.
class CourseBuilder
{
public:
    CourseBuilder(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& box, Material& material,
                  std::string& error)
        : m_Produce(produce), m_Writer(writer), m_Box(box), m_Material(material), m_Error(error)
    {
    }

    // An active game object at a place, turn about z and scale, drawn as the box; with a box collider
    // of the unit box (scaled with it) when solid.
    GameObject* AddBox(const char* name, const Vector3f& position, float degreesAboutZ, const Vector3f& scale,
                       bool solid, Transform* parent = nullptr)
    {
        auto* gameObject = static_cast<GameObject*>(m_Produce(kClassGameObject));
        auto* transform = static_cast<Transform*>(m_Produce(kClassTransform));
        auto* filter = static_cast<MeshFilter*>(m_Produce(kClassMeshFilter));
        auto* renderer = static_cast<MeshRenderer*>(m_Produce(kClassMeshRenderer));
        // A null collider is a failure only for a solid box, hence the separate test below.
        auto* collider = solid ? static_cast<BoxCollider*>(m_Produce(kClassBoxCollider)) : nullptr;
        if (gameObject == nullptr || transform == nullptr || filter == nullptr || renderer == nullptr ||
            (solid && collider == nullptr))
        {
            m_Error = "the game object, transform, mesh and box collider classes cannot be produced";
            return nullptr;
        }
        gameObject->SetName(name);
        gameObject->AddComponentInternal(transform);
        // The parent comes before the local values: kWorldPositionStays rewrites the local
        // placement to hold the world one, so a later SetParent would undo the position, turn and
        // scale set here.
        if (parent != nullptr)
            transform->SetParent(parent, Transform::kWorldPositionStays);
        transform->SetLocalPosition(position);
        transform->SetLocalEulerAngles(Vector3f(0.0f, 0.0f, degreesAboutZ));
        transform->SetLocalScale(scale);
        gameObject->AddComponentInternal(filter);
        gameObject->AddComponentInternal(renderer);
        filter->SetMesh(&m_Box);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(m_Material.GetInstanceID(), 0);
        m_Writer.AddObject(*gameObject);
        m_Writer.AddObject(*transform);
        m_Writer.AddObject(*filter);
        m_Writer.AddObject(*renderer);
        if (collider != nullptr)
        {
            gameObject->AddComponentInternal(collider);
            m_Writer.AddObject(*collider);
        }
        gameObject->SetActiveFlagRecursively(true);
        return gameObject;
    }

    // A ramp whose top face rises from the ground at the obstacle line at the lane's angle.
    bool AddRamp(const Lane& lane)
    {
        const float radians = lane.rampDegrees * float(M_PI) / 180.0f;
        // A point (along, up) of the box turned by the angle lands at (along × c - up × s, along ×
        // s + up × c) from the centre. Subtracting that from the wanted ground point gives the
        // centre.
        const float c = std::cos(radians), s = std::sin(radians);
        // The point of the top face that meets the ground, in the box's own frame (along, up).
        const float along = -kRampLength * 0.5f + 0.3f, up = kRampThickness * 0.5f;
        const Vector3f center(kControllerCourseObstacleX - (along * c - up * s),
                              kControllerCourseGroundY - (along * s + up * c), lane.z);
        return AddBox("Ramp", center, lane.rampDegrees, Vector3f(kRampLength, kRampThickness, kLaneWidth), true) !=
               nullptr;
    }

    bool AddStep(const Lane& lane)
    {
        // Half the size is added on each axis so that the near face stands on the obstacle line
        // and the base on the ground: height 0.25 gives centre x 1, y -1.875 and a top at -1.75.
        const Vector3f center(kControllerCourseObstacleX + kStepLength * 0.5f,
                              kControllerCourseGroundY + lane.stepHeight * 0.5f, lane.z);
        return AddBox("Step", center, 0.0f, Vector3f(kStepLength, lane.stepHeight, kLaneWidth), true) != nullptr;
    }

    // The walker: a character controller with the component's defaults standing on the ground, its
    // Walker behaviour (checked to read back as written) and a body box as a child.
    bool AddWalker(const Lane& lane)
    {
        auto* gameObject = static_cast<GameObject*>(m_Produce(kClassGameObject));
        auto* transform = static_cast<Transform*>(m_Produce(kClassTransform));
        auto* controller = static_cast<CharacterController*>(m_Produce(kClassCharacterController));
        auto* behaviour = static_cast<MonoBehaviour*>(m_Produce(kClassMonoBehaviour));
        // Only the target for the read-back check; it joins no game object and is not stored.
        auto* scratch = static_cast<MonoBehaviour*>(m_Produce(kClassMonoBehaviour));
        // Looked up, not produced, so that the behaviour refers to the script the manager lists.
        // BuildSampleData sets up the managers and script assets before the first scene.
        Object* script = GetMonoManager().FindScriptByClassName("Walker");
        if (gameObject == nullptr || transform == nullptr || controller == nullptr || behaviour == nullptr ||
            scratch == nullptr || script == nullptr)
        {
            m_Error = "the walker's game object, controller and Walker behaviour cannot be made";
            return false;
        }
        gameObject->SetName(lane.walker);
        gameObject->AddComponentInternal(transform);
        // The position is the capsule's middle. With height 2 and skin 0.08 it is y = -2 + 1 +
        // 0.08 = -0.92, which holds the capsule's bottom one skin width above the ground.
        const float halfHeight = controller->GetHeight() * 0.5f;
        transform->SetLocalPosition(
            Vector3f(kWalkerStartX, kControllerCourseGroundY + halfHeight + controller->GetSkinWidth(), lane.z));
        gameObject->AddComponentInternal(controller);
        gameObject->AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
        // The instance belongs to the script's class, so the script has to be set first; the cast
        // relies on the lookup by the name Walker.
        auto* walker = static_cast<Samples::Walker*>(behaviour->GetInstance());
        if (walker == nullptr)
        {
            m_Error = "the script behaviour Samples.Walker cannot be instantiated";
            return false;
        }
        // Set before the check below, so that the compared bytes include these values.
        walker->speed = kWalkerSpeed;
        walker->logEvery = kWalkerLogEvery;
        std::vector<uint8_t> bytes;
        if (!StreamRoundTrips(*behaviour, *scratch, bytes))
        {
            m_Error = "the script behaviour Samples.Walker does not read back as written";
            return false;
        }
        // Nothing of the walker reaches the writer until its behaviour has passed the check.
        m_Writer.AddObject(*gameObject);
        m_Writer.AddObject(*transform);
        m_Writer.AddObject(*controller);
        m_Writer.AddObject(*behaviour);
        // The body is not a child yet, so this does not reach it; AddBox activates it itself.
        gameObject->SetActiveFlagRecursively(true);
        // The body is 0.6 × 2 × 0.6, centred on the walker by its zero local position. It is not
        // solid, as a collider of its own would overlap the controller's capsule.
        const float diameter = controller->GetRadius() * 2.0f;
        return AddBox("Walker Body", Vector3f(0, 0, 0), 0.0f, Vector3f(diameter, controller->GetHeight(), diameter),
                      false, transform) != nullptr;
    }

private:
    const ProduceBuiltinObject& m_Produce;
    AssetFileWriter& m_Writer;
    Mesh& m_Box;
    Material& m_Material;
    std::string& m_Error;
};
} // namespace

bool AddControllerCourse(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& box, Material& material,
                         std::string& error)
{
    CourseBuilder course(produce, writer, box, material, error);
    // The centre is half the slab's height below the ground level, which puts its top at y = -2.
    // It covers x -15 to 15 and z 0 to 20, enough for all lanes.
    if (course.AddBox("Ground", Vector3f(0.0f, kControllerCourseGroundY - 0.5f, 10.0f), 0.0f,
                      Vector3f(30.0f, 1.0f, 20.0f), true) == nullptr)
        return false;
    for (const Lane& lane : kLanes)
    {
        // The obstacle goes in before its walker, and a failed one keeps the walker from being
        // made.
        const bool obstacle = lane.stepHeight > 0.0f ? course.AddStep(lane) : course.AddRamp(lane);
        if (!obstacle || !course.AddWalker(lane))
            return false;
    }
    return true;
}
