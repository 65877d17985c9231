/*
 * Logs the physics messages an object receives and makes its body jump once. The six message
 * handlers all end in LogContact, which writes one line per message: trigger handlers pass their
 * collider straight on, while collision handlers first take it out of the collision. Update runs
 * independently of them and acts only on the frame set in jumpFrame.
 */
#include "Tools/DataBuilder/SampleScripts/ContactLogger.h"

#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Time.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
void ContactLogger::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    // Starting values only; the physics scene sets its own frame and speed on the instance before
    // storing it.
    jumpFrame = 0;
    jumpSpeed = 0.0f;
}

void ContactLogger::Update()
{
    ZM_FRAME();
    // Testing for equality, not for "at least", makes the jump happen on a single frame.
    if (ZentuEngine::Time::get_frameCount() != jumpFrame)
        return;
    ZentuEngine::Rigidbody* body = zm::NotNull(GetComponent<ZentuEngine::Rigidbody>());
    ZentuEngine::Vector3 velocity;
    velocity.Construct(0.0f, jumpSpeed, 0.0f);
    // Replaces the whole velocity, so any sideways or falling motion is dropped as well.
    body->set_velocity(velocity);
}

// A line looks like "contact 42 OnTriggerEnter Trigger Zone".
void ContactLogger::LogContact(const char* message, ZentuEngine::Collider* other)
{
    ZM_FRAME();
    // A destroyed or missing other side still gets its line, so the log shows the message arrived.
    const std::string otherName = other != nullptr ? zm::ToUTF8(other->get_name()) : std::string("(none)");
    const std::string line =
        "contact " + std::to_string(ZentuEngine::Time::get_frameCount()) + " " + message + " " + otherName;
    ZentuEngine::Debug::Log(zm::NewString(line.c_str()));
}

void ContactLogger::OnTriggerEnter(ZentuEngine::Collider* other) { LogContact("OnTriggerEnter", other); }
void ContactLogger::OnTriggerStay(ZentuEngine::Collider* other) { LogContact("OnTriggerStay", other); }
void ContactLogger::OnTriggerExit(ZentuEngine::Collider* other) { LogContact("OnTriggerExit", other); }

void ContactLogger::OnCollisionEnter(ZentuEngine::Collision* collision)
{
    // The collision itself must exist, but its collider may be null and is then logged as
    // "(none)".
    LogContact("OnCollisionEnter", zm::NotNull(collision)->get_collider());
}
void ContactLogger::OnCollisionStay(ZentuEngine::Collision* collision)
{
    LogContact("OnCollisionStay", zm::NotNull(collision)->get_collider());
}
void ContactLogger::OnCollisionExit(ZentuEngine::Collision* collision)
{
    LogContact("OnCollisionExit", zm::NotNull(collision)->get_collider());
}
} // namespace Samples

// A new message handler needs its own entry here. LogContact has none, as only the handlers call
// it.
ZM_BEGIN_CLASS(Samples::ContactLogger, SampleScriptsImage, "Samples", "ContactLogger")
    ZM_FIELD(jumpFrame, zm::FieldAttr::Public)
    ZM_FIELD(jumpSpeed, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
    ZM_METHOD(Update, zm::MethodAttr::Private)
    ZM_METHOD(OnTriggerEnter, zm::MethodAttr::Private)
    ZM_METHOD(OnTriggerStay, zm::MethodAttr::Private)
    ZM_METHOD(OnTriggerExit, zm::MethodAttr::Private)
    ZM_METHOD(OnCollisionEnter, zm::MethodAttr::Private)
    ZM_METHOD(OnCollisionStay, zm::MethodAttr::Private)
    ZM_METHOD(OnCollisionExit, zm::MethodAttr::Private)
ZM_END_CLASS()
