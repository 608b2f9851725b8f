#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/UI.h"

namespace platform {

// How the simulated ad network shows its ads: objects of the engine's UI built in code on a screen canvas of its own,
// kept across scene loads and sorted above every other canvas, so the window draws them and routes presses to them
// and a headless run finds them like any other UI. A full-screen ad is an opaque panel over the whole logical screen
// that takes every press (a press on its body is a click); a banner is a strip at the bottom centre. The view only
// presents: its buttons call back into the network, which decides what happens. Main thread only.
class AdStandInView {
public:
    // Above the game's canvases and the SDK core's popups alike.
    static constexpr int SortOrder = 30000;
    static constexpr const char* CanvasName = "AdStandInCanvas";
    static constexpr const char* PanelName = "AdStandInPanel";
    static constexpr const char* TitleName = "AdStandInTitle";
    static constexpr const char* DetailName = "AdStandInDetail";
    static constexpr const char* CountdownName = "AdStandInCountdown";
    static constexpr const char* CloseButtonName = "AdStandInCloseButton";
    static constexpr const char* BannerName = "AdStandInBanner";

    struct Fullscreen {
        std::string title;      // "Interstitial" or "Rewarded"
        std::string detail;     // the network and the eCPM
        std::string countdown;  // empty once the countdown is over
        std::string buttonLabel;
        bool buttonEnabled = false;
    };

    struct Callbacks {
        std::function<void()> onPanelClick;
        std::function<void()> onClose;
        std::function<void(const std::string& adUnitId)> onBannerClick;
    };

    explicit AdStandInView(Callbacks callbacks);
    // Removes whatever it shows.
    ~AdStandInView();
    AdStandInView(const AdStandInView&) = delete;
    AdStandInView& operator=(const AdStandInView&) = delete;

    // Builds the panel, or brings the one on screen up to date.
    void ShowFullscreen(const Fullscreen& content);
    void HideFullscreen();
    bool FullscreenShown() const;

    // A strip in screen pixels (bottom-left origin) naming the network.
    void ShowBanner(const std::string& adUnitId, const std::string& network, const engine::Rect& rect,
                    const engine::Color& background);
    void HideBanner(const std::string& adUnitId);
    bool BannerShown(const std::string& adUnitId) const;

    // The canvas object, null until something was shown.
    engine::GameObject* Canvas() const { return canvas_.get(); }

private:
    engine::GameObject* EnsureCanvas();

    Callbacks callbacks_;
    engine::Ref<engine::GameObject> canvas_;
    engine::Ref<engine::GameObject> panel_;
    std::map<std::string, engine::Ref<engine::GameObject>> banners_;
};

}  // namespace platform
