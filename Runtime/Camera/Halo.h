#pragma once
// Halo (class ID 122): gives its game object a soft glow sprite in the halo manager while it is enabled
// on an active game object. The entry follows the transform (the transform-changed message) and takes
// the colour, size and the game object's layer.
//
// Serialized after the Behaviour fields: m_Color (ColorRGBA, one packed word "rgba"), m_Size. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassTable.h"

class Halo : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Halo, Behaviour)

public:
    Halo(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassHalo; }

    // Grey (128, 128, 128, 255), size 5.
    void Reset() override;
    void Awake(AwakeMode mode) override;
    // Deleted while registered: the entry goes with it.
    void CleanupBeforeDelete() override;
    void OnTransformChanged();

    PackedColorRGBA GetColor() const { return m_Color; }
    void SetColor(PackedColorRGBA color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    // 0 while not registered with the halo manager.
    int32_t GetHandle() const { return m_Handle; }

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    void RefreshEntry();

    PackedColorRGBA m_Color;
    float m_Size;
    int32_t m_Handle;
};

ZENTU_OBJECT_CLASS_TRAITS(Halo)

void AttachHaloClass();
