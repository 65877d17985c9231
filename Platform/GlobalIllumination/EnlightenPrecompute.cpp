/*
 * Lays a coarse grid of input points and a twice as fine grid of output texels over a floor and
 * wall corner, then links texels to nearby points on the opposite surface. Local vectors are
 * filled first, data blocks borrow them, and WriteData turns each record into bytes. Point order
 * and link indices are a contract with the solver, which reads the same arrays by index. Probe
 * sets take the same route from a plain list of positions.
 */
#include "Platform/GlobalIllumination/EnlightenPrecompute.h"

#include <cmath>
#include <cstring>

#include "Platform/GlobalIllumination/EnlightenData.h"
#include "Platform/GlobalIllumination/EnlightenDataWriter.h"

namespace Enlighten
{
namespace
{
// A block that borrows the precompute's own vector for the writer.
DataBlock BlockOver(void* bytes, size_t size)
{
    // The block only points at the vector's memory, so the vector must stay alive and unresized
    // until WriteData has returned.
    DataBlock block;
    block.data = size > 0 ? bytes : nullptr;
    block.length = int32_t(size);
    return block;
}

// Texel or point (column, row) of a grid whose lower half of rows lies on the floor (y = 0, facing +y)
// and upper half on the wall (z = 0, facing +z); rows count away from the corner on both surfaces.
void CornerSurfacePoint(int column, int row, int rows, float cell, float* position, float* normal)
{
    const int half = rows / 2;
    const bool floor = row < half;
    // Row 5 of 8 with a cell of 0.5 is the second wall row: half is 4, so along is (1 + 0.5) x 0.5
    // = 0.75, the height of the cell's centre.
    const float along = (float(floor ? row : row - half) + 0.5f) * cell;
    position[0] = (float(column) + 0.5f) * cell;
    position[1] = floor ? 0.0f : along;
    position[2] = floor ? along : 0.0f;
    normal[0] = 0.0f;
    normal[1] = floor ? 1.0f : 0.0f;
    normal[2] = floor ? 0.0f : 1.0f;
}

// Estimates the share of the light at p that comes from a patch of the given area at q. The area
// added in the denominator keeps the value below 1 when the patch is close, where the plain point
// formula grows without bound. The two points must not coincide, since the distance divides the
// cosines.
float FormFactor(const float* p, const float* np, const float* q, const float* nq, float area)
{
    float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const float distanceSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float distance = std::sqrt(distanceSquared);
    const float cosP = (d[0] * np[0] + d[1] * np[1] + d[2] * np[2]) / distance;
    const float cosQ = -(d[0] * nq[0] + d[1] * nq[1] + d[2] * nq[2]) / distance;
    if (cosP <= 0.0f || cosQ <= 0.0f)
        return 0.0f;
    return cosP * cosQ * area / (3.14159265f * distanceSquared + area);
}
} // namespace

bool PrecomputeCornerSystem(const Geo::GeoGuid& guid, int32_t size, float worldSize, PrecomputedSystem& out)
{
    // The size is halved twice, once for the point grid and once for its floor and wall halves.
    // Size 6 would give 3 point rows, which have no equal halves. A refused size leaves out
    // untouched.
    if (size <= 0 || size % 4 != 0)
        return false;
    const int32_t points = size / 2;
    const float texelCell = worldSize / float(size);
    const float pointCell = worldSize / float(points);
    const int32_t pointCount = points * points;

    std::vector<InputPoint> inputPoints(static_cast<size_t>(pointCount));
    for (int32_t row = 0; row < points; ++row)
        for (int32_t column = 0; column < points; ++column)
        {
            InputPoint& point = inputPoints[size_t(row) * points + column];
            CornerSurfacePoint(column, row, points, pointCell, point.position, point.normal);
        }

    std::vector<OutputTexel> texels(size_t(size) * size);
    std::vector<FormFactorLink> links;
    out.outputNormals.clear();
    const int window = 3;
    for (int32_t row = 0; row < size; ++row)
        for (int32_t column = 0; column < size; ++column)
        {
            OutputTexel& texel = texels[size_t(row) * size + column];
            CornerSurfacePoint(column, row, size, texelCell, texel.position, texel.normal);
            out.outputNormals.insert(out.outputNormals.end(), texel.normal, texel.normal + 3);
            texel.firstLink = int32_t(links.size());
            // The other surface's points nearest the corner, around this column.
            const bool floor = row < size / 2;
            const int32_t firstRow = floor ? points / 2 : 0;
            // A point cell is two texels wide, so texel columns 6 and 7 both centre on point
            // column 3. The window spans up to 7 columns and 6 rows, at most 42 links per texel.
            const int32_t centre = column / 2;
            // Sum of this texel's form factors. A total of 1.2 scales each link by 0.75, which
            // leaves about a tenth for the environment in SolveOutputs.
            float total = 0.0f;
            const size_t start = links.size();
            for (int32_t r = firstRow; r < firstRow + 2 * window && r < firstRow + points / 2; ++r)
                for (int32_t c = centre - window; c <= centre + window; ++c)
                {
                    if (c < 0 || c >= points)
                        continue;
                    const int32_t index = r * points + c;
                    const InputPoint& point = inputPoints[size_t(index)];
                    const float ff = FormFactor(texel.position, texel.normal, point.position, point.normal,
                                                pointCell * pointCell);
                    if (ff > 0.0f)
                    {
                        links.push_back({index, ff});
                        total += ff;
                    }
                }
            // A texel sees at most the hemisphere.
            if (total > 0.9f)
                for (size_t l = start; l < links.size(); ++l)
                    links[l].formFactor *= 0.9f / total;
            texel.linkCount = int32_t(links.size() - start);
        }

    out.outputSize = size;
    out.albedoSize = points;

    InputWorkspace workspace;
    workspace.pointCount = pointCount;
    workspace.main = BlockOver(inputPoints.data(), inputPoints.size() * sizeof(InputPoint));
    out.inputWorkspace = WriteData(workspace);

    // LightInputPoints divides by 255, so this value means fully visible. AllocateSystem expects
    // one byte per point.
    std::vector<uint8_t> visible(size_t(pointCount), uint8_t(255));
    VisibilityData visibility;
    visibility.block = BlockOver(visible.data(), visible.size());
    out.visibility = WriteData(visibility);

    std::vector<uint32_t> materials(size_t(pointCount), 1u);
    AlbedoWorkspace albedo;
    albedo.albedoWidth = albedo.albedoHeight = points;
    albedo.materialCount = 1;
    albedo.main = BlockOver(materials.data(), materials.size() * 4);
    out.albedoWorkspace = WriteData(albedo);

    std::vector<uint8_t> main(texels.size() * sizeof(OutputTexel) + links.size() * sizeof(FormFactorLink));
    std::memcpy(main.data(), texels.data(), texels.size() * sizeof(OutputTexel));
    if (!links.empty())
        std::memcpy(main.data() + texels.size() * sizeof(OutputTexel), links.data(), links.size() * sizeof(FormFactorLink));
    RadSystemCore core;
    core.guid = guid;
    core.outputWidth = core.outputHeight = size;
    core.albedoWidth = core.albedoHeight = points;
    core.inputPointCount = pointCount;
    core.main = BlockOver(main.data(), main.size());
    out.radiosityCore = WriteData(core);
    return true;
}

std::vector<uint8_t> PrecomputeProbeSet(const Geo::GeoGuid& guid, const std::vector<float>& positions)
{
    // Floats that do not complete a position are dropped: 7 floats give 2 probes.
    std::vector<float> kept(positions.begin(), positions.begin() + ptrdiff_t(positions.size() / 3 * 3));
    RadProbeSetCore core;
    core.guid = guid;
    core.probeCount = int32_t(kept.size() / 3);
    core.blocks[0] = BlockOver(kept.data(), kept.size() * sizeof(float));
    return WriteData(core);
}
} // namespace Enlighten
