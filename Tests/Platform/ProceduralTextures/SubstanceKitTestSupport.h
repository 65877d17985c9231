#pragma once
// A small package and an engine context that keeps every finished output, for the kit's tests and the
// procedural materials' tests.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ProceduralTextures/SubstanceKit.h"
#include "Platform/ProceduralTextures/SubstancePackage.h"

// Identifiers of the test graph "bricks".
constexpr uint32_t kTestColourOutput = 10;   // constant colour (1, 0, 0, 1)
constexpr uint32_t kTestCheckerOutput = 11;  // checker driven by kTestCellsInput
constexpr uint32_t kTestBlendOutput = 12;    // blend of the two, factor kTestBlendInput
constexpr uint32_t kTestNoiseOutput = 13;
constexpr uint32_t kTestCellsInput = 1;      // integer
constexpr uint32_t kTestBlendInput = 2;      // float
constexpr uint32_t kTestOutputSizeInput = 3; // "$outputsize", integer 2
constexpr uint32_t kTestSeedInput = 4;       // "$randomseed"
constexpr uint32_t kTestTimeInput = 5;       // "$time"

// The test graph under the name, with output size 2^sizeLog2 square and identifierBase added to every
// identifier above.
SubstanceKitGraph MakeTestGraph(const std::string& name = "bricks", int sizeLog2 = 3, uint32_t identifierBase = 0);
// One graph per name; graph i has identifier base 100 x i, so identifiers are unique in the package.
std::vector<uint8_t> MakeTestPackage(const std::vector<std::string>& graphNames = {"bricks"}, int sizeLog2 = 3);

struct CapturedOutput
{
    uint32_t identifier;
    SubstanceOutputResult result;
    size_t bytes; // what OnMalloc was asked for
};

// An engine context whose pixels come from the "Substance" label; frees them on destruction.
class CapturingEngineContext
{
public:
    CapturingEngineContext();
    ~CapturingEngineContext();
    CapturingEngineContext(const CapturingEngineContext&) = delete;
    CapturingEngineContext& operator=(const CapturingEngineContext&) = delete;

    const SubstanceEngineContext* Get() const { return &context_; }
    std::vector<CapturedOutput> outputs;
    bool failAllocations = false;

private:
    static void OnOutputCompleted(SubstanceHandle*, uint32_t identifier, const SubstanceOutputResult& result, void* user);
    static void* OnMalloc(size_t bytes, size_t alignment, void* user);
    static void OnFree(void* pointer, void* user);

    SubstanceEngineContext context_;
    size_t lastAllocation_ = 0;
};

// Links one package as-is (every output selected) and returns a copy of the linked data.
std::vector<uint8_t> LinkAsIs(const std::vector<uint8_t>& package);

std::vector<uint8_t> HardResources(uint8_t processorUse, uint64_t budget);
