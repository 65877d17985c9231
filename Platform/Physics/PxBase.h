#pragma once
// The common base of the kit's objects: their concrete type, release, and their storage, which comes
// from the foundation's allocator like every other kit allocation.
#include <cstddef>

#include "Platform/Physics/PxFoundation.h"

struct PxConcreteType
{
    enum Enum : PxU16
    {
        eUNDEFINED = 0,
        eMATERIAL = 1,
        eSHAPE = 2,
        eRIGID_STATIC = 3,
        eRIGID_DYNAMIC = 4,
        eTRIANGLE_MESH = 5,
        eCONVEX_MESH = 6,
        eHEIGHTFIELD = 7,
        eCLOTH = 8,
        eCLOTH_FABRIC = 9
    };
};

class PxBase
{
public:
    PxConcreteType::Enum getConcreteType() const { return m_ConcreteType; }
    // Destroys the object; what else goes with it is said where each kind is declared.
    virtual void release() = 0;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* pointer);

protected:
    explicit PxBase(PxConcreteType::Enum type) : m_ConcreteType(type) {}
    virtual ~PxBase() = default;

private:
    PxConcreteType::Enum m_ConcreteType;
};
