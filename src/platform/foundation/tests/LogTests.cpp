#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace pivora;

namespace {

struct Described {
    std::string description() const { return "<device>"; }
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = ConsoleLogger::setSink([this](const LogRecord& r) { records.push_back(r); });
        ConsoleLogger::setMinimumLevel(LogLevel::debug);
    }
    void TearDown() override {
        ConsoleLogger::setSink(previous_);
        ConsoleLogger::setMinimumLevel(LogLevel::info);
    }
    std::vector<LogRecord> records;
    ConsoleLogger::Sink previous_;
};

}  // namespace

TEST_F(LogTest, LogDebugJoinsItemsAndEndsWithTheFormatsSpace) {
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {[] { logDebug(); }, " "},
        {[] { logDebug("lc: start"); }, "lc: start "},
        {[] { logDebug("rs: notify: 7", "rs.keyframeschanged"); }, "rs: notify: 7 rs.keyframeschanged "},
        {[] { logDebug("ac: ", 3, 2.0, 0.1, true, Described{}); }, "ac:  3 2.0 0.1 true <device> "},
        {[] { logDebugSeparated(", ", 1, 2); }, "1, 2 "},
        {[] { logDebug(std::optional<int>{}, std::optional<int>{4}); }, "nil 4 "},
    };
    for (const auto& c : cases) {
        records.clear();
        c.call();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, c.message);
        EXPECT_EQ(records[0].level, LogLevel::debug);
        EXPECT_EQ(records[0].category, "default");
        EXPECT_EQ(records[0].subsystem, "app.vesko.logger");
    }
}

TEST_F(LogTest, LevelledOperationsAndDisabledLevels) {
    ConsoleLogger::info("Updater: check");
    ConsoleLogger::error("export failed:", 42);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Updater: check ");
    EXPECT_EQ(records[0].level, LogLevel::info);
    EXPECT_EQ(records[1].message, "export failed: 42");

    records.clear();
    ConsoleLogger::setMinimumLevel(LogLevel::info);
    logDebug("dropped");
    ConsoleLogger::debug("dropped");
    ConsoleLogger::log("dropped", 1);
    ConsoleLogger::error("kept");
    ConsoleLogger::fault("kept", 1.5);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].message, "kept 1.5");
    EXPECT_EQ(records[1].level, LogLevel::fault);
}

TEST_F(LogTest, CallStackGoesToTheTraceCategory) {
    ConsoleLogger::setSubsystem("com.pivora.test");
    ConsoleLogger::logCallStack();
    ConsoleLogger::setSubsystem("");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "trace");
    EXPECT_EQ(records[0].subsystem, "com.pivora.test");
    EXPECT_NE(records[0].message.find('\n'), std::string::npos);
    EXPECT_EQ(ConsoleLogger::subsystem(), "app.vesko.logger");
}

TEST(LogValues, DescriptionsMatchInterpolation) {
    EXPECT_EQ(describeLogValue(2.0), "2.0");
    EXPECT_EQ(describeLogValue(1e20), "1e+20");
    EXPECT_EQ(describeLogValue(0.30000000000000004), "0.30000000000000004");
    EXPECT_EQ(describeLogValue(-7), "-7");
    EXPECT_EQ(describeLogValue(false), "false");
    EXPECT_EQ(describeLogValue(std::string("x")), "x");
    EXPECT_EQ(describeLogValue(std::vector<std::string>{"a", "b"}), "[\"a\", \"b\"]");
    EXPECT_EQ(describeLogValue(std::vector<int>{}), "[]");
    EXPECT_EQ(describeLogValue(std::map<std::string, int>{{"k", 1}}), "[\"k\": 1]");
    EXPECT_EQ(describeLogValue(std::map<std::string, int>{}), "[:]");
}
