/*
 * Binds the public kernel functions to the templates instantiated for the native backend. Matrix
 * calls go straight to the template functions, while vertex and skinning callers fetch a function
 * pointer once and run it over their whole batch. The getters turn a vertex layout into table
 * indices and return null where no kernel exists.
 */
#include "Runtime/Core/Math/VectorKernels.h"

#include "Runtime/Core/Math/VectorKernelsImpl.h"

namespace
{
typedef vector_kernels_detail::Kernels<simd::NativeBackend> Native;
// Built at compile time and constant, so lookups need no set-up call and no lock.
constexpr VectorKernelTable kNativeKernels = Native::MakeTable();
} // namespace

void CopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    Native::CopyMatrix(src, dst);
}

void TransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    Native::TransposeMatrix(src, dst);
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    Native::MultiplyMatrices(a, b, out);
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    // Each pair is loaded before its product is stored, so out may equal an input; an out shifted
    // one element ahead of an input would overwrite a matrix still to be read.
    Native::MultiplyMatrixArray(a, b, out, count);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count)
{
    Native::MultiplyMatrixArrayWithBase(base, a, b, out, count);
}

TransformVerticesKernel GetTransformVerticesKernel(int channelGroup, int extraBytes)
{
    // Checked before indexing: sizes 0 to 20 in steps of 4 map to slots 0 to 5, so 12 selects slot
    // 3.
    if (channelGroup < 0 || channelGroup >= kKernelChannelGroupCount || extraBytes < 0 ||
        extraBytes > kTransformVerticesMaxExtraBytes || extraBytes % 4 != 0)
        return nullptr;
    return kNativeKernels.transformVertices[channelGroup][extraBytes / 4];
}

TransformFlatVerticesKernel GetTransformFlatVerticesKernel(int channelGroup)
{
    if (channelGroup < 0 || channelGroup >= kKernelChannelGroupCount)
        return nullptr;
    return kNativeKernels.transformFlatVertices[channelGroup];
}

SkinVerticesKernel GetSkinVerticesKernel(int bonesPerVertex, bool hasNormal, bool hasTangent)
{
    // Bone counts 1, 2 and 4 select rows 0, 1 and 2; a count of 3 becomes -1 and is refused below.
    int bonesIndex = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
    if (bonesIndex < 0 || (hasTangent && !hasNormal))
        return nullptr;
    int group = hasTangent ? kKernelPositionNormalTangent : hasNormal ? kKernelPositionNormal : kKernelPosition;
    return kNativeKernels.skinVertices[bonesIndex][group];
}

const VectorKernelTable& GetVectorKernels()
{
    return kNativeKernels;
}

// These conditions are tested separately from the simd::NativeBackend typedef, so a new backend
// needs its name added here too.
const char* GetVectorKernelsBackendName()
{
#if defined(__SSE2__)
    return "SSE2";
#elif defined(__ARM_NEON) && defined(__aarch64__)
    return "NEON";
#else
    return "scalar";
#endif
}
