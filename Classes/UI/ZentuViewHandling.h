#pragma once
// ZentuViewHandling: the application controller's view handling. It owns the engine view and the
// view controllers (slot 0 the autorotating controller, slots 1-4 one fixed controller per interface
// orientation, each created on first use and kept), installs the root controller at launch and
// switches controllers when scripts request another orientation (checkOrientationRequest, every
// frame). The rotation steps tell the engine view, which tracks the content orientation and rebuilds
// its surface when the size changed.
//
// What it needs of the rest of the shell comes through Hooks, so the handling runs without a host.
// Main thread only.
#include <functional>
#include <memory>

#include "Classes/UI/ZentuView.h"
#include "Classes/UI/ZentuViewControllerBase.h"

class ZentuViewHandling
{
public:
    struct Hooks
    {
        std::function<void()> finishGpuWork;                      // before a rotation of a running game
        std::function<void()> attemptRotationToDeviceOrientation; // the OS re-evaluates the orientation
        std::function<void(int)> setStatusBarOrientation;
    };

    explicit ZentuViewHandling(std::unique_ptr<ZentuView> view);
    ~ZentuViewHandling();

    void setHooks(Hooks hooks) { m_Hooks = std::move(hooks); }
    ZentuView& zentuView() { return *m_ZentuView; }
    ZentuViewControllerBase* rootController() const { return m_RootController; }
    ZentuViewControllerBase* controllerInSlot(int slot) const { return m_ViewControllerForOrientation[slot].get(); }
    int curOrientation() const { return m_CurOrientation; }

    // A ShellAssertionFailure ("bad UIInterfaceOrientation provided") outside 1-4.
    std::unique_ptr<ZentuViewControllerBase> createZentuViewControllerForOrientation(int orientation);
    // The kept controller of that orientation; 0 is a ShellAssertionFailure.
    ZentuViewControllerBase* createRootViewControllerForOrientation(int orientation);
    ZentuViewControllerBase* createRootViewController();
    // Launch: the root controller chosen and given the engine view.
    void createUI();
    void willStartWithViewController(ZentuViewControllerBase* controller);
    void willTransitionToViewController(ZentuViewControllerBase* to, ZentuViewControllerBase* from);
    void transitionToViewController(ZentuViewControllerBase* controller);

    void updateAppOrientation(int orientation);
    void interfaceWillChangeOrientationTo(int orientation);
    void interfaceDidChangeOrientationFrom(int orientation);
    void orientInterface(int orientation);
    void orientZentu(int engineOrientation);
    void checkOrientationRequest();

    // The OS turned the device to an interface orientation: the root controller's size transition,
    // taken only when it supports the orientation. Answers whether the interface turned.
    bool deviceDidRotate(int interfaceOrientation);

private:
    Hooks m_Hooks;
    std::unique_ptr<ZentuView> m_ZentuView;
    std::unique_ptr<ZentuViewControllerBase> m_ViewControllerForOrientation[5];
    ZentuViewControllerBase* m_RootController = nullptr;
    int m_CurOrientation = 0;
};
