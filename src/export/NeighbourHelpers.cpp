#include "export/NeighbourHelpers.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/Node.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <cmath>

namespace pivora {

const std::string& colorWellWantsActiveNotification() {
    static const std::string name = "app.vesko.colorwell.wantsActive";
    return name;
}

std::optional<long long> daysSinceLastNPSSurvey(const UserDefaults& defaults, double now) {
    const double stored = defaults.doubleForKey("lnpsd");
    if (stored == 0 || !std::isfinite(stored)) return std::nullopt;
    // Calendar days in the user's time zone, truncated toward zero.
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(stored * 1000));
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000));
    long long days = from.date().daysTo(to.date());
    // A day counts only once its full 24 hours (by the clock) have passed.
    if (days > 0 && to.time() < from.time()) --days;
    if (days < 0 && to.time() > from.time()) ++days;
    return days;
}

std::optional<long long> daysSinceLastNPSSurvey() {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return daysSinceLastNPSSurvey(UserDefaults::standard(), now);
}

const std::vector<DeviceSceneCategory>& allDeviceSceneCategories() {
    using C = DeviceSceneCategory;
    static const std::vector<C> all{C::iphone, C::phone,    C::multi,   C::generic, C::tablet,
                                    C::desktop, C::homeview, C::android, C::laptop,  C::watch};
    return all;
}

std::string imageName(DeviceSceneCategory category) {
    switch (category) {
    case DeviceSceneCategory::iphone: return "iphone";
    case DeviceSceneCategory::phone: return "rectangle.portrait.fill";
    case DeviceSceneCategory::multi: return "ipad.and.iphone";
    case DeviceSceneCategory::generic: return "rectangle.portrait.fill";
    case DeviceSceneCategory::tablet: return "ipad.rear.camera";
    case DeviceSceneCategory::desktop: return "desktopcomputer";
    case DeviceSceneCategory::homeview: return "hifispeaker";
    case DeviceSceneCategory::android: return "rectangle.portrait.fill";
    case DeviceSceneCategory::laptop: return "laptopcomputer";
    case DeviceSceneCategory::watch: return "applewatch";
    }
    return "rectangle.portrait.fill";
}

std::string name(DeviceSceneCategory category) {
    switch (category) {
    case DeviceSceneCategory::iphone: return "iPhone";
    case DeviceSceneCategory::phone: return "Phone";
    case DeviceSceneCategory::multi: return "Multi";
    case DeviceSceneCategory::generic: return "Generic";
    case DeviceSceneCategory::tablet: return "Tablet";
    case DeviceSceneCategory::desktop: return "Desktop";
    case DeviceSceneCategory::homeview: return "HomeView";
    case DeviceSceneCategory::android: return "Android";
    case DeviceSceneCategory::laptop: return "Laptop";
    case DeviceSceneCategory::watch: return "Watch";
    }
    return "Generic";
}

std::optional<DeviceHit> firstDeviceNodeAmongHits(const std::vector<std::shared_ptr<Node>>& nodes) {
    for (const auto& hit : nodes) {
        if (!hit || hit->name().find("shadow") != std::string::npos) continue;
        std::optional<std::string> label;
        for (std::shared_ptr<Node> node = hit; node;) {
            auto parent = node->parent();
            if (!parent) break;
            if (parent->name() == "Labels") {
                if (node->name().empty())
                    label.reset();
                else
                    label = node->name();
            }
            if (parent->name() == "Devices") return DeviceHit{node, label};
            node = parent;
        }
    }
    return std::nullopt;
}

}  // namespace pivora
