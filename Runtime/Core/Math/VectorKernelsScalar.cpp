// The scalar reference build of the vector kernels. CMakeLists.txt compiles this file without the
// auto-vectoriser, so it stays the plain one-lane-at-a-time code the native build is measured against.
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Math/VectorKernelsImpl.h"

namespace
{
constexpr VectorKernelTable kScalarKernels = vector_kernels_detail::Kernels<simd::ScalarBackend>::MakeTable();
} // namespace

const VectorKernelTable& GetScalarReferenceKernels()
{
    return kScalarKernels;
}
