#pragma once
// The cloth build's objects (zentu-data-builder --cloth), seen by the lit scene's camera, which this
// raises to look down on them, under its sun:
//
//   "Cloth"  at (0, 0, 5): a skinned mesh renderer of "Cloth Grid", a flat 32 × 32 grid of vertices in
//            its local XZ plane, 2.48 m square around the origin, every vertex bound to the renderer's
//            own transform (bone 0, identity bind pose); drawn with the material given
//   "Ball"   at kClothBallCenter: a sphere collider of radius kClothBallRadius, drawn as "Ball Sphere"
//
// No cloth is stored: whatever runs the scene adds the Cloth to "Cloth" and names the ball's collider
// in its sphere pairs. Grid vertex (column c, row r) is index r × 32 + c, row 0 nearest the camera.
#include <string>

#include "Runtime/Core/Math/Vector3.h"
#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

class Material;
class Transform;

inline constexpr int kClothGridSide = 32;
inline constexpr float kClothGridSpacing = 0.08f;
inline const Vector3f kClothBallCenter(0.0f, -0.8f, 5.2f);
inline constexpr float kClothBallRadius = 0.5f;

bool AddClothScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Transform& camera,
                   Material& material, std::string& error);
