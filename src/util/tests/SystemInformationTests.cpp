#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/foundation/Log.h"

#include <QTemporaryDir>
#include <sys/utsname.h>
#include <unistd.h>

#include "util/SystemInformation.h"

using namespace pivora;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A parameter tree of our own, so the queries can be checked against known values.
class SysctlTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        write(root / "kernel" / "hostname", "studio\n");
        write(root / "kernel" / "pid_max", "4194304\n");
        write(root / "fs" / "file-max", "9223372036854775807\n");
        write(root / "kernel" / "printk", "4\t4\t1\t7\n");
        write(root / "kernel" / "zeroed", std::string_view("abc\0def\n", 8));
        write(root / "kernel" / "latin1", "caf\xe9\n");
        write(root / "kernel" / "empty", "");
    }

    template <class F>
    Sysctl::Error failure(F&& query) {
        try {
            query();
        } catch (const Sysctl::Error& error) {
            return error;
        }
        ADD_FAILURE() << "the query did not fail";
        return Sysctl::Error(Sysctl::Error::Kind::unknown);
    }

    QTemporaryDir dir;
    fs::path root;
};

}  // namespace

TEST_F(SysctlTree, ReadsTextAndIntegersOfTheRequestedSize) {
    const Sysctl sysctl(root);
    EXPECT_EQ(sysctl.keyPath("kernel.hostname"), (Sysctl::KeyPath{"kernel", "hostname"}));
    EXPECT_EQ(sysctl.queryStringForName("kernel.hostname"), "studio");
    EXPECT_EQ(sysctl.queryData({"kernel", "hostname"}), "studio\n");
    EXPECT_EQ(sysctl.queryString({"kernel", "zeroed"}), "abc");
    EXPECT_EQ(sysctl.queryInt32({"kernel", "pid_max"}), 4194304);
    EXPECT_EQ(sysctl.queryInt64({"fs", "file-max"}), 9223372036854775807LL);
    EXPECT_THROW(sysctl.queryValueForName<std::int16_t>("kernel.pid_max"), Sysctl::Error);
    EXPECT_EQ(sysctl.queryValueForName<std::uint32_t>("kernel.pid_max"), 4194304u);
}

