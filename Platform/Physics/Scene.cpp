// The scene's public operations, the Bullet world behind it and the step. Filtering lives in
// SceneFiltering.cpp, contact and trigger reports in SceneEvents.cpp.
#include <algorithm>
#include <cmath>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxPhysics.h"
#include "Platform/Physics/PxJoint.h"
#include "Platform/Physics/SceneSimulation.h"

// The scene simulation owns the returned callback and frees it with KitDelete.
btOverlapFilterCallback* CreateActorOverlapFilter();
void InstallKitPairCallbacks();
void InstallKitNearCallback(btCollisionDispatcher& dispatcher);
// RunStep sets this just before Bullet's step and resets it to null right after.
void SetSteppingSimulation(SceneSimulation* simulation);

// Bullet's world with the kit's own drag and sleeping in place of Bullet's.
class KitWorld : public btDiscreteDynamicsWorld
{
public:
    KitWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
             btCollisionConfiguration* configuration, PxReal wakeCounterReset)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_WakeCounterReset(wakeCounterReset)
    {
    }

protected:
    // Drag: v and ω × max(0, 1 − damping × dt), before Bullet predicts the motion of the step.
    void predictUnconstraintMotion(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            // Sleeping bodies have no motion to damp, and a kinematic body's velocity comes from
            // its target.
            if (!body->isActive() || body->isStaticOrKinematicObject())
                continue;
            // The cast relies on Bullet's list holding dynamic actors alone. Bullet leaves out
            // bodies flagged static when they are added, and PushMassToBullet clears that flag
            // even for mass 0.
            const PxRigidDynamic* actor = static_cast<const PxRigidDynamic*>(body->getUserPointer());
            // Damping 0.5 with a step of 0.02 keeps 0.99 of the velocity. Damping 100 would give 1
            // − 2 = −1, and the clamp to 0 stops the body instead of reversing it.
            btScalar linear = std::max(0.0f, 1.0f - actor->getLinearDamping() * timeStep);
            btScalar angular = std::max(0.0f, 1.0f - actor->getAngularDamping() * timeStep);
            body->setLinearVelocity(body->getLinearVelocity() * linear);
            body->setAngularVelocity(body->getAngularVelocity() * angular);
        }
        btDiscreteDynamicsWorld::predictUnconstraintMotion(timeStep);
    }

    // Sleeping: a body whose mass-normalised kinetic energy stays under its threshold counts its wake
    // counter down; at 0 it is ready to sleep, and Bullet's islands put it to sleep with everything it
    // touches once all of those are ready too.
    void updateActivationState(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject())
                continue;
            PxRigidDynamic* actor = static_cast<PxRigidDynamic*>(body->getUserPointer());
            int state = body->getActivationState();
            // Bullet's islands put bodies to sleep inside the step, so the actor's own counter and
            // flag are brought in line here. The flag also lets a later step notice that something
            // woke the body.
            if (state == ISLAND_SLEEPING)
            {
                body->setLinearVelocity(btVector3(0, 0, 0));
                body->setAngularVelocity(btVector3(0, 0, 0));
                actor->m_WasSleeping = true;
                actor->m_WakeCounter = 0;
                continue;
            }
            // Such bodies are exempt from sleeping, so their counter is left alone.
            if (state == DISABLE_DEACTIVATION || state == DISABLE_SIMULATION)
                continue;
            if (actor->m_WasSleeping)
            {
                // Woken by a touch inside the step.
                actor->m_WasSleeping = false;
                actor->m_WakeCounter = m_WakeCounterReset;
            }
            // With a counter of 0.5 and steps of 0.125, four quiet steps in a row reach 0. One
            // step at or above the threshold restores the full counter.
            if (Energy(*actor, *body) < actor->getSleepThreshold())
                actor->m_WakeCounter = std::max(0.0f, actor->m_WakeCounter - timeStep);
            else
                actor->m_WakeCounter = m_WakeCounterReset;
            // Also takes a body that was ready to sleep back to active when its counter is above 0
            // again.
            body->setActivationState(actor->m_WakeCounter > 0 ? ACTIVE_TAG : WANTS_DEACTIVATION);
        }
    }

