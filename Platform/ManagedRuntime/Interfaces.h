#pragma once
// The core library's interfaces. An interface is an empty tag struct with a record that lists its
// abstract methods; classes name the interfaces they implement in their registration block, and C++
// code holds interface references as System::Object*. Calls through an interface find the
// implementing method by name and parameters (VirtualMethodFor).
#include "Platform/ManagedRuntime/Registration.h"

namespace System
{
struct IDisposable
{
    ZM_INTERFACE(IDisposable)
};
} // namespace System

namespace System::Collections
{
struct IEnumerable
{
    ZM_INTERFACE(IEnumerable)
};
struct IEnumerator
{
    ZM_INTERFACE(IEnumerator)
};
struct ICollection
{
    ZM_INTERFACE(ICollection)
};
struct IList
{
    ZM_INTERFACE(IList)
};
struct IDictionary
{
    ZM_INTERFACE(IDictionary)
};
} // namespace System::Collections
