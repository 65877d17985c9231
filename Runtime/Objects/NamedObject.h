#pragma once
// NamedObject: the abstract base of the engine's assets (meshes, textures, materials, shaders, text
// assets, clips, fonts, bundles, ...). It adds a name, held as an interned string so that names equal
// to a common string cost nothing, and serialized as "m_Name".
//
// Main thread, except that the loader reads names on its thread.
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/InternedName.h"
#include "Runtime/Objects/ObjectTransfer.h"

class NamedObject : public EditorExtension
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(NamedObject, EditorExtension)

public:
    NamedObject(MemoryLabel label, ObjectCreationMode mode);
    ~NamedObject() override;

    int GetClassIDVirtual() const override { return kClassNamedObject; }
    const char* GetName() const override { return m_Name.c_str(); }
    // Interns the text under the object's label; an equal text changes (and allocates) nothing.
    void SetName(const char* name) override;

private:
    InternedName m_Name;
};

ZENTU_OBJECT_CLASS_TRAITS(NamedObject)

void AttachNamedObjectClass();
