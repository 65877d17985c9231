#pragma once
// A camera's image-effect chain: the scripts with an OnRenderImage method on the camera's game object,
// called in component order, each reading the previous result and writing into a temporary texture,
// the last one writing into the camera's real target. Opaque filters run after the opaque geometry,
// the others at the end of the camera. The chain owns two temporary textures ("ImageEffects Temp")
// from Prepare until the end of the final stage and tells the camera which one to render into.
//
// Main thread. The chain's global state (ImageFilterChainState) is saved and restored around every
// run, so a callback that renders another camera sees that camera's own values.
#include <cstdint>
#include <vector>

class Component;
class MonoBehaviour;
class RenderTexture;
struct RenderSurfaceBase;

// Calls the owner's OnRenderImage(source, destination).
typedef void (*ImageFilterCallback)(Component* owner, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Component* owner; // the script behaviour; not owned
    ImageFilterCallback callback;
    uint8_t transformsToLDR; // the method carries "ImageEffectTransformsToLDR"
    uint8_t opaque;          // the method carries "ImageEffectOpaque"
};

// What a running chain tells the blits that write into its destinations.
struct ImageFilterChainState
{
    bool insideCallback = false;
    RenderTexture* source = nullptr;
    RenderTexture* finalDestination = nullptr;
};
ImageFilterChainState& GetImageFilterChainState();

class ImageFilters
{
public:
    ImageFilters() = default;
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Into the opaque or the final list, after the last entry whose owner comes at most as far down the
    // game object's components as the new one: the lists follow component order and equal indices keep
    // the order they were added in.
    void AddImageFilter(const ImageFilter& filter);
    // Every entry of that owner and callback, from both lists.
    void RemoveImageFilter(Component* owner, ImageFilterCallback callback);

    // Takes the two chain textures from the temporary pool (nothing when both lists are empty unless
    // forced); without non-power-of-two render textures logs once per run and leaves the camera to
    // render without effects.
    void Prepare(bool force, bool hdr, int antiAliasing);
    // Runs one stage's filters into target (null: the camera's surfaces).
    void Apply(RenderTexture* target, bool usesIntermediate, bool opaque, bool grabbed, bool hdr);

    bool HasOpaqueFilters() const { return !m_OpaqueFilters.empty(); }
    bool HasFinalFilters() const { return !m_FinalFilters.empty(); }
    const std::vector<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const std::vector<ImageFilter>& GetFinalFilters() const { return m_FinalFilters; }
    RenderTexture* GetFirstTemporary() const { return m_FirstTemporary; }
    RenderTexture* GetSecondTemporary() const { return m_SecondTemporary; }
    // The final stage's source.
    RenderTexture* GetStageSource(bool usesIntermediate, bool grabbed) const;
    RenderTexture* GetOutputTexture() const { return m_OutputTexture; }

private:
    void RunFilters(const std::vector<ImageFilter>& filters, RenderTexture* source, RenderTexture* finalDestination,
                    bool hdr);
    void ReleaseUnowned(RenderTexture* texture);
    void ReleaseOwned();

    std::vector<ImageFilter> m_OpaqueFilters;
    std::vector<ImageFilter> m_FinalFilters;
    RenderTexture* m_FirstTemporary = nullptr;  // with depth
    RenderTexture* m_SecondTemporary = nullptr; // without depth
    RenderTexture* m_OutputTexture = nullptr;
};

// Render textures are usable and may have any size: the chain can run.
bool ImageFiltersSupported();

// The surfaces a blit or a filter writes into: the texture's own (created first when needed); the
// chain source's depth with the colour of the chain's final destination while a callback writes into
// it at the source's size; the back buffer's for null. False, leaving them unset, when the texture
// cannot be created.
bool ResolveDestinationSurfaces(RenderTexture* destination, RenderSurfaceBase*& color, RenderSurfaceBase*& depth);

// The scripting bridge's image filter hook: a script behaviour with OnRenderImage joins (or leaves) the
// chain of the camera on its game object; nothing when the game object has no camera.
void LinkScriptImageFilter(MonoBehaviour& behaviour, bool add, bool transformsToLDR, bool opaque);
