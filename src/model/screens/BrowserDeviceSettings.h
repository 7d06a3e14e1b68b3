// BrowserDeviceSettings: the per-device settings of a browser-window device: the website address,
// whether the page size follows the screen content, the manual page size, the chrome's appearance
// and the relief depths of its buttons and glyphs. Stored unclamped; readers that need a page size
// go through `resolvedWidth` and `resolvedHeight`.
#pragma once

#include "model/screens/DesktopScreenSettings.h"
#include "platform/foundation/Geometry.h"

#include <optional>
#include <string>

namespace pivora {

struct BrowserDeviceSettings {
    std::string address = defaultAddress();
    bool autoSize = true;
    double width = 1440;   // points
    double height = 808;
    std::optional<DesktopAppearance> appearance;  // none: follows the application
    double buttonDepth = 0;
    double glyphDepth = 0;

    // A reserved example domain.
    static const std::string& defaultAddress();

    // `width` clamped to 64...16384; 1440 when not finite.
    double resolvedWidth() const;
    // `height` clamped to 64...16384; 808 when not finite.
    double resolvedHeight() const;
    // The measured size unchanged when auto-sizing and it is positive and finite, else the resolved
    // manual size.
    Size resolvedCaptureSize(const std::optional<Size>& measured) const;

    friend bool operator==(const BrowserDeviceSettings&, const BrowserDeviceSettings&) = default;
};

// The size presets offered for a capture; the raw value is the title.
enum class BrowserCapturePreset { current, desktop, mobile };
std::string rawValue(BrowserCapturePreset preset);
std::optional<BrowserCapturePreset> browserCapturePresetFromRawValue(std::string_view raw);
// None for `current` (the device's current screen size).
std::optional<Size> captureSize(BrowserCapturePreset preset);
// A copy with the preset's size, unchanged for `current` or when auto-sizing.
BrowserDeviceSettings applying(const BrowserDeviceSettings& settings, BrowserCapturePreset preset);

// Keys are the field names, all optional when read ("appearance" written only when present).
void encodeValue(Encoder& encoder, const BrowserDeviceSettings& value);
BrowserDeviceSettings decodeValue(const Decoder& decoder, CodingTag<BrowserDeviceSettings>);

}  // namespace pivora