private:
    // Half of v² plus the rotational part divided by mass. With v² = 4, a rotational part of 6 and
    // mass 3, this is 0.5 × (4 + 2) = 3.
    static PxReal Energy(const PxRigidDynamic& actor, const btRigidBody& body)
    {
        btVector3 v = body.getLinearVelocity();
        // The inertia is diagonal only in the body's mass frame, so the angular velocity is turned
        // into it with the transposed rotation.
        btVector3 w = body.getWorldTransform().getBasis().transpose() * body.getAngularVelocity();
        PxVec3 inertia = actor.getMassSpaceInertiaTensor();
        PxReal mass = actor.getMass();
        PxReal rotational = w.x() * w.x() * inertia.x + w.y() * w.y() * inertia.y + w.z() * w.z() * inertia.z;
        // With mass 0, which stands for infinite, the rotation is left out to avoid dividing by
        // zero.
        return 0.5f * (v.length2() + (mass > 0 ? rotational / mass : 0.0f));
    }

    // Comes from the same descriptor value as the scene's own reset value, so a wake-up inside the
    // step and one through wakeUp give equal counters.
    PxReal m_WakeCounterReset;
};

SceneSimulation::SceneSimulation(PxScene& owner, const PxSceneDesc& desc)
    : scene(&owner), stepTask(owner), shader(desc.filterShader), shaderData(desc.filterShaderData),
      shaderDataSize(desc.filterShaderDataSize)
{
    InstallKitPairCallbacks();
    // The order of creation matters: the dispatcher needs the configuration, and the world needs
    // all four parts built before it.
    configuration = KitNew<btDefaultCollisionConfiguration>();
    dispatcher = KitNew<btCollisionDispatcher>(configuration);
    InstallKitNearCallback(*dispatcher);
    broadphase = KitNew<btDbvtBroadphase>();
    overlapFilter = CreateActorOverlapFilter();
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(overlapFilter);
    solver = KitNew<btSequentialImpulseConstraintSolver>();
    world = KitNew<KitWorld>(dispatcher, broadphase, solver, configuration, desc.wakeCounterResetValue);
    // Static actors update their bounds when they are moved, not every step.
    world->setForceUpdateAllAabbs(false);
    // The world's gravity is the default Bullet gives to bodies as they are added; addActor then
    // sets each dynamic actor's own.
    world->setGravity(ToBullet(desc.gravity));
    btContactSolverInfo& info = world->getSolverInfo();
    info.m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    // Just a starting value, as simulate sets the count before each step.
    info.m_numIterations = 4;
}

// Frees in reverse order of use. The world goes first because its destructor still reaches into
// the broadphase and dispatcher.
SceneSimulation::~SceneSimulation()
{
    KitDelete(world);
    KitDelete(solver);
    KitDelete(broadphase);
    KitDelete(overlapFilter);
    KitDelete(dispatcher);
    KitDelete(configuration);
}

// The queries' view of the broadphase: every awake body's box at its pose now.
void RefreshQueryBounds(SceneSimulation& sim)
{
    sim.world->updateAabbs();
}

// The bounce threshold may be 0 but the wake counter may not: with a reset value of 0, even a fast
// body would be marked ready to sleep in each step.
bool PxSceneDesc::isValid() const
{
    return cpuDispatcher != nullptr && filterShader != nullptr && gravity.isFinite() &&
           std::isfinite(bounceThresholdVelocity) && bounceThresholdVelocity >= 0 &&
           std::isfinite(wakeCounterResetValue) && wakeCounterResetValue > 0;
}

// As this is noexcept, a null result makes the new expression yield null without running the
// constructor.
void* PxScene::operator new(size_t size) noexcept
{
    return KitAllocate(size);
}

void PxScene::operator delete(void* pointer)
{
    KitFree(pointer);
}

// Dereferences the dispatcher, so the descriptor must have one, which PxSceneDesc::isValid checks.
PxScene::PxScene(PxPhysics& physics, const PxSceneDesc& desc)
    : m_Physics(&physics), m_TaskManager(*desc.cpuDispatcher), m_EventCallback(desc.simulationEventCallback),
      m_Gravity(desc.gravity), m_BounceThreshold(desc.bounceThresholdVelocity),
      m_WakeCounterReset(desc.wakeCounterResetValue)
{
    m_Simulation = KitNew<SceneSimulation>(*this, desc);
}

PxScene::~PxScene()
{
    KitDelete(m_Simulation);
}

