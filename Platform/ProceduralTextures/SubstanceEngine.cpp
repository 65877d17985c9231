/*
 * Computes texture outputs from a linked graph and hands them to the host as encoded mip chains. A
 * handle keeps the graph with its current input values; setting an input changes those values,
 * pushing outputs queues identifiers, and HandleStart works the queue off on the calling thread.
 * For each output an Evaluator follows its references to other outputs and caches their pixels,
 * then ComputeOutput halves the result level by level, encodes each level and calls
 * OnOutputCompleted. Inputs must be set before the start that should use them, since values are
 * read at that time and not when an output is pushed.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "Platform/ProceduralTextures/SubstanceEncoding.h"
#include "Platform/ProceduralTextures/SubstanceKit.h"
#include "Platform/ProceduralTextures/SubstancePackage.h"

// A handle over linked data: the inputs the engine offers (the ones the linker did not fix), their
// current values, and the outputs pushed for the next start.
struct SubstanceHandle
{
    SubstanceEngineContext context;
    SubstanceKitGraph graph;
    std::vector<size_t> offeredInputs; // indices into graph.inputs
    // Identifiers in the order pushed. Duplicates are kept, so an output pushed twice is computed
    // and reported twice.
    std::vector<uint32_t> pending;
    std::vector<SubstanceImageDesc> images; // per graph input; width 0 when unset
    std::vector<std::string> strings;       // per graph input
    uint64_t memoryBudget = 0;
};

namespace
{
// Largest output side, as a base-2 logarithm: bounds what damaged data can ask for.
constexpr int kMaxSizeLog2 = 11;

// Distinct outputs one computation may evaluate: with the size limit, bounds the memory that damaged
// linked data can make a computation take.
constexpr size_t kMaxEvaluatedOutputs = 32;

// RGBA8 rows without padding: rgba holds width * height * 4 bytes.
struct Pixels
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Clamps to 0..1 and rounds to the nearest byte, halves upwards: 0.5 becomes 127.5 and then 128.
uint8_t ToByte(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Identifier 0 stands for no input and finds nothing, even if an input carries it, so callers fall
// back to their fixed parameter.
const SubstanceKitInput* FindInput(const SubstanceHandle& handle, uint32_t identifier)
{
    for (const SubstanceKitInput& input : handle.graph.inputs)
        if (input.identifier == identifier && identifier != 0)
            return &input;
    return nullptr;
}

// The graph's own input of that name: every pushed graph has its own "$outputsize", "$randomseed" and "$time".
const SubstanceKitInput* FindInputNamed(const SubstanceHandle& handle, const char* name, uint32_t graph)
{
    for (const SubstanceKitInput& input : handle.graph.inputs)
        if (input.name == name && input.graph == graph)
            return &input;
    return nullptr;
}

// Input values are stored as raw 32-bit words. Infinities and NaN read as 0, which keeps them out
// of the size and pixel arithmetic.
float AsFloat(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, 4);
    return std::isfinite(v) ? v : 0.0f;
}

// Component 0 is the width and 1 the height. A graph without the input gets 8, a side of 256; the
// clamp keeps sides between 1 and 2048.
int OutputSizeLog2(const SubstanceHandle& handle, int component, uint32_t graph)
{
    const SubstanceKitInput* size = FindInputNamed(handle, "$outputsize", graph);
    const int log2 = size != nullptr ? int32_t(size->value[component]) : 8;
    return std::clamp(log2, 0, kMaxSizeLog2);
}

// Mixes the bits so that neighbouring lattice points get unrelated values. Changing a constant or
// a shift changes every noise image.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

// The low 16 bits of the hash, scaled to 0..1 with both ends included. The same point and seed
// give the same value, so images are repeatable.
float Lattice(int x, int y, uint32_t seed)
{
    return float(Hash(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ Hash(seed)) & 0xFFFF) / 65535.0f;
}

// Blends the four lattice values around the point, first along x and then along y.
float ValueNoise(float x, float y, uint32_t seed, int cells)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // Lattice coordinates wrap, so the image tiles. The second modulo is for negative coordinates:
    // with 4 cells, -1 gives -1, then 3, while 4 wraps to 0.
    auto at = [&](int cx, int cy) { return Lattice(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed); };
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Evaluates outputs of one graph at one size, caching each result by identifier. Generate calls
// back into Evaluate for blend and shuffle sources, so evaluation is recursive, and inProgress_
// holds the identifiers on the current path to detect a loop. Returned references last as long as
// the evaluator, and the handle must outlive it.
class Evaluator
{
public:
    Evaluator(const SubstanceHandle& handle, int width, int height) : handle_(handle), width_(width), height_(height)
    {
    }

    // The output's RGBA8 pixels; black for a reference that is missing, loops, or goes past the limit.
    const Pixels& Evaluate(uint32_t identifier)
    {
        for (const auto& [id, pixels] : done_)
            if (id == identifier)
                return pixels;
        Pixels pixels;
        pixels.width = width_;
        pixels.height = height_;
        // The zero fill is the answer for a reference that cannot be computed, and also for a
        // generator that Generate does not know; its alpha is 0 too.
        pixels.rgba.assign(size_t(width_) * height_ * 4, 0);
        const SubstanceKitOutput* output = FindOutput(identifier);
        const bool loops = std::find(inProgress_.begin(), inProgress_.end(), identifier) != inProgress_.end();
        if (output != nullptr && !loops && done_.size() < kMaxEvaluatedOutputs)
        {
            inProgress_.push_back(identifier);
            Generate(*output, pixels);
            inProgress_.pop_back();
        }
        done_.emplace_back(identifier, std::move(pixels));
        return done_.back().second;
    }

private:
    // Does not look at the selected flag: an output that cannot be pushed can still serve as a
    // source for another.
    const SubstanceKitOutput* FindOutput(uint32_t identifier) const
    {
        for (const SubstanceKitOutput& output : handle_.graph.outputs)
            if (output.identifier == identifier)
                return &output;
        return nullptr;
    }

    // Calls fn for each pixel with an uninitialised array, so fn must set all four components.
    template <typename Fn>
    void Fill(Pixels& pixels, Fn&& fn)
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
            {
                float p[4];
                fn(x, y, p);
                for (int c = 0; c < 4; ++c)
                    pixels.rgba[(size_t(y) * width_ + x) * 4 + c] = ToByte(p[c]);
            }
    }

    // Reads the first component only: as a float for the types up to kSubstanceInputFloat4, as a
    // signed integer for the others.
    float ScalarInput(uint32_t identifier, float fallback) const
    {
        const SubstanceKitInput* input = FindInput(handle_, identifier);
        if (input == nullptr)
            return fallback;
        return input->type <= kSubstanceInputFloat4 ? AsFloat(input->value[0]) : float(int32_t(input->value[0]));
    }

    void Generate(const SubstanceKitOutput& output, Pixels& pixels)
    {
        switch (output.generator)
        {
            case kSubstanceNoise: return Noise(output, pixels);
            case kSubstanceGradient:
                return Fill(pixels, [&](int x, int y, float* p) {
                    // Dividing by the side less one lets the last pixel reach exactly 1; the max
                    // avoids a division by zero on a side of one pixel.
                    const float t = output.params[0] != 0 ? float(y) / float(std::max(height_ - 1, 1))
                                                          : float(x) / float(std::max(width_ - 1, 1));
                    p[0] = p[1] = p[2] = t;
                    p[3] = 1;
                });
            case kSubstanceChecker:
            {
                const int cells = std::clamp(int(ScalarInput(output.refs[0], output.params[0])), 1, 4096);
                return Fill(pixels, [&](int x, int y, float* p) {
                    // A pixel's cell is found in integers: at width 256 with 4 cells, x = 64 to
                    // 127 is column 1. Cells whose column and row add up to an odd number are
                    // white.
                    const bool on = ((x * cells / width_) + (y * cells / height_)) & 1;
                    p[0] = p[1] = p[2] = on ? 1.0f : 0.0f;
                    p[3] = 1;
                });
            }
            case kSubstanceBlend:
            {
                // The weight comes from the input named by refs[2] if there is one, else from
                // params[0]. At 0 the result is the first source, at 1 the second; bytes 100 and
                // 200 at 0.25 give 125.
                const float t = std::clamp(ScalarInput(output.refs[2], output.params[0]), 0.0f, 1.0f);
                const std::vector<uint8_t>& a = Evaluate(output.refs[0]).rgba;
                const std::vector<uint8_t>& b = Evaluate(output.refs[1]).rgba;
                for (size_t i = 0; i < pixels.rgba.size(); ++i)
                    pixels.rgba[i] = ToByte((float(a[i]) + (float(b[i]) - float(a[i])) * t) / 255.0f);
                return;
            }
            case kSubstanceColour:
                return Fill(pixels, [&](int, int, float* p) {
                    for (int c = 0; c < 4; ++c)
                        p[c] = std::clamp(output.params[c], 0.0f, 1.0f);
                });
            case kSubstanceShuffle: return Shuffle(output, pixels);
        }
    }

    void Noise(const SubstanceKitOutput& output, Pixels& pixels)
    {
        const int cells = std::clamp(int(output.params[0]), 1, 1024);
        const SubstanceKitInput* seedInput = FindInputNamed(handle_, "$randomseed", output.graph);
        const SubstanceKitInput* timeInput = FindInputNamed(handle_, "$time", output.graph);
        const uint32_t seed = seedInput != nullptr ? seedInput->value[0] : 0;
        const float time = timeInput != nullptr ? AsFloat(timeInput->value[0]) : 0.0f;
        // The lattice repeats after cells units, so the remainder gives the same picture as the
        // full time and keeps the coordinate small. One unit of time moves the pattern by one cell
        // along x.
        const float shift = std::fmod(time, float(cells));
        Fill(pixels, [&](int x, int y, float* p) {
            const float v = ValueNoise(float(x) * cells / width_ + shift, float(y) * cells / height_, seed, cells);
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        });
    }

    // Builds each output channel from one chosen channel of its own source; sources shared between
    // slots come from the cache.
    void Shuffle(const SubstanceKitOutput& output, Pixels& pixels)
    {
        for (int slot = 0; slot < 4; ++slot)
        {
            const std::vector<uint8_t>& source = Evaluate(output.refs[slot]).rgba;
            // The two levels are what source bytes 0 and 255 map to. Levels 1 and 0 invert the
            // channel, turning 64 into 191; a missing source reads as 0 and so fills the channel
            // with level0.
            const float level0 = output.remap ? output.levels[2 * slot] : 0.0f;
            const float level1 = output.remap ? output.levels[2 * slot + 1] : 1.0f;
            for (size_t i = 0; i < pixels.rgba.size(); i += 4)
                pixels.rgba[i + slot] = ToByte(level0 + float(source[i + output.channels[slot]]) / 255.0f * (level1 - level0));
        }
    }

    const SubstanceHandle& handle_;
    int width_, height_;
    std::vector<uint32_t> inProgress_;
    // A deque keeps earlier results in place while later ones are added.
    std::deque<std::pair<uint32_t, Pixels>> done_;
};

// Averages each 2 x 2 block per channel, rounding to nearest: 10, 11, 11 and 11 add up to 43, and
// 45 / 4 gives 11.
std::vector<uint8_t> HalfSize(const std::vector<uint8_t>& rgba, int width, int height)
{
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    std::vector<uint8_t> half(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // The clamp matters once a side is down to one pixel: both samples then fall on
                // that pixel, and only the other side is averaged.
                const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
                const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
                const int sum = rgba[(size_t(y0) * width + x0) * 4 + c] + rgba[(size_t(y0) * width + x1) * 4 + c] +
                                rgba[(size_t(y1) * width + x0) * 4 + c] + rgba[(size_t(y1) * width + x1) * 4 + c];
                half[(size_t(y) * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return half;
}

// Counts levels until both sides are 1: 256 x 64 has 9, the shorter side staying at 1 for the last
// two.
int FullChain(int width, int height)
{
    int levels = 1;
    while ((width >> (levels - 1)) > 1 || (height >> (levels - 1)) > 1)
        ++levels;
    return levels;
}

// Computes one output into memory from the context's allocator and reports it; nothing is reported
// when the allocator fails.
void ComputeOutput(SubstanceHandle& handle, const SubstanceKitOutput& output)
{
    const int width = 1 << OutputSizeLog2(handle, 0, output.graph), height = 1 << OutputSizeLog2(handle, 1, output.graph);
    Evaluator evaluator(handle, width, height);
    std::vector<uint8_t> level = evaluator.Evaluate(output.identifier).rgba;
    const int chain = FullChain(width, height);
    // A mipCount of 0 asks for the whole chain, and a count beyond the chain is cut to it.
    const int levels = output.mipCount == 0 ? chain : std::min(int(output.mipCount), chain);
    size_t total = 0;
    // All levels share one block, largest first and without gaps. The sum must use the same sizes
    // as the encoding loop below: a full 4 x 4 chain at four bytes per pixel takes 64 + 16 + 4 =
    // 84.
    for (int i = 0; i < levels; ++i)
        total += SubstanceLevelSize(output.format, std::max(width >> i, 1), std::max(height >> i, 1));
    auto* pixels = static_cast<uint8_t*>(handle.context.OnMalloc(total, 16, handle.context.user));
    if (pixels == nullptr)
        return;
    uint8_t* out = pixels;
    for (int i = 0; i < levels; ++i)
    {
        const int w = std::max(width >> i, 1), h = std::max(height >> i, 1);
        // Each level is made from the unencoded one before it, so encoding losses do not add up
        // down the chain.
        if (i > 0)
            level = HalfSize(level, std::max(width >> (i - 1), 1), std::max(height >> (i - 1), 1));
        SubstanceEncodeLevel(output.format, level.data(), w, h, out);
        out += SubstanceLevelSize(output.format, w, h);
    }
    SubstanceOutputResult result{};
    result.pixels = pixels;
    result.width = uint16_t(width);
    result.height = uint16_t(height);
    // A complete chain is reported as 0, as in the request: at 256 x 256 a mipCount of 9 comes
    // back as 0, one of 3 as 3.
    result.mipCount = uint8_t(levels == chain ? 0 : levels);
    // The block is not freed here; it passes to the host with the callback.
    handle.context.OnOutputCompleted(&handle, output.identifier, result, handle.context.user);
}

bool IsIntegerType(uint32_t type)
{
    return type == kSubstanceInputInteger || (type >= kSubstanceInputInteger2 && type <= kSubstanceInputInteger4);
}

// The vector types count up with their number, floats from one component and integers from two;
// types between the two ranges count as one.
int Components(uint32_t type)
{
    if (type <= kSubstanceInputFloat4)
        return int(type) + 1;
    if (type >= kSubstanceInputInteger2)
        return int(type) - 6;
    return 1;
}
} // namespace

uint32_t substanceHandleInit(SubstanceHandle** handle, const SubstanceEngineContext* context, const void* data,
                             size_t count, void* /*reserved*/)
{
    if (handle == nullptr)
        return kSubstanceInvalidParameter;
    *handle = nullptr;
    if (context == nullptr || context->OnMalloc == nullptr || context->OnOutputCompleted == nullptr)
        return kSubstanceInvalidParameter;
    auto* created = new SubstanceHandle;
    // The context is copied, so the caller's structure need not outlive this call.
    created->context = *context;
    if (!ReadSubstanceLinkedData(data, count, created->graph))
    {
        delete created;
        return kSubstanceInvalidData;
    }
    // Callers index this list and not the graph: if input 0 is fixed and input 1 is not, index 0
    // means graph input 1.
    for (size_t i = 0; i < created->graph.inputs.size(); ++i)
        if (!created->graph.inputs[i].constant)
            created->offeredInputs.push_back(i);
    created->images.assign(created->graph.inputs.size(), SubstanceImageDesc{});
    created->strings.resize(created->graph.inputs.size());
    *handle = created;
    return kSubstanceOk;
}

