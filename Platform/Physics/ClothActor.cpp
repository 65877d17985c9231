// Cloth actors: their settings, their particles and constraints, and the position-based step.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxPhysics.h"

namespace
{
// Seconds of stillness before a cloth sleeps, as for rigid bodies.
constexpr PxReal kClothSleepDelay = 0.4f;

// Component by component, for the settings that are given per axis.
PxVec3 Multiply(const PxVec3& a, const PxVec3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// t is not clamped. At t = 1, which the last iteration of a step uses, the result is b itself.
PxVec3 Lerp(const PxVec3& a, const PxVec3& b, PxReal t)
{
    return a * (1.0f - t) + b * t;
}

PxReal Lerp(PxReal a, PxReal b, PxReal t)
{
    return a * (1.0f - t) + b * t;
}

// Builds each element in memory from KitAllocate; a count of 0 still asks for room for one. The
// arrays are given back with KitFree, which gets no element count, so T must not need its
// destructor run.
template <class T>
T* KitArray(PxU32 count)
{
    T* array = static_cast<T*>(KitAllocate(sizeof(T) * (count != 0 ? count : 1)));
    for (PxU32 i = 0; i < count; ++i)
        new (array + i) T();
    return array;
}

// Compares exactly, without a tolerance, so the smallest change of pose counts as movement.
bool SameTransform(const PxTransform& a, const PxTransform& b)
{
    return a.p == b.p && a.q.x == b.q.x && a.q.y == b.q.y && a.q.z == b.q.z && a.q.w == b.q.w;
}

// Moves a point out of a ball; the push direction comes back in normal.
bool PushOutOfBall(PxVec3& position, const PxVec3& centre, PxReal radius, PxVec3& normal)
{
    PxVec3 offset = position - centre;
    PxReal distanceSquared = offset.magnitudeSquared();
    // A point exactly on the surface counts as outside, so a ball of radius 0 pushes nothing.
    // Position and normal are then left as they were.
    if (distanceSquared >= radius * radius)
        return false;
    PxReal distance = std::sqrt(distanceSquared);
    // At the very centre there is no direction to normalise, so the push goes up the y axis.
    normal = distance > 0 ? offset * (1.0f / distance) : PxVec3(0, 1, 0);
    position = centre + normal * radius;
    return true;
}
// A path from previous to position that starts outside the ball and cuts through it stops where it
// enters.
bool SweptEntry(PxVec3& position, const PxVec3& previous, const PxVec3& centre, PxReal radius, PxVec3& normal)
{
    // Solves |start + path * t| = radius for t. From x = -3 to x = 3 through a ball of radius 1 at
    // the origin, a = 36, b = -36, c = 8, so t = (36 - 12) / 72 = 1/3 and the point stops at x =
    // -1.
    PxVec3 path = position - previous, start = previous - centre;
    PxReal a = path.magnitudeSquared();
    PxReal b = 2.0f * path.dot(start);
    PxReal c = start.magnitudeSquared() - radius * radius;
    PxReal discriminant = b * b - 4.0f * a * c;
    // No entry exists when the point did not move, began inside, is not approaching the centre or
    // has a line that misses the ball.
    if (a == 0 || c < 0 || b >= 0 || discriminant < 0)
        return false;
    // The smaller root is the entry, the larger the exit. With c >= 0 and b < 0 it cannot be
    // negative, so only the far end of the path needs a test.
    PxReal t = (-b - std::sqrt(discriminant)) / (2.0f * a);
    if (t > 1.0f)
        return false;
    position = previous + path * t;
    normal = (position - centre) * (1.0f / radius);
    return true;
}
} // namespace

// Checks the input before anything is allocated and returns null when it is refused. The particle
// array must hold as many entries as the fabric has particles.
PxCloth* PxPhysics::createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                                PxClothFlags flags)
{
    if (!globalPose.isSane() || particles == nullptr || fabric.m_Released)
    {
        KIT_INVALID("PxPhysics::createCloth", "the pose is not sane, the particles are missing or the fabric is released.");
        return nullptr;
    }
    // An inverse weight of 0 is accepted and marks a fixed particle; negative weights are refused.
    for (PxU32 i = 0; i < fabric.getNbParticles(); ++i)
        if (!particles[i].pos.isFinite() || !std::isfinite(particles[i].invWeight) || particles[i].invWeight < 0)
        {
            KIT_INVALID("PxPhysics::createCloth", "a particle is not finite.");
            return nullptr;
        }
    return new PxCloth(*this, Normalized(globalPose), fabric, particles, flags);
}

