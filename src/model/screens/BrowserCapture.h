// What a website capture needs besides the stored browser settings: the status a device shows while
// a capture runs, the record of what a running capture may still write into, and the address to
// capture again after a change of the manual page size. In memory only; nothing here is stored.
#pragma once

#include "model/screens/BrowserDeviceSettings.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Uuid.h"

#include <optional>
#include <string>

namespace pivora {

struct DeviceScreenContentUnit;

// The status of a device's website capture.
struct BrowserCaptureStatus {
    enum class Kind { loading, failed, idle, snapshotting };
    Kind kind = Kind::idle;
    double progress = 0;  // loading only, 0...1
    std::string message;  // failed only

    static BrowserCaptureStatus idle() { return {}; }
    static BrowserCaptureStatus loading(double progress) { return {Kind::loading, progress, {}}; }
    static BrowserCaptureStatus failed(std::string message) { return {Kind::failed, 0, std::move(message)}; }
    static BrowserCaptureStatus snapshotting() { return {Kind::snapshotting, 0, {}}; }
    bool isRunning() const { return kind == Kind::loading || kind == Kind::snapshotting; }

    // Same case and equal payload.
    friend bool operator==(const BrowserCaptureStatus& a, const BrowserCaptureStatus& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::loading) return a.progress == b.progress;
        if (a.kind == Kind::failed) return a.message == b.message;
        return true;
    }
};

// What a running capture will write into, recorded when it starts.
struct BrowserCaptureTarget {
    std::optional<Uuid> unitID;  // the primary-screen clip under the playhead at the start
    DeviceScreenContentType content;
    double sceneTime = 0;
    bool autoSize = true;
    Size manualSize;

    // Records the target from the clip under the playhead (if any), the device's screen contents,
    // its settings and the scene time.
    static BrowserCaptureTarget make(const DeviceScreenContentUnit* unit, const DeviceScreenContentType& screenContents,
                                     const BrowserDeviceSettings& settings, double sceneTime);
    // Whether a capture may still write into what it was started for: the same clip (or still none),
    // the same scene time, the same sizing and the same content.
    bool matches(const DeviceScreenContentUnit* unit, const DeviceScreenContentType& screenContents,
                 const BrowserDeviceSettings& settings, double sceneTime) const;
};

// The address to capture again after `settings` replaced `previous`: only when the page size is
// manual and its resolved size changed, and the content at the playhead was captured from a website.
std::optional<std::string> recaptureURL(const BrowserDeviceSettings& settings, const BrowserDeviceSettings& previous,
                                        const DeviceScreenContentType* content);

}  // namespace pivora
