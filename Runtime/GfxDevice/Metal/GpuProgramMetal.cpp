/*
 * Turns Metal shader text into a stage function and, when the program is applied, unpacks a packed
 * parameter buffer into the device's constant memory and texture bindings. Construction picks the
 * stage from the text's header, compiles the rest and looks up the entry point; a failure at
 * either step leaves the program marked as failed. Applying walks the buffer with a single cursor,
 * in the order of the parameter table: loose values, constant buffers, then textures. The size
 * helpers and the two value writers must agree with each other and with that packing, since
 * nothing in the buffer marks where a value starts.
 */
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Math/HalfConversion.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

namespace
{
// Looked up for both stages, so shader text that doesn't define this function gives a failed
// program.
const char kEntryPoint[] = "xlatMtlMain";
} // namespace

// Null source compiles as empty text. An error is logged together with the full source, but the
// library is still returned, because Metal can report warnings through the error object of a
// successful compile.
mtl::Ref<mtl::Library> CompileMetalLibrary(mtl::Device& device, const char* source)
{
    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::Library> library = device.NewLibrary(source != nullptr ? source : "", error);
    if (error)
    {
        const std::string& description = error->LocalizedDescription();
        PrintErrorToConsole("%s\n%s\n\n", description.empty() ? "<unknown>" : description.c_str(),
                            error->LocalizedFailureReason().c_str());
        PrintLongTextToConsole(source != nullptr ? source : "");
    }
    return library;
}

mtl::Ref<mtl::Function> LoadMetalEntryPoint(mtl::Library* library, const char* name)
{
    // Passes a failed compile through as a null function, without a second message.
    if (library == nullptr)
        return {};
    mtl::Ref<mtl::Function> function = library->NewFunction(name);
    if (!function)
        PrintErrorToConsole("Metal: Failed to get shader entry point '%s'\n", name);
    return function;
}

// Text starting with "metal_vs" is a vertex program; anything else counts as fragment. The source
// must not be null. Shading-language text begins at byte 9, and a source of 8 characters or fewer
// compiles as empty text.
GpuProgramMetal::GpuProgramMetal(mtl::Device& device, const char* source)
    : m_Stage(std::strncmp(source, "metal_vs", 8) == 0 ? kGpuProgramVertex : kGpuProgramFragment)
{
    SetKind(kKindMetal);
    m_Value = 2;
    // The header and its separator are not part of the shading-language text.
    const char* text = std::strlen(source) > 8 ? source + 9 : "";
    mtl::Ref<mtl::Library> library = CompileMetalLibrary(device, text);
    m_Function = LoadMetalEntryPoint(library.Get(), kEntryPoint);
    // One test covers both failures, since a null library also yields a null function.
    SetFailed(!m_Function);
}

// Packs components tightly at the width of their type: three half components land at bytes 0, 2
// and 4. Integer types truncate toward zero, so 2.9 becomes 2. An unknown type writes nothing.
void WriteMetalVectorValue(uint8_t* destination, int valueType, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        switch (valueType)
        {
        case 0:
            std::memcpy(destination + 4 * i, &values[i], 4);
            break;
        case 1:
        {
            const int32_t v = int32_t(values[i]);
            std::memcpy(destination + 4 * i, &v, 4);
            break;
        }
        case 2:
            destination[i] = values[i] != 0.0f ? 1 : 0;
            break;
        case 3:
        {
            const uint16_t h = FloatToHalf(values[i]);
            std::memcpy(destination + 2 * i, &h, 2);
            break;
        }
        case 4:
        {
            const int16_t v = int16_t(values[i]);
            std::memcpy(destination + 2 * i, &v, 2);
            break;
        }
        default:
            break;
        }
    }
}

// Writes all 16 components in source order, without transposing. Unlike the vector writer, types
// without their own case are stored as 32-bit integers.
void WriteMetalMatrixValue(uint8_t* destination, int valueType, const float* values)
{
    switch (valueType)
    {
    case 0:
        std::memcpy(destination, values, 64);
        break;
    case 2:
        for (int i = 0; i < 16; ++i)
            destination[i] = values[i] != 0.0f ? 1 : 0;
        break;
    case 3:
        for (int i = 0; i < 16; ++i)
        {
            const uint16_t h = FloatToHalf(values[i]);
            std::memcpy(destination + 2 * i, &h, 2);
        }
        break;
    case 4:
        for (int i = 0; i < 16; ++i)
        {
            const uint16_t v = uint16_t(values[i]);
            std::memcpy(destination + 2 * i, &v, 2);
        }
        break;
    default:
        for (int i = 0; i < 16; ++i)
        {
            const int32_t v = int32_t(values[i]);
            std::memcpy(destination + 4 * i, &v, 4);
        }
        break;
    }
}

