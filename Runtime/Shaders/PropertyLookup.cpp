/*
 * Resolves a shader property name to its value for drawing, and fills the builtin values that such
 * names can refer to. Float, vector, matrix and texture lookups send builtin names to the graphics
 * device's builtin arrays; other valid names are tried in the material's sheet and then in the
 * global one, and a miss ends at a shared default. The optional location tells the caller which
 * source answered and at which offset or index. The texture and time writers at the end store into
 * those same builtin arrays, so they must run before the lookups that should see their values.
 */
#include "Runtime/Shaders/PropertyLookup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// The vector and buffer lookups return the addresses of these two constants on a miss, so their
// callers get a readable pointer instead of null.
const Vector4f kZeroVector(0.0f, 0.0f, 0.0f, 0.0f);
const int32_t kZeroHandle = 0;

// Shared by the functions that make, release and read the defaults. The texture entries are filled
// only once the flag is set, so read them through GetDefaultTextureEnv, which makes sure of that
// first.
bool s_DefaultsMade = false;
int32_t s_MaximumShaderLOD = 2147483647;
PropertySheetTexEnv s_DefaultTextureEnvs[kTexDimAny + 1];

const Matrix4x4f& IdentityMatrix()
{
    static const Matrix4x4f identity = []
    {
        Matrix4x4f matrix;
        matrix.SetIdentity();
        return matrix;
    }();
    return identity;
}

// Points at the device's own storage, not a copy: a write through it changes what later builtin
// lookups return. Null while there is no device, which every caller has to check.
BuiltinShaderValues* Builtins()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

void SetLocation(PropertyLocation* location, uint32_t source, uint32_t offset)
{
    if (location != nullptr)
        *location = MakePropertyLocation(source, offset);
}

// Tests the dimension of the texture actually assigned, not the declared one. A 2D request
// therefore rejects an entry holding a cube texture, while kTexDimAny takes whatever is there as
// long as the texture ID is not zero.
bool Accepts(const PropertySheetTexEnv& env, int dimension)
{
    return env.textureID != 0 && (dimension == kTexDimAny || dimension == env.assignedDimension);
}

const PropertySheetTexEnv* BuiltinTexture(int32_t index)
{
    BuiltinShaderValues* builtins = Builtins();
    if (builtins == nullptr || index >= kBuiltinTextureCount)
        return nullptr;
    return &builtins->textures[index];
}

// The float, vector and matrix lookups share their order; find returns a value offset or -1.
template <class T, class Find, class Builtin>
const T* LookupValue(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                     FastPropertyName name, PropertyLocation* location, Find find, Builtin builtin)
{
    if (!name.IsValid())
    {
        SetLocation(location, kPropertySourceNoName, kAllOnes);
        return nullptr;
    }
    // A builtin name never falls through to the sheets. The location says builtin even when the
    // value comes back null, as it does without a device, and the calling lookup then substitutes
    // its default.
    if (name.IsBuiltin())
    {
        SetLocation(location, kPropertySourceBuiltin, uint32_t(name.BuiltinIndex()));
        return builtin(name.BuiltinIndex());
    }
    if (material != nullptr)
        if (int32_t offset = find(*material, name); offset >= 0)
        {
            SetLocation(location, kPropertySourceMaterial, uint32_t(offset));
            return reinterpret_cast<const T*>(material->GetValueData() + offset);
        }
    // Reached when there is no material or its sheet lacks the name. The global sheet is
    // dereferenced unchecked here, so global.properties must be set before any lookup.
    if (int32_t offset = find(*global.properties, name); offset >= 0)
    {
        SetLocation(location, kPropertySourceGlobal, uint32_t(offset));
        return reinterpret_cast<const T*>(global.properties->GetValueData() + offset);
    }
    SetLocation(location, kPropertySourceNotFound, kAllOnes);
    return nullptr;
}

