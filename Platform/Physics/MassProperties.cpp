// Mass properties from shapes, by hand: each shape's exact volume, centre and inertia at unit
// density, moved into the actor frame, summed about the common centre of mass, scaled to the mass, and
// turned into the principal frame (centre-of-mass pose and moments).
#include <cmath>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxActor.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Both halves of the symmetric matrix are stored, and Diagonalise keeps both up to date. It starts
// at zero so that shapes can be summed into it.
struct Sym3
{
    double m[3][3] = {};
};

struct ShapeMass
{
    double volume = 0;
    // The centre of mass in the shape frame, and the moments at unit density about it.
    double centre[3] = {};
    double inertia[3][3] = {};
};

// Density is 1, so volume stands for mass throughout. Boxes, spheres and capsules are centred on
// their own origin and leave the centre and the off-diagonal terms at 0; a hull may fill them all.
ShapeMass MassOfGeometry(const PxGeometryHolder& geometry)
{
    ShapeMass mass;
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        // These are half extents, hence the 8 and the division by 3 instead of 12. Halves of 1, 2
        // and 3 give volume 48 and a moment about X of 48 · (4 + 9) / 3 = 208.
        double x = geometry.box().halfExtents.x, y = geometry.box().halfExtents.y, z = geometry.box().halfExtents.z;
        mass.volume = 8.0 * x * y * z;
        mass.inertia[0][0] = mass.volume * (y * y + z * z) / 3.0;
        mass.inertia[1][1] = mass.volume * (x * x + z * z) / 3.0;
        mass.inertia[2][2] = mass.volume * (x * x + y * y) / 3.0;
        break;
    }
    case PxGeometryType::eSPHERE:
    {
        double r = geometry.sphere().radius;
        mass.volume = 4.0 / 3.0 * kPi * r * r * r;
        mass.inertia[0][0] = mass.inertia[1][1] = mass.inertia[2][2] = 0.4 * mass.volume * r * r;
        break;
    }
    case PxGeometryType::eCAPSULE:
    {
        // A cylinder along X of length h between two hemispheres of radius r.
        double r = geometry.capsule().radius, h = 2.0 * geometry.capsule().halfHeight;
        // The two hemispheres together are weighed as one sphere.
        double cylinder = kPi * r * r * h, sphere = 4.0 / 3.0 * kPi * r * r * r;
        mass.volume = cylinder + sphere;
        mass.inertia[0][0] = cylinder * r * r / 2.0 + sphere * 0.4 * r * r;
        // Each hemisphere's centre of mass lies 3r/8 beyond the cylinder's end, and moving its
        // moment out there gives the h²/4 and 3hr/8 terms. For r = 1 and h = 2 the sphere's factor
        // is 0.4 + 1 + 0.75 = 2.15.
        mass.inertia[1][1] = mass.inertia[2][2] =
            cylinder * (r * r / 4.0 + h * h / 12.0) + sphere * (0.4 * r * r + h * h / 4.0 + 3.0 * h * r / 8.0);
        break;
    }
    case PxGeometryType::eCONVEXMESH:
        HullMass(*geometry.convexMesh().convexMesh, geometry.convexMesh().scale.scale, mass.volume, mass.centre,
                 mass.inertia);
        break;
    default:
        // Triangle meshes and height fields have no volume: they never weigh on a body.
        break;
    }
    return mass;
}

