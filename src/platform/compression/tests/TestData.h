// Reading of the shared LZFSE vectors for the compression tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace pivora::testing {

inline std::vector<std::uint8_t> readVectorFile(const std::string& name) {
    const std::string path = std::string(PIVORA_TESTDATA_DIR) + "/lzfse/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every pair in the shared manifest.
inline const std::vector<std::string>& vectorNames() {
    static const std::vector<std::string> names = {"empty",      "tiny",       "short-text",
                                                   "text-4k",    "text-64k",   "random-16k",
                                                   "zeros-300k", "mixed-1m",   "structured-200k"};
    return names;
}

}  // namespace pivora::testing