const Vector4f* BuiltinVector(int32_t index)
{
    BuiltinShaderValues* builtins = Builtins();
    return builtins != nullptr && index < kBuiltinVectorCount ? &builtins->vectors[index] : nullptr;
}

const Matrix4x4f* BuiltinMatrix(int32_t index)
{
    BuiltinShaderValues* builtins = Builtins();
    return builtins != nullptr && index < kBuiltinMatrixCount ? &builtins->matrices[index] : nullptr;
}
} // namespace

void EnsureShaderDefaults()
{
    // The first call after start or after a release does the work; later ones return here. That
    // first call also puts the LOD limit back to the largest int32_t, so a limit written through
    // GlobalMaximumShaderLOD has to be set after it to last.
    if (s_DefaultsMade)
        return;
    s_DefaultsMade = true;
    s_MaximumShaderLOD = 2147483647;
    for (int dimension = 0; dimension <= kTexDimAny; ++dimension)
        TexEnv::Initialize(s_DefaultTextureEnvs[dimension], dimension);
}

void ReleaseShaderDefaults()
{
    // Only clears the flag. The entries keep their contents until the next EnsureShaderDefaults
    // initializes them again.
    s_DefaultsMade = false;
}

int32_t& GlobalMaximumShaderLOD()
{
    return s_MaximumShaderLOD;
}

const PropertySheetTexEnv& GetDefaultTextureEnv(int dimension)
{
    EnsureShaderDefaults();
    // A dimension outside the table, such as -1, gets the kTexDimAny entry instead of an
    // out-of-range read.
    return s_DefaultTextureEnvs[dimension >= 0 && dimension <= kTexDimAny ? dimension : kTexDimAny];
}

float LookupFloatProperty(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                          FastPropertyName name, PropertyLocation* location)
{
    const float* value = LookupValue<float>(
        material, global, name, location,
        [](const Fragscape::PropertySheet& sheet, FastPropertyName id) { return sheet.FindFloat(id); },
        [](int32_t index) { return BuiltinVector(index) != nullptr ? &BuiltinVector(index)->x : nullptr; });
    return value != nullptr ? *value : 0.0f;
}

const Vector4f* LookupVectorProperty(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                                     FastPropertyName name, PropertyLocation* location)
{
    const Vector4f* value = LookupValue<Vector4f>(
        material, global, name, location,
        [](const Fragscape::PropertySheet& sheet, FastPropertyName id) { return sheet.FindVector(id); },
        BuiltinVector);
    return value != nullptr ? value : &kZeroVector;
}

const Matrix4x4f* LookupMatrixProperty(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                                       FastPropertyName name, PropertyLocation* location)
{
    const Matrix4x4f* value = LookupValue<Matrix4x4f>(
        material, global, name, location,
        [](const Fragscape::PropertySheet& sheet, FastPropertyName id) { return sheet.FindMatrix(id); },
        BuiltinMatrix);
    return value != nullptr ? value : &IdentityMatrix();
}

