#pragma once
// Linking of procedural packages: the materials of one link batch are pushed into one kit linking pass,
// their outputs reshaped into the formats and channel layouts the engine uploads, and linked into one
// block on which one kit engine handle is opened and shared. Runs on the substance worker only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/ProceduralTextures/SubstanceKit.h"
#include "Runtime/Textures/ProceduralMaterialData.h"

// Where failures that concern one material go (the system logs them on the main thread with the
// material's name).
class SubstanceErrorSink
{
public:
    virtual ~SubstanceErrorSink() = default;
    virtual void PostError(const char* message, int32_t materialInstanceID, uint32_t code) = 0;
};

// On return each copy of the batch either has linked data or carries kSubstanceBroken.
void PackSubstances(std::vector<ProceduralMaterialData>& batch, const SubstanceEngineContext& engineContext,
                    SubstanceErrorSink& errors);

// Whether the input's value is fixed in the linked data ("$outputsize" and "$randomseed" of a copy with
// kSubstanceConstSizeAndSeed), so that it is neither looked up in the link nor sent.
bool IsFixedInLink(const ProceduralMaterialData& copy, const SubstanceInput& input);

// Reshapes each output of the material being linked; 0 or the kit's code.
uint32_t ShuffleOutputs(SubstanceLinkerHandle* handle, std::vector<ProceduralOutputDesc>& outputs,
                        std::vector<SubstanceInput>& inputs);

// The kit's format code for an engine texture format.
uint32_t SubstanceFormatCode(TextureFormat format);

bool SaveLinkedDataToPackage(SubstancePackageData& package, const EngineString& prototypeName, const void* data,
                             size_t size);
bool HasLinkedData(const SubstancePackageData& package, const EngineString& prototypeName);
// The stored block, or null.
const SubstancePackageData::StoredBlock* GetLinkedData(const SubstancePackageData& package,
                                                       const EngineString& prototypeName);
