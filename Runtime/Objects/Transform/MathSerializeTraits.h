#pragma once
// How the math value types go through the transfers: "Vector3f" of "x", "y", "z", and "Quaternionf"
// and "Vector4f" of "x", "y", "z", "w", all "float". Type-tree-driven reading takes each component by
// name, so a stored vector that lacks one keeps the current value there. The math library sits below
// serialization and cannot carry these itself.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialization/SerializeTraits.h"

template <>
struct SerializeTraits<Vector3f>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template <>
struct SerializeTraits<Quaternionf>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Quaternionf"; }
    template <class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <>
struct SerializeTraits<Vector4f>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};
