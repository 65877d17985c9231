#pragma once
// Computation requests: for one material copy, what must be computed (changed inputs and the outputs
// they alter, outputs not yet generated, every output of a readable material), sent to the kit handle
// of its linked data, computed, and left in the host's result map; outputs a caching material already
// has on disk are read from there instead. Runs on the substance worker only and touches no object.
#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Textures/ProceduralOutputCache.h"
#include "Runtime/Textures/SubstanceLinking.h"

// What a computation reports into: the system on the worker, or a test.
class SubstanceComputationHost : public SubstanceErrorSink
{
public:
    // Makes the linked data's handle the one with the active memory budget.
    virtual void SetActiveHandle(LinkedSubstanceData* linked) = 0;

    // Linked output identifier to the output's descriptor: how the kit's completion report finds the
    // texture an output goes to.
    std::map<uint32_t, ProceduralOutputDesc> outputMap;
    SubstanceResultMap results;
};

// Puts a finished output into the host's result map under its texture (the engine context's report);
// outputs nobody asked for have their pixels freed.
void ReportSubstanceOutput(SubstanceComputationHost& host, uint32_t linkedIdentifier,
                           const SubstanceOutputResult& result, const SubstanceEngineContext& context);

// True when the result map holds the outcome to post (computed or read from the cache), false when
// nothing had to be computed.
bool StartSubstanceComputation(ProceduralMaterialData& copy, SubstanceComputationHost& host, BundleCache* cache,
                               const SubstanceEngineContext& context);

// Sends the inputs of one pass (0 the values, 1 the hints); changed and wanted collect what they alter.
void ApplyInputs(ProceduralMaterialData& copy, bool& changed, int pass, std::set<uint32_t>& wanted,
                 SubstanceErrorSink& errors);
// Asks the kit for the wanted outputs not in fromCache, entering them in the host's output map.
void ApplyOutputs(ProceduralMaterialData& copy, bool& changed, int pass, std::set<uint32_t>& wanted,
                  const std::set<uint32_t>& fromCache, SubstanceComputationHost& host);
