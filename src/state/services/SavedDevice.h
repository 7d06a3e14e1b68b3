// The saved form of a shown device: the values its coded form is made of, copied when a save is
// recorded so that the JSON can be made later on the save thread without touching the device.
#pragma once

#include "model/devices/DeviceDuplicationSource.h"
#include "model/devices/DeviceMetadata.h"
#include "model/screens/DeviceScreenContentType.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace pivora {

struct SavedDevice {
    std::string id;
    DeviceMetadata metadata;
    DeviceScreenContentType screenContents;
    std::optional<DeviceDuplicationSource> duplicationSource;

    // {"id", "metadata", "screenContents", "duplicationSource" (only when present)}, the device's own
    // coded form. Throws pivora::Error when a value cannot be coded.
    nlohmann::json codedForm() const;
};

}  // namespace pivora