void PxScene::release()
{
    // A running step has to end first, because removeActor refuses to work while the scene is
    // simulating. Its reports are still delivered.
    if (m_Simulating)
        fetchResults(true);
    SceneSimulation& sim = *m_Simulation;
    // Releasing from the end spares shifting the rest of the list. The loop ends only if each
    // release takes the actor out of the list.
    while (sim.actors.size() > 0)
        sim.actors[sim.actors.size() - 1]->release();
    while (sim.cloths.size() > 0)
        sim.cloths[sim.cloths.size() - 1]->release();
    // Joints outlive their scene until their owners release them.
    while (sim.joints.size() > 0)
        sim.joints[sim.joints.size() - 1]->Detach();
    m_Physics->SceneReleased(*this);
    delete this;
}

// Refused while a step runs, since the step walks the same lists. A rigid actor enters the Bullet
// world and a cloth only the scene's own list.
void PxScene::addActor(PxActor& actor)
{
    if (m_Simulating)
        return (void)KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: the scene is simulating.");
    if (actor.getScene() != nullptr)
        return (void)KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: the actor is in a scene already.");
    if (actor.getType() == PxActorType::eCLOTH)
    {
        m_Simulation->cloths.push_back(static_cast<PxCloth*>(&actor));
        static_cast<PxCloth&>(actor).SetScene(this);
        return;
    }
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    SceneSimulation& sim = *m_Simulation;
    sim.actors.push_back(&rigid);
    rigid.SetScene(this);
    btRigidBody* body = rigid.GetBody();
    // Bodies all get the same group and mask, so these tell no pair apart; the overlap filter
    // installed on the pair cache is where pairs are judged.
    sim.world->addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    if (rigid.getType() == PxActorType::eRIGID_DYNAMIC)
    {
        PxRigidDynamic& dynamic = static_cast<PxRigidDynamic&>(rigid);
        bool noGravity = (actor.getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) != 0;
        // Has to follow addRigidBody, which may give the body the world's gravity and would undo
        // the zero for an actor with gravity disabled.
        body->setGravity(ToBullet(noGravity ? PxVec3() : m_Gravity));
        if (rigid.IsSimulated())
        {
            // The forced form is needed to override a state that disables deactivation. A body put
            // to sleep before it was added starts awake.
            body->forceActivationState(ACTIVE_TAG);
            dynamic.m_WakeCounter = m_WakeCounterReset;
            dynamic.m_WasSleeping = false;
        }
        else
            body->forceActivationState(DISABLE_DEACTIVATION);
    }
    // Static bodies are left out of the per-step bounds update, so the box is set here.
    sim.world->updateSingleAabb(body);
    sim.triggersDirty = true;
}

void PxScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    if (m_Simulating)
        return (void)KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor: the scene is simulating.");
    if (actor.getScene() != this)
        return (void)KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor: the actor is not in this scene.");
    if (actor.getType() == PxActorType::eCLOTH)
    {
        m_Simulation->cloths.remove(static_cast<PxCloth*>(&actor));
        static_cast<PxCloth&>(actor).SetScene(nullptr);
        return;
    }
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    SceneSimulation& sim = *m_Simulation;
    // Runs while the touch records still name this actor's shapes, so lost trigger touches are
    // reported and the other bodies can be woken.
    for (int i = 0; i < rigid.GetShapeCount(); ++i)
        ShapeRemoved(*rigid.GetShape(i), wakeOnLostTouch);
    // Bullet's constraints point at the body, which may be freed next: its joints leave first.
    for (int i = 0; i < sim.joints.size();)
    {
        // The index stays put after a detach, because the joint leaves the list and the next one
        // moves into its place.
        if (sim.joints[i]->Joins(rigid))
            sim.joints[i]->Detach();
        else
            ++i;
    }
    sim.world->removeRigidBody(rigid.GetBody());
    // Later actors shift down by one instead of the last filling the gap, so the order seen
    // through getActors is kept.
    int index = sim.actors.findLinearSearch(&rigid);
    for (int i = index + 1; i < sim.actors.size(); ++i)
        sim.actors[i - 1] = sim.actors[i];
    sim.actors.pop_back();
    if (rigid.getType() == PxActorType::eRIGID_DYNAMIC)
    {
        PxRigidDynamic& dynamic = static_cast<PxRigidDynamic&>(rigid);
        // The next simulate would otherwise follow a pointer to an actor that may be gone.
        // Clearing the flag lets the body queue itself again in another scene.
        sim.pending.remove(&dynamic);
        dynamic.m_Pending = false;
    }
    rigid.SetScene(nullptr);
    sim.triggersDirty = true;
}

