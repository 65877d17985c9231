// Camera::RenderToCubemap: the camera's surroundings into the six faces of a cube map or a cube render
// texture, one forward render per face through a temporary texture.
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Rows of the view rotation of faces +X, -X, +Y, -Y, +Z, -Z.
const float kCubeFaceRotations[6][3][3] = {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
                                           {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                           {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};

// Builds rotation times (point - position): the fourth column is minus each row's dot product with
// the position, and the bottom row stays that of the identity. For face +X at (1, 2, 3) the column
// is (3, 2, 1), so the position itself maps to the origin, and (2, 2, 3), one unit along +X, maps
// to (0, 0, -1), straight ahead of a camera that looks down -z.
Matrix4x4f CubeFaceWorldToCamera(int face, const Vector3f& position)
{
    Matrix4x4f matrix(Matrix4x4f::IdentityTag{});
    const float(&rows)[3][3] = kCubeFaceRotations[face];
    const float p[3] = {position.x, position.y, position.z};
    for (int row = 0; row < 3; ++row)
    {
        float translation = 0.0f;
        for (int column = 0; column < 3; ++column)
        {
            matrix.Get(row, column) = rows[row][column];
            translation -= rows[row][column] * p[column];
        }
        matrix.Get(row, 3) = translation;
    }
    return matrix;
}

// The colour format of the temporary texture, or -1 (logged) for a target that cannot take the faces.
int CubemapRenderColorFormat(Texture& target, int cameraInstanceID)
{
    if (target.GetClassIDVirtual() == kClassCubemap)
    {
        Cubemap& cubemap = static_cast<Cubemap&>(target);
        // A Cubemap receives its faces through ReadPixels, which writes into the texture's own
        // pixels, so one that is not readable is refused before any rendering starts.
        if (!cubemap.IsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return -1;
        }
        const TextureFormat format = cubemap.GetTextureFormat();
        if (cubemap.GetSharedTextureData() != nullptr && format != kTexFormatRGB24 && format != kTexFormatARGB32)
        {
            ErrorString("Unsupported cubemap format - needs to be ARGB32 or RGB24", cameraInstanceID);
            return -1;
        }
        return RenderTexture::kColorFormatDefault;
    }
    if (target.GetClassIDVirtual() == kClassRenderTexture)
    {
        RenderTexture& texture = static_cast<RenderTexture&>(target);
        if (texture.GetDimension() != RenderTexture::kDimensionCube)
        {
            ErrorString("Render texture must be a cubemap");
            return -1;
        }
        // The temporary takes the cube's own colour format, so the copy into each face does not
        // change format.
        return texture.GetColorFormat();
    }
    ErrorString("A valid Cubemap texture or render texture must be provided");
    return -1;
}

// Ends a frame the render began, however it leaves.
struct CubemapFrame
{
    GfxDevice& device;
    bool began = false;
    ~CubemapFrame()
    {
        if (began)
            device.EndFrame();
    }
};
} // namespace

bool Camera::RenderToCubemap(Texture* target, int faceMask, CustomCullCallback customCull, void* customCullData)
{
    if (target == nullptr)
    {
        ErrorString("A valid Cubemap texture or render texture must be provided");
        return false;
    }
    const int colorFormat = CubemapRenderColorFormat(*target, GetInstanceID());
    if (colorFormat < 0)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr || !caps.hasRenderTextures || !caps.hasRenderToCubemap)
        return false;
    GfxDevice& device = *devicePointer;
    // Declared before BeginFrame so that every return after it, including the one for an invalid
    // device state, ends the frame. A frame that the caller had already opened stays open.
    CubemapFrame frame{device};
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        frame.began = true;
        if (!device.IsValidState())
            return false;
    }

    UpdateRenderersBeforeRendering();
    const int size = target->GetDataWidth();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The last step that can fail. Returns up to here have no camera state to undo; once the state
    // is saved below, control must reach the restoring block after the loop.
    RenderTexture* temporary = pool != nullptr ? pool->GetTempBuffer(size, size, 2, colorFormat, 0, 0, 1) : nullptr;
    if (temporary == nullptr)
    {
        ErrorString("Error while rendering to cubemap - failed to get temporary render texture", GetInstanceID());
        return false;
    }

    CameraRenderState savedState;
    SaveCameraRenderState(savedState);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    const PPtr<RenderTexture> savedTarget = m_TargetTexture;
    const int32_t savedPath = m_RenderingPath;
    const float savedAspect = m_Aspect, savedFieldOfView = m_FieldOfView;
    const bool savedImplicitAspect = m_ImplicitAspect;
    // Set directly: the camera stays in the render manager's list it is in.
    m_TargetTexture = PPtr<RenderTexture>(temporary->GetInstanceID());
    // At 90 degrees and aspect 1 the view is as wide and high as twice the distance (tan 45 = 1),
    // which is exactly one face of a cube around the camera, so the six views meet without gap or
    // overlap.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    // The cached projection and clip matrices still reflect the old field of view and aspect, so
    // they must be rebuilt before the first cull.
    m_DirtyProjection = m_DirtyWorldToClip = m_DirtyNonObliqueProjection = true;
    const int path = GetRenderingPath();
    // Both deferred paths are swapped for forward while the faces are drawn; any other path stays
    // as it is.
    if (path == kRenderPathLegacyDeferred || path == kRenderPathDeferredShading)
        m_RenderingPath = kRenderPathForward;
    // The face views mirror the image.
    device.SetRevertBackfacing(true);

    const Vector3f position = GetPosition();
    for (int face = 0; face < 6; ++face)
    {
        // An unselected face keeps its old content. A mask without any of bits 0 to 5 renders
        // nothing, yet the call still returns true.
        if ((faceMask & (1 << face)) == 0)
            continue;
        // Copying into a cube render texture makes that cube's face the active target, so the
        // temporary is bound again for every face.
        RenderTexture::SetActive(temporary, 0);
        // Writes the view directly and marks it as neither implicit nor dirty, so that it is not
        // derived from the transform again. Only the clip matrix, which depends on it, has to be
        // recomputed.
        m_WorldToCamera = CubeFaceWorldToCamera(face, position);
        m_ImplicitWorldToCamera = false;
        m_DirtyWorldToCamera = false;
        m_DirtyWorldToClip = true;
        // Fresh results for each face, since every face sees different objects.
        CullResults results;
        results.sceneCullParameters.customCull = customCull;
        results.sceneCullParameters.customCullUserData = customCullData;
        CullWithReplacement(nullptr, "", results);
        Render(results, GetShaderGlobalState(), GetRenderMatrices(),
               kRenderFlagEvenIfDisabled | kRenderFlagSetRenderTargets);
        // A Cubemap reads the rendered pixels back and is applied once after the loop; a cube
        // render texture gets a blit straight into mip 0 of the face.
        if (target->GetClassIDVirtual() == kClassCubemap)
            static_cast<Cubemap*>(target)->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(),
                                                      false);
        else if (Material* copy = GetBlitCopyMaterial())
        {
            RenderTexture* cube = static_cast<RenderTexture*>(target);
            RenderTexture::SetActive(cube, 0, face);
            cube->ResolveAntiAliasedSurface();
            BlitWithMaterial(temporary, cube, *copy, -1, true, face);
        }
        // Jobs may still be using the results, which are destroyed at the end of this iteration,
        // so their fences are waited for first.
        results.SyncFences();
    }

    m_RenderingPath = savedPath;
    m_FieldOfView = savedFieldOfView;
    m_Aspect = savedAspect;
    m_ImplicitAspect = savedImplicitAspect;
    m_TargetTexture = savedTarget;
    // Lets the view follow the transform again; marking the matrices dirty keeps the last face's
    // view and the 90 degree projection from lingering in the caches.
    m_ImplicitWorldToCamera = true;
    MarkMatricesDirty();
    RestoreCameraRenderState(savedState, GetShaderGlobalState());
    device.SetRevertBackfacing(false);
    pool->ReleaseTempBuffer(temporary);

    if (target->GetClassIDVirtual() == kClassCubemap)
    {
        Cubemap* cubemap = static_cast<Cubemap*>(target);
        // Set without applying, so it has to come before Apply, which then covers it together with
        // the faces read above.
        cubemap->SetColorSpaceNoApply(1);
        cubemap->Apply(true, false);
    }
    return true;
}
