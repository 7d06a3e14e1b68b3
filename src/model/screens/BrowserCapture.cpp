#include "model/screens/BrowserCapture.h"

#include "model/screens/DeviceScreenContentUnit.h"

namespace pivora {

BrowserCaptureTarget BrowserCaptureTarget::make(const DeviceScreenContentUnit* unit,
                                                const DeviceScreenContentType& screenContents,
                                                const BrowserDeviceSettings& settings, double sceneTime) {
    BrowserCaptureTarget target;
    if (unit) target.unitID = unit->id;
    target.content = unit ? unit->content : screenContents;
    target.sceneTime = sceneTime;
    target.autoSize = settings.autoSize;
    target.manualSize = {settings.resolvedWidth(), settings.resolvedHeight()};
    return target;
}

bool BrowserCaptureTarget::matches(const DeviceScreenContentUnit* unit, const DeviceScreenContentType& screenContents,
                                   const BrowserDeviceSettings& settings, double sceneTime) const {
    // A clip appearing (or going) at the capture's time ends the match even with the same content.
    if (bool(unit) != unitID.has_value()) return false;
    if (unit && unit->id != *unitID) return false;
    if (this->sceneTime != sceneTime) return false;
    if (autoSize != settings.autoSize) return false;
    if (manualSize.width != settings.resolvedWidth() || manualSize.height != settings.resolvedHeight()) return false;
    return (unit ? unit->content : screenContents).isSameContent(content);
}

std::optional<std::string> recaptureURL(const BrowserDeviceSettings& settings, const BrowserDeviceSettings& previous,
                                        const DeviceScreenContentType* content) {
    if (settings.autoSize) return std::nullopt;
    if (settings.resolvedWidth() == previous.resolvedWidth() && settings.resolvedHeight() == previous.resolvedHeight())
        return std::nullopt;
    const auto* image = content ? content->asImage() : nullptr;
    return image ? image->websiteCaptureURL : std::nullopt;
}

}  // namespace pivora
