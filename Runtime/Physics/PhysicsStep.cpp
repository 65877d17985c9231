/*
 * Advances the physics and cloth scenes from the player loop and carries poses between bodies and
 * Transforms. In a fixed step, the poses before the step are recorded, the scene is simulated, and
 * the results are written to the Transforms before events go out. Between steps, the interpolation
 * records blend or extrapolate what is shown, and the next frame's first fixed step puts the real
 * body poses back. Transform messages are switched off around the write-backs, since Rigidbody
 * would otherwise take these writes as moves made by the game. Cloth runs separately, late in the
 * frame, on the frame delta.
 */
#include "Runtime/Physics/PhysicsStep.h"

#include <cmath>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysxJobDispatcher.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Serves as the smallest angular speed worth turning by and as the smallest quaternion length that
// may be divided by.
constexpr float kAngularSpeedEpsilon = 1e-5f;

void LogPendingColliderErrors(PhysicsManager& manager)
{
    IntrusiveList<PendingColliderError>& errors = manager.GetPendingColliderErrors();
    errors.ForEach([](PendingColliderError& record) {
        EngineString description = DescribeHierarchyPath(record.collider);
        if (const char* meshName = record.collider->GetCollisionMeshName())
        {
            // Meshes built by the data builder have no asset path.
            description = JoinWithSeparator(description, ", ", "Mesh asset path \"\"").c_str();
            ScratchString nameText("Mesh name \"");
            nameText += meshName;
            nameText += "\"";
            description = JoinWithSeparator(description, " ", nameText.c_str()).c_str();
        }
        ErrorString(JoinWithSeparator(record.message.c_str(), " ", description.c_str()).c_str(),
                    record.collider->GetInstanceID());
    });
    // Emptied after the walk, so a queued error is logged once and not again at the next step.
    errors.UnlinkAll();
}

// Rigidbody::OnTransformChanged ignores the manager's message switch for kinematic and sleeping
// bodies. Disabling the callback for the class stops those bodies too from taking an interpolated
// pose as a real move.
void SetRigidbodyTransformMessages(bool enabled)
{
    if (MessageHandler* table = GetMessageHandlerTable())
        table->SetMessageCallbackEnabled(kOnTransformChanged.messageID, kClassRigidbody, enabled);
}

// The rotation over elapsed seconds at angular velocity omega, in world space.
Quaternionf AngularDisplacement(const Vector3f& omega, float elapsed)
{
    float speed = Magnitude(omega);
    // Written as a negated comparison so that a NaN speed also yields no rotation.
    if (!(speed > kAngularSpeedEpsilon))
        return Quaternionf::identity();
    // A quaternion holds the half angle: 2 rad/s about Y over 0.01 s gives half = 0.01 and roughly
    // (0, 0.01, 0, 0.99995).
    float half = elapsed * speed * 0.5f;
    float s = std::sin(half);
    Quaternionf d(omega.x / speed * s, omega.y / speed * s, omega.z / speed * s, std::cos(half));
    float length = Magnitude(d);
    if (length < kAngularSpeedEpsilon)
        return Quaternionf::identity();
    return d / length;
}
} // namespace

void StepPhysicsScene(PhysicsManager& manager)
{
    // Done before the scene check, so the errors are reported even when there is nothing to
    // simulate.
    LogPendingColliderErrors(manager);
    PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    const float dt = GetTimeManager().GetFixedDeltaTime();

    // Must run before the simulation: the pose read here is the start point of the blend, the pose
    // after the step its end. Clearing poseInvalid lets a body that was teleported earlier be
    // interpolated again. Extrapolation needs no stored pose.
    manager.GetInterpolationList().ForEach([](RigidbodyInterpolationRecord& record) {
        record.poseInvalid = 0;
        PxRigidDynamic* actor = record.owner->GetActor();
        if (record.owner->GetInterpolation() == Rigidbody::kInterpolate && actor != nullptr)
        {
            PxTransform pose = actor->getGlobalPose();
            record.previousPosition = FromPx(pose.p);
            record.previousRotation = FromPx(pose.q);
        }
    });

    SimulateAndWait(*scene, dt, GetPhysicsSceneCompletionTask());
    manager.AddSimulationTime(dt);

    // Without this, each written pose would come back through OnTransformChanged, which would set
    // the actor's pose again and mark its interpolation record invalid.
    manager.SetTransformMessagesEnabled(false);
    // Moving a parent Transform carries its children along, so a child body is written after its
    // parent and ends at its own simulated pose.
    for (int depth = 0; depth < kRigidbodyDepthListCount; ++depth)
    {
        manager.GetDepthList(depth).ForEach([](Rigidbody& body) {
            PxRigidDynamic* actor = body.GetActor();
            if (actor == nullptr || actor->isSleeping())
                return;
            // Has to come before the pose is read and the Transform written: it may move the
            // actor, and it takes frozen coordinates from the Transform.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            // This body's target came from its Transform, which is therefore the source of the
            // pose and is not overwritten.
            if (body.GetFlags() & Rigidbody::kKinematicTargetFromTransform)
                return;
            PxTransform pose = actor->getGlobalPose();
            body.GetGameObject().GetTransform().SetPositionAndRotation(FromPx(pose.p), FromPx(pose.q));
        });
    }
    manager.SetTransformMessagesEnabled(true);
    // Delivered after the write-back and with messages on again, so handlers see the new poses and
    // their own Transform changes reach the bodies.
    manager.ProcessSimulationEvents();
}

