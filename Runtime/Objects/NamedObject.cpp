#include "Runtime/Objects/NamedObject.h"

#include <cstring>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Objects/ClassTable.h"

NamedObject::NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode)
{
    m_Name.InitEmpty();
}

NamedObject::~NamedObject()
{
    m_Name.Release();
}

void NamedObject::SetName(const char* name)
{
    if (std::strcmp(m_Name.c_str(), name) == 0)
        return;
    InternNameString(m_Name, name, GetMemoryLabel());
}

template <class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsRemapping)
        return;
    ScratchString text;
    if constexpr (!TransferFunction::kIsReading)
        text = m_Name.c_str();
    transfer.Transfer(text, "m_Name", kMetaHidden);
    if constexpr (TransferFunction::kIsReading)
    {
        // A string read from a file may hold a zero byte; the name ends there, as it would in any
        // C-string use of it.
        InternNameString(m_Name, text.c_str(), kMemString);
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(NamedObject)

void AttachNamedObjectClass()
{
    AttachClassImplementation(kClassNamedObject, {nullptr, int(sizeof(NamedObject)), nullptr, nullptr, nullptr});
}