PxCloth::PxCloth(PxPhysics& physics, const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles,
                 PxClothFlags flags)
    : PxActor(PxConcreteType::eCLOTH, PxActorType::eCLOTH), m_Physics(&physics), m_Serial(physics.NextSerial()),
      m_Fabric(&fabric), m_ParticleCount(fabric.getNbParticles()), m_Pose(pose), m_TargetPose(pose), m_Flags(flags)
{
    // Counts this cloth as a user of the fabric; release() takes the count back and may then
    // delete the fabric.
    ++fabric.m_Users;
    m_Current = KitArray<PxClothParticle>(m_ParticleCount);
    m_Previous = KitArray<PxClothParticle>(m_ParticleCount);
    m_Touching = KitArray<bool>(m_ParticleCount);
    // Slot 0 holds the values a step starts from, slot 1 those it ends at.
    for (int i = 0; i < 2; ++i)
    {
        m_MotionArrays[i] = KitArray<PxClothParticleMotionConstraint>(m_ParticleCount);
        m_SeparationArrays[i] = KitArray<PxClothParticleSeparationConstraint>(m_ParticleCount);
    }
    std::copy(particles, particles + m_ParticleCount, m_Current);
    // Velocity is the difference between current and previous places, so equal copies start the
    // cloth at rest.
    std::copy(particles, particles + m_ParticleCount, m_Previous);
    m_LockData.m_Cloth = this;
}

PxCloth::~PxCloth()
{
    KitFree(m_Current);
    KitFree(m_Previous);
    KitFree(m_Touching);
    for (int i = 0; i < 2; ++i)
    {
        KitFree(m_MotionArrays[i]);
        KitFree(m_SeparationArrays[i]);
    }
    KitFree(m_Virtual);
    KitFree(m_VirtualWeights);
}

// The cloth leaves its scene while it is still whole. The fabric pointer is saved because members
// are gone after the delete, and the last cloth to go deletes a fabric that was itself released
// earlier.
void PxCloth::release()
{
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    PxClothFabric* fabric = m_Fabric;
    delete this;
    if (--fabric->m_Users == 0 && fabric->m_Released)
        delete fabric;
}

// ---- particles ---------------------------------------------------------------------------------------

void PxCloth::setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles)
{
    if (currentParticles != nullptr)
        std::copy(currentParticles, currentParticles + m_ParticleCount, m_Current);
    // Given only current particles, the previous ones take the same places and the cloth loses its
    // velocity. Given only previous ones, the places stay and the velocity changes.
    const PxClothParticle* previous = previousParticles != nullptr ? previousParticles : currentParticles;
    if (previous != nullptr)
        std::copy(previous, previous + m_ParticleCount, m_Previous);
    wakeUp();
}

// Hands out the cloth's own arrays, not copies, so edits count at once. Returns null while another
// lock is held or the scene is simulating; the holder must call unlock() before the next lock can
// succeed.
PxClothParticleData* PxCloth::lockParticleData(PxDataAccessFlags flags)
{
    if (m_Locked || (m_Scene != nullptr && m_Scene->IsSimulating()))
        return nullptr;
    m_Locked = true;
    m_LockWritable = (flags & PxDataAccessFlag::eWRITABLE) != 0;
    m_LockData.particles = m_Current;
    m_LockData.previousParticles = m_Previous;
    return &m_LockData;
}

void PxClothParticleData::unlock()
{
    m_Cloth->UnlockParticles();
}

