#pragma once
// The kit's record of one light, laid out as the program fills it: 160 bytes, every unused byte 0.
#include <cstddef>
#include <cstdint>

namespace Enlighten
{
enum InputLightType : int32_t
{
    kInputLightNone = -1,
    kInputLightSpot = 0,
    kInputLightPoint = 1,
    kInputLightDirectional = 2
};

// Distance falloff: attenuation at (distance / range) = i / (kFalloffTableSize - 1), linearly between.
constexpr int kFalloffTableSize = 32;
struct LightFalloffTable
{
    float attenuation[kFalloffTableSize];
};

struct InputLight
{
    int32_t type = kInputLightNone;
    uint8_t enabled = 1;
    uint8_t reserved0[11] = {};
    float position[4] = {};
    float direction[4] = {};
    uint8_t reserved1[32] = {};
    float color[4] = {};
    int32_t reserved2 = 0;
    float range = 0.0f;
    float spotAngle = 0.0f;      // full cone, radians
    float spotInnerAngle = 0.0f; // full cone of the unattenuated core, radians
    uint8_t reserved3[24] = {};
    const LightFalloffTable* falloffTable = nullptr;
    uint8_t reserved4[16] = {};
};
static_assert(sizeof(InputLight) == 160, "the light record is 160 bytes");
static_assert(offsetof(InputLight, position) == 16 && offsetof(InputLight, direction) == 32 &&
                  offsetof(InputLight, color) == 80 && offsetof(InputLight, range) == 100 &&
                  offsetof(InputLight, spotAngle) == 104 && offsetof(InputLight, spotInnerAngle) == 108 &&
                  offsetof(InputLight, falloffTable) == 136,
              "fields sit where the program writes them");
} // namespace Enlighten
