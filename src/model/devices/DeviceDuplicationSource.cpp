#include "model/devices/DeviceDuplicationSource.h"

#include "platform/foundation/Codable.h"

namespace pivora {

void encodeValue(Encoder& encoder, const DeviceDuplicationSource& value) {
    auto c = encoder.keyed();
    if (value.singleDeviceScene) {
        auto payload = c.nestedKeyed("singleDeviceScene");
        payload.encode("_0", *value.singleDeviceScene);
    } else {
        c.nestedKeyed("unavailable");
    }
}

DeviceDuplicationSource decodeValue(const Decoder& decoder, CodingTag<DeviceDuplicationSource>) {
    auto c = decoder.keyed();
    // Members that name no case are not counted, so that later writers may add beside the case.
    const int cases = int(c.contains("singleDeviceScene")) + int(c.contains("unavailable"));
    if (cases != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, decoder.codingPath(),
                            "Invalid number of keys found, expected one.");
    if (c.contains("singleDeviceScene"))
        return DeviceDuplicationSource::fromSingleDeviceScene(c.nestedKeyed("singleDeviceScene").decode<std::string>("_0"));
    c.nestedKeyed("unavailable");
    return DeviceDuplicationSource::unavailable();
}

}  // namespace pivora
