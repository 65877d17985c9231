#pragma once
// ProceduralMaterial (class 185): a material whose textures the procedural-texture kit computes from a
// package and named inputs. It talks to the substance system only through copies of its
// ProceduralMaterialData: it queues links and computations, and takes finished copies back.
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/ProceduralMaterialData.h"

constexpr int kClassProceduralMaterial = 185;

class ProceduralMaterial : public Material
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(ProceduralMaterial, Material)

public:
    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    int GetClassIDVirtual() const override { return kClassProceduralMaterial; }
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;

    // A runtime copy of source sharing its textures until it is rebuilt.
    static ProceduralMaterial* Clone(const ProceduralMaterial& source);

    void RebuildTextures();
    void SetInputByName(const char* name, const float value[4]);
    void SetInputValue(SubstanceInput& input, const SubstanceValue& value);
    void UpdateAnimation(float time);
    void ApplyComputedData(const ProceduralMaterialData& copy);
    void ReleaseLinkedData();
    void BuildTextureLists();
    // Waits for every computation, then unloads and uploads the outputs of every procedural material.
    static void ReloadAll(bool unload, bool upload);

    ProceduralMaterialData& GetData() { return m_Fields.data; }
    const ProceduralMaterialData& GetData() const { return m_Fields.data; }
    ProceduralMaterialFields& GetFields() { return m_Fields; }
    int GetPendingComputations() const { return m_Fields.pendingComputations; }
    void LowerPendingComputations() { --m_Fields.pendingComputations; }
    bool IsBroken() const { return (m_Fields.data.m_Flags & kSubstanceBroken) != 0; }
    bool IsReadable() const { return (m_Fields.data.m_Flags & kSubstanceReadable) != 0; }

private:
    void ResolveAlphaSources();
    void TakePrivateTextures();
    void RefreshOutputsFromTextures();
    void UpdateTextureInput(SubstanceInput& changed);
    bool IsBakedWhilePlaying() const;

    ProceduralMaterialFields m_Fields;
};

ZENTU_OBJECT_CLASS_TRAITS(ProceduralMaterial)

// What a package reference that names no SubstanceArchive resolves to (tools that keep packages
// outside the object model install one), or null when missing.
typedef SubstancePackageData* (*SubstancePackageResolver)(int instanceID);
void SetSubstancePackageResolver(SubstancePackageResolver resolver);

// Tests and tools that use procedural materials register the class; the player does not.
void RegisterProceduralMaterialClass();
