// DeviceRecorder: the live picture of a phone or tablet connected to the computer, as a layer that a
// device's screen shows while mirroring is on. This system has no capture of connected devices:
// starting a capture fails with `notAvailableMessage` and no device is ever listed, so callers keep
// their picture and tell the user. Main thread.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

#include <memory>
#include <optional>
#include <string>

namespace pivora {

// The capture's preview: the latest picture of the connected device's screen, framed in points.
struct ScreencastLayer {
    Rect frame;
    ImageRef picture;
};

class DeviceRecorderDelegate {
public:
    virtual ~DeviceRecorderDelegate() = default;
    // The capture delivers its preview layer once it runs.
    virtual void deviceRecorderDidDeliverLayer(const std::shared_ptr<ScreencastLayer>& layer) = 0;
};

class DeviceRecorder {
public:
    static constexpr const char* notAvailableMessage = "Mirroring a connected device is not available on this system.";

    explicit DeviceRecorder(std::weak_ptr<DeviceRecorderDelegate> delegate);

    // The name of the connected device a capture would show; none on this system.
    static std::optional<std::string> connectedDeviceName();

    // Starts capturing the connected device. Throws pivora::Error with `notAvailableMessage`.
    void startCapture();
    void stopCapture();
    // Ends a recording to a file made during the capture; nothing when none runs.
    void stopRealtimeRecorder();

private:
    std::weak_ptr<DeviceRecorderDelegate> delegate_;
};

}  // namespace pivora
