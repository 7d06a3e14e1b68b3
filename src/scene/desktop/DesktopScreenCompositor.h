// DesktopScreenCompositor: draws a simulated desktop on one device screen without baking the screen
// content into a new picture. It installs the desktop hooks (DesktopShaderModifiers.h) on the screen
// material, whose diffuse keeps the user's picture or video, and keeps three layer pictures
// (wallpaper, foreground with menu bar and dock icons, browser chrome atlas) and the hooks' seventeen
// argument values up to date from the desktop settings, the sizes, the presentation and the layout.
// A layer is repainted only when the key that describes it changes.
//
// One compositor per device screen (desktopScreenCompositor(device) for the primary screen); it holds
// its material weakly. Main thread only.
#pragma once

#include "model/screens/DesktopScreenLayout.h"
#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Published.h"
#include "platform/scenegraph/Material.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pivora {

class DesktopScreenCompositor {
public:
    struct BackgroundKey {
        DesktopWallpaper preset = DesktopWallpaper::goldenMist;
        std::optional<DesktopWallpaperColor> color;
        std::optional<Uuid> imageID;
        Size size;
        friend bool operator==(const BackgroundKey&, const BackgroundKey&) = default;
    };
    struct DockArtwork {
        std::string id;
        std::optional<std::vector<uint8_t>> pngData;
        friend bool operator==(const DockArtwork&, const DockArtwork&) = default;
    };
    struct ForegroundKey {
        Size screen;
        double rasterScale = 0;
        DesktopAppearance appearance = DesktopAppearance::light;
        bool showsBrowser = false;
        std::vector<DockArtwork> icons;
        bool darkMenuInk = false;
        friend bool operator==(const ForegroundKey&, const ForegroundKey&) = default;
    };
    struct ChromeKey {
        Size atlasSize;
        double rasterScale = 0;
        std::string address;
        DesktopAppearance appearance = DesktopAppearance::light;
        bool usesOverflow = false;
        friend bool operator==(const ChromeKey&, const ChromeKey&) = default;
    };

    DesktopScreenCompositor();

    // Composes the desktop on the material; true when it is attached and every value was set. The
    // GPU identity is the canvas's (a change repaints every layer).
    bool apply(const std::shared_ptr<Material>& material, const std::optional<DesktopScreenSettings>& settings,
               bool isVideo, const std::optional<ScreenVideoPresentation>& presentation, Size screenPixels,
               Size sourceSize, double scroll, int64_t quarterTurns, const std::optional<Rect>& samplingRect,
               std::optional<uint64_t> gpuIdentity);
    // Detaches and forgets every painted layer.
    void reset();
    // Detaches only: the material gets back the hooks it had, when the desktop's are still its own.
    void restoreOriginalModifiers();
    // The attached material and a copy of it without the desktop; nothing when the attached material
    // does not carry the desktop hook.
    std::optional<std::pair<std::shared_ptr<Material>, std::shared_ptr<Material>>> copyWithoutDesktop() const;
    // The copy of copyWithoutDesktop(), for snapshots of the device's nodes.
    std::shared_ptr<Material> snapshotMaterialCopy() const;

    std::shared_ptr<Material> material() const { return m_material.lock(); }
    double maximumScroll() const { return m_maximumScroll; }
    bool darkMenuInk() const { return m_darkMenuInk; }
    const MaterialPropertyContents& background() const { return m_background; }
    const MaterialPropertyContents& foreground() const { return m_foreground; }
    const MaterialPropertyContents& chrome() const { return m_chrome; }
    const std::optional<BackgroundKey>& backgroundKey() const { return m_backgroundKey; }
    const std::optional<ForegroundKey>& foregroundKey() const { return m_foregroundKey; }
    const std::optional<ChromeKey>& chromeKey() const { return m_chromeKey; }

    // The geometry of the last update, for the window placement editor.
    Published<std::optional<DesktopScreenLayout::Geometry>> geometry;
    // Pushed by the device's screen-content target; wins over the presentation passed to apply().
    std::optional<ScreenVideoPresentation> presentation;
    // The desktop editors' live preview; wins over the document's settings while set.
    std::optional<DesktopScreenSettings> previewSettings;

private:
    void clearKeys();
    void setGeometry(std::optional<DesktopScreenLayout::Geometry> value);

    std::weak_ptr<Material> m_material;
    std::optional<std::map<ShaderEntryPoint, std::string>> m_originalModifiers;
    std::optional<ForegroundKey> m_foregroundKey;
    std::optional<ChromeKey> m_chromeKey;
    std::optional<BackgroundKey> m_backgroundKey;
    std::optional<uint64_t> m_artworkDeviceID;
    bool m_darkMenuInk = false;
    MaterialPropertyContents m_background;
    MaterialPropertyContents m_foreground;
    MaterialPropertyContents m_chrome;
    glm::mat4 m_glyphGroups{1.0f};
    double m_maximumScroll = 0;
};

}  // namespace pivora
