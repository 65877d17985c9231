/*
 * Plays back the graphics command stream on the real device, on a thread of its own when one is
 * asked for. Commands come from the main ring or from display lists stacked above it; each step
 * reads one id from the innermost stream, checks it, and lets a large switch read the payload and
 * make the device call. Progress goes back to the client through semaphores, a fence counter and a
 * mutex-guarded copy of the frame statistics. Payloads carry no length that would let an unknown
 * command be skipped, so an unknown id ends the stream it came from. Space that was read goes back
 * to the writer only when a case publishes its reads, and pointers into the stream must not be
 * used after that.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CommandStream.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/BillboardQuads.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/ClientStateRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

namespace
{
// The id executed most recently by any worker, for the not-handled report.
uint32_t s_LastGfxCommand = 0;

// Gatekeeper for ExecuteNextGfxCommand. A new command needs both an entry here and a case in
// Execute: without the entry its first use stops the stream, and without the case it falls through
// to the default there with its payload unread, so the next id would be taken from payload bytes.
bool IsAssignedGfxCommand(uint32_t id)
{
    switch (id)
    {
    case kGfxCmdInvalidateState: case kGfxCmdSetReservedState: case kGfxCmdClear: case kGfxCmdSetRevertBackfacing:
    case kGfxCmdSetForceCullMode: case kGfxCmdSetInvertProjectionMatrix: case kGfxCmdBlendBarrier:
    case kGfxCmdCreateBlendState: case kGfxCmdCreateDepthState: case kGfxCmdCreateStencilState:
    case kGfxCmdCreateRasterState: case kGfxCmdSetBlendState: case kGfxCmdSetDepthState: case kGfxCmdSetStencilState: case kGfxCmdSetRasterState:
    case kGfxCmdSetSRGBWrite: case kGfxCmdSetWorldMatrix: case kGfxCmdSetViewMatrix: case kGfxCmdSetProjectionMatrix:
    case kGfxCmdSetLODFade: case kGfxCmdSetInvertWinding: case kGfxCmdSetViewport: case kGfxCmdSetScissorRect:
    case kGfxCmdDisableScissor: case kGfxCmdSetTextures: case kGfxCmdSetTextureParams: case kGfxCmdCreateGpuProgram:
    case kGfxCmdSetShaders: case kGfxCmdAddStaticBatchStats: case kGfxCmdAddDynamicBatchStats:
    case kGfxCmdCountSetPassCall: case kGfxCmdSetRenderTargets: case kGfxCmdDeleteTexture:
    case kGfxCmdDestroyTexture: case kGfxCmdBeginFrame: case kGfxCmdEndFrame: case kGfxCmdPresent:
    case kGfxCmdFinishRendering: case kGfxCmdInsertCPUFence: case kGfxCmdImmediateVertex:
    case kGfxCmdImmediateNormal: case kGfxCmdImmediateColor: case kGfxCmdImmediateTexCoordAll:
    case kGfxCmdImmediateTexCoord: case kGfxCmdImmediateBegin: case kGfxCmdImmediateEnd: case kGfxCmdReadPixels:
    case kGfxCmdResetStateCache: case kGfxCmdResetFrameStats: case kGfxCmdBeginFrameStats:
    case kGfxCmdEndFrameStats: case kGfxCmdSaveStats: case kGfxCmdRestoreStats: case kGfxCmdSynchronizeStats:
    case kGfxCmdSetGlobalDepthBias: case kGfxCmdSetWireframe: case kGfxCmdQuit: case kGfxCmdDrawBuffers:
    case kGfxCmdDynamicVBORelease: case kGfxCmdDynamicVBODraw: case kGfxCmdEndDynamicVBOFrame:
    case kGfxCmdCallDisplayList: case kGfxCmdEndDisplayList: case kGfxCmdTakeContextBack:
    case kGfxCmdGiveContextUp: case kGfxCmdReservedCommand: case kGfxCmdUploadTexture2D:
    case kGfxCmdUploadTextureSubData2D: case kGfxCmdSetTextureDebugLabel: case kGfxCmdSetRenderSurfaceDebugLabel:
    case kGfxCmdSetIndexBufferDebugLabel: case kGfxCmdSetVertexBufferDebugLabel:
    case kGfxCmdSetGpuProgramDebugLabel: case kGfxCmdUpdateIndexBuffer: case kGfxCmdDeleteIndexBuffer:
    case kGfxCmdUpdateVertexBuffer: case kGfxCmdDeleteVertexBuffer: case kGfxCmdUpdateSkinPoseBuffer:
    case kGfxCmdSkinOnGPU: case kGfxCmdUploadTextureCube: case kGfxCmdUploadTexture3D:
    case kGfxCmdSetComputeBufferData: case kGfxCmdGetComputeBufferData: case kGfxCmdCopyComputeBufferCount:
    case kGfxCmdSetRandomWriteTargetTexture: case kGfxCmdSetRandomWriteTargetBuffer:
    case kGfxCmdClearRandomWriteTargets: case kGfxCmdDestroyComputeProgram: case kGfxCmdCreateComputeBuffer:
    case kGfxCmdDestroyComputeBuffer: case kGfxCmdUpdateComputeResources: case kGfxCmdDispatchComputeProgram:
    case kGfxCmdDrawProcedural: case kGfxCmdDrawProceduralIndirect: case kGfxCmdBeginDynamicBatching:
    case kGfxCmdDynamicBatchMesh: case kGfxCmdDynamicBatchBillboards: case kGfxCmdDynamicBatchMeshFast:
    case kGfxCmdEndDynamicBatching: case kGfxCmdEndAllGeometryJobs: case kGfxCmdEndGeometryJob:
    case kGfxCmdReleaseSharedVertexData: case kGfxCmdReleaseSharedTextureData: case kGfxCmdReleaseAsyncCommandArg:
    case kGfxCmdSetShaderPropertyBlock:
        return true;
    default:
        return false;
    }
}

// count records copied as they are (the fixed-size records of GfxDevice::UpdateComputeResources).
template <class Record>
const Record* ReadArray(CommandStream& stream, int32_t count)
{
    // A count of zero or less has no records in the stream, so nothing is consumed and the caller
    // gets null.
    if (count <= 0)
        return nullptr;
    // The size is rounded up to a multiple of four so that the next read starts on a word
    // boundary: three records of 6 bytes take 18 bytes and reserve 20. The result points into the
    // stream and lasts until the reads are published.
    return static_cast<const Record*>(stream.ReserveRead((uint32_t(count) * sizeof(Record) + 3) & ~3u));
}
} // namespace

// Copies both arrays into storage owned by this object, so the values outlive the stream space
// they were read from. Each call replaces the previous contents, and a count of zero leaves that
// array empty.
void StreamPropertyValues::Assign(const ShaderPropertyEntry* entries, int entryCount, const float* words,
                                  int wordCount)
{
    m_Entries.resize_uninitialized(size_t(entryCount));
    // With no entries the source pointer may be null, which memcpy does not allow even for a size
    // of zero.
    if (entryCount > 0)
        std::memcpy(m_Entries.data(), entries, size_t(entryCount) * sizeof(ShaderPropertyEntry));
    // wordCount counts four-byte words, not bytes, so 6 words copy 24 bytes.
    m_Values.resize_uninitialized(size_t(wordCount));
    if (wordCount > 0)
        std::memcpy(m_Values.data(), words, size_t(wordCount) * 4);
}

// Allocates the playback stack once at its full depth. It never grows, so a reference to one of
// its streams stays valid while lists are pushed and popped, which ExecuteNextGfxCommand relies
// on. The main stream is kept by pointer and is not destroyed by the worker.
GfxDeviceWorker::GfxDeviceWorker(int playbackCapacity, CommandStream* mainStream)
    : m_MainStream(mainStream), m_PlaybackCapacity(playbackCapacity), m_Scratch(kMemDynamicArray)
{
    m_Playback = static_cast<CommandStream*>(
        AllocateWithLabel(sizeof(CommandStream) * playbackCapacity, 64, kMemGfxThread, kAllocateNone, __FILE__, __LINE__));
    // The memory is raw, so each stream is constructed in place; the destructor has to run the
    // matching destructor calls by hand before it frees the block.
    for (int i = 0; i < playbackCapacity; ++i)
        new (&m_Playback[i]) CommandStream();
    m_PlaybackLists = static_cast<ThreadedDisplayList**>(AllocateWithLabel(
        sizeof(ThreadedDisplayList*) * playbackCapacity, 16, kMemGfxThread, kAllocateNone, __FILE__, __LINE__));
    std::memset(m_PlaybackLists, 0, sizeof(ThreadedDisplayList*) * playbackCapacity);
}

// Tears down in dependency order: first the thread, then the references held by lists still on the
// stack, then the chunk record, then the device, and last the playback memory. Waiting for the
// thread comes first because it uses all of the others. Nothing here sets m_Quit, so the thread
// must have been told to end before this runs, or the wait does not return.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        ZentuDelete(m_Thread, kMemGfxThread);
        // RenderThreadEntry gave up the device as its last step, so this thread has to take
        // ownership before it can delete the device.
        if (m_RealDevice != nullptr)
            m_RealDevice->AcquireThreadOwnership();
    }
    // Lists can still be on the stack if the thread ended in the middle of playback. Popping them
    // drops the reference each level holds.
    while (m_Depth > 0)
        PopDisplayList();
    ZentuDelete(m_LastChunkRecord, kMemGfxThread);
    if (m_RealDevice != nullptr)
    {
        // Another device may have been registered since; the registration goes only with ours.
        SetGraphicsThreadToCurrent();
        // The comparison is made before the delete, while m_RealDevice still points to a live
        // object.
        const bool registered = PeekRealGfxDevice() == m_RealDevice;
        ZentuDelete(m_RealDevice, kMemGfxDevice);
        if (registered)
            SetRealGfxDevice(nullptr);
    }
    for (int i = 0; i < m_PlaybackCapacity; ++i)
        m_Playback[i].~CommandStream();
    FreeWithLabel(m_Playback, kMemGfxThread);
    FreeWithLabel(m_PlaybackLists, kMemGfxThread);
}

// Creates a device for the renderer and hands it to AdoptRealDevice. Returns null when the created
// device does not implement GfxThreadableDevice; it is deleted in that case, and the worker stays
// without a device.
GfxThreadableDevice* GfxDeviceWorker::CreateRealDevice(GfxRenderer renderer, bool threaded)
{
    GfxDevice* device = CreateRealGfxDevice(renderer, 0);
    GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(device);
    if (threadable == nullptr)
    {
        ZentuDelete(device, kMemGfxDevice);
        return nullptr;
    }
    return AdoptRealDevice(threadable, threaded);
}

// Takes over the device: from here on the worker's destructor deletes it. In threaded mode this
// also starts the render thread, and the calling thread must then leave the device alone until
// ownership is passed back. Without threading m_Thread stays null and the caller keeps ownership.
// A null device is refused before any state changes.
GfxThreadableDevice* GfxDeviceWorker::AdoptRealDevice(GfxThreadableDevice* device, bool threaded)
{
    if (device == nullptr)
        return nullptr;
    m_RealDevice = device;
    SetRealGfxDevice(device);
    if (!threaded)
        return device;
    m_Thread = ZentuNew<Thread>(kMemGfxThread);
    m_Thread->SetName("ZentuGfxDeviceWorker");
    // Ownership has to be released before Run, because the new thread acquires it as its first
    // step. m_RealDevice is likewise set before this point, since the thread reads it at once.
    device->ReleaseThreadOwnership();
    m_Thread->Run(&GfxDeviceWorker::RenderThreadEntry, this, 0, GetThreadProcessor());
    m_Thread->SetPriority(GetThreadPriority());
    return device;
}

// Body of the render thread, with the worker passed as its argument. Ownership is taken before any
// other use of the device and given back after the loop, so that the destructor, running on
// another thread, can acquire it.
void* GfxDeviceWorker::RenderThreadEntry(void* data)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(data);
    worker->m_RealDevice->AcquireThreadOwnership();
    SetGraphicsThreadToCurrent();
    worker->m_RealDevice->SetIsThreaded(true);
    worker->RenderThreadLoop();
    // The main thread destroys the device once the thread has ended.
    worker->m_RealDevice->ReleaseThreadOwnership();
    return nullptr;
}

// Executes commands until m_Quit is set. The flag is looked at between commands, so one that has
// started always finishes. The acquire load pairs with the release store in the quit command.
void GfxDeviceWorker::RenderThreadLoop()
{
    while (!__atomic_load_n(&m_Quit, __ATOMIC_ACQUIRE))
    {
        // Once the ring is stopped its words are no longer decoded, so a quit command found there
        // has no effect and m_Quit has to be set outside Execute for the loop to end.
        if (!IsStopped())
        {
            ExecuteNextGfxCommand();
            continue;
        }
        // A stopped ring cannot be decoded any more: hand its space back so that the writer never
        // waits for room, until the client asks us to end.
        m_MainStream->ReserveRead(4);
        m_MainStream->PublishReads();
    }
}

// Selects the stream that the next command comes from: the innermost display list, or the ring
// when none is playing. m_Depth counts the lists on the stack, so with a depth of 2 the current
// one is at index 1.
CommandStream& GfxDeviceWorker::Current()
{
    return m_Depth > 0 ? m_Playback[m_Depth - 1] : *m_MainStream;
}

void GfxDeviceWorker::ReportUnhandledCommand(int lastCommand, int command)
{
    // The fixed text takes 42 characters and each number at most 11 with its sign, so the longest
    // message is 64 characters plus the terminator and fits.
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", command, lastCommand);
    ErrorString(message);
}

// Gives up on the stream being read. Inside a display list only that list ends, and playback goes
// on in its caller after the call. At depth 0 the ring itself is abandoned for good, since the
// start of the next command cannot be found.
void GfxDeviceWorker::StopCurrentStream()
{
    if (m_Depth > 0)
    {
        PopDisplayList();
        return;
    }
    // The flag is stored before the semaphores are signalled, so a client thread that wakes up and
    // checks IsStopped sees it set. WaitOnCPUFence depends on this, as it would otherwise go back
    // to waiting for a fence that never completes.
    __atomic_store_n(&m_Stopped, true, __ATOMIC_RELEASE);
    // Whatever the client waits for will never come: release it once; later waits return at once.
    m_ReplySemaphore.Signal();
    m_PresentSemaphore.Signal();
    m_FenceSemaphore.Signal();
}

// Runs one command from the current stream. The stream is chosen once, before the call to Execute,
// because the command may push or pop a list; the change takes effect with the next command.
void GfxDeviceWorker::ExecuteNextGfxCommand()
{
    CommandStream& stream = Current();
    const uint32_t command = stream.ReadValue<uint32_t>();
    if (!IsAssignedGfxCommand(command))
    {
        // The last id is still that of the previous command here, because it is updated only at
        // the end of this method. The report therefore names the command whose payload was
        // probably read with the wrong length.
        ReportUnhandledCommand(int(__atomic_load_n(&s_LastGfxCommand, __ATOMIC_RELAXED)), int(command));
        StopCurrentStream();
    }
    else
        Execute(command, stream);
    __atomic_store_n(&s_LastGfxCommand, command, __ATOMIC_RELAXED);
}

// Every level holds one reference on its list, dropped when the list ends. A call read from the ring
// brings the reference the client took when it sent the call; a call recorded inside another list is
// played any number of times, so each play takes its own.
const uint8_t* GfxDeviceWorker::ReadDataBlock(CommandStream& stream, uint32_t length)
{
    // In the ring, a block longer than half the capacity is not reserved in one piece but gathered
    // into m_Scratch. With a half capacity of 1000 bytes, a block of 1500 goes through the scratch
    // memory and one of 600 is used in place. A display list already lies in one buffer, so its
    // blocks are read in place whatever their length.
    if (length > stream.GetHalfCapacity() && m_Depth == 0)
    {
        // The scratch memory only grows here, so later blocks can reuse it. The next large block
        // overwrites it, so the returned pointer must be used up before ReadDataBlock is called
        // again.
        if (m_Scratch.size() < length)
            m_Scratch.resize_uninitialized(length);
        stream.ReadChunked(m_Scratch.data(), length, 4, kGfxChunkPieceSize);
        return m_Scratch.data();
    }
    // Hands back the space of what was read so far, such as the command's header, before asking
    // for the block. Callers must therefore have copied their header out of the stream, which
    // ReadValue does for them, and must not hold older pointers from ReserveRead.
    stream.PublishReads();
    const void* bytes = stream.ReserveRead((length + 3) & ~3u);
    return static_cast<const uint8_t*>(bytes);
}

// Returns the label in place, without a copy, so it lasts until the reads are published. The
// length includes the terminator and must be at least 1: a label of 4 characters arrives as 5 and
// GfxLabelBytes is given 4, while 0 would wrap around to 4294967295.
const char* GfxDeviceWorker::ReadLabel(CommandStream& stream, uint32_t lengthWithNul)
{
    return static_cast<const char*>(stream.ReserveRead(GfxLabelBytes(lengthWithNul - 1)));
}

// Makes the list the current stream; its commands run when ExecuteNextGfxCommand is called next,
// not here. referenceHeld tells whether the caller passes in a reference that the new level takes
// over. If it does not, one is added, so that popping can release without asking where the
// reference came from.
void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list, bool referenceHeld)
{
    if (m_Depth >= m_PlaybackCapacity)
    {
        ErrorString("Display lists nest deeper than the playback stack; the calling list is stopped");
        // The list never gets a level that would release it later, so a reference passed in has to
        // be dropped here.
        if (referenceHeld)
            ThreadSharedObject::ReleaseWithDelete(list);
        // The calling list ends along with the refused call, which leaves the depth one lower than
        // before. With a capacity of 4, a fifth nested call returns to depth 3, and playback goes
        // on in the list that called the stopped one.
        StopCurrentStream();
        return;
    }
    if (!referenceHeld)
        list->AddRef();
    m_PlaybackLists[m_Depth] = list;
    m_Playback[m_Depth].InitOverBuffer(list->GetData(), list->GetSize());
    ++m_Depth;
}

// Ends the innermost list and returns to its caller. The depth must be above zero. Releasing may
// delete the list together with the data its stream was reading, so nothing may be read from that
// stream afterwards.
void GfxDeviceWorker::PopDisplayList()
{
    --m_Depth;
    ThreadSharedObject::ReleaseWithDelete(m_PlaybackLists[m_Depth]);
    m_PlaybackLists[m_Depth] = nullptr;
    m_Playback[m_Depth].Destroy();
}

// Plays a list to its end before returning, including the lists it calls in turn. It does not take
// over the caller's reference. If the push is refused, the depth falls below base and the loop
// does not run at all.
void GfxDeviceWorker::CallDisplayList(ThreadedDisplayList* list)
{
    const int base = m_Depth;
    PushDisplayList(list, false);
    while (m_Depth > base)
        ExecuteNextGfxCommand();
}

// Blocks the client until the worker has answered a command that replies, such as a pixel read or
// a program creation. Each of those signals once, so the client has to wait exactly once for each:
// a signal left over would end the next wait before its result is there.
void GfxDeviceWorker::WaitForReply()
{
    if (!IsStopped())
        m_ReplySemaphore.WaitForSignal();
}

// Blocks until a present that was asked to signal has been carried out. Other values of which
// return at once, as does a stopped worker.
void GfxDeviceWorker::WaitOnSemaphore(Wait which)
{
    if (which == kWaitPresent && !IsStopped())
        m_PresentSemaphore.WaitForSignal();
}

// Blocks until the fence counter has reached the given number. The loop checks again after each
// wake-up, because a signal may belong to an earlier fence.
void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    // The signed difference keeps the order right when the counter wraps. For fence 2 with
    // 0xFFFFFFFF completed the difference is 3, so it waits; for fence 5 with 7 completed it is
    // -2, so it returns. This holds while the two are less than 2^31 apart.
    while (int32_t(fence - GetCompletedFences()) > 0 && !IsStopped())
        m_FenceSemaphore.WaitForSignal();
}

// Returns the statistics as they were at the last kGfxCmdSynchronizeStats, not the live counters
// of the device. The mutex keeps the copy from mixing two frames.
void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& out)
{
    ScopedMutexLock lock(m_StatsMutex);
    out = m_PublishedStats;
}

// One command on the real device. Each case reads exactly what GfxDeviceClient.cpp wrote for it.
void GfxDeviceWorker::Execute(uint32_t command, CommandStream& stream)
{
    GfxThreadableDevice& device = *m_RealDevice;
    // Cases that end with PublishReads free the ring space read so far; the others leave theirs to
    // a later publish. Where a payload has several fields they are read in separate statements,
    // because C++ does not fix the order in which function arguments are evaluated and the fields
    // must come off the stream in the order they were written.
    switch (command)
    {
    case kGfxCmdInvalidateState:
        device.InvalidateState();
        break;
    case kGfxCmdSetReservedState:
        device.SetReservedState(stream.ReadValue<int32_t>());
        break;
    case kGfxCmdClear:
    {
        const GfxClearBlock block = stream.ReadValue<GfxClearBlock>();
        device.Clear(block.flags, ColorRGBA(block.color[0], block.color[1], block.color[2], block.color[3]),
                     block.depth, block.stencil);
        stream.PublishReads();
        break;
    }
    case kGfxCmdSetRevertBackfacing:
        device.SetRevertBackfacing(stream.ReadValue<uint32_t>() != 0);
        break;
    case kGfxCmdSetForceCullMode:
        device.SetForceCullMode(stream.ReadValue<int32_t>());
        break;
    case kGfxCmdSetInvertProjectionMatrix:
        device.SetInvertProjectionMatrix(stream.ReadValue<uint32_t>() != 0);
        break;
    case kGfxCmdBlendBarrier:
        device.BlendBarrier();
        break;
    case kGfxCmdCreateBlendState:
    {
        // The word is the address of a record on the client's side, and the real state is stored
        // straight into it. No reply is signalled: commands run in order, so a later command in
        // the stream finds the record filled. The record must stay alive until this has run. The
        // depth, stencil and raster cases work the same way.
        ClientBlendState* record = FromWord<ClientBlendState>(stream.ReadValue<uint64_t>());
        record->real = device.CreateBlendState(record->sourceState);
        stream.PublishReads();
        break;
    }
    case kGfxCmdCreateDepthState:
    {
        ClientDepthState* record = FromWord<ClientDepthState>(stream.ReadValue<uint64_t>());
        record->real = device.CreateDepthState(record->sourceState);
        stream.PublishReads();
        break;
    }
    case kGfxCmdCreateStencilState:
    {
        ClientStencilState* record = FromWord<ClientStencilState>(stream.ReadValue<uint64_t>());
        record->real = device.CreateStencilState(record->sourceState);
        stream.PublishReads();
        break;
    }
    case kGfxCmdCreateRasterState:
    {
        ClientRasterState* record = FromWord<ClientRasterState>(stream.ReadValue<uint64_t>());
        record->real = device.CreateRasterState(record->sourceState);
        stream.PublishReads();
        break;
    }
    case kGfxCmdSetBlendState:
        device.SetBlendState(RealState(FromWord<const DeviceBlendState>(stream.ReadValue<uint64_t>())));
        break;
    case kGfxCmdSetDepthState:
        device.SetDepthState(RealState(FromWord<const DeviceDepthState>(stream.ReadValue<uint64_t>())));
        break;
    case kGfxCmdSetStencilState:
    {
        // The state is read in its own statement so that its word is consumed before the reference
        // value that follows it.
        const DeviceStencilState* state = RealState(FromWord<const DeviceStencilState>(stream.ReadValue<uint64_t>()));
        device.SetStencilState(state, stream.ReadValue<int32_t>());
        break;
    }
    case kGfxCmdSetRasterState:
        device.SetRasterState(RealState(FromWord<const DeviceRasterState>(stream.ReadValue<uint64_t>())));
        break;
    case kGfxCmdSetSRGBWrite:
        device.SetSRGBWrite(stream.ReadValue<uint32_t>() != 0);
        break;
    case kGfxCmdSetWorldMatrix:
        device.SetWorldMatrix(stream.ReadValue<Matrix4x4f>());
        break;
    case kGfxCmdSetViewMatrix:
        device.SetViewMatrix(stream.ReadValue<Matrix4x4f>());
        break;
    case kGfxCmdSetProjectionMatrix:
        device.SetProjectionMatrix(stream.ReadValue<Matrix4x4f>());
        break;
    case kGfxCmdSetLODFade:
        device.SetLODFade(stream.ReadValue<float>());
        break;
    case kGfxCmdSetInvertWinding:
        // Only the low byte of the word decides: 0x101 turns inversion on, while 0x100 counts as
        // off.
        device.SetInvertWinding((stream.ReadValue<uint32_t>() & 0xFF) != 0);
        break;
    case kGfxCmdSetViewport:
        device.SetViewport(stream.ReadValue<RectInt>());
        break;
    case kGfxCmdSetScissorRect:
        device.SetScissorRect(stream.ReadValue<RectInt>());
        break;
    case kGfxCmdDisableScissor:
        device.DisableScissor();
        break;
    case kGfxCmdSetTextures:
    {
        const GfxTexturesBlock block = stream.ReadValue<GfxTexturesBlock>();
        // The bindings are passed to the device directly from the stream, so they are usable only
        // for the duration of the call.
        const void* bindings = stream.ReserveRead(uint32_t(block.count) * sizeof(GfxTextureBinding));
        device.SetTextures(GpuProgramStage(block.stage), block.count, static_cast<const GfxTextureBinding*>(bindings));
        break;
    }
    case kGfxCmdSetTextureParams:
    {
        const GfxTextureParamsBlock b = stream.ReadValue<GfxTextureParamsBlock>();
        device.SetTextureParams(b.texture, b.dimension, b.filter, b.wrap, b.aniso, b.hasMipMaps != 0, b.last,
                                b.mipBias);
        stream.PublishReads();
        break;
    }
    case kGfxCmdCreateGpuProgram:
    {
        // Source, output and result are addresses in the waiting client's memory. They must stay
        // valid until the reply, and the result is stored before the signal so that the client
        // finds it when it wakes.
        const GfxCreateProgramBlock block = stream.ReadValue<GfxCreateProgramBlock>();
        GpuProgram* program = device.CreateGpuProgram(*FromWord<const GpuProgramSource>(block.source),
                                                      *FromWord<GpuProgramCreateOutput>(block.output));
        *FromWord<GpuProgram*>(block.result) = program;
        stream.PublishReads();
        m_ReplySemaphore.Signal();
        break;
    }
    case kGfxCmdSetShaders:
    {
        const GfxShadersBlock block = stream.ReadValue<GfxShadersBlock>();
        GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
        for (int i = 0; i < kGpuProgramStageCount; ++i)
        {
            stages[i].program = FromWord<GpuProgram>(block.programs[i]);
            stages[i].parameters = FromWord<GpuProgramParameterTable>(block.tables[i]);
            // A stage without values has no bytes in the stream and keeps the null pointer from
            // the initialiser. Other sizes are rounded up to whole words, so 18 bytes of values
            // reserve 20.
            if (block.valueSizes[i] > 0)
                stages[i].values = static_cast<const uint8_t*>(stream.ReserveRead((block.valueSizes[i] + 3) & ~3u, 16));
        }
        device.SetShadersThreadable(stages);
        break;
    }
    case kGfxCmdAddStaticBatchStats:
    case kGfxCmdAddDynamicBatchStats:
    {
        // Both commands have the same three-word payload, so the reading is shared and the id
        // picks the counter.
        const int32_t triangles = stream.ReadValue<int32_t>();
        const int32_t vertices = stream.ReadValue<int32_t>();
        const int32_t objects = stream.ReadValue<int32_t>();
        if (command == kGfxCmdAddStaticBatchStats)
            device.AddStaticBatchStats(triangles, vertices, objects);
        else
            device.AddDynamicBatchStats(triangles, vertices, objects);
        stream.PublishReads();
        break;
    }
    case kGfxCmdCountSetPassCall:
        device.CountSetPassCall();
        break;
    case kGfxCmdSetRenderTargets:
        device.SetRenderTargets(stream.ReadValue<RenderTargetSetup>());
        stream.PublishReads();
        break;
    case kGfxCmdDeleteTexture:
        device.DeleteTexture(stream.ReadValue<int32_t>());
        break;
    case kGfxCmdDestroyTexture:
        device.DestroyTexture(stream.ReadValue<int32_t>());
        stream.PublishReads();
        break;
    case kGfxCmdBeginFrame:
        device.BeginFrame();
        break;
    case kGfxCmdEndFrame:
        device.EndFrame();
        break;
    case kGfxCmdPresent:
    {
        const GfxPresentBlock block = stream.ReadValue<GfxPresentBlock>();
        device.PresentFrame();
        // The number is recorded before the signal, so a client released by it can already see
        // this frame as presented. A frame that does not ask for the signal sends none, as it
        // would be left over and end a later wait too early.
        m_LastPresented = block.presentNumber;
        stream.PublishReads();
        if (block.signalPresent)
            m_PresentSemaphore.Signal();
        break;
    }
    case kGfxCmdFinishRendering:
        device.FinishRendering();
        stream.PublishReads();
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmdInsertCPUFence:
        stream.PublishReads();
        // The counter goes up before the signal, since a woken client compares its fence with the
        // counter and would go back to waiting if it still saw the old value.
        __atomic_add_fetch(&m_CompletedFences, 1, __ATOMIC_RELEASE);
        m_FenceSemaphore.Signal();
        break;
    case kGfxCmdImmediateVertex:
    case kGfxCmdImmediateNormal:
    case kGfxCmdImmediateTexCoordAll:
    {
        // The three declarators are evaluated from left to right, so x, y and z come off the
        // stream in that order.
        const float x = stream.ReadValue<float>(), y = stream.ReadValue<float>(), z = stream.ReadValue<float>();
        if (command == kGfxCmdImmediateVertex)
            device.ImmediateVertex(x, y, z);
        else if (command == kGfxCmdImmediateNormal)
            device.ImmediateNormal(x, y, z);
        else
            device.ImmediateTexCoordAll(x, y, z);
        stream.PublishReads();
        break;
    }
    case kGfxCmdImmediateColor:
    {
        const float r = stream.ReadValue<float>(), g = stream.ReadValue<float>();
        const float b = stream.ReadValue<float>(), a = stream.ReadValue<float>();
        device.ImmediateColor(r, g, b, a);
        stream.PublishReads();
        break;
    }
    case kGfxCmdImmediateTexCoord:
    {
        const int32_t unit = stream.ReadValue<int32_t>();
        const float x = stream.ReadValue<float>(), y = stream.ReadValue<float>(), z = stream.ReadValue<float>();
        device.ImmediateTexCoord(unit, x, y, z);
        stream.PublishReads();
        break;
    }
    case kGfxCmdImmediateBegin:
    {
        const GfxImmediateBeginBlock block = stream.ReadValue<GfxImmediateBeginBlock>();
        VertexChannelBindings bindings;
        // The bindings follow the block only when the flag is set. Reading them regardless would
        // swallow the start of the next command.
        if (block.hasBindings)
            bindings = stream.ReadValue<VertexChannelBindings>();
        device.ImmediateBegin(GfxPrimitiveType(block.type), block.hasBindings ? &bindings : nullptr);
        break;
    }
    case kGfxCmdImmediateEnd:
        device.ImmediateEnd();
        stream.PublishReads();
        break;
    case kGfxCmdReadPixels:
    {
        // Both the pixels and the result go straight into the client's memory, so that memory must
        // stay valid until the reply, which is signalled after both are written.
        const GfxReadPixelsBlock block = stream.ReadValue<GfxReadPixelsBlock>();
        *FromWord<uint32_t>(block.result) =
            device.ReadPixelsRGBA32(block.x, block.y, block.width, block.height, FromWord<uint8_t>(block.destination));
        stream.PublishReads();
        m_ReplySemaphore.Signal();
        break;
    }
    case kGfxCmdResetStateCache:
        device.ResetStateCache(int(stream.ReadValue<uint64_t>()));
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmdResetFrameStats:
        device.ResetFrameStats();
        break;
    case kGfxCmdBeginFrameStats:
        device.BeginFrameStats();
        break;
    case kGfxCmdEndFrameStats:
        device.EndFrameStats();
        break;
    case kGfxCmdSaveStats:
        device.SaveStats();
        break;
    case kGfxCmdRestoreStats:
        device.RestoreStats();
        break;
    case kGfxCmdSynchronizeStats:
    {
        // The lock covers the whole copy, because GetLastFrameStats may be reading on the client's
        // thread at the same moment.
        ScopedMutexLock lock(m_StatsMutex);
        m_PublishedStats = device.GetFrameStats();
        break;
    }
    case kGfxCmdSetGlobalDepthBias:
    {
        const float bias = stream.ReadValue<float>();
        device.SetGlobalDepthBias(bias, stream.ReadValue<float>());
        break;
    }
    case kGfxCmdSetWireframe:
        device.SetWireframe(stream.ReadValue<uint32_t>() != 0);
        break;
    case kGfxCmdQuit:
        stream.PublishReads();
        // The loop ends at its next check of this flag. The reply follows the store, so a client
        // that was waiting for it knows that no further commands will be taken from the stream.
        __atomic_store_n(&m_Quit, true, __ATOMIC_RELEASE);
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmdDrawBuffers:
    {
        const GfxDrawBuffersBlock block = stream.ReadValue<GfxDrawBuffersBlock>();
        VertexStreamSource streams[8];
        const int streamCount = block.streamCount < 8 ? block.streamCount : 8;
        // Every stream block is consumed even if it does not fit in the array: of 10 blocks the
        // first 8 are kept and the last 2 are dropped. Stopping the reads at 8 would make the
        // ranges below start in the middle of the remaining stream blocks.
        for (int i = 0; i < block.streamCount; ++i)
        {
            const GfxStreamBlock source = stream.ReadValue<GfxStreamBlock>();
            if (i < streamCount)
                streams[i] = VertexStreamSource{FromWord<VertexBuffer>(source.buffer), source.stride};
        }
        const void* ranges = stream.ReserveRead(uint32_t(block.rangeCount) * sizeof(DrawBuffersRange));
        device.DrawBuffers(FromWord<IndexBuffer>(block.indexBuffer), streams, streamCount,
                           static_cast<const DrawBuffersRange*>(ranges), block.rangeCount,
                           FromWord<VertexDeclaration>(block.declaration), block.bindings);
        // Published only after the draw, because the ranges passed to the device still lie in the
        // stream.
        stream.PublishReads();
        break;
    }
    case kGfxCmdDynamicVBORelease:
    {
        const GfxChunkReleaseBlock block = stream.ReadValue<GfxChunkReleaseBlock>();
        ThreadedChunkRecord* record = FromWord<ThreadedChunkRecord>(block.record);
        // The worker owns the most recent record and deletes it when a different one arrives; the
        // destructor deletes the last. A client may send the same record again, but once it has
        // sent a new one it must not draw with the old one any more.
        if (record != m_LastChunkRecord)
        {
            ZentuDelete(m_LastChunkRecord, kMemGfxThread);
            m_LastChunkRecord = record;
        }
        DynamicVBO* buffer = device.GetDynamicVBO();
        // The outcome is kept in the record because the draw arrives as a separate command and has
        // to know whether there is a real chunk behind it.
        record->acquired = buffer != nullptr && buffer->GetChunk(block.stride, block.vertexCount, block.indexCount,
                                                                 GfxPrimitiveType(block.topology), record->real);
        const uint32_t vertexBytes = block.vertexCount * block.stride;
        // The vertex and index bytes are in the stream whether or not a chunk was obtained, so
        // both reads are made either way, with a null destination when there is none. Indices take
        // 2 bytes each: 100 vertices with a stride of 24 and 150 indices make 2400 and 300 bytes.
        stream.ReadChunked(record->acquired ? record->real.vertices : nullptr, vertexBytes, 4, kGfxChunkPieceSize);
        if (block.indexCount != 0)
            stream.ReadChunked(record->acquired ? record->real.indices : nullptr, block.indexCount * 2, 4,
                               kGfxChunkPieceSize);
        // The chunk is released to the real buffer only after both copies, as they write into its
        // memory.
        if (record->acquired)
            buffer->ReleaseChunk(record->real, block.vertexCount, block.indexCount);
        stream.PublishReads();
        break;
    }
    case kGfxCmdDynamicVBODraw:
    {
        const GfxChunkDrawBlock block = stream.ReadValue<GfxChunkDrawBlock>();
        ThreadedChunkRecord* record = FromWord<ThreadedChunkRecord>(block.record);
        DynamicVBO* buffer = device.GetDynamicVBO();
        // A chunk that could not be obtained is not drawn; the command then has no effect beyond
        // using up its payload.
        if (record->acquired && buffer != nullptr)
            buffer->DrawChunk(record->real, block.bindings, FromWord<VertexDeclaration>(block.declaration),
                              block.stride, block.firstVertex, block.vertexCount, block.firstIndexByte,
                              block.indexCount);
        stream.PublishReads();
        break;
    }
    case kGfxCmdEndDynamicVBOFrame:
        device.EndDynamicVBOFrame();
        stream.PublishReads();
        break;
    case kGfxCmdCallDisplayList:
    {
        // The patch values come right after the list's word in the calling stream, so they are
        // consumed here, before the list becomes the current stream.
        ThreadedDisplayList* list = FromWord<ThreadedDisplayList>(stream.ReadValue<uint64_t>());
        // The list is not playing now (lists run one after another on this thread): its values
        // can be written before it starts.
        if (list->GetPatchValueSize() > 0)
            list->ApplyValues(static_cast<const uint8_t*>(stream.ReserveRead(list->GetPatchValueSize())));
        // This only pushes the list. Its commands are fetched by the following calls of
        // ExecuteNextGfxCommand, so nested lists use the playback stack and not the thread's call
        // stack.
        PushDisplayList(list, m_Depth == 0);
        break;
    }
    case kGfxCmdEndDisplayList:
        // At depth 0 there is no list to end, and the command is ignored.
        if (m_Depth > 0)
            PopDisplayList();
        break;
    case kGfxCmdTakeContextBack:
        // Counterpart of kGfxCmdGiveContextUp. The reply comes after ownership is back with this
        // thread, so the client knows when it may send device commands again.
        device.AcquireThreadOwnership();
        SetGraphicsThreadToCurrent();
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmdGiveContextUp:
        stream.PublishReads();
        // Ownership is released before the reply, so the client can take the device over as soon
        // as it wakes. The loop keeps reading commands in the meantime, so none that uses the
        // device may be sent until kGfxCmdTakeContextBack.
        device.ReleaseThreadOwnership();
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmdReservedCommand:
        device.ReservedCommand(stream.ReadValue<int32_t>());
        break;
    case kGfxCmdUploadTexture2D:
    {
        const GfxUploadTexture2DBlock b = stream.ReadValue<GfxUploadTexture2DBlock>();
        // The data may lie in the stream or in the scratch memory, so both are given up only after
        // the upload has returned.
        const uint8_t* data = ReadDataBlock(stream, b.dataSize);
        device.UploadTexture2D(b.texture, b.dimension, data, b.dataSize, b.width, b.height, b.format, b.mipCount,
                               b.uploadFlags, b.usage, b.colorSpace);
        stream.PublishReads();
        // Texture data is large and rare: the scratch memory is not kept for it.
        m_Scratch = dynamic_array<uint8_t>(kMemDynamicArray);
        break;
    }
    case kGfxCmdUploadTextureSubData2D:
    {
        const GfxUploadSubData2DBlock b = stream.ReadValue<GfxUploadSubData2DBlock>();
        const uint8_t* data = ReadDataBlock(stream, b.dataSize);
        device.UploadTextureSubData2D(b.texture, data, b.dataSize, b.mipLevel, b.x, b.y, b.width, b.height, b.format,
                                      b.colorSpace);
        stream.PublishReads();
        m_Scratch = dynamic_array<uint8_t>(kMemDynamicArray);
        break;
    }
    case kGfxCmdSetShaderPropertyBlock:
    {
        const GfxPropertyBlockHeader header = stream.ReadValue<GfxPropertyBlockHeader>();
        // A negative entry count means that no property block is set, and nothing follows the
        // header. Zero entries is a different case: it sets a block that is empty.
        if (header.entryCount < 0)
        {
            device.SetShaderPropertyBlock(nullptr);
            break;
        }
        const void* entries = stream.ReserveRead(uint32_t(header.entryCount) * sizeof(ShaderPropertyEntry));
        const void* words = stream.ReserveRead(uint32_t(header.wordCount) * 4u);
        // The device is given a pointer to a member of the worker, not to stream memory, so the
        // block stays readable after the stream space is reused. There is one such member, and the
        // next property block overwrites it.
        m_PropertyBlock.Assign(static_cast<const ShaderPropertyEntry*>(entries), header.entryCount,
                               static_cast<const float*>(words), header.wordCount);
        device.SetShaderPropertyBlock(&m_PropertyBlock);
        break;
    }
    case kGfxCmdEndAllGeometryJobs:
        device.EndAllGeometryJobs();
        stream.PublishReads();
        break;
    case kGfxCmdEndGeometryJob:
        device.EndGeometryJob(stream.ReadValue<uint32_t>());
        break;
    case kGfxCmdReleaseSharedVertexData:
        device.ReleaseSharedVertexData(FromWord<ThreadSharedObject>(stream.ReadValue<uint64_t>()));
        break;
    case kGfxCmdReleaseSharedTextureData:
        device.ReleaseSharedTextureData(FromWord<ThreadSharedObject>(stream.ReadValue<uint64_t>()));
        break;
    case kGfxCmdReleaseAsyncCommandArg:
        device.ReleaseAsyncCommandArg(FromWord<ThreadSharedObject>(stream.ReadValue<uint64_t>()));
        break;
    case kGfxCmdBeginDynamicBatching:
    {
        const GfxBeginBatchBlock b = stream.ReadValue<GfxBeginBatchBlock>();
        // The mesh commands that follow do not carry the stride, so it is remembered here. They
        // depend on a begin command having come first, because the stride gives the size of their
        // vertex data.
        m_BatchStride = b.stride;
        device.BeginDynamicBatching(b.bindings, b.channelMask, b.stride, FromWord<VertexDeclaration>(b.declaration),
                                    size_t(b.maxVertices), size_t(b.maxIndices), GfxPrimitiveType(b.topology));
        break;
    }
    case kGfxCmdDynamicBatchMesh:
    case kGfxCmdDynamicBatchMeshFast:
    {
        const GfxBatchMeshBlock b = stream.ReadValue<GfxBatchMeshBlock>();
        // The indices lie directly behind the vertices in one block. With a stride of 32, 24
        // vertices take 768 bytes and 36 indices another 72, so 840 bytes are read and the indices
        // start at offset 768.
        const size_t vertexBytes = size_t(b.vertexCount) * m_BatchStride;
        const uint8_t* data = ReadDataBlock(stream, uint32_t(vertexBytes + size_t(b.indexCount) * 2));
        Matrix4x4f matrix;
        std::memcpy(matrix.GetPtr(), b.matrix, sizeof(b.matrix));
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(data + vertexBytes);
        // The flag in the block picks the path, not the command id, although there are two ids.
        if (b.fast)
            device.DynamicBatchMeshFast(matrix, data, b.vertexCount, indices, b.indexCount, b.channelMask);
        else
            device.DynamicBatchMesh(matrix, data, 0, b.vertexCount, indices, b.indexCount);
        stream.PublishReads();
        break;
    }
    case kGfxCmdDynamicBatchBillboards:
    {
        const GfxBatchBillboardsBlock b = stream.ReadValue<GfxBatchBillboardsBlock>();
        // When slots are present, the full table of kBillboardSlotCount records is in the stream
        // whatever slotCount says, and the floats start behind it. Without slots the floats start
        // at offset 0 and the device gets a null slot pointer.
        const size_t slotBytes = b.hasSlots ? kBillboardSlotCount * sizeof(BillboardData) : 0;
        const uint8_t* data = ReadDataBlock(stream, uint32_t(slotBytes + size_t(b.floatCount) * sizeof(float)));
        const BillboardInstanceData instances{b.hasSlots ? reinterpret_cast<const BillboardData*>(data) : nullptr,
                                              int(b.slotCount), reinterpret_cast<const float*>(data + slotBytes),
                                              b.floatCount};
        device.DynamicBatchBillboards(&instances, b.vertexCount, b.indexCount);
        stream.PublishReads();
        break;
    }
    case kGfxCmdEndDynamicBatching:
        device.EndDynamicBatching(stream.ReadValue<uint32_t>());
        stream.PublishReads();
        break;
    case kGfxCmdUploadTextureCube:
    {
        const GfxUploadTextureCubeBlock b = stream.ReadValue<GfxUploadTextureCubeBlock>();
        const uint8_t* data = ReadDataBlock(stream, b.dataSize);
        device.UploadTextureCube(b.texture, data, b.dataSize, b.faceDataSize, b.size, b.format, b.mipCount,
                                 b.uploadFlags, b.colorSpace);
        stream.PublishReads();
        m_Scratch = dynamic_array<uint8_t>(kMemDynamicArray);
        break;
    }
    case kGfxCmdUploadTexture3D:
    {
        const GfxUploadTexture3DBlock b = stream.ReadValue<GfxUploadTexture3DBlock>();
        const uint8_t* data = ReadDataBlock(stream, b.dataSize);
        device.UploadTexture3D(b.texture, data, b.dataSize, b.width, b.height, b.depth, b.format, b.mipCount,
                               b.uploadFlags);
        stream.PublishReads();
        m_Scratch = dynamic_array<uint8_t>(kMemDynamicArray);
        break;
    }
    case kGfxCmdUpdateSkinPoseBuffer:
    {
        GPUSkinPoseBuffer* pose = FromWord<GPUSkinPoseBuffer>(stream.ReadValue<uint64_t>());
        const int32_t boneCount = stream.ReadValue<int32_t>();
        const uint8_t* bones = ReadDataBlock(stream, uint32_t(boneCount) * uint32_t(sizeof(Matrix4x4f)));
        device.UpdateSkinPoseBuffer(pose, reinterpret_cast<const Matrix4x4f*>(bones), boneCount);
        break;
    }
    case kGfxCmdSkinOnGPU:
    {
        const GfxSkinBlock b = stream.ReadValue<GfxSkinBlock>();
        device.SkinOnGPU(VertexStreamSource{FromWord<VertexBuffer>(b.source), b.sourceStride},
                         FromWord<VertexBuffer>(b.boneInfluences), FromWord<GPUSkinPoseBuffer>(b.pose),
                         FromWord<VertexBuffer>(b.destination), b.vertexCount, b.bonesPerVertex, b.channelMask,
                         b.flush != 0);
        stream.PublishReads();
        break;
    }
    case kGfxCmdUpdateIndexBuffer:
    case kGfxCmdUpdateVertexBuffer:
    {
        const GfxUpdateBufferBlock b = stream.ReadValue<GfxUpdateBufferBlock>();
        // Without data no bytes follow the block. The device then gets a null pointer but still
        // the real size, so the two must not be taken to go together.
        const uint8_t* data = b.hasData ? ReadDataBlock(stream, uint32_t(b.size)) : nullptr;
        if (command == kGfxCmdUpdateVertexBuffer)
            device.UpdateVertexBuffer(FromWord<VertexBuffer>(b.buffer),
                                      VertexBufferData{data, size_t(b.size), b.count, b.stride, GfxBufferUsage(b.usage)});
        else
            device.UpdateIndexBuffer(FromWord<IndexBuffer>(b.buffer),
                                     IndexBufferData{data, size_t(b.size), b.count, GfxBufferUsage(b.usage)});
        stream.PublishReads();
        break;
    }
    case kGfxCmdDeleteIndexBuffer:
        device.DeleteIndexBuffer(FromWord<IndexBuffer>(stream.ReadValue<uint64_t>()));
        break;
    case kGfxCmdDeleteVertexBuffer:
        device.DeleteVertexBuffer(FromWord<VertexBuffer>(stream.ReadValue<uint64_t>()));
        break;
    case kGfxCmdSetComputeBufferData:
    {
        const int32_t id = stream.ReadValue<int32_t>();
        const uint64_t size = stream.ReadValue<uint64_t>();
        device.SetComputeBufferData(id, ReadDataBlock(stream, uint32_t(size)), size_t(size));
        break;
    }
    case kGfxCmdGetComputeBufferData:
    {
        const int32_t id = stream.ReadValue<int32_t>();
        const uint64_t size = stream.ReadValue<uint64_t>();
        void* destination = FromWord<void>(stream.ReadValue<uint64_t>());
        // The device writes straight into the client's buffer, which must stay valid until the
        // reply. The signal follows the copy, so the client finds the data complete when it wakes.
        device.GetComputeBufferData(id, destination, size_t(size));
        stream.PublishReads();
        m_ReplySemaphore.Signal();
        break;
    }
    case kGfxCmdCopyComputeBufferCount:
    {
        const int32_t source = stream.ReadValue<int32_t>();
        const int32_t destination = stream.ReadValue<int32_t>();
        device.CopyComputeBufferCount(source, destination, stream.ReadValue<uint32_t>());
        break;
    }
    case kGfxCmdSetRandomWriteTargetTexture:
    case kGfxCmdSetRandomWriteTargetBuffer:
    {
        const int32_t index = stream.ReadValue<int32_t>();
        const int32_t id = stream.ReadValue<int32_t>();
        if (command == kGfxCmdSetRandomWriteTargetTexture)
            device.SetRandomWriteTargetTexture(index, id);
        else
            device.SetRandomWriteTargetBuffer(index, id);
        break;
    }
    case kGfxCmdClearRandomWriteTargets:
        device.ClearRandomWriteTargets();
        break;
    case kGfxCmdDestroyComputeProgram:
    {
        ComputeProgramHandle program = FromWord<void>(stream.ReadValue<uint64_t>());
        device.DestroyComputeProgram(program);
        break;
    }
    case kGfxCmdCreateComputeBuffer:
    {
        const int32_t id = stream.ReadValue<int32_t>();
        const uint64_t count = stream.ReadValue<uint64_t>();
        const uint64_t stride = stream.ReadValue<uint64_t>();
        device.CreateComputeBuffer(id, size_t(count), size_t(stride), uint32_t(stream.ReadValue<int32_t>()));
        break;
    }
    case kGfxCmdDestroyComputeBuffer:
        device.DestroyComputeBuffer(stream.ReadValue<int32_t>());
        break;
    case kGfxCmdUpdateComputeResources:
    {
        ComputeResourceBindings bindings;
        // Each count stands directly before its own array, so the three pairs must be read in this
        // order. The arrays stay in the stream and are published only after the device call has
        // used them.
        bindings.textureCount = stream.ReadValue<int32_t>();
        bindings.textures = ReadArray<ComputeTextureBinding>(stream, bindings.textureCount);
        bindings.bufferCount = stream.ReadValue<int32_t>();
        bindings.buffers = ReadArray<ComputeBufferBinding>(stream, bindings.bufferCount);
        bindings.randomWriteCount = stream.ReadValue<int32_t>();
        bindings.randomWrites = ReadArray<ComputeRandomWriteBinding>(stream, bindings.randomWriteCount);
        device.UpdateComputeResources(bindings);
        stream.PublishReads();
        break;
    }
    case kGfxCmdDispatchComputeProgram:
    {
        ComputeProgramHandle program = FromWord<void>(stream.ReadValue<uint64_t>());
        const int32_t x = stream.ReadValue<int32_t>();
        const int32_t y = stream.ReadValue<int32_t>();
        device.DispatchComputeProgram(program, x, y, stream.ReadValue<int32_t>());
        break;
    }
    case kGfxCmdDrawProcedural:
    case kGfxCmdDrawProceduralIndirect:
    {
        const auto topology = GfxPrimitiveType(stream.ReadValue<int32_t>());
        // Both draws share one layout of three words. The last one is passed as it is to the
        // direct draw and converted to unsigned for the indirect one.
        const int32_t a = stream.ReadValue<int32_t>();
        const int32_t b = stream.ReadValue<int32_t>();
        if (command == kGfxCmdDrawProcedural)
            device.DrawProcedural(topology, a, b);
        else
            device.DrawProceduralIndirect(topology, a, uint32_t(b));
        stream.PublishReads();
        break;
    }
    case kGfxCmdSetTextureDebugLabel:
    {
        const int32_t texture = stream.ReadValue<int32_t>();
        const uint32_t lengthWithNul = stream.ReadValue<uint32_t>();
        device.SetTextureDebugLabel(texture, ReadLabel(stream, lengthWithNul));
        break;
    }
    case kGfxCmdSetRenderSurfaceDebugLabel:
    case kGfxCmdSetIndexBufferDebugLabel:
    case kGfxCmdSetVertexBufferDebugLabel:
    case kGfxCmdSetGpuProgramDebugLabel:
    {
        // The four object labels share one layout, and the id decides which type the object word
        // is turned back into. The texture label above has its own case because it names its
        // target by an integer id instead of an address.
        const GfxObjectLabelBlock block = stream.ReadValue<GfxObjectLabelBlock>();
        const char* label = ReadLabel(stream, block.lengthWithNul);
        if (command == kGfxCmdSetRenderSurfaceDebugLabel)
            device.SetRenderSurfaceDebugLabel(FromWord<RenderSurfaceBase>(block.object), label);
        else if (command == kGfxCmdSetIndexBufferDebugLabel)
            device.SetIndexBufferDebugLabel(FromWord<IndexBuffer>(block.object), label);
        else if (command == kGfxCmdSetVertexBufferDebugLabel)
            device.SetVertexBufferDebugLabel(FromWord<VertexBuffer>(block.object), label);
        else
            device.SetGpuProgramDebugLabel(FromWord<GpuProgram>(block.object), label);
        break;
    }
    default:
        break;
    }
}