TEST_F(SysctlTree, FailuresCarryTheirKind) {
    const Sysctl sysctl(root);
    struct Case {
        const char* what;
        std::function<void()> query;
        Sysctl::Error::Kind kind;
        int code;
    } cases[] = {
        {"unknown name", [&] { sysctl.keyPath("kernel.nonesuch"); }, Sysctl::Error::Kind::posixError, ENOENT},
        {"missing entry", [&] { sysctl.queryData({"kernel", "nonesuch"}); }, Sysctl::Error::Kind::posixError, ENOENT},
        {"outside the tree", [&] { sysctl.queryData({"..", "etc"}); }, Sysctl::Error::Kind::posixError, ENOENT},
        {"a folder", [&] { sysctl.queryData({"kernel"}); }, Sysctl::Error::Kind::posixError, EISDIR},
        {"too long", [&] { sysctl.queryData(Sysctl::KeyPath(13, "kernel")); }, Sysctl::Error::Kind::posixError, EINVAL},
        {"no bytes", [&] { sysctl.queryData({"kernel", "empty"}); }, Sysctl::Error::Kind::unknown, 0},
        {"64-bit into 32", [&] { sysctl.queryInt32({"fs", "file-max"}); }, Sysctl::Error::Kind::invalidSize, 0},
        {"not one integer", [&] { sysctl.queryInt32({"kernel", "printk"}); }, Sysctl::Error::Kind::invalidSize, 0},
        {"not UTF-8", [&] { sysctl.queryString({"kernel", "latin1"}); }, Sysctl::Error::Kind::malformedUTF8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Sysctl::Error error = failure(c.query);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

TEST_F(SysctlTree, AFailedOpenLogsItsErrorNumber) {
    std::vector<std::string> messages;
    ConsoleLogger::setMinimumLevel(LogLevel::debug);
    auto previous = ConsoleLogger::setSink([&](const LogRecord& record) { messages.push_back(record.message); });
    failure([&] { Sysctl(root).queryData({"kernel", "nonesuch"}); });
    failure([&] { Sysctl(root).queryInt32({"fs", "file-max"}); });
    ConsoleLogger::setSink(previous);
    ConsoleLogger::setMinimumLevel(LogLevel::info);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(std::to_string(ENOENT), 0), 0u) << messages[0];
}

TEST(SystemInformation, GraphicsDeviceNamesInCardOrder) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    write(root / "drm" / "card0" / "device" / "uevent", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:9A49\n");
    write(root / "drm" / "card0-eDP-1" / "status", "connected\n");
    write(root / "drm" / "card10" / "device" / "uevent", "DRIVER=virtio-pci\n");
    write(root / "drm" / "card2" / "device" / "uevent", "DRIVER=nouveau\nPCI_ID=10DE:1F91\n");
    write(root / "drm" / "renderD128" / "device" / "uevent", "DRIVER=i915\n");
    write(root / "pci.ids",
          "# comment\n1002  Advanced Micro Devices\n\t9a49  Not this one\n"
          "8086  Intel Corporation\n\t9a40  Other\n\t9a49  TigerLake-LP GT2 [Iris Xe Graphics]\n"
          "\t\t1028 0a1f  Subsystem line\n");
    EXPECT_EQ(metalDeviceNames(root / "drm", {root / "missing.ids", root / "pci.ids"}),
              "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics], nouveau (10DE:1F91), virtio-pci");
    EXPECT_EQ(metalDeviceNames(root / "nothing", {}), "");
}

TEST(SystemInformation, SummaryLine) {
    EXPECT_EQ(formatSystemHardwareSummary("ThinkPad X1", 16, "Intel Corporation Iris Xe Graphics", 8, "x86_64"),
              "ThinkPad X1, 16GB, Intel Corporation Iris Xe Graphics, iris, 8 cores, x86");
    EXPECT_EQ(formatSystemHardwareSummary("Board", 32, "", 4, "aarch64"), "Board, 32GB, , no iris, 4 cores, ARM");
    EXPECT_EQ(formatSystemHardwareSummary("M", 8, "IRIS Pro", 2, "arm64"), "M, 8GB, IRIS Pro, iris, 2 cores, ARM");

    const std::string live = systemHardwareSummary();
    EXPECT_NE(live.find("GB, "), std::string::npos);
    EXPECT_NE(live.find(" cores, "), std::string::npos);
}

TEST(SystemInformation, VersionAsThreeNumbers) {
    struct Case {
        const char* text;
        const char* version;
    } cases[] = {{"12", "12.0.0"}, {"22.04", "22.4.0"}, {"3.19.1", "3.19.1"}, {"10.5.2.7", "10.5.2"},
                 {"", "0.0.0"},    {"rolling", "0.0.0"}, {"13.1-beta", "13.1.0"}};
    for (const Case& c : cases) EXPECT_EQ(operatingSystemVersionString(c.text), c.version) << c.text;
    const std::string running = operatingSystemVersionString();
    EXPECT_EQ(std::count(running.begin(), running.end(), '.'), 2) << running;
}

TEST(SystemInformation, TheRunningMachine) {
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    const std::string machine = name.machine;
    EXPECT_EQ(machineHardwareName(), machine);
    EXPECT_EQ(Sysctl::system().kernelType(), "Linux");
    EXPECT_GT(Sysctl::system().physicalMemorySize(), 0);
    EXPECT_EQ(installedMemoryGigabytes(), Sysctl::system().physicalMemorySize() >> 30);
    EXPECT_GE(Sysctl::system().activeProcessorCount(), 1);

    const std::int32_t expected = machine == "x86_64" ? 62 : machine == "aarch64" ? 183 : -2;
    if (expected != -2) {
        EXPECT_EQ(processCPUType(getpid()), expected);
    }
    EXPECT_EQ(processCPUType(-1), -1);
    EXPECT_EQ(processCPUType(0x7FFFFFF0), -1);
}
