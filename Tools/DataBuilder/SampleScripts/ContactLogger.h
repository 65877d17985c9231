#pragma once
// Samples.ContactLogger: the physics scene's falling box logs every trigger and collision message it
// receives as "contact <frame> <message> <other>" (the frame count, the message name and the other
// object's name), so a run's log reads as the order of events. At frame jumpFrame it sets its body's
// velocity to jumpSpeed upwards, leaving the ground and passing the trigger once more.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Physics.h"

namespace Samples
{
class ContactLogger : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(ContactLogger, ZentuEngine::MonoBehaviour)
public:
    int32_t jumpFrame;
    float jumpSpeed;

    void ctor();
    void Update();
    void OnTriggerEnter(ZentuEngine::Collider* other);
    void OnTriggerStay(ZentuEngine::Collider* other);
    void OnTriggerExit(ZentuEngine::Collider* other);
    void OnCollisionEnter(ZentuEngine::Collision* collision);
    void OnCollisionStay(ZentuEngine::Collision* collision);
    void OnCollisionExit(ZentuEngine::Collision* collision);

private:
    void LogContact(const char* message, ZentuEngine::Collider* other);
};
} // namespace Samples
