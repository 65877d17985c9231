/*
 * Keeps one user list per motion: AddObjectUser links dependants into it, SendMessageToUsers
 * passes them a message whose data carries the motion itself, and CleanupBeforeDelete empties it
 * before the base class cleans up.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/MessageData.h"

Motion::Motion(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this)
{
}

Motion::~Motion() = default;

void Motion::CleanupBeforeDelete()
{
    m_Users.Clear();
    Super::CleanupBeforeDelete();
}

void Motion::AddObjectUser(ObjectUserList& user)
{
    ObjectUserList::AddUser(user, m_Users);
}

void Motion::SendMessageToUsers(const MessageIdentifier& message)
{
    MessageData data(this, 0);
    m_Users.SendMessageToUsers(message, data);
}

void AttachMotionClass()
{
    AttachClassImplementation(kClassMotion, {nullptr, int(sizeof(Motion)), nullptr, nullptr, nullptr});
}
