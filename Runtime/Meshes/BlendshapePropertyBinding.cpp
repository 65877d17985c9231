/*
 * Translates between animation curve names, channel name hashes and channel indices, and forwards
 * curve values to the renderer's weights. GenerateBinding turns a curve name into a hash,
 * BindValue resolves that hash to an index in the bound curve, and the float accessors then use
 * the index directly. Two static helpers convert between serialized property paths and curve names
 * or bound indices. One shared instance lives from registration to unregistration.
 */
#include "Runtime/Meshes/BlendshapePropertyBinding.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Player/IAnimation.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
constexpr char kCurvePrefix[] = "blendShape.";
constexpr char kWeightPathPrefix[] = "m_BlendShapeWeights.Array.data[";
constexpr int kBoundFloat = 100002;

BlendshapePropertyBinding* s_Binding = nullptr;

SkinnedMeshRenderer& TargetRenderer(const BoundCurve& bound)
{
    // The cast is unchecked: targetObject must already be a SkinnedMeshRenderer, the class this
    // binding is registered for.
    return *static_cast<SkinnedMeshRenderer*>(bound.targetObject);
}
} // namespace

float BlendshapePropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    // The attribute is a channel index only after BindValue has succeeded, so binding has to come
    // first.
    return TargetRenderer(bound).GetBlendShapeWeight(bound.attribute);
}

void BlendshapePropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    TargetRenderer(bound).SetBlendShapeWeight(bound.attribute, value);
}

bool BlendshapePropertyBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve,
                                                uint32_t& key) const
{
    // sizeof counts the terminating zero, hence the - 1; the prefix is 11 characters long.
    const size_t prefixLength = sizeof(kCurvePrefix) - 1;
    if (isObjectReferenceCurve || std::strncmp(attribute, kCurvePrefix, prefixLength) != 0)
        return false;
    const char* name = attribute + prefixLength;
    // Only the part after the prefix is hashed: "blendShape.smile" gives the CRC-32 of "smile", to
    // be compared with the mesh's channel name hashes.
    key = Crc32Finish(Crc32Update(Crc32Begin(), name, std::strlen(name)));
    return true;
}

int BlendshapePropertyBinding::BindValue(uint32_t key, BoundCurve& bound) const
{
    Mesh* mesh = TargetRenderer(bound).GetMesh();
    const int channel = mesh != nullptr ? mesh->FindBlendShapeChannelIndexByHash(key) : -1;
    if (channel < 0)
        return 0;
    bound.attribute = uint32_t(channel);
    return kBoundFloat;
}

EngineString BlendshapePropertyBinding::SerializedPathToCurveAttribute(Object& target, const char* path)
{
    const size_t prefixLength = sizeof(kWeightPathPrefix) - 1;
    if (!target.IsDerivedFrom(kClassSkinnedMeshRenderer) || std::strncmp(path, kWeightPathPrefix, prefixLength) != 0)
        return EngineString();
    char* end = nullptr;
    const long index = std::strtol(path + prefixLength, &end, 10);
    // strtol leaves end at the start when it finds no digits, which tells a missing index from
    // index 0.
    if (end == path + prefixLength)
        return EngineString();
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
    if (mesh == nullptr || long(mesh->GetBlendShapeChannelCount()) <= index)
        return EngineString();
    return EngineString(kCurvePrefix) + mesh->GetBlendShapeChannelName(int(index));
}

EngineString BlendshapePropertyBinding::CurveAttributeToSerializedPath(const BoundCurve& bound)
{
    // The prefix already holds the opening bracket, so attribute 2 gives
    // "m_BlendShapeWeights.Array.data[2]".
    return FormatString("%s%d]", kWeightPathPrefix, int(bound.attribute));
}

void RegisterBlendshapePropertyBinding()
{
    IAnimation* animation = GetAnimationInterface();
    // A second call keeps the existing instance; without an animation module nothing is created
    // and unregistering does nothing.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = ZentuNew<BlendshapePropertyBinding>(kMemRenderer);
    animation->RegisterCustomBinding(kClassSkinnedMeshRenderer, kBlendShapeBindingType, s_Binding);
}

void UnregisterBlendshapePropertyBinding()
{
    if (s_Binding == nullptr)
        return;
    // The module gives up the binding before it is deleted, so it is not left holding a freed
    // pointer. The instance is freed even if the module is already gone.
    if (IAnimation* animation = GetAnimationInterface())
        animation->UnregisterCustomBinding(kClassSkinnedMeshRenderer, kBlendShapeBindingType);
    ZentuDelete(s_Binding, kMemRenderer);
    s_Binding = nullptr;
}