// Outputs still queued are dropped without being computed or reported.
uint32_t HandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidParameter;
    delete handle;
    return kSubstanceOk;
}

uint32_t HandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* descriptor)
{
    if (handle == nullptr || descriptor == nullptr)
        return kSubstanceInvalidParameter;
    if (index >= handle->offeredInputs.size())
        return kSubstanceIndexOutOfRange;
    const SubstanceKitInput& input = handle->graph.inputs[handle->offeredInputs[index]];
    descriptor->identifier = input.identifier;
    descriptor->type = input.type;
    // The name points into the handle and is valid only until the handle is released.
    descriptor->name = input.name.c_str();
    std::memcpy(descriptor->defaultValue, input.value, sizeof(input.value));
    return kSubstanceOk;
}

uint32_t HandlePushSetInput(SubstanceHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value,
                            void* /*reserved*/)
{
    if (handle == nullptr)
        return kSubstanceInvalidParameter;
    if (index >= handle->offeredInputs.size())
        return kSubstanceIndexOutOfRange;
    const size_t slot = handle->offeredInputs[index];
    SubstanceKitInput& input = handle->graph.inputs[slot];
    if (type != input.type)
        return kSubstanceTypeMismatch;
    // A hint is checked for index and type but changes nothing, and its value may be null.
    if (flags & kSubstanceSetInputHint)
        return kSubstanceOk;
    if (value == nullptr)
        return kSubstanceInvalidParameter;
    if (type == kSubstanceInputImage)
    {
        const auto& image = *static_cast<const SubstanceImageDesc*>(value);
        if (image.pixels == nullptr || image.width == 0 || image.height == 0 || image.rowBytes < image.width * 4)
            return kSubstanceInvalidParameter;
        handle->images[slot] = image;
    }
    else if (type == kSubstanceInputString || type == kSubstanceInputFont)
        handle->strings[slot] = static_cast<const char*>(value);
    else
    {
        // Components the type does not have are cleared. The caller's value must supply four bytes
        // for each one it does have.
        std::memset(input.value, 0, sizeof(input.value));
        std::memcpy(input.value, value, size_t(Components(type)) * 4);
        if (!IsIntegerType(type))
            for (int i = 0; i < Components(type); ++i)
                input.value[i] = std::isfinite(AsFloat(input.value[i])) ? input.value[i] : 0;
    }
    return kSubstanceOk;
}

