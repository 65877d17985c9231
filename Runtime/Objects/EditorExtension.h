#pragma once
// EditorExtension: the empty class between Object and GameObject, Component and NamedObject. It has
// no fields and no behaviour of its own; it can be produced (class ID 18).
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

class EditorExtension : public Object
{
public:
    EditorExtension(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassEditorExtension; }
};

ZENTU_OBJECT_CLASS_TRAITS(EditorExtension)

// Attaches the factory and size to the class table (called by RegisterObjectsModuleClasses).
void AttachEditorExtensionClass();
