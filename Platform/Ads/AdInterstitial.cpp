/*
 * Takes a full-screen advertisement from loaded to presented to used up. Dismissing it or
 * completing its action clears both flags, so another load must arrive before it can be presented
 * again. One presentation hook, shared by all interstitials, hears of the uncovering before the
 * delegate hears of the end.
 */
#include "Platform/Ads/AdInterstitial.h"

namespace ads
{
namespace
{
constexpr uint32_t kInterstitialColor = 0x1565C0;

// The local static is built on first use, so the hook can be set even during static
// initialisation.
std::function<void(bool)>& PresentationHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

void TellCovered(bool covered)
{
    if (PresentationHook())
        PresentationHook()(covered);
}
} // namespace

void SetInterstitialPresentationHook(std::function<void(bool covered)> hook)
{
    PresentationHook() = std::move(hook);
}

AdInterstitial::AdInterstitial()
{
    detail::RegisterInterstitial(this, true);
}

AdInterstitial::~AdInterstitial()
{
    detail::RegisterInterstitial(this, false);
}

bool AdInterstitial::presentFromViewController(const void* controller, const AdParentView* parent)
{
    // The controller is only checked for null. The parent is kept and read by overlayItem, so it
    // must outlive the presentation.
    if (!m_Loaded || m_Presented || controller == nullptr || parent == nullptr)
        return false;
    m_Presented = true;
    m_Parent = parent;
    TellCovered(true);
    return true;
}

void AdInterstitial::dismiss()
{
    if (!m_Presented)
        return;
    m_Presented = false;
    m_Loaded = false;
    TellCovered(false);
    if (delegate)
        delegate->interstitialAdDidUnload(*this);
}

void AdInterstitial::deliverLoaded()
{
    m_Loaded = true;
    if (delegate)
        delegate->interstitialAdDidLoad(*this);
}

void AdInterstitial::deliverFailure(const std::string& localizedDescription)
{
    m_Loaded = false;
    if (delegate)
        delegate->interstitialAdDidFail(*this, localizedDescription);
}

void AdInterstitial::performAction(bool willLeaveApplication)
{
    if (!m_Presented)
        return;
    // A refusal leaves the interstitial presented.
    if (delegate && !delegate->interstitialAdActionShouldBegin(*this, willLeaveApplication))
        return;
    // This path ends with interstitialAdActionDidFinish; interstitialAdDidUnload is not called.
    m_Presented = false;
    m_Loaded = false;
    TellCovered(false);
    if (delegate)
        delegate->interstitialAdActionDidFinish(*this);
}

bool AdInterstitial::overlayItem(AdOverlayItem& out) const
{
    if (!m_Presented || m_Parent == nullptr)
        return false;
    out.frame = AdRect{0.0, 0.0, m_Parent->size.width, m_Parent->size.height};
    out.color = kInterstitialColor;
    out.text = "Test interstitial advertisement";
    return true;
}
} // namespace ads
