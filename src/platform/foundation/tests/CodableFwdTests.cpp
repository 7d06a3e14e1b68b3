// A model header that only forward-declares the coders, and its definitions after the full header.
#include "platform/foundation/CodableFwd.h"

namespace fwdtest {
struct Size2 {
    int w = 0, h = 0;
};
void encodeValue(pivora::Encoder& encoder, const Size2& value);
Size2 decodeValue(const pivora::Decoder& decoder, pivora::CodingTag<Size2>);
}  // namespace fwdtest

#include "platform/foundation/Codable.h"

#include <gtest/gtest.h>

namespace fwdtest {
void encodeValue(pivora::Encoder& encoder, const Size2& value) {
    auto c = encoder.keyed();
    c.encode("w", value.w);
    c.encode("h", value.h);
}
Size2 decodeValue(const pivora::Decoder& decoder, pivora::CodingTag<Size2>) {
    auto c = decoder.keyed();
    return {c.decode<int>("w"), c.decode<int>("h")};
}
}  // namespace fwdtest

TEST(Codable, ForwardDeclaredTypesCodeThroughFreeFunctions) {
    const auto json = pivora::toJSON(std::vector<fwdtest::Size2>{{1, 2}});
    EXPECT_EQ(json, nlohmann::json::parse(R"([{"w":1,"h":2}])"));
    EXPECT_EQ(pivora::fromJSON<std::vector<fwdtest::Size2>>(json)[0].h, 2);
}