// Counts the kinds named in the selection; the selection test matches the one in getActors, so the
// result can size its buffer.
PxU32 PxScene::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = 0;
    for (int i = 0; i < m_Simulation->actors.size(); ++i)
    {
        PxActorType::Enum type = m_Simulation->actors[i]->getType();
        if ((type == PxActorType::eRIGID_STATIC && (types & PxActorTypeSelectionFlag::eRIGID_STATIC)) ||
            (type == PxActorType::eRIGID_DYNAMIC && (types & PxActorTypeSelectionFlag::eRIGID_DYNAMIC)))
            ++count;
    }
    if (types & PxActorTypeSelectionFlag::eCLOTH)
        count += PxU32(m_Simulation->cloths.size());
    return count;
}

// Lists rigid actors first, then cloths. The start index counts matching actors only, so a caller
// can page through them: with five matches, start 2 and room for 2, it writes the third and fourth
// and returns 2.
PxU32 PxScene::getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 seen = 0, written = 0;
    for (int i = 0; i < m_Simulation->actors.size() && written < bufferSize; ++i)
    {
        PxActorType::Enum type = m_Simulation->actors[i]->getType();
        if ((type == PxActorType::eRIGID_STATIC && (types & PxActorTypeSelectionFlag::eRIGID_STATIC)) ||
            (type == PxActorType::eRIGID_DYNAMIC && (types & PxActorTypeSelectionFlag::eRIGID_DYNAMIC)))
        {
            // The count goes up for skipped matches as well, which is what makes the start index
            // work.
            if (seen++ >= startIndex)
                buffer[written++] = m_Simulation->actors[i];
        }
    }
    for (int i = 0; (types & PxActorTypeSelectionFlag::eCLOTH) && i < m_Simulation->cloths.size() && written < bufferSize; ++i)
        if (seen++ >= startIndex)
            buffer[written++] = m_Simulation->cloths[i];
    return written;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    if (!gravity.isFinite())
        return (void)KIT_INVALID("PxScene::setGravity", "the gravity is not finite.");
    // Kept here as well as in Bullet, because RunStep hands it to the cloths and addActor to new
    // bodies.
    m_Gravity = gravity;
    SceneSimulation& sim = *m_Simulation;
    sim.world->setGravity(ToBullet(gravity));
    // Bullet passes a new gravity to awake bodies only; sleeping ones need it when they wake.
    for (int i = 0; i < sim.actors.size(); ++i)
    {
        PxRigidActor* actor = sim.actors[i];
        if (actor->getType() == PxActorType::eRIGID_DYNAMIC && (actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0)
            actor->GetBody()->setGravity(ToBullet(gravity));
    }
}

