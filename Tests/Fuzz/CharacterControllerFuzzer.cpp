// Fuzz target: the character controller's stored form over untrusted bytes. The first byte chooses the
// reader: the plain streamed read, the byte-swapped read, or the type-tree-driven read against the tree
// the code generates, stored as layout version 2 or (odd selector) version 1. Every read lands in a
// controller on a game object, which is then used as a scene uses it: the kit controller created from
// the settings (or refused with their messages), moved, measured and released.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
TypeTree g_ControllerTrees[2];
CharacterController* g_Controller = nullptr;

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    CreateJobQueue(0);
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPhysicsModuleClasses});
    CreateManagerFromCode(kTimeManagerSlot);
    CreateManagerFromCode(kPhysicsManagerSlot);
    GameObject& ground = CreateGameObject("Ground", "Transform", nullptr);
    ground.GetTransform().SetPosition(Vector3f(0, -0.5f, 0));
    AddComponentsByNames(ground, "BoxCollider", nullptr);
    static_cast<BoxCollider*>(ground.FindComponentByClassID(kClassBoxCollider))->SetSize(Vector3f(20, 1, 20));
    GameObject& player = CreateGameObject("Player", "Transform", nullptr);
    player.GetTransform().SetPosition(Vector3f(0, 1.1f, 0));
    AddComponentsByNames(player, "CharacterController", nullptr);
    g_Controller = static_cast<CharacterController*>(player.FindComponentByClassID(kClassCharacterController));
    for (int version = 0; version < 2; ++version)
    {
        GenerateObjectTypeTree(*g_Controller, g_ControllerTrees[version], kNoTransferFlags);
        g_ControllerTrees[version].GetNode(g_ControllerTrees[version].Root()).m_Version = 2 - version;
    }
}

CharacterController* NewController()
{
    auto* controller = static_cast<CharacterController*>(
        ProduceObject(kClassCharacterController, 0, kMemBaseObject, kCreateObjectDefault));
    controller->Reset();
    return controller;
}

// The read settings, handed to the controller on the player as a script would set them.
void Use(const CharacterController& read)
{
    CharacterController& controller = *g_Controller;
    controller.GetGameObject().GetTransform().SetPosition(Vector3f(0, 1.1f, 0));
    controller.SetSlopeLimit(read.GetSlopeLimit());
    controller.SetStepOffset(read.GetStepOffset());
    controller.SetSkinWidth(read.GetSkinWidth());
    controller.SetCenter(read.GetCenter());
    controller.SetRadius(read.GetRadius());
    controller.SetHeight(read.GetHeight());
    controller.Create(nullptr);
    for (const Vector3f& motion : {Vector3f(0.5f, -0.1f, 0), Vector3f(0, 0.3f, 2), Vector3f(-3, -1, 0)})
        controller.Move(motion);
    Vector3f center, extents;
    controller.GetBounds(center, extents);
    volatile float sink = center.x + extents.y + controller.GetVelocity().z;
    (void)sink;
    controller.Cleanup();
}

template <class Reader> void ReadStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    CharacterController* read = NewController();
    ReadStreamedFromFuzzInput<Reader>(*read, data, size, flags);
    Use(*read);
    DeleteObject(read);
}

void ReadThroughTree(const uint8_t* data, size_t size, const TypeTree& tree)
{
    CharacterController* read = NewController();
    ReadThroughTreeFromFuzzInput(*read, data, size, tree);
    Use(*read);
    DeleteObject(read);
}
} // namespace

// The default controller as the streamed writer writes it, behind the selector byte 2 (the tree read).
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Start();
        seed = StreamedSeed(2, *g_Controller);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0] % 4;
    data += 1;
    size -= 1;
    switch (selector)
    {
    case 0:
        ReadStreamed<StreamedReader>(data, size, kNoTransferFlags);
        break;
    case 1:
        ReadStreamed<SwappedReader>(data, size, kTransferByteSwapped);
        break;
    default:
        ReadThroughTree(data, size, g_ControllerTrees[selector - 2]);
        break;
    }
    return 0;
}
