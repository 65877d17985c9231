// Fuzz target: the procedural package archive's stored form over untrusted bytes. The first byte
// chooses the reader: the plain streamed read, the byte-swapped read, or the type-tree-driven read
// against the tree the code generates. Whatever the bytes, the archive ends with package data whose
// bytes are all readable, and a second read replaces it without leaking the first.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"

namespace
{
TypeTree g_ArchiveTree;

SubstanceArchive* NewArchive()
{
    auto* archive = static_cast<SubstanceArchive*>(
        ProduceObject(kClassSubstanceArchive, 0, kMemBaseObject, kCreateObjectDefault));
    archive->Reset();
    return archive;
}

void RegisterProceduralClasses()
{
    RegisterProceduralMaterialClass();
    RegisterProceduralTextureClass();
    RegisterSubstanceArchiveClass();
}

void StartArchiveReader()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                      &RegisterProceduralClasses});
    SubstanceArchive* archive = NewArchive();
    GenerateObjectTypeTree(*archive, g_ArchiveTree, kNoTransferFlags);
    DeleteObject(archive);
}

void Touch(const SubstanceArchive& archive)
{
    const SubstancePackageData* package = archive.GetPackageData();
    if (package == nullptr)
        std::abort();
    volatile uint32_t sink = 0;
    for (uint8_t byte : package->bytes)
        sink = sink + byte;
}
} // namespace

// The test package of two graphs and two material references, behind the selector byte 0.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        StartArchiveReader();
        SubstanceArchive* archive = NewArchive();
        const std::vector<uint8_t> package = MakeTestPackage({"bricks", "stone"}, 2);
        archive->SetPackageBytes(package.data(), package.size());
        archive->GetMaterials() = {PPtr<ProceduralMaterial>(12), PPtr<ProceduralMaterial>(-4)};
        seed = StreamedSeed(0, *archive);
        DeleteObject(archive);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartArchiveReader();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0] % 3;
    data += 1;
    size -= 1;
    SubstanceArchive* archive = NewArchive();
    for (int pass = 0; pass < 2; ++pass)
    {
        if (selector == 0)
            ReadStreamedFromFuzzInput<StreamedReader>(*archive, data, size, kNoTransferFlags);
        else if (selector == 1)
            ReadStreamedFromFuzzInput<SwappedReader>(*archive, data, size, kTransferByteSwapped);
        else
            ReadThroughTreeFromFuzzInput(*archive, data, size, g_ArchiveTree);
        Touch(*archive);
    }
    DeleteObject(archive);
    return 0;
}
