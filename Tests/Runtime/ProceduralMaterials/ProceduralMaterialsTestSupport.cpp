/*
 * Prepares the object model for the whole test program and a fresh device, package and substance
 * system for each test. The builders make textures and materials over that package and record
 * them, and TearDown waits for the system, destroys them and then undoes SetUp in reverse order.
 * The resolver is a plain function that cannot reach the fixture, so the package is shared with it
 * through a file-level pointer.
 */
#include "Tests/Runtime/ProceduralMaterials/ProceduralMaterialsTestSupport.h"

#include <algorithm>

#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// Borrowed from the running fixture, which releases it; null between tests.
SubstancePackageData* s_Package = nullptr;

SubstancePackageData* ResolveTestPackage(int instanceID)
{
    return instanceID == kTestPackageID ? s_Package : nullptr;
}

void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterProceduralMaterialClass();
    RegisterProceduralTextureClass();
    RegisterSubstanceArchiveClass();
}

// The initialiser runs before main, so the environment is in place when the tests start.
// GoogleTest owns the object.
const testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterTestProgramClasses));
} // namespace

bool IsPlaceholder(const RecordedUpload& upload)
{
    const std::vector<uint8_t> red = {0xFF, 0x00, 0x00, 0xFF};
    return upload.width == 1 && upload.height == 1 && upload.format == kTexFormatARGB32 && upload.bytes == red;
}

void ProceduralMaterialTest::SetUp()
{
    // Created first and reset last, so that a device exists for as long as textures and the system
    // do.
    device = std::make_unique<ScopedTextureDevice>();
    const std::vector<uint8_t> bytes = MakeTestPackage({"bricks"}, 2);
    package = CreateSubstancePackageData(bytes.data(), bytes.size());
    s_Package = package;
    SetSubstancePackageResolver(&ResolveTestPackage);
    system = CreateSubstanceSystem(nullptr);
    ASSERT_NE(nullptr, system);
}

void ProceduralMaterialTest::TearDown()
{
    // Pending work must end before the objects it computes for are destroyed.
    system->WaitForAll();
    // Newest first: NewMaterial records its two textures before the material, so the material goes
    // before the textures it refers to.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroyObjectImmediate(*it);
    made.clear();
    DestroySubstanceSystem();
    // The resolver and its pointer are cleared before the package is released, so no lookup can
    // return a dangling pointer.
    SetSubstancePackageResolver(nullptr);
    s_Package = nullptr;
    ReleaseSubstancePackageData(package);
    device.reset();
}

ProceduralTexture* ProceduralMaterialTest::NewOutputTexture(uint32_t packageIdentifier, int32_t format)
{
    auto* texture = static_cast<ProceduralTexture*>(
        ProduceObject(kClassProceduralTexture, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // The descriptor is filled in between Reset and Awake, so that Awake finds the output and
    // format already chosen.
    texture->GetOutputDesc().uid.package = packageIdentifier;
    texture->GetOutputDesc().Format = format;
    texture->GetOutputDesc().m_Mipmaps = 1;
    texture->Awake(kAwakeAddedFromCode);
    made.push_back(texture);
    return texture;
}

ProceduralMaterial* ProceduralMaterialTest::NewMaterial(int32_t loadingBehavior, bool awake)
{
    ProceduralTexture* colour = NewOutputTexture(kTestColourOutput);
    ProceduralTexture* checker = NewOutputTexture(kTestCheckerOutput);
    auto* material = static_cast<ProceduralMaterial*>(
        ProduceObject(kClassProceduralMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->SetName("Bricks");
    ProceduralMaterialFields& fields = material->GetFields();
    fields.m_SubstancePackage.m_InstanceID = kTestPackageID;
    // The order matters: tests take m_Textures[0] to be the colour output.
    fields.m_Textures = {{colour->GetInstanceID()}, {checker->GetInstanceID()}};
    fields.data.m_PrototypeName = "bricks";
    fields.data.m_LoadingBehavior = loadingBehavior;
    SubstanceInput cells;
    cells.name = "cells";
    cells.internalIdentifier = kTestCellsInput;
    cells.internalType = kSubstanceInputInteger;
    cells.value.scalar[0] = 2;
    // Ties "cells" to the checker alone; the "$time" input below lists no output.
    cells.alteredTexturesUID = {kTestCheckerOutput};
    fields.data.m_Inputs.push_back(cells);
    SubstanceInput time;
    time.name = "$time";
    time.internalIdentifier = kTestTimeInput;
    time.internalType = kSubstanceInputFloat1;
    fields.data.m_Inputs.push_back(time);
    // Recorded even when left asleep, so TearDown destroys it either way.
    made.push_back(material);
    if (awake)
        material->Awake(kAwakeAddedFromCode);
    return material;
}

void ProceduralMaterialTest::Destroy(Object* object)
{
    // Taken off the list first, or TearDown would destroy the object a second time.
    made.erase(std::remove(made.begin(), made.end(), object), made.end());
    DestroyObjectImmediate(object);
}
