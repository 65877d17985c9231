#pragma once
// The command ids of the graphics command stream: what the recording client writes and the device
// worker reads. A command is a 32-bit id followed by its payload; writer and reader reserve exactly
// the same fields in the same order (GfxDeviceClient.cpp writes, GfxDeviceWorker.cpp reads), so a
// change to one payload must be made on both sides at once.
//
// Ids run from 10001 to 10162. Ids not listed here are reported as not handled by the worker, which
// then stops the stream they came in (GfxDeviceWorker.h).
#include <cstdint>

enum GfxCommand : uint32_t
{
    kGfxCmdFirst = 10001,
    kGfxCmdInvalidateState = 10001,
    kGfxCmdSetReservedState = 10003,
    kGfxCmdClear = 10004,
    kGfxCmdSetRevertBackfacing = 10005,
    kGfxCmdSetForceCullMode = 10006,
    kGfxCmdSetInvertProjectionMatrix = 10007,
    kGfxCmdBlendBarrier = 10008,
    kGfxCmdSetBlendState = 10013,
    kGfxCmdSetDepthState = 10014,
    kGfxCmdSetStencilState = 10015,
    kGfxCmdSetRasterState = 10016,
    kGfxCmdSetSRGBWrite = 10017,
    kGfxCmdSetWorldMatrix = 10018,
    kGfxCmdSetViewMatrix = 10019,
    kGfxCmdSetProjectionMatrix = 10020,
    kGfxCmdSetLODFade = 10021,
    kGfxCmdSetInvertWinding = 10022,
    kGfxCmdSetViewport = 10023,
    kGfxCmdSetScissorRect = 10024,
    kGfxCmdDisableScissor = 10025,
    kGfxCmdSetTextures = 10026,
    kGfxCmdSetTextureParams = 10027,
    kGfxCmdCreateGpuProgram = 10029,
    kGfxCmdSetShaders = 10030,
    kGfxCmdAddStaticBatchStats = 10038,
    kGfxCmdAddDynamicBatchStats = 10043,
    kGfxCmdCountSetPassCall = 10044,
    kGfxCmdSetRenderTargets = 10056,
    kGfxCmdDeleteTexture = 10061,
    kGfxCmdUploadTexture2D = 10062,
    kGfxCmdUploadTextureSubData2D = 10063,
    kGfxCmdDestroyTexture = 10066,
    kGfxCmdBeginFrame = 10069,
    kGfxCmdEndFrame = 10070,
    kGfxCmdPresent = 10071,
    kGfxCmdFinishRendering = 10073,
    kGfxCmdInsertCPUFence = 10074,
    kGfxCmdImmediateVertex = 10075,
    kGfxCmdImmediateNormal = 10076,
    kGfxCmdImmediateColor = 10077,
    kGfxCmdImmediateTexCoordAll = 10078,
    kGfxCmdImmediateTexCoord = 10079,
    kGfxCmdImmediateBegin = 10080,
    kGfxCmdImmediateEnd = 10081,
    kGfxCmdReadPixels = 10082,
    kGfxCmdResetStateCache = 10085,
    kGfxCmdResetFrameStats = 10086,
    kGfxCmdBeginFrameStats = 10087,
    kGfxCmdEndFrameStats = 10088,
    kGfxCmdSaveStats = 10089,
    kGfxCmdRestoreStats = 10090,
    kGfxCmdSynchronizeStats = 10091,
    kGfxCmdSetGlobalDepthBias = 10092,
    kGfxCmdSetWireframe = 10094,
    kGfxCmdQuit = 10095,
    kGfxCmdDrawBuffers = 10105,
    kGfxCmdDynamicVBORelease = 10106,
    kGfxCmdDynamicVBODraw = 10107,
    kGfxCmdEndDynamicVBOFrame = 10108,
    kGfxCmdCallDisplayList = 10109,
    kGfxCmdEndDisplayList = 10110,
    kGfxCmdTakeContextBack = 10120,
    kGfxCmdGiveContextUp = 10121,
    kGfxCmdSetTextureDebugLabel = 10157,
    kGfxCmdSetRenderSurfaceDebugLabel = 10158,
    kGfxCmdSetIndexBufferDebugLabel = 10159,
    kGfxCmdSetVertexBufferDebugLabel = 10160,
    kGfxCmdSetGpuProgramDebugLabel = 10161,
    kGfxCmdReservedCommand = 10162,
    kGfxCmdLast = 10162,
};

// Bulk data longer than this many bytes per piece streams through the ring in pieces, each followed
// by a marker word, so an upload never needs more ring space than one piece.
const uint32_t kGfxChunkPieceSize = 4096;
