#pragma once
// The skinned build's objects (zentu-data-builder --skinned), seen by the lit scene's camera at the
// origin under its sun, both drawn with the material given:
//
//   "Bent Bar"    at (-1, 0, 5): a skinned mesh renderer of "Skinned Bar", a square tube 0.5 m wide
//                 and 2 m tall standing on its local y axis, bound to two bone transforms below it —
//                 "Lower Bone" at its foot and "Upper Bone" at its middle, turned kSkinnedBendDegrees
//                 about z — so its upper half leans over; the vertices within 0.3 m of the middle
//                 follow both bones, blending from one into the other
//   "Bulged Bar"  at (1, 0, 5): the same mesh and bones bent the other way, with the mesh's blend shape
//                 "Bulge" (the tube's middle pushed out by up to 0.15 m at weight 100) at full weight
//
// Both renderers take two bones per vertex. The player settings ask for skinning on the graphics
// device: where the device can, the bent bar is skinned there, while the bulged bar, whose blend shape
// is active, is always skinned on the CPU.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

class Material;

inline constexpr float kSkinnedBendDegrees = 40.0f;

bool AddSkinnedScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Material& material,
                     std::string& error);
