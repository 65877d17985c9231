#pragma once
// Motion: the abstract base of everything the animator can play (clips, and later blend trees). It
// keeps the list of objects that depend on the motion (an animator controller links itself with every
// clip it uses) and declares the queries the animator asks of a motion. Users hear
// "OnDidModifyMotion" when the motion changes and "OnDidDeleteMotion" when it goes.
//
// Main thread only, no lock.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectUserList.h"

class Motion : public NamedObject
{
public:
    typedef NamedObject Super;

    Motion(MemoryLabel label, ObjectCreationMode mode);
    ~Motion() override;

    int GetClassIDVirtual() const override { return kClassMotion; }
    // Clears the user list: every back-link in the users' lists goes too.
    void CleanupBeforeDelete() override;

    // Seconds from start to stop.
    virtual float GetLength() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    // Links the user's list and the motion's list both ways.
    virtual void AddObjectUser(ObjectUserList& user);

    ObjectUserList& GetUserList() { return m_Users; }

protected:
    // Every linked user, last linked first.
    void SendMessageToUsers(const MessageIdentifier& message);

private:
    ObjectUserList m_Users;
};

ZENTU_OBJECT_CLASS_TRAITS(Motion)

void AttachMotionClass();
