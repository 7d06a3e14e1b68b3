// DeviceError: the failure of a device's screen operation (a switch of screen contents, a
// placeholder request). Its message is shown or logged as it stands ("No screen", "No size or no
// screen material", "Couldn't generate placeholder").
#pragma once

#include "platform/foundation/Error.h"

namespace pivora {

class DeviceError : public Error {
public:
    using Error::Error;
    static DeviceError verbatim(const std::string& message) { return DeviceError(message); }
};

}  // namespace pivora
