// BrowserDevicePresentation: the window chrome of one browser-window device. A device model whose
// scene carries the chrome's nodes ("Screen", "Glass_Screen", "BrowserBody", "BrowserToolbar",
// "BrowserGlyphs", "Shadows", and optionally the five control capsules, "TrafficLight0…2",
// "pivoraTag" and "Soft_behind_shadow") gets one when the device is set up. On every update it fits
// the chrome to the page being shown: the screen's height follows the page's aspect ratio, toolbar
// and capsules are placed and scaled from the toolbar layout, the relief is rebuilt where stale,
// colours follow light or dark appearance and clay mode, and the address text is drawn into a
// texture. It re-runs the update when the application's appearance changes, for browsers that
// follow it.
//
// Made by the device set-up (attachBrowserPresentation) and kept, per device, until the next set-up
// or until the device goes away; dropping it ends the appearance observation and restores nothing.
// Main thread.
#pragma once

#include "model/screens/BrowserDeviceSettings.h"
#include "scene/browser/BrowserChromeRelief.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace pivora {

class Device;
class Node;
enum class LightingModel;

class BrowserDevicePresentation {
public:
    BrowserChromeRelief relief;

    // None when one of the six required nodes is missing below `root`.
    static std::unique_ptr<BrowserDevicePresentation> make(const std::shared_ptr<Device>& device,
                                                           const std::shared_ptr<Node>& root);
    ~BrowserDevicePresentation();
    BrowserDevicePresentation(const BrowserDevicePresentation&) = delete;
    BrowserDevicePresentation& operator=(const BrowserDevicePresentation&) = delete;

    // Fits the chrome to a page of width × height points; nothing for a size that is not positive.
    void update(const BrowserDeviceSettings& settings, double width, double height);
    // (an address is set, the width, 52)
    struct ToolbarMetrics {
        bool hasAddress;
        double width;
        double height;
    };
    static ToolbarMetrics toolbarMetrics(const std::string& address, double width);
    void placeSoftShadow();

    // Gives every geometry below a browser model's root its own copy with copied materials (shared
    // materials stay shared among the copies), so per-device changes reach no other device.
    static void prepareModel(const std::shared_ptr<Node>& root);
    // Adds a "BrowserExtension" capsule to older models that lack one.
    static void ensureExtensionNode(const std::shared_ptr<Node>& root);

    const std::map<std::string, std::shared_ptr<Node>>& nodes() const { return m_nodes; }
    std::optional<LightingModel> originalLighting(const std::string& nodeName) const;

private:
    BrowserDevicePresentation() = default;
    void observeAppearance();

    std::weak_ptr<Device> m_device;
    std::map<std::string, std::shared_ptr<Node>> m_nodes;
    std::unique_ptr<QObject> m_observation;
    std::optional<std::string> m_cachedAddress;
    std::optional<bool> m_cachedDark, m_cachedClay;
    std::optional<double> m_cachedWidth;
    std::map<std::string, LightingModel> m_originalLighting;
    // The model's screen plane: its width and unscaled height (11.94 × 6.7 as chrome models are
    // usually authored), measured at creation.
    double m_screenWidth = 11.94, m_screenGeometryHeight = 6.7;
};

// True when the application's appearance is dark (its window colour is dark).
bool applicationAppearanceIsDark();

// ---- per device ----
// Drops the device's presentation, prepares the model under `root` and makes a new presentation
// from it (none for a model without the chrome), hides the model's "pivoraTag" and fits the chrome
// to the device's effective settings and page size.
void attachBrowserPresentation(Device& device, const std::shared_ptr<Node>& root);
void prepareBrowserModel(const std::shared_ptr<Node>& root);
std::shared_ptr<BrowserDevicePresentation> browserPresentation(const Device& device);
// The device's stored settings, else the defaults; `Device::browserSettings` puts a running
// drag's preview over them, and that is what the chrome shows.
BrowserDeviceSettings effectiveBrowserSettings(const Device& device);
// The page size the chrome is fitted to: the settings' size resolved against the measured page.
Size browserPageSize(const Device& device);

}  // namespace pivora