namespace
{
// How many bytes CollectValues wrote for a parameter.
size_t ValueBytes(const GpuProgramValueParam& param)
{
    // This is the cursor's stride in the packed buffer, which is independent of the bytes written
    // to the constant block.
    return (param.isMatrix || param.arraySize > 1) ? GpuProgramParameterTable::kMatrixValueSize
                                                   : GpuProgramParameterTable::kVectorValueSize;
}

int64_t ComponentBytes(int valueType)
{
    return valueType == 2 ? 1 : (valueType == 3 || valueType == 4) ? 2 : 4;
}

// Bytes the value writes into the constant block.
int64_t WrittenBytes(const GpuProgramValueParam& param)
{
    // Mirrors the writers: a half matrix takes 16 * 2 = 32 bytes, a three-column half vector 3 * 2
    // = 6.
    if (param.isMatrix || param.arraySize > 1)
        return 16 * (param.valueType == 0 ? 4 : ComponentBytes(param.valueType));
    return (param.columns < 4 ? param.columns : 4) * ComponentBytes(param.valueType);
}
} // namespace

// Returns the position just past the consumed data, or the unchanged buffer when there is nothing
// to apply. The renderer check must precede the downcast to the Metal device.
const uint8_t* GpuProgramMetal::ApplyGpuProgram(GfxDevice& device, const uint8_t* buffer)
{
    const GpuProgramParameterTable* table = m_ApplyTable;
    if (table == nullptr || buffer == nullptr || device.GetRenderer() != kGfxRendererMetal)
        return buffer;
    GfxDeviceMetal& metal = static_cast<GfxDeviceMetal&>(device);
    const uint8_t* cursor = buffer;
    // Values outside the constant buffers come first in the buffer; Metal programs keep none, so
    // they are only stepped over.
    for (const GpuProgramValueParam& param : table->GetValueParams())
        cursor += ValueBytes(param);
    const std::vector<GpuProgramConstantBuffer>& buffers = table->GetConstantBuffers();
    for (size_t b = 0; b < buffers.size(); ++b)
    {
        // Only the first constant buffer has a destination; values of later ones are read past.
        uint8_t* destination = b == 0 ? metal.GetConstantStageData(m_Stage) : nullptr;
        for (const GpuProgramValueParam& param : buffers[b].params)
        {
            // The sum is 64-bit so that a large index can't overflow. In a 256-byte block, a float
            // matrix at index 192 fits exactly (192 + 64), while one at 208 is skipped.
            const size_t bytes = ValueBytes(param);
            // A parameter that would write past its stage's block is data from a broken shader: skipped.
            const bool inside = param.index >= 0 && int64_t(param.index) + WrittenBytes(param) <= buffers[b].size;
            if (destination != nullptr && inside)
            {
                if (param.isMatrix || param.arraySize > 1)
                {
                    float values[16] = {};
                    int32_t count = 0;
                    std::memcpy(&count, cursor, 4);
                    // A matrix or array entry holds a 4-byte count followed by 16 floats.
                    std::memcpy(values, cursor + 4, sizeof(values));
                    WriteMetalMatrixValue(destination + param.index, param.valueType, values);
                }
                else
                {
                    float values[4];
                    std::memcpy(values, cursor, sizeof(values));
                    WriteMetalVectorValue(destination + param.index, param.valueType, values,
                                          param.columns < 4 ? param.columns : 4);
                }
            }
            // Advances for skipped parameters too; otherwise every later value and texture binding
            // would be read from the wrong place.
            cursor += bytes;
        }
    }
    // The bindings were copied in bytewise; copy each out so that its alignment does not matter.
    for (size_t t = 0; t < table->GetTextureParams().size(); ++t)
    {
        GfxTextureBinding binding;
        std::memcpy(&binding, cursor, sizeof(binding));
        device.SetTextures(m_Stage, 1, &binding);
        cursor += GpuProgramParameterTable::kTextureValueSize;
    }
    return cursor;
}
