#pragma once
// What the procedural material tests share. The player registers neither procedural class and creates
// no substance system; this program registers them and the package archive, and a fixture creates the system with its
// worker thread and engine context, a package the materials resolve, and a recording device.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

// The instance ID under which the test package resolves.
constexpr int kTestPackageID = 424242;

class ProceduralMaterialTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A computed output texture of the test graph's output, raw (RGBA32) unless format says otherwise.
    ProceduralTexture* NewOutputTexture(uint32_t packageIdentifier, int32_t format = 1);
    // A material of "bricks" over the colour and checker outputs, with the integer input "cells" feeding
    // the checker; awake unless asked not to.
    ProceduralMaterial* NewMaterial(int32_t loadingBehavior, bool awake = true);
    // Destroys what the test made and lets the system drop what it still held for it.
    void Destroy(Object* object);

    std::unique_ptr<ScopedTextureDevice> device;
    SubstanceSystem* system = nullptr;
    SubstancePackageData* package = nullptr;
    std::vector<Object*> made;
};

// Whether the upload is the one-pixel FF 00 00 FF placeholder.
bool IsPlaceholder(const RecordedUpload& upload);