// Only a writable lock wakes the cloth, so reading the particles does not disturb its sleep.
void PxCloth::UnlockParticles()
{
    if (m_LockWritable)
        wakeUp();
    m_Locked = false;
    m_LockWritable = false;
}

PxBounds3 PxCloth::getWorldBounds(PxReal inflation) const
{
    if (m_ParticleCount == 0)
        return PxBounds3{m_Pose.p, m_Pose.p};
    PxVec3 low = m_Pose.transform(m_Current[0].pos), high = low;
    for (PxU32 i = 1; i < m_ParticleCount; ++i)
    {
        PxVec3 p = m_Pose.transform(m_Current[i].pos);
        low = PxVec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = PxVec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    PxVec3 centre = (low + high) * 0.5f, extents = (high - low) * (0.5f * inflation);
    return PxBounds3{centre - extents, centre + extents};
}

// ---- constraints and collision shapes ----------------------------------------------------------------

void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* motionConstraints)
{
    // Null switches the constraints off; the arrays stay allocated for the next call.
    if (motionConstraints == nullptr)
    {
        m_Motion = m_MotionStart = false;
        return;
    }
    // The old targets become the start of the next step's interpolation, so they must be moved
    // before slot 1 is overwritten. On the first call there is no start, and SolveMotion uses the
    // targets for the whole step.
    if (m_Motion)
    {
        std::copy(m_MotionArrays[1], m_MotionArrays[1] + m_ParticleCount, m_MotionArrays[0]);
        m_MotionStart = true;
    }
    std::copy(motionConstraints, motionConstraints + m_ParticleCount, m_MotionArrays[1]);
    m_Motion = true;
}

// Gives the targets last set, not the interpolated balls. The buffer needs room for every particle
// and is untouched when false is returned.
bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* motionConstraintsBuffer) const
{
    if (!m_Motion)
        return false;
    std::copy(m_MotionArrays[1], m_MotionArrays[1] + m_ParticleCount, motionConstraintsBuffer);
    return true;
}

// Keeps start and target in the same two slots as the motion constraints: null switches off, and a
// repeated call turns the old targets into the start.
void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* separationConstraints)
{
    if (separationConstraints == nullptr)
    {
        m_Separation = m_SeparationStart = false;
        return;
    }
    if (m_Separation)
    {
        std::copy(m_SeparationArrays[1], m_SeparationArrays[1] + m_ParticleCount, m_SeparationArrays[0]);
        m_SeparationStart = true;
    }
    std::copy(separationConstraints, separationConstraints + m_ParticleCount, m_SeparationArrays[1]);
    m_Separation = true;
}

void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheresBuffer, PxU32 count)
{
    if (count > kMaxSpheres || (count != 0 && spheresBuffer == nullptr))
        return (void)KIT_INVALID("PxCloth::setCollisionSpheres", "at most 32 spheres are allowed.");
    // The old spheres become the start places, and their count is kept apart because the new set
    // may be larger or smaller. Spheres without an old counterpart are used at their target from
    // the first iteration.
    std::copy(m_Spheres[1], m_Spheres[1] + m_SphereCount, m_Spheres[0]);
    m_StartSphereCount = m_SphereCount;
    std::copy(spheresBuffer, spheresBuffer + count, m_Spheres[1]);
    m_SphereCount = count;
    // Capsules name spheres by index, so those that reach past the new count are dropped and the
    // rest close up in order. Going from 4 spheres to 2 keeps {0, 1} and drops {1, 3}.
    PxU32 kept = 0;
    for (PxU32 i = 0; i < m_CapsuleCount; ++i)
        if (m_Capsules[i].first < count && m_Capsules[i].second < count)
            m_Capsules[kept++] = m_Capsules[i];
    m_CapsuleCount = kept;
}

// The spheres must be set first, as both indices are checked against the current count. The same
// index twice is accepted and acts as a plain ball.
void PxCloth::addCollisionCapsule(PxU32 first, PxU32 second)
{
    if (first >= m_SphereCount || second >= m_SphereCount || m_CapsuleCount == kMaxCapsules)
        return (void)KIT_INVALID("PxCloth::addCollisionCapsule", "a sphere index is out of range or 32 capsules exist.");
    m_Capsules[m_CapsuleCount++] = {first, second};
}

