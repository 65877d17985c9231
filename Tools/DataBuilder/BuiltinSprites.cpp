/*
 * Builds the default sprite shader from its text, makes a material that uses it and adds both to
 * the writer at their fixed path IDs. Both objects are made and linked before either is added.
 */
#include "Tools/DataBuilder/BuiltinSprites.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/BuiltinTextAndGUI.h"
#include "Tools/DataBuilder/SampleGlowShaders.h"

namespace
{
constexpr int64_t kSpritesDefaultShaderPathID = 10753;
constexpr int64_t kSpritesDefaultMaterialPathID = 10754;
} // namespace

bool AddBuiltinSpriteMaterial(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    Shader* shader = ProduceShaderFromText(GetSpritesDefaultShaderText(), "Sprites-Default.shader", produce, error);
    auto* material = static_cast<Material*>(produce(kClassMaterial));
    if (shader == nullptr || material == nullptr)
    {
        // ProduceShaderFromText has already given its reason when the shader failed; the general
        // message covers a failed material and must not overwrite that.
        error = error.empty() ? "the built-in sprite material cannot be made" : error;
        return false;
    }
    material->SetName("Sprites-Default");
    material->SetShader(shader);
    // The material is not added when the shader cannot be.
    if (!writer.AddObjectWithPathID(*shader, kSpritesDefaultShaderPathID) ||
        !writer.AddObjectWithPathID(*material, kSpritesDefaultMaterialPathID))
    {
        error = "the built-in resources Sprites-Default.shader and Sprites-Default.mat cannot be placed";
        return false;
    }
    return true;
}
