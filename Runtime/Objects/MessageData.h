#pragma once
// The value sent with a message: a parameter kind and the value itself. A class ID (0-320) as kind
// says the value is a pointer to an object of that class; the kinds from 100000 up
// (MessageIdentifier::ParameterKind) are plain values held in the low bytes.
#include <cstdint>
#include <cstring>

class Object;

struct MessageData
{
    int32_t parameterType = 0;
    intptr_t value = 0;
    void* managedObject = nullptr; // only with kind 100003

    MessageData() = default;
    MessageData(Object* object, int classID) : parameterType(classID), value(reinterpret_cast<intptr_t>(object)) {}

    static MessageData FromInt(int32_t v, int32_t kind = 100000)
    {
        MessageData data;
        data.parameterType = kind;
        data.value = intptr_t(v);
        return data;
    }
    static MessageData FromBool(bool v) { return FromInt(v ? 1 : 0, 100001); }
    static MessageData FromFloat(float v)
    {
        MessageData data;
        data.parameterType = 100002;
        std::memcpy(&data.value, &v, sizeof(v));
        return data;
    }

    Object* GetObject() const { return reinterpret_cast<Object*>(value); }
    int32_t GetInt() const { return int32_t(value); }
    bool GetBool() const { return value != 0; }
    float GetFloat() const
    {
        float v;
        std::memcpy(&v, &value, sizeof(v));
        return v;
    }
};
