#pragma once
// The kit's package format: named graphs of small generators (noise, gradient, checker, blend, colour,
// shuffle) driven by inputs. Linked data is one merged graph in the same record form. Authoring tools
// write packages with WriteSubstancePackage.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum SubstanceGenerator : uint32_t
{
    kSubstanceNoise = 0,    // value noise: params[0] cells; "$randomseed" and "$time" move it
    kSubstanceGradient = 1, // params[0] 0 horizontal, 1 vertical
    kSubstanceChecker = 2,  // refs[0] an integer input giving the cells, else params[0]
    kSubstanceBlend = 3,    // refs[0], refs[1] outputs; refs[2] a float input as the factor, else params[0]
    kSubstanceColour = 4,   // params[0..3] RGBA in [0, 1]
    kSubstanceShuffle = 5,  // refs[i] outputs, channels[i] their channel, levels[2i..2i+1] when remapped
    kSubstanceGeneratorCount = 6,
};

struct SubstanceKitInput
{
    uint32_t identifier = 0;
    uint32_t type = 0;
    std::string name;
    uint32_t value[4] = {};
    bool constant = false; // fixed by the linker: no longer offered by the engine
    uint32_t graph = 0;    // in linked data, which pushed graph the input came from
};

struct SubstanceKitOutput
{
    uint32_t identifier = 0;
    uint32_t generator = kSubstanceColour;
    uint32_t usage = 0;
    uint32_t format = 0; // format code
    uint32_t mipCount = 1;
    uint32_t refs[4] = {};
    uint32_t channels[4] = {0, 1, 2, 3};
    float params[4] = {};
    float levels[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    uint32_t remap = 0;
    bool selected = true;
    uint32_t graph = 0; // in linked data, which pushed graph the output came from
};

struct SubstanceKitGraph
{
    std::string name;
    std::vector<SubstanceKitInput> inputs;
    std::vector<SubstanceKitOutput> outputs;
};

// Whether slot i of a generator's refs names an output (else an input, or nothing when 0).
bool SubstanceRefIsOutput(uint32_t generator, int slot);

std::vector<uint8_t> WriteSubstancePackage(const std::vector<SubstanceKitGraph>& graphs);
// False for bytes that are not a whole, well-formed package.
bool ReadSubstancePackage(const void* bytes, size_t count, std::vector<SubstanceKitGraph>& graphs);

std::vector<uint8_t> WriteSubstanceLinkedData(const SubstanceKitGraph& graph);
bool ReadSubstanceLinkedData(const void* bytes, size_t count, SubstanceKitGraph& graph);
