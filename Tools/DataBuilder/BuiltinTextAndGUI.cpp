/*
 * Makes the built-in font's shader, texture and material and the GUI's shaders, and places them at
 * fixed path IDs. Shaders go from text through ProduceShaderFromText, which other builders share,
 * and AddShader then places them by way of PlaceBuiltin. The font's parts depend on each other:
 * the material needs the shader and the texture, and the font is pointed at both once they exist.
 * Functions stop at the first failure, and what was already added stays in the writer.
 */
#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

#include <cstring>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/IMGUI/GUIShaders.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontShader.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
constexpr int64_t kFontMaterialPathID = 10100;
constexpr int64_t kFontShaderPathID = 10101;
constexpr int64_t kFontTexturePathID = 10103;
constexpr int64_t kFirstGUIShaderPathID = 9000;
constexpr int kFontTextureSize = 256;

// The built-in resource table's order of the four GUI shaders from kFirstGUIShaderPathID on.
const char* const kGUIShaderOrder[] = {"Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader",
                                       "Internal-GUITexture.shader", "Internal-GUITextureBlit.shader"};

// Adds the object at exactly this path ID; fileName serves only for the error message.
bool PlaceBuiltin(Object& object, int64_t pathID, const char* fileName, AssetFileWriter& writer, std::string& error)
{
    if (writer.AddObjectWithPathID(object, pathID))
        return true;
    error = std::string("the built-in resource ") + fileName + " cannot be placed";
    return false;
}

// Returns the shader only when it was both built and placed, so null covers either failure, with
// the reason in error.
Shader* AddShader(const char* text, const char* fileName, int64_t pathID, const ProduceBuiltinObject& produce,
                  AssetFileWriter& writer, std::string& error)
{
    Shader* shader = ProduceShaderFromText(text, fileName, produce, error);
    return shader != nullptr && PlaceBuiltin(*shader, pathID, fileName, writer, error) ? shader : nullptr;
}
} // namespace

Shader* ProduceShaderFromText(const char* text, const char* fileName, const ProduceBuiltinObject& produce,
                              std::string& error)
{
    Shader* shader = static_cast<Shader*>(produce(kClassShader));
    if (shader == nullptr)
    {
        error = "the shader class cannot be produced";
        return nullptr;
    }
    // The text must be processed before the name is set below, as the declared name is read from
    // the result.
    if (!shader->SetTextAndProcess(EngineString(text)))
    {
        error = std::string("the shader ") + fileName + " does not build";
        return nullptr;
    }
    shader->SetName(shader->GetDeclaredName().c_str());
    return shader;
}

// Makes and links the objects but adds nothing to a writer, so the caller places them. The texture
// and material outputs are assigned before the checks: after a false result they may be null or
// unfinished and must not be used.
bool MakeFontTextureAndMaterial(Font& font, Shader& shader, const ProduceBuiltinObject& produce, Texture2D*& texture,
                                Material*& material, std::string& error)
{
    texture = static_cast<Texture2D*>(produce(kClassTexture2D));
    material = static_cast<Material*>(produce(kClassMaterial));
    if (texture == nullptr || material == nullptr ||
        !texture->InitTexture(kFontTextureSize, kFontTextureSize, kTexFormatAlpha8, 0, 1, 1, nullptr))
    {
        error = std::string("the texture and material of the font ") + font.GetName() + " cannot be made";
        return false;
    }
    // Stored empty: the file keeps no stale bytes, and a glyph texture starts clear.
    ImageView pixels;
    if (!texture->GetWritableImageView(pixels, 0, 0))
    {
        error = std::string("the texture of the font ") + font.GetName() + " has no pixels";
        return false;
    }
    // Alpha8 has one byte per texel, so 256 bytes clear one row. Clearing row by row does not
    // assume that rows lie back to back in memory.
    for (int y = 0; y < kFontTextureSize; ++y)
        std::memset(pixels.GetRow(y), 0, kFontTextureSize);
    texture->SetName(font.GetName());
    material->SetName(font.GetName());
    material->SetShader(&shader);
    // The glyph texture is bound under the property name "_MainTex", which the shader must use for
    // it to be sampled.
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    ZentuTexEnv glyphs;
    // The material and the font refer to the texture by instance ID, not by address, and neither
    // reference owns it.
    glyphs.m_Texture = PPtr<Texture>(texture->GetInstanceID());
    material->GetSavedProperties().m_TexEnvs[mainTex] = glyphs;
    font.m_Texture = PPtr<Texture>(texture->GetInstanceID());
    font.m_DefaultMaterial = PPtr<Material>(material->GetInstanceID());
    return true;
}

bool AddBuiltinFontTextureAndMaterial(Font& font, const ProduceBuiltinObject& produce, AssetFileWriter& writer,
                                      std::string& error)
{
    Shader* shader = AddShader(GetFontShaderText(), "Font.shader", kFontShaderPathID, produce, writer, error);
    Texture2D* texture = nullptr;
    Material* material = nullptr;
    // The chain's order is needed: texture and material are dereferenced only after
    // MakeFontTextureAndMaterial has returned true, and the shader only after its null check.
    return shader != nullptr && MakeFontTextureAndMaterial(font, *shader, produce, texture, material, error) &&
           PlaceBuiltin(*texture, kFontTexturePathID, "Arial.ttf", writer, error) &&
           PlaceBuiltin(*material, kFontMaterialPathID, "Arial.ttf", writer, error);
}

bool AddBuiltinGUIShaders(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    size_t count = 0;
    const GUIShaderText* shaders = GetGUIShaderTexts(count);
    // Texts are matched to slots by file name, so the order in which GetGUIShaderTexts lists them
    // has no effect on path IDs. "Internal-GUITexture.shader" is slot 2 and goes to 9002 wherever
    // it stands in that list.
    for (int64_t slot = 0; slot < int64_t(sizeof(kGUIShaderOrder) / sizeof(kGUIShaderOrder[0])); ++slot)
        for (size_t i = 0; i < count; ++i)
            if (std::string(shaders[i].fileName) == kGUIShaderOrder[slot] &&
                AddShader(shaders[i].text, shaders[i].fileName, kFirstGUIShaderPathID + slot, produce, writer,
                          error) == nullptr)
                return false;
    return true;
}