// Replaces the whole set. The old one is freed before the new input is checked, so a refused call
// leaves no virtual particles.
void PxCloth::setVirtualParticles(PxU32 numVirtualParticles, const PxU32* indices, PxU32 numWeights,
                                  const PxVec3* weights)
{
    KitFree(m_Virtual);
    KitFree(m_VirtualWeights);
    m_Virtual = nullptr;
    m_VirtualWeights = nullptr;
    m_VirtualCount = m_VirtualWeightCount = 0;
    if (numVirtualParticles == 0 || indices == nullptr || weights == nullptr || numWeights == 0)
        return;
    // Indices come in fours: three cloth particles, then an entry of the weights table. Every
    // fourth index is therefore checked against numWeights, the others against the particle count.
    for (PxU32 i = 0; i < numVirtualParticles * 4; ++i)
    {
        PxU32 limit = (i & 3) == 3 ? numWeights : m_ParticleCount;
        if (indices[i] >= limit)
            return (void)KIT_INVALID("PxCloth::setVirtualParticles", "an index is out of range.");
    }
    m_Virtual = KitArray<VirtualParticle>(numVirtualParticles);
    // Copies the fours as raw memory, so VirtualParticle must stay four PxU32 in the order a, b,
    // c, weight.
    std::memcpy(static_cast<void*>(m_Virtual), indices, sizeof(PxU32) * 4 * numVirtualParticles);
    m_VirtualWeights = KitArray<PxVec3>(numWeights);
    std::copy(weights, weights + numWeights, m_VirtualWeights);
    m_VirtualCount = numVirtualParticles;
    m_VirtualWeightCount = numWeights;
}

// ---- poses and settings --------------------------------------------------------------------------------

void PxCloth::setTargetPose(const PxTransform& pose)
{
    if (!pose.isSane())
        return (void)KIT_INVALID("PxCloth::setTargetPose", "the pose is not sane.");
    // Only the target is stored; the frame moves in the next Step. An unchanged pose does not wake
    // a sleeping cloth.
    m_TargetPose = Normalized(pose);
    if (!SameTransform(m_TargetPose, m_Pose))
        wakeUp();
}

void PxCloth::setGlobalPose(const PxTransform& pose)
{
    if (!pose.isSane())
        return (void)KIT_INVALID("PxCloth::setGlobalPose", "the pose is not sane.");
    // Setting both poses leaves MoveFrame nothing to do, so the particles, stored relative to the
    // frame, jump with it and feel no inertia.
    m_Pose = m_TargetPose = Normalized(pose);
    wakeUp();
}

// Without start values the solvers hold constraints and spheres at their targets. Step calls this
// at its end, so a motion is interpolated over one step and not replayed in the next.
void PxCloth::clearInterpolation()
{
    m_MotionStart = m_SeparationStart = false;
    m_StartSphereCount = 0;
}

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    if (type == PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT)
        return (void)KIT_INVALID("PxCloth::setStretchConfig", "the phase type is not valid.");
    m_Stretch[type] = config;
}

// A type past the last one gives a default config and reports no error, unlike the setter.
PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    return type < PxClothFabricPhaseType::eCOUNT ? m_Stretch[type] : PxClothStretchConfig();
}

void PxCloth::setTetherConfig(const PxClothTetherConfig& config)
{
    m_Tether = config;
}

// Each axis is held to 0..1 because Integrate raises 1 - damping to a fractional power, which has
// no real result for a negative base.
void PxCloth::setDampingCoefficient(const PxVec3& damping)
{
    auto clamp = [](PxReal v) { return std::min(1.0f, std::max(0.0f, v)); };
    m_Damping = PxVec3(clamp(damping.x), clamp(damping.y), clamp(damping.z));
}

// Not clamped: 1 leaves particles at their world place when the frame shifts, 0 carries them along
// with it.
void PxCloth::setLinearInertiaScale(const PxVec3& scale)
{
    m_LinearInertia = scale;
}