void PxScene::setBounceThresholdVelocity(PxReal velocity)
{
    if (!std::isfinite(velocity) || velocity < 0)
        return (void)KIT_INVALID("PxScene::setBounceThresholdVelocity", "the velocity must be finite and not negative.");
    m_BounceThreshold = velocity;
    // Bullet reads its own copy while solving, so both are updated.
    m_Simulation->world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

// Cached decisions are dropped even when the actor is in no scene or another one; the pairs are
// searched anew only if it is in this scene.
void PxScene::resetFiltering(PxActor& actor)
{
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    for (int i = 0; i < rigid.GetShapeCount(); ++i)
        rigid.GetShape(i)->InvalidateFiltering();
    if (actor.getScene() == this)
        ActorShapesChanged(rigid);
}

void PxScene::ActorShapesChanged(PxRigidActor& actor)
{
    SceneSimulation& sim = *m_Simulation;
    btRigidBody* body = actor.GetBody();
    // A body has no broadphase handle until it is in the world, and then there are no pairs to
    // drop.
    if (body->getBroadphaseHandle() != nullptr)
    {
        // Drops the actor's narrowphase state, so its shape pairs are found (and filtered) anew.
        sim.broadphase->getOverlappingPairCache()->cleanProxyFromPairs(body->getBroadphaseHandle(), sim.dispatcher);
        sim.world->updateSingleAabb(body);
    }
    sim.triggersDirty = true;
}

// Needed above all for static actors, whose bounds Bullet does not refresh in the step.
void PxScene::ActorMoved(PxRigidActor& actor)
{
    if (actor.GetBody()->getBroadphaseHandle() != nullptr)
        m_Simulation->world->updateSingleAabb(actor.GetBody());
}

// Removes each record that names the shape, as trigger and touch records hold plain pointers to
// shapes. A lost trigger touch is reported; an ordinary touch can only wake the other body.
void PxScene::ShapeRemoved(PxShape& shape, bool wakeOnLostTouch)
{
    SceneSimulation& sim = *m_Simulation;
    for (int i = 0; i < sim.triggerTouching.size();)
    {
        TriggerRecord& record = sim.triggerTouching[i];
        if (record.trigger != &shape && record.other != &shape)
        {
            ++i;
            continue;
        }
        // The report is filled in before the record is erased, since the reference points into the
        // array that shifts below. It then waits for DeliverReports in fetchResults.
        PxTriggerPair report;
        report.triggerShape = record.trigger;
        report.otherShape = record.other;
        report.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
        report.flags = record.trigger == &shape ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER
                                                : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
        sim.triggerReports.push_back(report);
        // Closes the gap in order. The index is not advanced, as the next record now sits there.
        for (int j = i + 1; j < sim.triggerTouching.size(); ++j)
            sim.triggerTouching[j - 1] = sim.triggerTouching[j];
        sim.triggerTouching.pop_back();
    }
    for (int i = 0; i < sim.touching.size();)
    {
        TouchRecord& record = sim.touching[i];
        if (record.shapes[0] != &shape && record.shapes[1] != &shape)
        {
            ++i;
            continue;
        }
        if (wakeOnLostTouch)
        {
            PxRigidActor* other = record.shapes[0] == &shape ? record.actors[1] : record.actors[0];
            // The check comes before the cast, because the other actor may be static and then is
            // no PxRigidDynamic.
            if (other->IsSimulated())
                static_cast<PxRigidDynamic*>(other)->wakeUp();
        }
        for (int j = i + 1; j < sim.touching.size(); ++j)
            sim.touching[j - 1] = sim.touching[j];
        sim.touching.pop_back();
    }
    sim.triggersDirty = true;
}

// The flag on the body mirrors its place in the list, so a body is queued at most once without a
// search, however many forces it gets.
void PxScene::QueuePending(PxRigidDynamic& body)
{
    if (body.m_Pending)
        return;
    body.m_Pending = true;
    m_Simulation->pending.push_back(&body);
}

// Prepares the step on the calling thread and then hands it to a task. Until fetchResults
// succeeds, the scene counts as simulating and refuses to add or remove actors.
void PxScene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
{
    if (m_Simulating)
        return (void)KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::simulate: a simulation is running.");
    if (!std::isfinite(elapsedTime) || elapsedTime <= 0)
        return (void)KIT_INVALID("PxScene::simulate", "the elapsed time must be finite and above 0.");
    SceneSimulation& sim = *m_Simulation;
    sim.dt = elapsedTime;

    // What the main thread wrote since the last step: forces now, kinematic targets as the world
    // transform the body reaches in this step (Bullet derives the velocity from it).
    sim.targeted.resize(0);
    for (int i = 0; i < sim.pending.size(); ++i)
    {
        PxRigidDynamic& body = *sim.pending[i];
        // Cleared as the body leaves the queue, so that forces added later can queue it again.
        body.m_Pending = false;
        if (body.HasPendingForces())
            body.ApplyPendingForces();
        PxTransform target;
        if (body.getKinematicTarget(target))
        {
            // The target is the actor's pose, while Bullet moves the centre of mass. An unrotated
            // target at (5, 0, 0) with a body frame offset of (0, 1, 0) puts the Bullet body at
            // (5, 1, 0).
            body.GetBody()->setWorldTransform(ToBullet(target * body.GetBodyFrame()));
            sim.world->updateSingleAabb(body.GetBody());
            // Remembered so that fetchResults can clear the target; until then getKinematicTarget
            // still returns it.
            sim.targeted.push_back(&body);
        }
    }
    sim.pending.resize(0);

    // Bullet has one iteration count for the whole world, so the highest request wins: bodies
    // asking for 4 and 8 are solved with 8. It is at least 1 without dynamic actors.
    PxU32 iterations = 1;
    for (int i = 0; i < sim.actors.size(); ++i)
    {
        if (sim.actors[i]->getType() != PxActorType::eRIGID_DYNAMIC)
            continue;
        PxU32 position, velocity;
        static_cast<PxRigidDynamic*>(sim.actors[i])->getSolverIterationCounts(position, velocity);
        iterations = std::max(iterations, position);
    }
    sim.world->getSolverInfo().m_numIterations = int(iterations);

    // Both flags must be set before the task can start, or a quick step could report its end and
    // have that overwritten here.
    m_Simulating = true;
    m_StepDone.store(false, std::memory_order_relaxed);
    sim.stepTask.setContinuation(m_TaskManager, completionTask);
    // Dropping this reference lets the task run, possibly on another thread, so whatever the step
    // reads has to be written above.
    sim.stepTask.removeReference();
}

// The work of one step, in a fixed order: bodies move first, then joint breaks are checked and
// cloths stepped, and contacts and triggers are read from the result.
void PxScene::RunStep()
{
    SceneSimulation& sim = *m_Simulation;
    ++sim.stepCount;
    sim.reported.resize(0);
    SetSteppingSimulation(&sim);
    // With 0 substeps Bullet takes one step of exactly the given time instead of dividing it into
    // fixed ones and carrying a remainder over.
    sim.world->stepSimulation(sim.dt, 0, sim.dt);
    SetSteppingSimulation(nullptr);
    sim.CheckJointBreaks();
    for (int i = 0; i < sim.cloths.size(); ++i)
        sim.cloths[i]->Step(sim.dt, m_Gravity);
    sim.ExtractContacts();
    sim.RunTriggerPass();
    // True on each 256th step, at counts 256, 512 and so on, which spreads out the cost of
    // pruning.
    if ((sim.stepCount & 255) == 0)
        sim.PruneVerdicts();
}

void PxScene::JointAdded(PxJoint& joint, btTypedConstraint& constraint)
{
    // The joined actors do not collide with each other, as a joint's bodies usually overlap. A joint to
    // the world has nothing to keep apart, and Bullet's one shared world body is left untouched.
    m_Simulation->world->addConstraint(&constraint, joint.getActor0() != nullptr);
    // The list lets removeActor and release detach the joint before its bodies or the world go
    // away.
    m_Simulation->joints.push_back(&joint);
}

void PxScene::JointRemoved(PxJoint& joint, btTypedConstraint& constraint)
{
    SceneSimulation& sim = *m_Simulation;
    sim.world->removeConstraint(&constraint);
    int index = sim.joints.findLinearSearch(&joint);
    // The search returns the size of the list when the joint is not in it.
    if (index == sim.joints.size())
        return;
    for (int i = index + 1; i < sim.joints.size(); ++i)
        sim.joints[i - 1] = sim.joints[i];
    sim.joints.pop_back();
    // A break waiting for fetchResults must not name a joint that is gone.
    for (int i = 0; i < sim.brokenJoints.size();)
    {
        if (sim.brokenJoints[i].externalReference == &joint)
        {
            // The order of breaks need not be kept, so the last one fills the gap; the index stays
            // so that this one is checked too.
            sim.brokenJoints[i] = sim.brokenJoints[sim.brokenJoints.size() - 1];
            sim.brokenJoints.pop_back();
        }
        else
            ++i;
    }
}

void PxScene::StepFinished()
{
    // The release store pairs with the acquire load in checkResults, so a thread that sees true
    // also sees what the step wrote.
    m_StepDone.store(true, std::memory_order_release);
    m_StepDone.notify_all();
}

// With no step running there is nothing to wait for, so the answer is true. It only waits or
// looks; the scene stays in its simulating state until fetchResults.
bool PxScene::checkResults(bool block)
{
    if (!m_Simulating)
        return true;
    // Blocks while the flag is still false and returns at once if the step has ended already.
    if (block)
        m_StepDone.wait(false, std::memory_order_acquire);
    return m_StepDone.load(std::memory_order_acquire);
}

bool PxScene::fetchResults(bool block, PxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    // Unlike checkResults, this returns false when no step was started, as there are no results to
    // fetch.
    if (!m_Simulating)
        return false;
    if (!checkResults(block))
        return false;
    // Cleared before the reports go out, so that event callbacks find a scene that accepts
    // addActor and removeActor.
    m_Simulating = false;
    SceneSimulation& sim = *m_Simulation;
    for (int i = 0; i < sim.targeted.size(); ++i)
        sim.targeted[i]->ClearKinematicTarget();
    // Emptied before the callbacks run, so no pointer is left here to an actor that one of them
    // releases.
    sim.targeted.resize(0);
    sim.DeliverReports(m_EventCallback);
    return true;
}
