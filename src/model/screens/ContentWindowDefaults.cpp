#include "model/screens/ContentWindowDefaults.h"

#include "platform/foundation/UserDefaults.h"

namespace pivora {

namespace {
ContentWindowPlacement clampedPlacement(double scale, double offsetX, double offsetY) {
    return ScreenVideoPresentation::clamped(ScreenVideoPresentation::Mode::window, scale, offsetX, offsetY).placement;
}

double storedDouble(const char* key, double fallback) {
    auto& defaults = UserDefaults::standard();
    return defaults.contains(key) ? defaults.doubleForKey(key) : fallback;
}
}  // namespace

bool ContentWindowDefaults::isEnabled() { return UserDefaults::standard().boolForKey(enabledKey); }

void ContentWindowDefaults::setEnabled(bool enabled) { UserDefaults::standard().setBool(enabledKey, enabled); }

ContentWindowPlacement ContentWindowDefaults::placement() {
    return clampedPlacement(storedDouble(scaleKey, 1), storedDouble(offsetXKey, 0), storedDouble(offsetYKey, 0));
}

void ContentWindowDefaults::storePlacement(const ContentWindowPlacement& placement) {
    const auto clamped = clampedPlacement(placement.scale, placement.offsetX, placement.offsetY);
    auto& defaults = UserDefaults::standard();
    defaults.setDouble(scaleKey, clamped.scale);
    defaults.setDouble(offsetXKey, clamped.offsetX);
    defaults.setDouble(offsetYKey, clamped.offsetY);
}

}  // namespace pivora