void PxCloth::setAngularInertiaScale(const PxVec3& scale)
{
    m_AngularInertia = scale;
}

void PxCloth::setInertiaScale(PxReal scale)
{
    m_LinearInertia = m_AngularInertia = PxVec3(scale, scale, scale);
}

void PxCloth::setFrictionCoefficient(PxReal friction)
{
    m_Friction = std::min(1.0f, std::max(0.0f, friction));
}

// Only negative values are cut off, which keeps the divisor 1 + scale in InverseWeight at 1 or
// more.
void PxCloth::setCollisionMassScale(PxReal scale)
{
    m_CollisionMassScale = std::max(0.0f, scale);
}

void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxClothFlags(flag));
}

void PxCloth::setSolverFrequency(PxReal frequency)
{
    if (!std::isfinite(frequency) || frequency <= 0)
        return (void)KIT_INVALID("PxCloth::setSolverFrequency", "the frequency must be finite and above 0.");
    m_SolverFrequency = frequency;
}

// A threshold of 0 turns falling asleep off, as UpdateSleep then returns at once.
void PxCloth::setSleepLinearVelocity(PxReal threshold)
{
    m_SleepVelocity = std::max(0.0f, threshold);
}

// The quiet time is cleared too; otherwise the next quiet step could send the cloth straight back
// to sleep.
void PxCloth::wakeUp()
{
    m_Sleeping = false;
    m_QuietTime = 0;
}

// ---- the step ------------------------------------------------------------------------------------------

void PxCloth::Step(PxReal dt, const PxVec3& gravity)
{
    if (m_Sleeping || m_ParticleCount == 0)
        return;
    // MoveFrame needs the old and the new pose, so m_Pose is updated after it.
    MoveFrame(m_Pose, m_TargetPose);
    m_Pose = m_TargetPose;

    bool useGravity = (getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0;
    // Particles live in the cloth's frame, so gravity is turned into that frame, using the pose
    // already updated.
    PxVec3 localGravity = useGravity ? m_Pose.q.rotateInv(gravity) : PxVec3();
    // At a solver frequency of 300, a dt of 1/60 s gives 5 iterations of 1/300 s. A very short dt
    // still gets one; dt must be above 0.
    PxU32 iterations = std::max(1u, PxU32(std::lround(m_SolverFrequency * dt)));
    PxReal h = dt / PxReal(iterations);
    // Damping is given per 1/60 s; each iteration keeps (1 − d) to the power of its share of that.
    PxReal dampingScale = h * 60.0f;
    for (PxU32 i = 0; i < iterations; ++i)
    {
        // With 5 iterations t runs 0.2, 0.4 up to 1, so the last one solves against the targets
        // themselves.
        PxReal t = PxReal(i + 1) / PxReal(iterations);
        Integrate(h, localGravity, dampingScale);
        // Each solver works on the places the one before it left. Collision comes last, so its
        // push is not undone within the iteration, though it may stretch distances again.
        for (PxU32 type = PxClothFabricPhaseType::eVERTICAL; type < PxClothFabricPhaseType::eCOUNT; ++type)
            SolveDistances(PxClothFabricPhaseType::Enum(type));
        SolveTethers();
        SolveMotion(t);
        SolveSeparation(t);
        SolveCollision(t);
    }
    clearInterpolation();
    UpdateSleep(dt);
}

// The frame moves from one pose to the next: a particle keeps the inertia scale's share of its world
// place, the rest it follows the frame. Fixed particles follow the frame.
void PxCloth::MoveFrame(const PxTransform& from, const PxTransform& to)
{
    if (SameTransform(from, to))
        return;
    // Takes a place in the old frame to the same world place in the new one. If the frame moves by
    // 2 along x, delta.p.x is -2; an inertia scale of 0.25 shifts particles by -0.5, so in the
    // world they move 1.5.
    PxTransform delta = to.getInverse() * from;
    PxVec3 shift = Multiply(delta.p, m_LinearInertia);
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        if (m_Current[i].invWeight == 0)
            continue;
        // Moving both places by the same rule keeps the shift out of their difference, which
        // Integrate reads as velocity.
        for (PxClothParticle* particle : {&m_Current[i], &m_Previous[i]})
        {
            PxVec3 p = particle->pos;
            particle->pos = p + Multiply(delta.q.rotate(p) - p, m_AngularInertia) + shift;
        }
    }
}

