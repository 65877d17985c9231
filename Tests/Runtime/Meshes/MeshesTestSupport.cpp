/*
 * Sets up and restores the global state that the mesh tests run on: the current device, the
 * defaultable channels and the list of received messages. The list is one static shared by the
 * handlers and the tests, so records stay in it until a test clears them.
 */
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Messages.h"

// The old mask is read in the initialiser list, before the body overwrites it, so that the
// destructor can put it back.
ScopedRecordingDevice::ScopedRecordingDevice(uint32_t defaultableChannels)
    : m_Device(ZentuNew<RecordingDevice>(kMemGfxDevice)),
      m_SavedDefaultable(GetGraphicsCaps().defaultableVertexChannels)
{
    m_Device->fakeDeclarations = true;
    m_Device->releaseSharedData = true;
    SetGfxDevice(m_Device);
    GetGraphicsCaps().defaultableVertexChannels = defaultableChannels;
}

ScopedRecordingDevice::~ScopedRecordingDevice()
{
    GetGraphicsCaps().defaultableVertexChannels = m_SavedDefaultable;
    // No earlier device is reinstated: after the scope there is none.
    SetGfxDevice(nullptr);
}

Mesh* NewMesh()
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh != nullptr)
        mesh->Awake(kAwakeAddedFromCode);
    return mesh;
}

std::vector<MeshMessageRecord>& MeshMessages()
{
    static std::vector<MeshMessageRecord> records;
    return records;
}

namespace
{
void RecordMeshMessage(void* receiver, int messageID, MessageData& data)
{
    MeshMessages().push_back({messageID, receiver, data.value});
}
} // namespace

void RegisterMeshTestMessageHandlers()
{
    RegisterMessageHandler(kClassMeshFilter, kOnDidModifyMesh, &RecordMeshMessage, 0);
    RegisterMessageHandler(kClassMeshFilter, kOnDidModifyMeshBounds, &RecordMeshMessage, 0);
    RegisterMessageHandler(kClassMeshFilter, kOnDidModifyMeshDelete, &RecordMeshMessage, kClassMesh);
}
