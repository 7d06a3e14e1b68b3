#include "platform/foundation/Crypto.h"

#include <QCryptographicHash>

namespace pivora {

namespace {
std::array<uint8_t, 32> digest(const char* data, size_t size) {
    const QByteArray result = QCryptographicHash::hash(QByteArrayView(data, static_cast<qsizetype>(size)),
                                                       QCryptographicHash::Sha256);
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 32; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(result[i]);
    return out;
}
}  // namespace

std::array<uint8_t, 32> sha256(std::string_view bytes) { return digest(bytes.data(), bytes.size()); }

std::array<uint8_t, 32> sha256(const std::vector<uint8_t>& bytes) {
    return digest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string hexString(const uint8_t* bytes, size_t count) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    const auto d = sha256(bytes);
    return hexString(d.data(), d.size());
}

std::string sha256Hex(const std::vector<uint8_t>& bytes) {
    const auto d = sha256(bytes);
    return hexString(d.data(), d.size());
}

}  // namespace pivora
