#pragma once
// Samples.Walker: the controller build's walkers. While the first game controller's button 0 is held
// the walker moves along +x at speed metres a second through CharacterController.Move, falling under
// gravity whenever the controller is not grounded. Every logEvery frames it logs
// "walker <frame> <name> <x> <y> <z> <grounded 0|1> <velocity x> <flags of the move>" (two decimals),
// which the controller scene test reads.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Physics.h"

namespace Samples
{
class Walker : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(Walker, ZentuEngine::MonoBehaviour)
public:
    float speed;
    int32_t logEvery;

    void ctor();
    void Update();

private:
    float m_FallSpeed;
};
} // namespace Samples
