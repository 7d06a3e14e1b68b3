#include "model/devices/SizeText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pivora {
namespace {

TEST(SizeText, ReadsWidthByHeightOrTheBraceForm) {
    struct Case {
        std::string text;
        std::optional<Size> expected;
    };
    const Case cases[] = {
        {"1920x1080", Size{1920, 1080}},
        {"1920X1080", Size{1920, 1080}},
        {"2.5x4", Size{2.5, 4}},
        {"1e2x50", Size{100, 50}},
        {"+3x4", Size{3, 4}},
        // Empty pieces are dropped.
        {"4xx3", Size{4, 3}},
        {"x4x3", Size{4, 3}},
        {"4x3x", Size{4, 3}},
        // Blanks make the pieces unreadable; the brace reader then finds the two numbers.
        {"4 x 3", Size{4, 3}},
        // Three numbers go to the brace reader, which takes the first two.
        {"4x3x2", Size{4, 3}},
        {"{1170, 2532}", Size{1170, 2532}},
        {"{0.5, 7}", Size{0.5, 7}},
        // Never a side of zero or less, in either reader.
        {"0x3", std::nullopt},
        {"-4x3", std::nullopt},
        {"{-4, 3}", std::nullopt},
        {"{0, 0}", std::nullopt},
        // Not numbers at all, or only one.
        {"", std::nullopt},
        {"x", std::nullopt},
        {"xxx", std::nullopt},
        {"widexhigh", std::nullopt},
        {"infxnan", std::nullopt},
        {"1170", std::nullopt},
        {"4x3 ", Size{4, 3}},  // a trailing blank fails the first form; the brace reader reads it
    };
    for (const auto& c : cases) {
        const auto size = parseSizeText(c.text);
        ASSERT_EQ(size.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (!size) continue;
        EXPECT_DOUBLE_EQ(size->width, c.expected->width) << c.text;
        EXPECT_DOUBLE_EQ(size->height, c.expected->height) << c.text;
    }
}

TEST(SizeText, BraceReaderGivesZeroWithoutTwoNumbers) {
    const Size none = sizeFromString("no numbers here");
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    const Size one = sizeFromString("{12}");
    EXPECT_EQ(one.width, 0);
    const Size two = sizeFromString("{12, -3.5}");
    EXPECT_EQ(two.width, 12);
    EXPECT_EQ(two.height, -3.5);
}

}  // namespace
}  // namespace pivora
