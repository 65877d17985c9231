#pragma once
// What a coroutine may yield besides null and other enumerators: ZentuEngine.WaitInstruction and its
// waits (seconds of game time, the next fixed step, the end of the frame), the running coroutine
// itself (ZentuEngine.Coroutine) and an asynchronous operation (ZentuEngine.AsyncOperation). The
// coroutine scheduler tells them apart by class.
//
// Coroutine and AsyncOperation hold a native record through their first field (byte 16): the
// scheduler's coroutine record, the engine's asynchronous operation. The engine fills it; managed
// code only passes the object on.
#include <cstddef>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class Object;

class WaitInstruction : public System::Object
{
    ZM_CLASS(WaitInstruction, System::Object)
public:
    void ctor() {}
};

class WaitForSeconds : public WaitInstruction
{
    ZM_CLASS(WaitForSeconds, WaitInstruction)
public:
    // Seconds of scaled game time; read by the scheduler by field name.
    float m_Seconds;
    void ctor(float seconds)
    {
        WaitInstruction::ctor();
        m_Seconds = seconds;
    }
};

class WaitForFixedUpdate : public WaitInstruction
{
    ZM_CLASS(WaitForFixedUpdate, WaitInstruction)
public:
    void ctor() { WaitInstruction::ctor(); }
};

class WaitForEndOfFrame : public WaitInstruction
{
    ZM_CLASS(WaitForEndOfFrame, WaitInstruction)
public:
    void ctor() { WaitInstruction::ctor(); }
};

class Coroutine : public WaitInstruction
{
    ZM_CLASS(Coroutine, WaitInstruction)
public:
    void* m_Ptr;
    // Hands the record back to the engine, which frees it now when the coroutine has ended, else when
    // it ends. Finalizers run on the main thread.
    void Finalize() override;
};

// Holds one reference of the engine's operation, given back when the collector finalizes it.
class AsyncOperation : public WaitInstruction
{
    ZM_CLASS(AsyncOperation, WaitInstruction)
public:
    void* m_Ptr;
    void Finalize() override;
};

// The operation that creates an asset bundle.
class AssetBundleCreateRequest : public AsyncOperation
{
    ZM_CLASS(AssetBundleCreateRequest, AsyncOperation)
};

class AssetBundle;

// An asset load from a bundle; the asset is read from the bundle when asked for.
class AssetBundleRequest : public AsyncOperation
{
    ZM_CLASS(AssetBundleRequest, AsyncOperation)
public:
    AssetBundle* m_AssetBundle;
    System::String* m_Path;
    System::Type* m_Type;

    // NullReferenceException when the request has no bundle.
    ZentuEngine::Object* get_asset();
    zm::Array<ZentuEngine::Object*>* get_allAssets();
};

// A load from the resources folders; the asset is loaded by path and type when asked for.
class ResourceRequest : public AsyncOperation
{
    ZM_CLASS(ResourceRequest, AsyncOperation)
public:
    System::String* m_Path;
    System::Type* m_Type;

    // Null when the path names nothing of the type; NullReferenceException "(null)" without a type.
    System::Object* get_asset();
};

static_assert(offsetof(Coroutine, m_Ptr) == 16);
static_assert(offsetof(AsyncOperation, m_Ptr) == 16);
} // namespace ZentuEngine
