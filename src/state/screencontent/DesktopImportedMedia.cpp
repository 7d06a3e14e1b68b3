#include "state/screencontent/DesktopImportedMedia.h"

#include "model/screens/DesktopScreenSettings.h"
#include "state/DeviceState.h"
#include "state/services/StateHooks.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

namespace {

bool usable(double v) { return std::isfinite(v) && v > 0; }

ScreenVideoPresentation plain(ScreenVideoPresentation::Mode mode) { return {mode, {}}; }

}  // namespace

DesktopAspectComparison compareDesktopAspect(double sw, double sh, double tw, double th) {
    if (!usable(sw) || !usable(sh) || !usable(tw) || !usable(th)) return DesktopAspectComparison::invalid;
    const double a = sw * th, b = sh * tw;
    if (!std::isfinite(a) || !std::isfinite(b)) return DesktopAspectComparison::invalid;
    return std::abs(a - b) > std::max(a, b) * 16 * std::numeric_limits<double>::epsilon() ? DesktopAspectComparison::different
                                                                                       : DesktopAspectComparison::same;
}

std::optional<Size> desktopContentSourceSize(const DeviceScreenContentType& content) {
    if (const auto* video = content.asVideo()) {
        const auto& measure = StateHooks::shared().screenVideoNaturalSize;
        const auto size = measure ? measure(video->videoURL) : std::nullopt;
        if (!size) return std::nullopt;
        return Size{std::abs(size->first), std::abs(size->second)};
    }
    if (const auto* image = content.asImage()) {
        if (image->logicalSize && usable(image->logicalSize->width) && usable(image->logicalSize->height))
            return image->logicalSize;
        if (image->image) return Size{double(image->image->width()), double(image->image->height())};
    }
    return std::nullopt;
}

void adoptImportedMediaOnDesktop(const std::set<Uuid>& added, DeviceState& state, const std::optional<std::string>& screenID,
                                 std::vector<DeviceScreenContentUnit>& clips) {
    if (!deviceNameSupportsDesktopScreen(state.metadata.model)) return;
    const std::string key = screenID.value_or(DeviceState::primaryScreenKey);
    const auto found = state.desktopScreens.find(key);
    const std::optional<DesktopScreenSettings> existing =
        found == state.desktopScreens.end() ? std::nullopt : std::optional(found->second);
    if (existing && !existing->followsImportedMedia) return;
    const auto first = std::find_if(clips.begin(), clips.end(), [&](const DeviceScreenContentUnit& c) { return added.count(c.id) > 0; });
    if (first == clips.end()) return;
    const auto source = desktopContentSourceSize(first->content);
    if (!source) return;
    std::optional<Size> screen;
    if (screenID) {
        if (state.metadata.screens)
            for (const auto& s : *state.metadata.screens)
                if (s.id == *screenID) screen = s.pixelSize;
    } else {
        screen = state.metadata.screenSize;
    }
    if (!screen) return;
    if (state.usesExplicitPoses.value_or(false))
        if (auto turns = state.screenQuarterTurns.find(key); turns != state.screenQuarterTurns.end() && turns->second % 2 != 0)
            std::swap(screen->width, screen->height);
    const auto r = compareDesktopAspect(source->width, source->height, screen->width, screen->height);
    if (r == DesktopAspectComparison::invalid) return;
    // Clips already on the screen keep showing as they did once a desktop exists.
    if (!existing)
        for (auto& clip : clips)
            if (!added.count(clip.id) && !clip.desktopPresentation)
                clip.desktopPresentation = plain(ScreenVideoPresentation::Mode::scroll);
    DesktopScreenSettings settings = existing.value_or(DesktopScreenSettings{});
    settings.followsImportedMedia = true;
    settings.isEnabled = r == DesktopAspectComparison::different;
    state.desktopScreens.insert_or_assign(key, settings);
    for (auto& clip : clips) {
        if (!added.count(clip.id)) continue;
        const auto size = desktopContentSourceSize(clip.content);
        if (!size) continue;
        const auto c = compareDesktopAspect(size->width, size->height, screen->width, screen->height);
        if (c == DesktopAspectComparison::invalid) continue;
        const bool differs = c == DesktopAspectComparison::different;
        clip.desktopPresentation = plain(differs ? ScreenVideoPresentation::Mode::window : ScreenVideoPresentation::Mode::scroll);
        if (!differs && clip.content.asVideo()) clip.videoPresentation = plain(ScreenVideoPresentation::Mode::scroll);
    }
}

}  // namespace pivora