uint32_t HandlePushOutputs(SubstanceHandle* handle, uint32_t flags, const uint32_t* identifiers, uint32_t count,
                           uint32_t /*reserved*/)
{
    if (handle == nullptr || (identifiers == nullptr && count != 0))
        return kSubstanceInvalidParameter;
    if (flags != kSubstanceOutputsPush && flags != kSubstanceOutputsHint)
        return kSubstanceInvalidParameter;
    // The whole list is checked before anything is queued, so one unknown or unselected identifier
    // rejects the call without leaving part of it behind.
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto& outputs = handle->graph.outputs;
        const bool known = std::any_of(outputs.begin(), outputs.end(), [&](const SubstanceKitOutput& o) {
            return o.identifier == identifiers[i] && o.selected;
        });
        if (!known)
            return kSubstanceUnknownIdentifier;
    }
    // A hint announces work to come; only a push is computed.
    if (flags == kSubstanceOutputsPush)
        handle->pending.insert(handle->pending.end(), identifiers, identifiers + count);
    return kSubstanceOk;
}

uint32_t HandleStart(SubstanceHandle* handle, uint32_t /*reserved*/)
{
    if (handle == nullptr)
        return kSubstanceInvalidParameter;
    std::vector<uint32_t> work;
    // The queue is emptied before the work begins, so outputs pushed from within OnOutputCompleted
    // wait for the next start and do not disturb this loop. The callback must not release the
    // handle, whose graph is still being read.
    work.swap(handle->pending);
    for (uint32_t identifier : work)
        for (const SubstanceKitOutput& output : handle->graph.outputs)
            if (output.identifier == identifier)
                ComputeOutput(*handle, output);
    return kSubstanceOk;
}

// Forgets the queued outputs without computing them; input values stay as set.
uint32_t HandleFlush(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidParameter;
    handle->pending.clear();
    return kSubstanceOk;
}

uint32_t HandleSwitchHardResources(SubstanceHandle* handle, uint32_t /*reserved*/, const uint8_t* record,
                                   void* /*none*/, uint32_t /*reserved2*/)
{
    if (handle == nullptr || record == nullptr)
        return kSubstanceInvalidParameter;
    // Each of the bytes 4 to 35 must be 1 or 9; otherwise the call fails and the earlier budget
    // stays.
    for (size_t i = 4; i < 36; ++i)
        if (record[i] != 1 && record[i] != 9)
            return kSubstanceInvalidParameter;
    uint64_t budget;
    // Copied bytewise because the record need not be aligned for a 64-bit read. The record must be
    // at least 80 bytes long.
    std::memcpy(&budget, record + 72, 8);
    handle->memoryBudget = budget;
    return kSubstanceOk;
}

// Returns 0 both for a null handle and for one whose budget has not been set.
uint64_t HandleGetMemoryBudget(const SubstanceHandle* handle)
{
    return handle != nullptr ? handle->memoryBudget : 0;
}