void ResetTransformsToBodyPoses(PhysicsManager& manager)
{
    manager.GetInterpolationList().ForEach([](RigidbodyInterpolationRecord& record) {
        Rigidbody& body = *record.owner;
        PxRigidDynamic* actor = body.GetActor();
        if (actor == nullptr || actor->isSleeping())
            return;
        PxTransform pose = actor->getGlobalPose();
        Transform& transform = body.GetGameObject().GetTransform();
        // Silent, because a notification would hand the pose back to the body as a move; the
        // cached matrices are then invalidated explicitly.
        transform.SetPositionAndRotationWithoutNotification(FromPx(pose.p), FromPx(pose.q));
        transform.InvalidateCachedMatrices();
    });
}

void InterpolateRigidbodyPoses(PhysicsManager& manager)
{
    if (!manager.IsRigidbodyClassRegistered())
        return;
    const TimeManager& time = GetTimeManager();
    const float fixedDeltaTime = time.GetFixedDeltaTime();
    // Single precision on purpose: both clocks lose their fraction alike, so the difference stays small.
    const float elapsed = float(time.GetCurTime()) - float(time.GetFixedTime());
    float t = elapsed / fixedDeltaTime;
    // With a fixed delta of 0.02 and 0.005 s elapsed, t is 0.25: a quarter of the latest pose and
    // three quarters of the previous one. The clamp keeps the blend between the two.
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;

    manager.SetTransformMessagesEnabled(false);
    SetRigidbodyTransformMessages(false);
    manager.GetInterpolationList().ForEach([t, elapsed](RigidbodyInterpolationRecord& record) {
        Rigidbody& body = *record.owner;
        PxRigidDynamic* actor = body.GetActor();
        // A body teleported since the last step stays at its new place instead of being drawn on
        // the way from the old one.
        if (record.poseInvalid != 0 || actor == nullptr || actor->isSleeping())
            return;
        PxTransform pose = actor->getGlobalPose();
        Vector3f p = FromPx(pose.p);
        Quaternionf q = FromPx(pose.q);
        Vector3f position;
        Quaternionf rotation;
        switch (body.GetInterpolation())
        {
        case Rigidbody::kInterpolate:
            position = p * t + record.previousPosition * (1.0f - t);
            rotation = Slerp(record.previousRotation, q, t);
            break;
        case Rigidbody::kExtrapolate:
            // Extrapolation uses the unclamped elapsed time, starting from the latest simulated
            // pose.
            position = p + body.GetVelocity() * elapsed;
            // The turn is multiplied on the left because the angular velocity is in world space.
            rotation = AngularDisplacement(body.GetAngularVelocity(), elapsed) * q;
            break;
        default:
            return;
        }
        body.GetGameObject().GetTransform().SetPositionAndRotation(position, rotation);
    });
    manager.SetTransformMessagesEnabled(true);
    SetRigidbodyTransformMessages(true);
}

void PhysicsZeroTimeScaleHook()
{
    GetPhysicsManagerOrNull();
}

void PhysicsBeforeFixedStepsHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        ResetTransformsToBodyPoses(*manager);
}

void PhysicsFixedStepHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        StepPhysicsScene(*manager);
}

void PhysicsInterpolationHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        InterpolateRigidbodyPoses(*manager);
}

void SimulateClothScene(PxScene& scene)
{
    const float dt = GetTimeManager().GetDeltaTime();
    // When the step is skipped, the cloths below are still written back from their current state.
    if (ApplicationIsPlaying() && dt > 0)
        SimulateAndWait(scene, dt, GetClothSceneCompletionTask());
    scene.fetchResults(true);
    PxU32 count = scene.getNbActors(PxActorTypeSelectionFlag::eCLOTH);
    dynamic_array<PxActor*> actors(size_t(count), kMemTempAlloc);
    scene.getActors(PxActorTypeSelectionFlag::eCLOTH, actors.data(), count);
    for (PxActor* actor : actors)
        if (actor->userData != nullptr)
            static_cast<Cloth*>(actor->userData)->WriteBack();
}

void FinishClothSkinning(PhysicsManager& manager)
{
    SkinnedMeshRenderer::WriteVerticesToBuffers(manager.GetClothSkinningList());
    manager.GetClothSkinningList().clear();
}

void PhysicsLateFrameHook()
{
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    if (manager == nullptr)
        return;
    // The cloth pass skins the renderers that drive cloth and hands their vertices to it; the scene
    // then steps them, and the renderers take the simulated vertices.
    if (PxScene* scene = GetClothScene())
    {
        // Skinning comes before the step because it supplies the vertices the cloth is driven by.
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kClothPass, &manager->GetClothSkinningList());
        if (scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH) != 0)
            SimulateClothScene(*scene);
        else
            ReleaseClothScene();
    }
    // Also reached without a cloth scene, so the list of skinned renderers is emptied every time.
    FinishClothSkinning(*manager);
}

void InstallPhysicsPlayerLoopHooks()
{
    PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    slots.physicsTimeScaleZero = &PhysicsZeroTimeScaleHook;
    slots.physicsBeforeFixedSteps = &PhysicsBeforeFixedStepsHook;
    slots.physicsFixedStep = &PhysicsFixedStepHook;
    slots.physicsInterpolation = &PhysicsInterpolationHook;
    slots.physicsLateFrame = &PhysicsLateFrameHook;
}
