#include "platform/foundation/Error.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <thread>

using namespace pivora;
using nlohmann::json;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved_ = old;
        setenv("XDG_CONFIG_HOME", dir_.path().toStdString().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    QTemporaryDir dir_;
    std::optional<std::string> saved_;
};

constexpr int kKeysPerWriter = 40;

}  // namespace

TEST_F(UserDefaultsTest, ValuesSurviveARestart) {
    {
        UserDefaults d("suite");
        EXPECT_EQ(d.filePath(), std::filesystem::path(dir_.path().toStdString()) / "pivora" / "suite.json");
        d.setBool("firstLaunch", true);
        d.setInteger("expcou", 42);
        d.setDouble("zoom", 1.5);
        d.setString("sele", "device");
        d.setStringArray("recent", {"a", "b"});
        d.setData("token", {0x00, 0xFF, 0x10});
        d.setDate("lastSeen", Date{12.5});
        d.setObject("commandPalette.frecency.v1", json{{"device.move", 3}});
    }
    UserDefaults again("suite");
    EXPECT_TRUE(again.boolForKey("firstLaunch"));
    EXPECT_EQ(again.integerForKey("expcou"), 42);
    EXPECT_DOUBLE_EQ(again.doubleForKey("zoom"), 1.5);
    EXPECT_EQ(again.stringForKey("sele"), "device");
    EXPECT_EQ(again.stringArrayForKey("recent"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(again.dataForKey("token"), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(again.dateForKey("lastSeen"), Date{12.5});
    EXPECT_EQ(again.object("commandPalette.frecency.v1"), json({{"device.move", 3}}));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsRemovalAndConversions) {
    UserDefaults d("suite");
    d.registerDefaults(json{{"agentMCPEnabled", true}, {"tola", 3}});
    EXPECT_TRUE(d.boolForKey("agentMCPEnabled"));
    d.setBool("agentMCPEnabled", false);
    EXPECT_FALSE(d.boolForKey("agentMCPEnabled"));
    d.removeObject("agentMCPEnabled");
    EXPECT_TRUE(d.boolForKey("agentMCPEnabled"));  // back to the registered value

    d.setString("flag", "YES");
    d.setString("number", "12");
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.integerForKey("number"), 12);
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_FALSE(d.stringForKey("missing").has_value());

    d.removePersistentDomain();
    EXPECT_FALSE(d.contains("flag"));
    EXPECT_EQ(d.integerForKey("tola"), 3);  // registered defaults stay
    UserDefaults reread("suite");
    EXPECT_FALSE(reread.contains("number"));
    EXPECT_FALSE(reread.contains("tola"));  // never saved
}

TEST_F(UserDefaultsTest, ObserversHearChangesIncludingReloads) {
    UserDefaults d("suite");
    std::vector<std::optional<json>> seen;
    std::vector<std::string> all;
    auto one = d.observe("expcou", [&](const std::optional<json>& v) { seen.push_back(v); });
    auto any = d.observeAll([&](const std::string& key) { all.push_back(key); });
    d.setInteger("expcou", 1);
    d.setInteger("expcou", 1);  // unchanged: no call
    d.setString("other", "x");
    d.removeObject("expcou");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], json(1));
    EXPECT_FALSE(seen[1].has_value());
    EXPECT_EQ(all, (std::vector<std::string>{"expcou", "other", "expcou"}));

    UserDefaults elsewhere("suite");  // another writer of the same file
    elsewhere.setInteger("expcou", 9);
    d.reload();
    EXPECT_EQ(d.integerForKey("expcou"), 9);
    EXPECT_EQ(seen.back(), json(9));
}

TEST_F(UserDefaultsTest, WritersOnSeparateObjectsKeepEachOthersKeys) {
    UserDefaults a("shared");
    UserDefaults b("shared");
    std::thread ta([&] {
        for (int i = 0; i < kKeysPerWriter; ++i) a.setInteger("a" + std::to_string(i), i);
    });
    std::thread tb([&] {
        for (int i = 0; i < kKeysPerWriter; ++i) b.setInteger("b" + std::to_string(i), i);
    });
    ta.join();
    tb.join();
    UserDefaults check("shared");
    for (int i = 0; i < kKeysPerWriter; ++i) {
        EXPECT_EQ(check.integerForKey("a" + std::to_string(i)), i);
        EXPECT_EQ(check.integerForKey("b" + std::to_string(i)), i);
    }
}

// Run as a child process by the next test: writes its own keys into the domain named by the
// environment.
TEST(UserDefaultsChild, WriteKeys) {
    const char* prefix = std::getenv("PIVORA_DEFAULTS_CHILD_PREFIX");
    if (!prefix) GTEST_SKIP() << "helper for UserDefaultsTest.ProcessesWritingAtOnceDoNotCorruptTheFile";
    UserDefaults d("shared");
    for (int i = 0; i < kKeysPerWriter; ++i) d.setInteger(prefix + std::to_string(i), i);
}

TEST_F(UserDefaultsTest, ProcessesWritingAtOnceDoNotCorruptTheFile) {
    std::vector<std::unique_ptr<QProcess>> children;
    for (const char* prefix : {"p", "q"}) {
        auto child = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir_.path());
        env.insert("PIVORA_DEFAULTS_CHILD_PREFIX", prefix);
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UserDefaultsChild.WriteKeys"});
        children.push_back(std::move(child));
    }
    UserDefaults d("shared");
    for (int i = 0; i < kKeysPerWriter; ++i) d.setInteger("r" + std::to_string(i), i);
    for (auto& c : children) {
        ASSERT_TRUE(c->waitForFinished(20000));
        EXPECT_EQ(c->exitCode(), 0) << c->readAllStandardOutput().toStdString();
    }
    std::ifstream file(d.filePath());
    const json stored = json::parse(file);  // throws if the file were torn
    for (const char* prefix : {"p", "q", "r"})
        for (int i = 0; i < kKeysPerWriter; ++i)
            EXPECT_EQ(stored.value(prefix + std::to_string(i), -1), i) << prefix << i;
}

TEST_F(UserDefaultsTest, UnreadableFileReadsAsEmptyAndIsReplacedOnWrite) {
    const auto path = Locations::userDefaultsFile("broken");
    { std::ofstream(path) << "{ not json"; }
    UserDefaults d("broken");
    EXPECT_FALSE(d.contains("x"));
    d.setInteger("x", 1);
    std::ifstream file(path);
    EXPECT_EQ(json::parse(file), json({{"x", 1}}));
    EXPECT_THROW(UserDefaults("../escape"), Error);
}
