#pragma once
// What the mesh tests share: a device that records the vertex declarations it is asked for, meshes
// made the way scripts make them, and a record of the mesh messages their users received.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/Meshes/Mesh.h"
#include "Tests/Support/RecordingDevice.h"

// Installs a RecordingDevice as the main-thread device and the given defaultable channels for the
// test's lifetime. Each new layout gets a distinct fake declaration (1, 2, ...); shared data handed
// to the device is given back for real.
class ScopedRecordingDevice
{
public:
    explicit ScopedRecordingDevice(uint32_t defaultableChannels = 0);
    ~ScopedRecordingDevice();
    RecordingDevice& Get() { return *m_Device; }

private:
    RecordingDevice* m_Device;
    uint32_t m_SavedDefaultable;
};

// A mesh produced by its factory with a run-time instance ID and awoken, as scripts create one.
Mesh* NewMesh();

struct MeshMessageRecord
{
    int messageID;
    void* receiver;
    intptr_t value;
};
std::vector<MeshMessageRecord>& MeshMessages();
// Registers the recording handlers for the three mesh messages on MeshFilter (the test user class).
void RegisterMeshTestMessageHandlers();
