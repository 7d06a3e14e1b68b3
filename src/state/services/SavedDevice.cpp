#include "state/services/SavedDevice.h"

#include "platform/foundation/Codable.h"
#include "state/services/StateServices.h"

#include <nlohmann/json.hpp>

namespace pivora {

nlohmann::json SavedDevice::codedForm() const {
    nlohmann::json json = nlohmann::json::object();
    Encoder encoder(json);
    auto c = encoder.keyed();
    c.encode("id", id);
    c.encode("metadata", metadata);
    c.encode("screenContents", screenContents);
    c.encodeIfPresent("duplicationSource", duplicationSource);
    return json;
}

nlohmann::json StateDevice::codedForm() const { return savedForm().codedForm(); }

}  // namespace pivora