// The rotated axes become the columns of r, so r times a vector in the shape's frame gives it in
// the actor's.
void RotationMatrix(const PxQuat& q, double r[3][3])
{
    PxVec3 ax = q.rotate(PxVec3(1, 0, 0)), ay = q.rotate(PxVec3(0, 1, 0)), az = q.rotate(PxVec3(0, 0, 1));
    double cols[3][3] = {{ax.x, ax.y, ax.z}, {ay.x, ay.y, ay.z}, {az.x, az.y, az.z}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = cols[j][i];
}

// Cyclic Jacobi rotations: a := vᵀ a v with v's columns the eigenvectors. Three axes converge in a few
// sweeps; the eigenvalues keep the axes' order, so a diagonal tensor keeps its frame.
void Diagonalise(Sym3& a, double v[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 32; ++sweep)
    {
        double off = std::fabs(a.m[0][1]) + std::fabs(a.m[0][2]) + std::fabs(a.m[1][2]);
        double scale = std::fabs(a.m[0][0]) + std::fabs(a.m[1][1]) + std::fabs(a.m[2][2]);
        // The threshold is relative to the diagonal, so light and heavy bodies are solved equally
        // closely. An all-zero tensor, as a mass of 0 gives, returns here with identity axes.
        if (off <= 1e-15 * scale || off == 0)
            return;
        for (int p = 0; p < 2; ++p)
        {
            for (int q = p + 1; q < 3; ++q)
            {
                // There is nothing to remove here, and theta would divide by zero.
                if (a.m[p][q] == 0)
                    continue;
                double theta = (a.m[q][q] - a.m[p][p]) / (2.0 * a.m[p][q]);
                // Takes the smaller of the two possible rotations, at most 45°, which is what
                // keeps the axes in order. For a block with 2 on the diagonal and 1 off it, theta
                // is 0 and t is 1, and the diagonal becomes 1 and 3.
                double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                // Columns p and q are turned first, then the rows of that result; together they
                // make the off-diagonal entry vanish. Both old values are read before either is
                // overwritten.
                for (int k = 0; k < 3; ++k)
                {
                    double akp = a.m[k][p], akq = a.m[k][q];
                    a.m[k][p] = c * akp - s * akq;
                    a.m[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k)
                {
                    double apk = a.m[p][k], aqk = a.m[q][k];
                    a.m[p][k] = c * apk - s * aqk;
                    a.m[q][k] = s * apk + c * aqk;
                }
                // The same turn is gathered into v, so column i of v stays the axis of diagonal
                // entry i.
                for (int k = 0; k < 3; ++k)
                {
                    double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
}

// Expects a pure rotation, without mirroring. The branches pick a component that is well away from
// 0, because s is four times it and divides the others. A half turn about X has trace −1, takes
// the second branch with s = 4 and gives x = 1, w = 0.
PxQuat QuaternionOfMatrix(double r[3][3])
{
    double trace = r[0][0] + r[1][1] + r[2][2];
    double x, y, z, w;
    if (trace > 0)
    {
        double s = std::sqrt(trace + 1.0) * 2.0;
        w = 0.25 * s;
        x = (r[2][1] - r[1][2]) / s;
        y = (r[0][2] - r[2][0]) / s;
        z = (r[1][0] - r[0][1]) / s;
    }
    else if (r[0][0] > r[1][1] && r[0][0] > r[2][2])
    {
        double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
        w = (r[2][1] - r[1][2]) / s;
        x = 0.25 * s;
        y = (r[0][1] + r[1][0]) / s;
        z = (r[0][2] + r[2][0]) / s;
    }
    else if (r[1][1] > r[2][2])
    {
        double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
        w = (r[0][2] - r[2][0]) / s;
        x = (r[0][1] + r[1][0]) / s;
        y = 0.25 * s;
        z = (r[1][2] + r[2][1]) / s;
    }
    else
    {
        double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
        w = (r[1][0] - r[0][1]) / s;
        x = (r[0][2] + r[2][0]) / s;
        y = (r[1][2] + r[2][1]) / s;
        z = 0.25 * s;
    }
    return PxQuat(float(x), float(y), float(z), float(w)).getNormalized();
}
} // namespace

// Works in two passes, as the tensor can only be summed once the common centre is known. Answers
// false with the body untouched for a bad mass, and false with just the mass set when no counted
// shape has volume.
bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose,
                                             bool includeNonSimShapes)
{
    if (!std::isfinite(mass) || mass < 0)
    {
        KIT_INVALID("PxRigidBodyExt::setMassAndUpdateInertia", "the mass must be finite and not negative.");
        return false;
    }
    double volume = 0, centre[3] = {};
    int used = 0;
    // Both passes ask this same test, so the centre and the tensor cover the same shapes. Triggers
    // are left out even when includeNonSimShapes is set.
    auto counts = [&](const PxShape& shape) {
        PxShapeFlags flags = shape.getFlags();
        if (flags & PxShapeFlag::eTRIGGER_SHAPE)
            return false;
        return includeNonSimShapes || (flags & PxShapeFlag::eSIMULATION_SHAPE) != 0;
    };
    for (int i = 0; i < body.GetShapeCount(); ++i)
    {
        const PxShape& shape = *body.GetShape(i);
        if (!counts(shape))
            continue;
        ShapeMass m = MassOfGeometry(shape.getGeometry());
        double v = m.volume;
        PxVec3 p = shape.getLocalPose().transform(PxVec3(float(m.centre[0]), float(m.centre[1]), float(m.centre[2])));
        volume += v;
        // Weighted by volume: 8 at x = 0 and 24 at x = 4 give 96 / 32 = 3. Where shapes overlap,
        // the shared part counts once for each.
        centre[0] += v * p.x;
        centre[1] += v * p.y;
        centre[2] += v * p.z;
        ++used;
    }
    // Set before the volume test, so a body made only of meshes still gets its mass and keeps its
    // earlier inertia and centre.
    body.setMass(mass);
    if (used == 0 || volume <= 0)
        return false;
    for (double& c : centre)
        c /= volume;
    // The given point replaces the computed centre before the second pass, so the moments are
    // taken about it.
    if (massLocalPose != nullptr)
    {
        centre[0] = massLocalPose->x;
        centre[1] = massLocalPose->y;
        centre[2] = massLocalPose->z;
    }

    // The summed tensor about the centre of mass, in the actor frame, at unit density.
    Sym3 tensor;
    for (int i = 0; i < body.GetShapeCount(); ++i)
    {
        const PxShape& shape = *body.GetShape(i);
        if (!counts(shape))
            continue;
        ShapeMass m = MassOfGeometry(shape.getGeometry());
        double r[3][3];
        RotationMatrix(shape.getLocalPose().q, r);
        PxVec3 p = shape.getLocalPose().transform(PxVec3(float(m.centre[0]), float(m.centre[1]), float(m.centre[2])));
        double d[3] = {p.x - centre[0], p.y - centre[1], p.z - centre[2]};
        double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        for (int a = 0; a < 3; ++a)
        {
            for (int b = 0; b < 3; ++b)
            {
                // Turns the shape's tensor into the actor's axes: r · inertia · rᵀ.
                double rotated = 0;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l)
                        rotated += r[a][k] * m.inertia[k][l] * r[b][l];
                // The parallel axis theorem. A volume of 3 at offset (2, 0, 0) adds nothing about
                // X and 12 about each of Y and Z.
                double shift = m.volume * ((a == b ? d2 : 0.0) - d[a] * d[b]);
                tensor.m[a][b] += rotated + shift;
            }
        }
    }
    // Spreads the mass evenly over the summed volume, so all shapes share one density.
    double scale = mass / volume;
    for (auto& row : tensor.m)
        for (double& value : row)
            value *= scale;

    double axes[3][3];
    Diagonalise(tensor, axes);
    // A right-handed frame: flip the last axis when the eigenvectors came out mirrored.
    double det = axes[0][0] * (axes[1][1] * axes[2][2] - axes[1][2] * axes[2][1]) -
                 axes[0][1] * (axes[1][0] * axes[2][2] - axes[1][2] * axes[2][0]) +
                 axes[0][2] * (axes[1][0] * axes[2][1] - axes[1][1] * axes[2][0]);
    // A negated eigenvector keeps its moment, so the tensor needs no change, while a quaternion
    // can't express a mirrored frame.
    if (det < 0)
        for (auto& row : axes)
            row[2] = -row[2];
    // The moments are given along the axes that the pose's rotation describes, so the two calls
    // belong together.
    body.setMassSpaceInertiaTensor(PxVec3(float(tensor.m[0][0]), float(tensor.m[1][1]), float(tensor.m[2][2])));
    body.setCMassLocalPose(
        PxTransform(PxVec3(float(centre[0]), float(centre[1]), float(centre[2])), QuaternionOfMatrix(axes)));
    return true;
}
