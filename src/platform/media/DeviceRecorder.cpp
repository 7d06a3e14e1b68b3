#include "platform/media/DeviceRecorder.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

namespace pivora {

DeviceRecorder::DeviceRecorder(std::weak_ptr<DeviceRecorderDelegate> delegate) : delegate_(std::move(delegate)) {}

std::optional<std::string> DeviceRecorder::connectedDeviceName() { return std::nullopt; }

void DeviceRecorder::startCapture() {
    logDebug("avc: no capture of connected devices on this system");
    throw Error(notAvailableMessage);
}

void DeviceRecorder::stopCapture() {}

void DeviceRecorder::stopRealtimeRecorder() {}

}  // namespace pivora
