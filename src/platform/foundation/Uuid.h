// A 128-bit universally unique identifier. Its text form is the canonical upper-case one
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), as documents and coded JSON write it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pivora {

class Uuid {
public:
    Uuid() = default;  // the nil identifier
    explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Uuid random();
    // Accepts the canonical form in either case; anything else gives nullopt.
    static std::optional<Uuid> fromString(const std::string& text);

    std::string uuidString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

}  // namespace pivora

template <>
struct std::hash<pivora::Uuid> {
    size_t operator()(const pivora::Uuid& u) const noexcept {
        size_t h = 1469598103934665603ull;
        for (uint8_t b : u.bytes()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