// Position-based integration: the last iteration's displacement, damped, is repeated and gravity *
// h² added. With damping 0.5 and h = 1/300 s each iteration keeps 0.5^0.2, about 0.87, which makes
// 0.5 after 1/60 s.
void PxCloth::Integrate(PxReal h, const PxVec3& gravity, PxReal dampingScale)
{
    PxVec3 keep(std::pow(1.0f - m_Damping.x, dampingScale), std::pow(1.0f - m_Damping.y, dampingScale),
                std::pow(1.0f - m_Damping.z, dampingScale));
    PxVec3 fall = gravity * (h * h);
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        PxVec3 p = m_Current[i].pos;
        if (m_Current[i].invWeight > 0)
            m_Current[i].pos = p + Multiply(p - m_Previous[i].pos, keep) + fall;
        // Fixed particles get this too, so a place written from outside does not linger as
        // velocity.
        m_Previous[i].pos = p;
    }
}

// A touching particle acts heavier in SolveDistances: a mass scale of 1 halves its inverse weight.
// The flag comes from the latest SolveCollision, so it lags one iteration behind.
PxReal PxCloth::InverseWeight(PxU32 particle) const
{
    PxReal w = m_Current[particle].invWeight;
    return m_Touching[particle] ? w / (1.0f + m_CollisionMassScale) : w;
}

void PxCloth::SolveDistances(PxClothFabricPhaseType::Enum type)
{
    const PxClothStretchConfig& config = m_Stretch[type];
    PxReal stiffness = std::min(1.0f, std::max(0.0f, config.stiffness * config.stiffnessMultiplier));
    if (stiffness == 0)
        return;
    // Constraints are stored grouped by phase type; one type's run ends where the next begins, so
    // m_PhaseStart needs an entry past the last type.
    for (PxU32 c = m_Fabric->m_PhaseStart[type]; c < m_Fabric->m_PhaseStart[type + 1]; ++c)
    {
        const PxClothFabric::Constraint& constraint = m_Fabric->m_Constraints[c];
        PxReal wa = InverseWeight(constraint.a), wb = InverseWeight(constraint.b);
        // Two fixed ends cannot move, and the division below needs a sum above 0.
        if (wa + wb == 0)
            continue;
        PxVec3 d = m_Current[constraint.b].pos - m_Current[constraint.a].pos;
        PxReal length = d.magnitude();
        // Lengths between the two limits are left alone. With rest length 1 and limits 0.5 and
        // 1.1, a length of 1.3 aims for 1.1, 0.3 for 0.5, and 0.8 stays.
        PxReal target = std::min(std::max(length, constraint.restLength * config.compressionLimit),
                                 constraint.restLength * config.stretchLimit);
        if (length == 0 || length == target)
            continue;
        // The error is shared by inverse weight: 0.2 too long, at full stiffness with weights 1
        // and 3, moves a by 0.05 and b by 0.15 towards each other.
        PxVec3 correction = d * ((length - target) / length * stiffness / (wa + wb));
        m_Current[constraint.a].pos += correction * wa;
        m_Current[constraint.b].pos += correction * -wb;
    }
}

// Tethers only pull inwards and move the particle, not the anchor. At length 2, limit 1.5 and
// stiffness 0.5 the particle moves 0.25 towards its anchor.
void PxCloth::SolveTethers()
{
    if (m_Tether.stiffness <= 0)
        return;
    PxReal stiffness = std::min(1.0f, m_Tether.stiffness);
    for (PxU32 i = 0; i < m_Fabric->m_TetherCount; ++i)
    {
        const PxClothFabric::Tether& tether = m_Fabric->m_Tethers[i];
        if (m_Current[tether.particle].invWeight == 0)
            continue;
        PxVec3 d = m_Current[tether.particle].pos - m_Current[tether.anchor].pos;
        PxReal length = d.magnitude(), limit = tether.length * m_Tether.stretchLimit;
        if (length > limit)
            m_Current[tether.particle].pos += d * (-(length - limit) / length * stiffness);
    }
}

