#pragma once
// The physics pile build's objects (zentu-data-builder --physics-pile), seen by the lit scene's camera,
// which this raises to look down on them, under its sun:
//
//   "Bumpy Floor"   a 12 × 12 m grid around (0, 0, kPileFloorCenterZ) whose height is
//                   PileFloorHeight(x, z); a static concave mesh collider of the same mesh
//   "Rock"          two static convex mesh colliders of "Pile Rock", resting in the floor's hollows
//   "Falling Rock"  a rigid body with a convex mesh collider of "Pile Rock"
//   "Box"           rigid bodies with box colliders of the unit box, dropped onto bumps and rocks;
//                   "Interpolated Box" among them interpolates its pose
//   "Capsule"       rigid bodies with capsule colliders, drawn as "Pile Capsule"
//   "Compound Body" a rigid body without a collider of its own and two child box colliders
//   "Concave Under Body"  a rigid body (no gravity) with a concave mesh collider of "Pile Rock": not
//                   supported, so the collider gets no shape and the first step logs why
//
// Every body is dropped from rest and has come to rest on the floor or a rock after about three
// seconds of 0.02 s steps.
#include <cmath>
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

class Material;
class Mesh;
class Transform;

inline constexpr float kPileFloorCenterZ = 5.0f;
inline constexpr float kPileFloorHalfSide = 6.0f;

// The floor's height above the point (x, z) of the world's ground plane, at the grid's vertices (the
// grid is 24 × 24 cells of 0.5 m; between vertices the floor is flat triangles).
inline float PileFloorHeight(float x, float z)
{
    return 0.3f * std::sin(1.2f * x) * std::cos(1.1f * (z - kPileFloorCenterZ));
}

// The pile's meshes, each added to writer; null with the reason in error when one cannot be built.
Mesh* BuildPileFloorMesh(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);
Mesh* BuildPileRockMesh(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);
Mesh* BuildPileCapsuleMesh(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

bool AddPhysicsPileScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Transform& camera, Mesh& box,
                         Material& material, std::string& error);
