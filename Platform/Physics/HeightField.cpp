/*
 * Copies a caller's grid of samples and derives from it a height array in Bullet's order, the
 * height range and whether there are holes. createHeightField checks the descriptor, allocates,
 * copies the samples and then calls Build, which reads those copies, so the order is fixed. The
 * field is shared by reference count and frees both arrays when the last reference goes.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxMeshes.h"
#include "Platform/Physics/PxPhysics.h"

namespace
{
// Bounds what a descriptor can make the kit allocate.
constexpr PxU32 kMaxHeightFieldSamples = 1u << 26;
} // namespace

bool PxHeightFieldDesc::isValid() const
{
    // The product is taken in size_t so that it can't wrap in 32 bits, where 65536 × 65536 would
    // give 0 and pass the limit.
    return format == PxHeightFieldFormat::eS16_TM && nbRows >= 2 && nbColumns >= 2 &&
           size_t(nbRows) * nbColumns <= kMaxHeightFieldSamples && samples.data != nullptr &&
           samples.stride >= sizeof(PxHeightFieldSample) && std::isfinite(thickness) &&
           std::isfinite(convexEdgeThreshold);
}

PxHeightField::PxHeightField(PxU32 rows, PxU32 columns, PxReal thickness)
    : PxBase(PxConcreteType::eHEIGHTFIELD), m_Rows(rows), m_Columns(columns), m_Thickness(thickness)
{
    size_t count = size_t(rows) * columns;
    m_Samples = static_cast<PxHeightFieldSample*>(KitAllocate(count * sizeof(PxHeightFieldSample)));
    m_Heights = static_cast<float*>(KitAllocate(count * sizeof(float)));
    // m_Samples ends up null when either allocation failed, so that one pointer tells whether both
    // arrays exist.
    if (m_Heights == nullptr)
    {
        KitFree(m_Samples);
        m_Samples = nullptr;
    }
}

PxHeightField::~PxHeightField()
{
    KitFree(m_Samples);
    KitFree(m_Heights);
}

PxHeightFieldSample PxHeightField::getSample(PxU32 row, PxU32 column) const
{
    // Indices past the edge read the last row or column: in a 3 × 4 field, (5, 1) becomes (2, 1),
    // entry 9.
    row = std::min(row, m_Rows - 1);
    column = std::min(column, m_Columns - 1);
    return m_Samples[size_t(row) * m_Columns + column];
}

PxReal PxHeightField::getHeight(PxU32 row, PxU32 column) const
{
    return PxReal(getSample(row, column).height);
}

// Bullet reads heights with X (our rows) running fastest.
void PxHeightField::Build()
{
    // A start of 0 would stretch the range of a field lying wholly above or below 0.
    m_MinHeight = m_MaxHeight = PxReal(m_Samples[0].height);
    for (PxU32 row = 0; row < m_Rows; ++row)
    {
        for (PxU32 column = 0; column < m_Columns; ++column)
        {
            PxReal height = PxReal(m_Samples[size_t(row) * m_Columns + column].height);
            // With 2 rows and 3 columns, sample (1, 0) goes from entry 3 to entry 1.
            m_Heights[size_t(column) * m_Rows + row] = height;
            m_MinHeight = std::min(m_MinHeight, height);
            m_MaxHeight = std::max(m_MaxHeight, height);
            m_HasHoles = m_HasHoles || IsHole(row, column, 0) || IsHole(row, column, 1);
        }
    }
}

void PxHeightField::release()
{
    RemoveReference();
}

void PxHeightField::RemoveReference()
{
    if (--m_References == 0)
        delete this;
}

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    if (!desc.isValid())
    {
        KIT_INVALID("PxPhysics::createHeightField", "the descriptor is not valid (at least 2 × 2 samples of format "
                                                    "eS16_TM, a sample stride, finite thickness).");
        return nullptr;
    }
    PxHeightField* field = new PxHeightField(desc.nbRows, desc.nbColumns, desc.thickness);
    if (field == nullptr || !field->Allocated())
    {
        KIT_REPORT(PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createHeightField: out of memory.");
        if (field != nullptr)
            field->release();
        return nullptr;
    }
    const unsigned char* source = static_cast<const unsigned char*>(desc.samples.data);
    // Steps by the caller's stride, so samples may sit inside larger records; memcpy asks no
    // alignment of them.
    for (size_t i = 0; i < size_t(desc.nbRows) * desc.nbColumns; ++i)
        std::memcpy(&field->Samples()[i], source + i * desc.samples.stride, sizeof(PxHeightFieldSample));
    field->Build();
    return field;
}