// Keeps each movable particle inside its ball, whose centre and radius slide from start to target
// with t. A radius of 0, or a negative one raised to 0, pins the particle to the centre.
void PxCloth::SolveMotion(PxReal t)
{
    if (!m_Motion)
        return;
    const PxClothParticleMotionConstraint* start = m_MotionStart ? m_MotionArrays[0] : m_MotionArrays[1];
    const PxClothParticleMotionConstraint* target = m_MotionArrays[1];
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        if (m_Current[i].invWeight == 0)
            continue;
        PxVec3 centre = Lerp(start[i].pos, target[i].pos, t);
        PxReal radius = std::max(0.0f, Lerp(start[i].radius, target[i].radius, t));
        PxVec3 offset = m_Current[i].pos - centre;
        PxReal distanceSquared = offset.magnitudeSquared();
        // The strict comparison also rules out a distance of 0, so the division is defined.
        if (distanceSquared > radius * radius)
            m_Current[i].pos = centre + offset * (radius / std::sqrt(distanceSquared));
    }
}

// The reverse of SolveMotion: movable particles are pushed out of their balls. Neither the normal
// nor the result is needed, as no friction applies here.
void PxCloth::SolveSeparation(PxReal t)
{
    if (!m_Separation)
        return;
    const PxClothParticleSeparationConstraint* start = m_SeparationStart ? m_SeparationArrays[0] : m_SeparationArrays[1];
    const PxClothParticleSeparationConstraint* target = m_SeparationArrays[1];
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        PxVec3 normal;
        if (m_Current[i].invWeight > 0)
            PushOutOfBall(m_Current[i].pos, Lerp(start[i].pos, target[i].pos, t),
                          std::max(0.0f, Lerp(start[i].radius, target[i].radius, t)), normal);
    }
}

// Spheres between their place before the step and their target; capsules as the swept ball between
// their two spheres, its radius varying along the axis.
bool PxCloth::PushOutOfShapes(PxVec3& position, const PxVec3& previous, PxReal t, PxVec3& normal) const
{
    // The shapes are placed for this t in a local copy, so the stored start and target stay intact
    // for the next particle and iteration.
    PxClothCollisionSphere spheres[kMaxSpheres];
    for (PxU32 s = 0; s < m_SphereCount; ++s)
    {
        const PxClothCollisionSphere& target = m_Spheres[1][s];
        spheres[s] = target;
        if (s < m_StartSphereCount)
            spheres[s] = {Lerp(m_Spheres[0][s].pos, target.pos, t), Lerp(m_Spheres[0][s].radius, target.radius, t)};
    }
    // The swept test catches a particle that crossed a whole sphere within one iteration and ended
    // outside it. It covers spheres, not capsules.
    bool swept = (m_Flags & PxClothFlag::eSWEPT_CONTACT) != 0;
    bool touched = false;
    for (PxU32 s = 0; s < m_SphereCount; ++s)
    {
        const PxClothCollisionSphere& sphere = spheres[s];
        if (PushOutOfBall(position, sphere.pos, sphere.radius, normal))
            touched = true;
        else if (swept && SweptEntry(position, previous, sphere.pos, sphere.radius, normal))
            touched = true;
    }
    for (PxU32 c = 0; c < m_CapsuleCount; ++c)
    {
        const PxClothCollisionSphere& a = spheres[m_Capsules[c].first];
        const PxClothCollisionSphere& b = spheres[m_Capsules[c].second];
        PxVec3 axis = b.pos - a.pos;
        PxReal lengthSquared = axis.magnitudeSquared();
        // The nearest point on the axis, held between the two ends. For radius 1 at x = 0 and
        // radius 2 at x = 4, a point at x = 1 gives along = 0.25 and a ball of radius 1.25.
        // Coinciding centres use the first sphere.
        PxReal along = lengthSquared > 0 ? std::clamp((position - a.pos).dot(axis) / lengthSquared, 0.0f, 1.0f) : 0.0f;
        if (PushOutOfBall(position, a.pos + axis * along, Lerp(a.radius, b.radius, along), normal))
            touched = true;
    }
    // Shapes push one after another, so normal is that of the last one touched.
    return touched;
}

