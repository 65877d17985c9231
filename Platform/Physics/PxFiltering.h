#pragma once
// Which shape pairs interact, and what the kit tells the host about them.
//
// Filtering: when two shapes' bounds first meet, the scene's filter shader decides the pair from the
// two shapes' simulation filter data and attributes. The answer is kept for the pair until the pair
// separates for good, a shape's simulation filter data is written, or PxScene::resetFiltering names
// one of the actors. Pairs of two static actors, and pairs of a kinematic actor with a static or
// kinematic one, never reach the shader (trigger pairs excepted: a trigger sees every actor but its
// own and static triggers skip static shapes).
//
// Events: after a simulation the scene's event callback receives, inside PxScene::fetchResults on
// the thread that calls it, the trigger pairs that started or stopped touching and the contact pairs
// whose flags asked for reports. Pointers in the reports are valid only during the call.
#include "Platform/Physics/PxFoundation.h"

class PxShape;
class PxActor;
class PxRigidActor;
class PxConstraint;

struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;

    PxFilterData() = default;
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

// Attributes the shader receives per shape: the actor type in the low bits, flags above.
typedef PxU32 PxFilterObjectAttributes;

struct PxFilterObjectType
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1
    };
};

struct PxFilterObjectFlag
{
    enum Enum : PxU32
    {
        eKINEMATIC = 0x10,
        eTRIGGER = 0x20
    };
};

// The shader's verdict. eKILL and eSUPPRESS both drop the pair for as long as the verdict is kept.
struct PxFilterFlag
{
    enum Enum : PxU16
    {
        eDEFAULT = 0,
        eKILL = 1,
        eSUPPRESS = 2
    };
};
typedef PxU16 PxFilterFlags;

// What a pair does and reports. Contacts are solved only with eSOLVE_CONTACT and eDETECT_DISCRETE_
// CONTACT; touch events are sent only for the bits that are set; eNOTIFY_CONTACT_POINTS adds the
// contact points (with the solver's impulses) to the report.
struct PxPairFlag
{
    enum Enum : PxU16
    {
        eSOLVE_CONTACT = 0x1,
        eNOTIFY_TOUCH_FOUND = 0x4,
        eNOTIFY_TOUCH_PERSISTS = 0x8,
        eNOTIFY_TOUCH_LOST = 0x10,
        eNOTIFY_CONTACT_POINTS = 0x200,
        eDETECT_DISCRETE_CONTACT = 0x400,
        eDETECT_CCD_CONTACT = 0x800
    };
};
typedef PxU16 PxPairFlags;

// Runs on the thread that runs the simulation task; it must only read data that does not change
// during a simulation.
typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                  PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                  PxPairFlags& pairFlags, const void* constantBlock,
                                                  PxU32 constantBlockSize);

// The shader of the kit's extensions: every pair is solved and reports nothing; trigger pairs report
// touch found and lost.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                              PxPairFlags& pairFlags, const void* constantBlock,
                                              PxU32 constantBlockSize);

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation = 0;
    // Points from the second shape towards the first.
    PxVec3 normal;
    PxU32 internalFaceIndex0 = 0xFFFFFFFF;
    PxU32 internalFaceIndex1 = 0xFFFFFFFF;
    // normal × the solver's impulse at this point (0 when the pair is not solved).
    PxVec3 impulse;
};

// The removed-shape bits are part of the interface but the kit never sets them: the contact pairs of a
// shape that is detached or released end without a report (its trigger pairs are reported, below).
struct PxContactPairFlag
{
    enum Enum : PxU16
    {
        eREMOVED_SHAPE_0 = 1,
        eREMOVED_SHAPE_1 = 2,
        // The points carry the solver's impulses.
        eHAS_IMPULSES = 4
    };
};

// One touching (or no longer touching) shape pair. shapes[i] belongs to the header's actors[i]. events
// holds the touch bits of PxPairFlag (found, persists, lost: a pair that met and parted within one
// simulation has found and lost together).
struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    const PxContactPairPoint* contactPoints = nullptr;
    PxU16 contactCount = 0;
    PxU16 flags = 0;
    PxU16 events = 0;

    // Copies up to bufferSize points; returns the number copied.
    PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const;
};

// Never set by the kit, for the same reason.
struct PxContactPairHeaderFlag
{
    enum Enum : PxU16
    {
        eREMOVED_ACTOR_0 = 1,
        eREMOVED_ACTOR_1 = 2
    };
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxU16 flags = 0;
};

struct PxTriggerPairFlag
{
    enum Enum : PxU8
    {
        eREMOVED_SHAPE_TRIGGER = 1,
        eREMOVED_SHAPE_OTHER = 2
    };
};

// status is eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST. A pair ended by removing one of its shapes
// (detached, released, its actor taken out of the scene) is reported lost with the removed flag; its
// shape pointer is then only a key and must not be followed.
struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxShape* otherShape = nullptr;
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    PxU8 flags = 0;
};

// A broken joint's report: its constraint, and the joint as the external reference (PxJoint.h).
struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr;
    PxU32 type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};
