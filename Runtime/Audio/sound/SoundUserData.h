#pragma once
// The user data every kit sound and kit channel made by the engine carries, so that a kit callback can
// tell whose object it was handed: a tag, the owner and the type string the tag was computed from. The
// tag is the CRC-32 of the owner type's string (0x56b3ecb8 for sound instances, 0xb063b0da for channel
// instances), computed once per type. A reader accepts a record only when its tag is the tag of the type
// it expects, so a channel callback handed a sound's record (or anything else a plug-in stored) ignores it.
//
// Any thread may read a record; records are written on the main thread when their owner is made.
#include <cstdint>

// CRC-32 (reflected, all-ones start and final complement) of a type string.
uint32_t ComputeSoundUserDataTag(const char* typeString);

template <class T> struct SoundUserDataGeneric
{
    uint32_t m_Tag;
    T* m_Owner;
    const char* m_TypeString;

    explicit SoundUserDataGeneric(T* owner) : m_Tag(GetTag()), m_Owner(owner), m_TypeString(GetUserDataString()) {}

    // Defined once per owner type, beside the type.
    static const char* GetUserDataString();
    static uint32_t GetTag()
    {
        static const uint32_t tag = ComputeSoundUserDataTag(GetUserDataString());
        return tag;
    }
    // The owner of a record of this type; null for no record or one of another type. Records of every
    // type start with their tag, so reading it is safe whatever the record is.
    static T* GetOwner(const void* userData)
    {
        if (userData == nullptr || *static_cast<const uint32_t*>(userData) != GetTag())
            return nullptr;
        return static_cast<const SoundUserDataGeneric*>(userData)->m_Owner;
    }
};