void PxCloth::SolveCollision(PxReal t)
{
    // No spheres means no capsules either. The flags must still be cleared, or InverseWeight would
    // go on treating particles as touching.
    if (m_SphereCount == 0)
    {
        std::fill(m_Touching, m_Touching + m_ParticleCount, false);
        return;
    }
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        PxVec3 normal;
        m_Touching[i] = m_Current[i].invWeight > 0 && PushOutOfShapes(m_Current[i].pos, m_Previous[i].pos, t, normal);
        if (m_Touching[i] && m_Friction > 0)
        {
            // Friction takes its share of the sliding: the previous place follows along the surface.
            PxVec3 motion = m_Current[i].pos - m_Previous[i].pos;
            PxVec3 sliding = motion - normal * motion.dot(normal);
            // Bringing the previous place closer shrinks the velocity Integrate will read:
            // friction 0.25 leaves three quarters of the sliding, 1 stops it.
            m_Previous[i].pos += sliding * m_Friction;
        }
    }
    // Virtual particles are weighted points between three cloth particles, tested so that the
    // surface between particles collides too. They set no touching flag and get no friction.
    for (PxU32 v = 0; v < m_VirtualCount; ++v)
    {
        const VirtualParticle& particle = m_Virtual[v];
        const PxVec3& w = m_VirtualWeights[particle.weight];
        PxU32 corners[3] = {particle.a, particle.b, particle.c};
        PxReal weights[3] = {w.x, w.y, w.z};
        PxVec3 position, previous;
        for (int k = 0; k < 3; ++k)
        {
            position += m_Current[corners[k]].pos * weights[k];
            previous += m_Previous[corners[k]].pos * weights[k];
        }
        PxVec3 pushed = position, normal;
        if (!PushOutOfShapes(pushed, previous, t, normal))
            continue;
        // Spread the push over the corners so that their weighted sum reaches the pushed place.
        PxReal norm = 0;
        // Fixed corners are left out, so the movable ones carry the whole push. With weights 0.5,
        // 0.5, 0 the norm is 0.5; each of the first two corners moves by the full push, and their
        // weighted sum moves by exactly that.
        for (int k = 0; k < 3; ++k)
            norm += m_Current[corners[k]].invWeight > 0 ? weights[k] * weights[k] : 0.0f;
        // Nothing can be moved when the corners that carry weight are all fixed.
        if (norm == 0)
            continue;
        PxVec3 push = (pushed - position) * (1.0f / norm);
        for (int k = 0; k < 3; ++k)
            if (m_Current[corners[k]].invWeight > 0)
                m_Current[corners[k]].pos += push * weights[k];
    }
}

// The fastest particle decides: the cloth sleeps once every particle has stayed below the
// threshold for the whole delay, and one faster step restarts the count.
void PxCloth::UpdateSleep(PxReal dt)
{
    if (m_SleepVelocity <= 0)
        return;
    PxReal fastest = 0;
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
        fastest = std::max(fastest, (m_Current[i].pos - m_Previous[i].pos).magnitudeSquared());
    // Current and previous places lie one iteration apart, so this count must match the one in
    // Step. A move of 0.001 in the last of 5 iterations of a 1/60 s step is a speed of 0.001 * 5 *
    // 60 = 0.3.
    PxU32 iterations = std::max(1u, PxU32(std::lround(m_SolverFrequency * dt)));
    PxReal speed = std::sqrt(fastest) * PxReal(iterations) / dt;
    m_QuietTime = speed < m_SleepVelocity ? m_QuietTime + dt : 0.0f;
    if (m_QuietTime >= kClothSleepDelay)
        m_Sleeping = true;
}