// Unlike the value lookups, finding the name is not enough: the entry must also pass Accepts, or
// the search goes on. Each step overwrites the location, so at return it describes the entry
// handed back. An invalid name ends as not found here, not as no name.
const PropertySheetTexEnv* LookupTextureProperty(const Fragscape::PropertySheet* material,
                                                 const ShaderGlobalState& global, FastPropertyName name,
                                                 int dimension, PropertyLocation* location)
{
    if (name.IsBuiltin())
    {
        SetLocation(location, kPropertySourceBuiltin, uint32_t(name.BuiltinIndex()));
        const PropertySheetTexEnv* builtin = BuiltinTexture(name.BuiltinIndex());
        if (builtin != nullptr && Accepts(*builtin, dimension))
            return builtin;
    }
    else if (name.IsValid())
    {
        if (int32_t offset = material != nullptr ? material->FindTextureProperty(name) : -1; offset >= 0)
        {
            SetLocation(location, kPropertySourceMaterial, uint32_t(offset));
            const PropertySheetTexEnv* env = material->GetTextureEnv(offset);
            if (Accepts(*env, dimension))
                return env;
            // The material declares the property but holds no fitting texture. Its declared
            // default, when that is a builtin, wins over a global texture of the same name; only
            // if that fails too is the global sheet asked.
            FastPropertyName defaultName{env->defaultTextureName};
            if (defaultName.IsBuiltin())
            {
                SetLocation(location, kPropertySourceBuiltin, uint32_t(defaultName.BuiltinIndex()));
                const PropertySheetTexEnv* builtin = BuiltinTexture(defaultName.BuiltinIndex());
                if (builtin != nullptr && Accepts(*builtin, dimension))
                    return builtin;
            }
        }
        if (int32_t offset = global.properties->FindTextureProperty(name); offset >= 0)
        {
            SetLocation(location, kPropertySourceGlobal, uint32_t(offset));
            const PropertySheetTexEnv* env = global.properties->GetTextureEnv(offset);
            if (Accepts(*env, dimension))
                return env;
        }
    }
    SetLocation(location, kPropertySourceNotFound, kAllOnes);
    return &GetDefaultTextureEnv(dimension);
}

const int32_t* LookupBufferProperty(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                                    FastPropertyName name, PropertyLocation* location)
{
    if (!name.IsValid())
    {
        SetLocation(location, kPropertySourceNoName, kAllOnes);
        return &kZeroHandle;
    }
    const Fragscape::PropertySheet* sheets[2] = {material, global.properties};
    // The source constant doubles as the index into sheets, so the material constant must stay 0
    // and the global one 1. Builtin names get no special path here.
    for (uint32_t source = kPropertySourceMaterial; source <= kPropertySourceGlobal; ++source)
    {
        if (sheets[source] == nullptr)
            continue;
        int32_t offset = sheets[source]->FindBuffer(name);
        // A zero handle is no buffer: look further.
        const int32_t* handle =
            offset >= 0 ? reinterpret_cast<const int32_t*>(sheets[source]->GetValueData() + offset) : nullptr;
        if (handle != nullptr && *handle != 0)
        {
            SetLocation(location, source, uint32_t(offset));
            return handle;
        }
    }
    SetLocation(location, kPropertySourceNotFound, kAllOnes);
    return &kZeroHandle;
}

void BindTextureEntry(PropertySheetTexEnv& env, int unit, int sampler, TextureBinding& binding)
{
    // The fallback is written back into the entry, so later binds of it reuse the stored ID. It is
    // chosen by the declared dimension, while an assigned dimension of none or any becomes 2D.
    if (env.effectiveTextureID == 0)
    {
        env.effectiveTextureID = GetBuiltinDefaultTextureID(env.declaredDimension);
        if (env.assignedDimension == kTexDimNone || env.assignedDimension == kTexDimAny)
            env.assignedDimension = kTexDim2D;
    }
    binding.unit = unit;
    binding.sampler = sampler;
    binding.textureID = env.effectiveTextureID;
}

void SetBuiltinTextureFromObject(PropertySheetTexEnv& env, const ShaderTextureInfo* texture, Vector4f* texelSize,
                                 int texelSizeIndex, Vector4f* decodeValues, int decodeIndex)
{
    // Clearing stops here: the texel size and decode vectors keep the values of the previous
    // texture.
    if (texture == nullptr)
    {
        TexEnv::SetTexture(env, 0, kTexDimNone, nullptr, -1);
        return;
    }
    // Passing the entry's own stOffset back in keeps it across the texture change, whereas
    // clearing above replaces it with -1.
    TexEnv::SetTexture(env, texture->textureID, texture->dimension, texture, env.stOffset);
    Vector4f size(texture->texelWidth, texture->texelHeight, float(texture->width), float(texture->height));
    Vector4f decode = TextureHDRDecodeValues(*texture);
    BuiltinShaderValues* builtins = Builtins();
    if (texelSize != nullptr)
        *texelSize = size;
    // The caller's vector and the builtin slot are separate, optional targets. A negative index,
    // or one past the array, skips the slot.
    if (builtins != nullptr && texelSizeIndex >= 0 && texelSizeIndex < kBuiltinVectorCount)
        builtins->vectors[texelSizeIndex] = size;
    if (decodeValues != nullptr)
        *decodeValues = decode;
    if (builtins != nullptr && decodeIndex >= 0 && decodeIndex < kBuiltinVectorCount)
        builtins->vectors[decodeIndex] = decode;
}

