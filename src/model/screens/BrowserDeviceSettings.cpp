#include "model/screens/BrowserDeviceSettings.h"

#include "platform/foundation/Codable.h"

#include <algorithm>
#include <cmath>

namespace pivora {

const std::string& BrowserDeviceSettings::defaultAddress() {
    static const std::string address = "example.com";
    return address;
}

double BrowserDeviceSettings::resolvedWidth() const {
    return std::isfinite(width) ? std::clamp(width, 64.0, 16384.0) : 1440.0;
}

double BrowserDeviceSettings::resolvedHeight() const {
    return std::isfinite(height) ? std::clamp(height, 64.0, 16384.0) : 808.0;
}

Size BrowserDeviceSettings::resolvedCaptureSize(const std::optional<Size>& measured) const {
    if (autoSize && measured && std::isfinite(measured->width) && measured->width > 0 &&
        std::isfinite(measured->height) && measured->height > 0)
        return *measured;
    return {resolvedWidth(), resolvedHeight()};
}

namespace {
const std::pair<BrowserCapturePreset, const char*> kCapturePresets[] = {{BrowserCapturePreset::current, "Current size"},
                                                                        {BrowserCapturePreset::desktop, "Desktop"},
                                                                        {BrowserCapturePreset::mobile, "Mobile"}};
}

std::string rawValue(BrowserCapturePreset preset) {
    for (const auto& [p, text] : kCapturePresets)
        if (p == preset) return text;
    return {};
}

std::optional<BrowserCapturePreset> browserCapturePresetFromRawValue(std::string_view raw) {
    return rawValueEnum(raw, kCapturePresets);
}

std::optional<Size> captureSize(BrowserCapturePreset preset) {
    switch (preset) {
    case BrowserCapturePreset::current: return std::nullopt;
    case BrowserCapturePreset::desktop: return Size{1440, 900};
    case BrowserCapturePreset::mobile: return Size{390, 844};
    }
    return std::nullopt;
}

BrowserDeviceSettings applying(const BrowserDeviceSettings& settings, BrowserCapturePreset preset) {
    auto size = captureSize(preset);
    if (!size || settings.autoSize) return settings;
    BrowserDeviceSettings out = settings;
    out.width = size->width;
    out.height = size->height;
    return out;
}

void encodeValue(Encoder& encoder, const BrowserDeviceSettings& v) {
    auto c = encoder.keyed();
    c.encode("address", v.address);
    c.encode("autoSize", v.autoSize);
    c.encode("width", v.width);
    c.encode("height", v.height);
    c.encodeIfPresent("appearance", v.appearance);
    c.encode("buttonDepth", v.buttonDepth);
    c.encode("glyphDepth", v.glyphDepth);
}

BrowserDeviceSettings decodeValue(const Decoder& decoder, CodingTag<BrowserDeviceSettings>) {
    auto c = decoder.keyed();
    BrowserDeviceSettings v;
    v.address = c.decodeOr("address", v.address);
    v.autoSize = c.decodeOr("autoSize", v.autoSize);
    v.width = c.decodeOr("width", v.width);
    v.height = c.decodeOr("height", v.height);
    v.appearance = c.decodeIfPresent<DesktopAppearance>("appearance");
    v.buttonDepth = c.decodeOr("buttonDepth", v.buttonDepth);
    v.glyphDepth = c.decodeOr("glyphDepth", v.glyphDepth);
    return v;
}

}  // namespace pivora
