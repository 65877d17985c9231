#pragma once
// The physics kit's foundation: the plain value types every other kit header uses (vectors,
// quaternions, poses, boxes), the error codes, and the two callbacks the host hands the kit when it
// starts it: where memory comes from and where reports go.
//
// The kit is our own rigid-body kit on Bullet 3. Its interface is the shape the engine's physics code
// calls: a foundation, one physics object, scenes, actors, shapes, materials, filter and event
// callbacks, and task dispatch through the host's job system.
//
// Threads: the foundation is created and released on the main thread. The allocator and the error
// callback may be called from any thread that runs kit work.
#include <cmath>
#include <cstdint>

typedef uint32_t PxU32;
typedef int32_t PxI32;
typedef uint16_t PxU16;
typedef uint8_t PxU8;
typedef uint64_t PxU64;
typedef float PxReal;
typedef float PxF32;

// The kit's one interface version. A caller built against another version is refused.
constexpr PxU32 PX_PHYSICS_VERSION = 0x03030100;

struct PxVec3
{
    PxReal x = 0, y = 0, z = 0;

    PxVec3() = default;
    constexpr PxVec3(PxReal ax, PxReal ay, PxReal az) : x(ax), y(ay), z(az) {}

    PxVec3 operator+(const PxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    PxVec3 operator-(const PxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    PxVec3 operator-() const { return {-x, -y, -z}; }
    PxVec3 operator*(PxReal s) const { return {x * s, y * s, z * s}; }
    PxVec3& operator+=(const PxVec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    PxVec3 cross(const PxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    PxReal magnitudeSquared() const { return dot(*this); }
    PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
};

// Rotation quaternion (x, y, z, w).
struct PxQuat
{
    PxReal x = 0, y = 0, z = 0, w = 1;

    PxQuat() = default;
    constexpr PxQuat(PxReal ax, PxReal ay, PxReal az, PxReal aw) : x(ax), y(ay), z(az), w(aw) {}

    PxReal magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    // The kit's tolerance for a rotation handed in from outside: finite and within 0.01 of unit length
    // (the engine checks the same bound before it calls). The kit stores it normalised.
    bool isSane() const { return isFinite() && std::fabs(magnitude() - 1.0f) < 0.01f; }
    PxQuat getNormalized() const
    {
        PxReal m = magnitude();
        return m > 0 ? PxQuat(x / m, y / m, z / m, w / m) : PxQuat();
    }
    PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    PxQuat operator*(const PxQuat& q) const
    {
        return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    PxVec3 rotate(const PxVec3& v) const
    {
        PxVec3 u(x, y, z);
        PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
};

// A rigid pose: rotation q, then translation p.
struct PxTransform
{
    PxQuat q;
    PxVec3 p;

    PxTransform() = default;
    explicit PxTransform(const PxVec3& position) : p(position) {}
    explicit PxTransform(const PxQuat& rotation) : q(rotation) {}
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}

    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    PxTransform getInverse() const { return PxTransform(q.rotateInv(-p), q.getConjugate()); }
    // this × other: other's pose expressed in this frame.
    PxTransform transform(const PxTransform& other) const { return PxTransform(transform(other.p), q * other.q); }
    PxTransform operator*(const PxTransform& other) const { return transform(other); }
    bool isFinite() const { return q.isFinite() && p.isFinite(); }
    bool isSane() const { return p.isFinite() && q.isSane(); }
};

struct PxBounds3
{
    PxVec3 minimum, maximum;
    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
};

// Report codes. A report is passed on only when its code is in the foundation's error level.
struct PxErrorCode
{
    enum Enum : PxI32
    {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
        eMASK_ALL = -1
    };
};

// Where every kit allocation goes, the kit's own objects and Bullet's alike. Blocks must be 16-byte
// aligned. Called from any thread running kit work; the implementation must be thread-safe and must
// outlive every kit object.
class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

// Where kit reports go: the code, the kit's message text, the kit source file and line. Called from
// any thread running kit work.
class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxFoundation
{
public:
    // Reports whose code is not in the mask are dropped. All codes by default.
    void setErrorLevel(PxErrorCode::Enum mask = PxErrorCode::eMASK_ALL) { m_ErrorLevel = mask; }
    PxErrorCode::Enum getErrorLevel() const { return m_ErrorLevel; }
    PxAllocatorCallback& getAllocatorCallback() const { return *m_Allocator; }
    PxErrorCallback& getErrorCallback() const { return *m_ErrorCallback; }
    // Fails (invalid operation) while a physics object made from this foundation still exists.
    void release();

private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    friend class PxPhysics;
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : m_Allocator(&allocator), m_ErrorCallback(&errors) {}

    PxAllocatorCallback* m_Allocator;
    PxErrorCallback* m_ErrorCallback;
    PxErrorCode::Enum m_ErrorLevel = PxErrorCode::eMASK_ALL;
    int m_PhysicsCount = 0;
};

// Starts the kit: one foundation per process. A version other than PX_PHYSICS_VERSION is reported
// (invalid operation) to the given error callback and answers null; so does a second foundation.
// The first foundation also routes Bullet's own allocations to the allocator, once for the process:
// Bullet objects made outside the kit before that must be gone by then.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
// The foundation of the process, or null.
PxFoundation* PxGetFoundation();
