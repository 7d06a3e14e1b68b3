#include "platform/foundation/Codable.h"
#include "platform/foundation/InputLimits.h"

#include <gtest/gtest.h>

#include <string>

using namespace pivora;

namespace {

std::string nested(int depth, const char* open = "[", const char* close = "]") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

}  // namespace

TEST(InputLimits, JSONNestingIsMeasuredOutsideStrings) {
    struct Case { std::string text; int depth; };
    const Case cases[] = {
        {"3", 0},
        {"[]", 1},
        {R"({"a":[{"b":[]}]})", 4},
        {R"(["[[[[", "\"[[", {"]]]]": 1}])", 2},  // brackets inside strings, escaped quotes
        {"]]]][", 1},                                // stray closers do not go below zero
        {nested(300), kMaximumJSONNesting + 1},      // stops counting once over the limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(jsonNestingDepth(c.text), c.depth);
    }
}

TEST(InputLimits, DeeplyNestedJSONIsRefusedBeforeParsing) {
    // 21.8 KB of brackets once took gigabytes in the decoders that walk the parsed value.
    for (const std::string& text : {nested(10900), nested(5000, "{\"a\":", "}"), nested(kMaximumJSONNesting + 1)}) {
        SCOPED_TRACE(text.size());
        try {
            parseJSONForDecoding(text);
            ADD_FAILURE() << "parsed";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_NE(e.debugDescription().find("nested more than 256 levels"), std::string::npos) << e.debugDescription();
        }
    }
    EXPECT_EQ(parseJSONForDecoding(nested(kMaximumJSONNesting)).size(), 1u);
}
