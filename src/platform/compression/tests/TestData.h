// Reading of the shared LZFSE vectors for the compression tests.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/compression/Lzfse.h"

namespace pivora::testing {

// A decoded stream as a plain byte vector, to compare with expected bytes.
inline std::vector<std::uint8_t> decode(std::span<const std::uint8_t> stream,
                                        std::size_t limit = kLzfseDefaultMaxDecodedBytes) {
    const LzfseBytes out = lzfseDecode(stream, limit);
    return {out.begin(), out.end()};
}

inline std::vector<std::uint8_t> readVectorFile(const std::string& name) {
    const std::string path = std::string(PIVORA_TESTDATA_DIR) + "/lzfse/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name of every pair the shared manifest lists ("NAME.bin" plain, "NAME.lzfse" compressed).
inline const std::vector<std::string>& vectorNames() {
    static const std::vector<std::string> names = [] {
        const auto manifest = readVectorFile("manifest.json");
        std::vector<std::string> list;
        for (const auto& entry : nlohmann::json::parse(manifest.begin(), manifest.end())) {
            list.push_back(entry.at("name").get<std::string>());
        }
        if (list.empty()) throw std::runtime_error("the LZFSE manifest lists no vectors");
        return list;
    }();
    return names;
}

}  // namespace pivora::testing
