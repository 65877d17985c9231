#pragma once
// FlareLayer (class ID 124): a camera draws lens flares only while its game object has one enabled. It
// gives the flare manager a brightness state for the camera while it is enabled and active. No
// serialized fields of its own. Main thread.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassTable.h"

class Camera;

class FlareLayer : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(FlareLayer, Behaviour)

public:
    FlareLayer(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassFlareLayer; }
    // Deleted while registered: the camera's state goes with it.
    void CleanupBeforeDelete() override;

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    Camera* GetCamera() const;
};

ZENTU_OBJECT_CLASS_TRAITS(FlareLayer)

void AttachFlareLayerClass();
