// Where a duplicated device came from: the single-device catalogue scene it was loaded from, or
// `unavailable` when that was not recorded (the source is then worked out from legacy metadata).
// A value; coded as a one-member object named after its case.
#pragma once

#include <optional>
#include <string>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

struct DeviceDuplicationSource {
    // The scene name for `singleDeviceScene`; nullopt for `unavailable`.
    std::optional<std::string> singleDeviceScene;

    static DeviceDuplicationSource fromSingleDeviceScene(std::string name) { return {std::move(name)}; }
    static DeviceDuplicationSource unavailable() { return {}; }
    bool isUnavailable() const { return !singleDeviceScene; }
    friend bool operator==(const DeviceDuplicationSource&, const DeviceDuplicationSource&) = default;
};

void encodeValue(Encoder& encoder, const DeviceDuplicationSource& value);
// Fails with "Invalid number of keys found, expected one." unless exactly one case key is present.
DeviceDuplicationSource decodeValue(const Decoder& decoder, CodingTag<DeviceDuplicationSource>);

}  // namespace pivora
