/*
 * Moves a character by input and gravity in each Update, then logs its state at intervals. The
 * fall speed is carried from one Update to the next in m_FallSpeed. The grounded state comes from
 * the controller and is read twice: before the move to choose the fall speed, and after it for the
 * log.
 */
#include "Tools/DataBuilder/SampleScripts/Walker.h"

#include <cstdio>
#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Input.h"
#include "Managed/ZentuEngine/Time.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
namespace
{
// Positive because fall speeds here count downwards; Update negates them when it builds the
// motion.
constexpr float kGravity = 9.81f;
// A grounded walker still presses down a little, so that it stays grounded on the way down a slope.
constexpr float kGroundedFallSpeed = 1.0f;
} // namespace

void Walker::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    speed = 2.0f;
    logEvery = 25;
    m_FallSpeed = 0.0f;
}

void Walker::Update()
{
    ZM_FRAME();
    ZentuEngine::CharacterController* controller = zm::NotNull(GetComponent<ZentuEngine::CharacterController>());
    const float deltaTime = ZentuEngine::Time::get_deltaTime();
    // Being grounded discards the speed gathered in a fall, so the next fall starts from 1. With
    // frames of 0.02 s its first airborne speed is 1 + 9.81 * 0.02 = 1.1962, a drop of about 0.024
    // m.
    m_FallSpeed = controller->get_isGrounded() ? kGroundedFallSpeed : m_FallSpeed + kGravity * deltaTime;
    const bool walking = ZentuEngine::Input::GetKey(zm::NewString("joystick 1 button 0"));
    ZentuEngine::Vector3 motion;
    motion.Construct(walking ? speed * deltaTime : 0.0f, -m_FallSpeed * deltaTime, 0.0f);
    const int32_t flags = controller->Move(motion);

    const int32_t frame = ZentuEngine::Time::get_frameCount();
    // The first test also keeps the remainder from dividing by zero, so a logEvery of zero or less
    // turns logging off.
    if (logEvery <= 0 || frame % logEvery != 0)
        return;
    const ZentuEngine::Vector3 position = zm::NotNull(get_transform())->get_position();
    char numbers[128];
    std::snprintf(numbers, sizeof(numbers), "%.2f %.2f %.2f %d %.2f %d", double(position.x), double(position.y),
                  double(position.z), controller->get_isGrounded() ? 1 : 0, double(controller->get_velocity().x),
                  int(flags));
    // The name is joined as a std::string, so the 128 characters of the buffer limit the numbers
    // but not the name.
    const std::string line = "walker " + std::to_string(frame) + " " +
                             zm::ToUTF8(zm::NotNull(get_gameObject())->get_name()) + " " + numbers;
    ZentuEngine::Debug::Log(zm::NewString(line.c_str()));
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::Walker, SampleScriptsImage, "Samples", "Walker")
    ZM_FIELD(speed, zm::FieldAttr::Public)
    ZM_FIELD(logEvery, zm::FieldAttr::Public)
    ZM_FIELD(m_FallSpeed, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(Update, zm::MethodAttr::Private)
ZM_END_CLASS()
