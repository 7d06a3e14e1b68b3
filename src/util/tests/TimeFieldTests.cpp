#include <gtest/gtest.h>

#include <QLocale>

#include "platform/foundation/Codable.h"
#include "util/MultiStyleTimestampFormatStyle.h"

using namespace pivora;

namespace {

class TimeField : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

TEST_F(TimeField, ParsesEachWrittenFormInTurn) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"1m 30s", 90},   {"1m30s", 90},    {"1m  30s", std::nullopt}, {"1m\t30s", 90},
        {"2:05", 125},    {"0:02:05", 125}, {"00:00", 0},              {"0:0:5", 5},
        {"0:75", 75},     {"1:99", 159},    {"1:00:00", 3600},         {"12.5", 12.5},
        {"-2.5", -2.5},   {"90", 90},       {"", std::nullopt},        {"90s", std::nullopt},
        {"5m", std::nullopt}, {"1m 30.5s", std::nullopt}, {"1:2:3:4", std::nullopt},
        {" 1:30", std::nullopt}, {"1:30 ", std::nullopt}, {"-1:30", std::nullopt},
        {"1,234", std::nullopt}, {"1e3", std::nullopt}, {"abc", std::nullopt},
        {"\xd9\xa1:\xd9\xa3\xd9\xa0", std::nullopt},  // digits of another script match but do not convert
    };
    const MultiStyleTimestampParseStrategy strategy = MultiStyleTimestampFormatStyle().parseStrategy();
    EXPECT_EQ(strategy.baseFractionDigits, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strategy.parse(c.text), c.seconds);
    }
}

TEST_F(TimeField, PlainNumbersFollowTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const MultiStyleTimestampParseStrategy strategy;
    EXPECT_EQ(strategy.parse("12,5"), 12.5);
    EXPECT_EQ(MultiStyleTimestampFormatStyle().format(1234.5), "1234,50");
}

TEST_F(TimeField, FormatsTwoDecimalsWithoutGrouping) {
    const MultiStyleTimestampFormatStyle style;
    EXPECT_EQ(style.format(std::nullopt), "");
    EXPECT_EQ(style.format(12.5), "12.50");
    EXPECT_EQ(style.format(90), "90.00");
    EXPECT_EQ(style.format(-1.5), "-1.50");
    EXPECT_EQ(style.format(123456.789), "123456.79");
    EXPECT_EQ(style.format(0.125), "0.12");  // ties to even
    EXPECT_EQ(style.format(*style.parseStrategy().parse("1:30")), "90.00");
}

TEST_F(TimeField, CodesAsKeyedObjects) {
    EXPECT_EQ(toJSON(MultiStyleTimestampFormatStyle()), nlohmann::json::object());
    EXPECT_EQ(toJSON(MultiStyleTimestampParseStrategy{3}), nlohmann::json({{"baseFractionDigits", 3}}));
    EXPECT_EQ(fromJSON<MultiStyleTimestampParseStrategy>(nlohmann::json({{"baseFractionDigits", 1}})),
              MultiStyleTimestampParseStrategy{1});
    EXPECT_THROW(fromJSON<MultiStyleTimestampParseStrategy>(nlohmann::json::object()), DecodingError);
    EXPECT_EQ(fromJSON<MultiStyleTimestampFormatStyle>(nlohmann::json::object()), MultiStyleTimestampFormatStyle());
    EXPECT_NE(MultiStyleTimestampParseStrategy{1}, MultiStyleTimestampParseStrategy{2});
}