// A negative time means the time manager's current time, or 0 without a manager. Zero is a real
// time: passing 0 writes the values for t = 0.
void UpdateBuiltinTimeValues(float time)
{
    BuiltinShaderValues* builtins = Builtins();
    if (builtins == nullptr)
        return;
    const TimeManager* timeManager = static_cast<const TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    float now = timeManager != nullptr ? float(timeManager->GetCurTime()) : 0.0f;
    float delta = timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f;
    // The time manager keeps no smoothed delta yet; the frame's own delta stands in for it.
    WriteBuiltinTimeValues(*builtins, time < 0.0f ? now : time, delta, delta);
}

void WriteBuiltinTimeValues(BuiltinShaderValues& builtins, float t, float delta, float smoothDelta)
{
    // Shaders divide by these: a stalled or a huge frame must not give them infinities.
    float d = std::clamp(delta, 0.005f, 0.2f);
    float s = std::clamp(smoothDelta, 0.005f, 0.2f);
    const float pi = 3.1415927f;
    // The fixed indices are the ones builtin names carry, so moving a value to another slot
    // changes which name reads it. At t = 20 this slot holds 1, 20, 40 and 60.
    Vector4f* v = builtins.vectors;    v[70] = Vector4f(t / 20.0f, t, t * 2.0f, t * 3.0f);
    v[71] = Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    v[72] = Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    // Each multiple is wrapped separately, which keeps the values below pi however long the player
    // runs. At t = 4 the first two are about 0.858 and 1.717.
    v[73] = Vector4f(std::fmod(t, pi), std::fmod(t * 2.0f, pi), std::fmod(t * 3.0f, pi), std::fmod(t * 4.0f, pi));
    v[74] = Vector4f(d, 1.0f / d, s, 1.0f / s);

    int colorSpace = GetActiveColorSpace();
    // Any colour space other than linear, not just gamma, takes the gamma side of the choices made
    // with this flag. Slot 87 tests for gamma instead, so for such a value it goes the other way.
    bool linear = colorSpace == kLinearColorSpace;
    float grey = linear ? 0.21404114f : 0.5f;
    // Only the colour channels depend on the colour space; the fourth component stays 0.5 here and
    // 2 in the next slot.
    v[84] = Vector4f(grey, grey, grey, 0.5f);
    float twice = linear ? 4.5947938f : 2.0f;
    v[85] = Vector4f(twice, twice, twice, 2.0f);
    v[86] = linear ? Vector4f(0.03968192f, 0.45802179f, 0.0060965396f, 1.0f) : Vector4f(0.22f, 0.707f, 0.071f, 0.0f);
    // Only an explicitly gamma player takes the gamma constants here.
    v[87] = colorSpace == kGammaColorSpace ? Vector4f(0.57937318f, 0.021774162f, 97.005867f, 0.60024792f)
                                           : Vector4f(0.78539819f, 0.15915494f, 8.0f, 0.79788452f);
    float dielectric = linear ? 0.040002052f : 0.22092226f;
    // The fourth component is what the reflectance leaves over: about 0.96 in linear and 0.779
    // otherwise.
    v[98] = Vector4f(dielectric, dielectric, dielectric, 1.0f - dielectric);
}
