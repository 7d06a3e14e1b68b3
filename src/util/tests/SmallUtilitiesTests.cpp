#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>

#include "platform/foundation/Log.h"

#include <QLocale>
#include <QTemporaryDir>

#include "util/DuplicateMode.h"
#include "util/FileUtilities.h"
#include "util/Md5.h"
#include "util/ReflectionProbe.h"
#include "util/TextFormatting.h"

using namespace pivora;
namespace fs = std::filesystem;

TEST(Md5, DigestsUtf8BytesAsLowerCaseHex) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(md5Hex(std::string_view("a\0b", 3)).size(), 32u);
    EXPECT_NE(md5Hex(std::string_view("a\0b", 3)), md5Hex("a"));
    // Precomposed é against e plus a combining acute: no normalisation.
    EXPECT_NE(md5Hex("\xc3\xa9"), md5Hex("e\xcc\x81"));
    for (char c : md5Hex("\xc3\xa9")) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
}

TEST(DuplicationPlacement, IdentifiersAndOffsets) {
    EXPECT_EQ(duplicateModeFromIdentifier("above"), DuplicateMode::above);
    EXPECT_EQ(duplicateModeFromIdentifier("leftHalfDown"), DuplicateMode::leftHalfDown);
    EXPECT_EQ(duplicateModeFromIdentifier("Above"), DuplicateMode::onTop);
    EXPECT_EQ(duplicateModeFromIdentifier(""), DuplicateMode::onTop);
    EXPECT_STREQ(duplicateModeName(DuplicateMode::rightHalfDown), "rightHalfDown");

    struct Case {
        DuplicateMode mode;
        double w, h;
        glm::dvec3 offset;
    } cases[] = {
        {DuplicateMode::rightHalfDown, 2, 4, {3, -3, 0}}, {DuplicateMode::leftHalfDown, 2, 4, {-3, -3, 0}},
        {DuplicateMode::below, 2, 4, {0, -5, 0}},         {DuplicateMode::above, 2, 4, {0, 5, 0}},
        {DuplicateMode::right, 2, 4, {3, 0, 0}},          {DuplicateMode::left, 2, 4, {-3, 0, 0}},
        {DuplicateMode::onTop, 7, 9, {0, 0, 0}},          {DuplicateMode::above, 0, 0, {0, 1, 0}},
        {DuplicateMode::leftHalfDown, 0, 0, {-1, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(duplicateModeName(c.mode));
        EXPECT_EQ(duplicationPlacementOffset(c.mode, c.w, c.h, 12), c.offset);
    }
}

namespace {

// Collects the debug records written while it lives.
class LogCapture {
public:
    LogCapture() {
        ConsoleLogger::setMinimumLevel(LogLevel::debug);
        previous_ = ConsoleLogger::setSink([this](const LogRecord& record) { messages.push_back(record.message); });
    }
    ~LogCapture() {
        ConsoleLogger::setSink(previous_);
        ConsoleLogger::setMinimumLevel(LogLevel::info);
    }
    std::vector<std::string> messages;

private:
    ConsoleLogger::Sink previous_;
};

}  // namespace

TEST(ReflectionProbe, CopiesTheIntensityUnchangedOntoAnExistingLight) {
    for (double intensity : {2.5, 0.0, -1.0}) {
        LogCapture log;
        double light = 1000;
        EXPECT_TRUE(applyReflectionProbeIntensity(intensity, &light));
        EXPECT_EQ(light, intensity);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].rfind("rp: intensity " + describeLogValue(intensity), 0), 0u) << log.messages[0];
    }
    LogCapture log;
    EXPECT_EQ(applyReflectionProbeIntensity(2.5, nullptr), false);
    EXPECT_TRUE(log.messages.empty());
}

TEST(ByteCount, UsesBinaryUnitsWithFewDigits) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},          {-5, "0 bytes"},          {std::nan(""), "0 bytes"},  {1, "1 byte"},
        {2, "2 bytes"},          {1023, "1,023 bytes"},    {1024, "1 KB"},             {1536, "2 KB"},
        {2560, "2 KB"},          {1048575, "1,024 KB"},    {1048576, "1 MB"},          {1610612736, "1.5 GB"},
        {1073741824, "1 GB"},    {1234567890123, "1.12 TB"}, {std::ldexp(1.0, 90), "1,024 YB"},
        {0.4, "0 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatByteCount(c.bytes), c.text) << c.bytes;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatByteCount(1610612736), "1,5 GB");
    QLocale::setDefault(QLocale::c());
}

TEST(DecimalText, ShowsAtMostTwoFractionDigitsWithoutTrailingZeros) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0, "0"}, {30, "30"}, {29.97, "29.97"}, {23.976, "23.98"}, {59.9, "59.9"}, {1234.5, "1,234.5"},
                 {-2.5, "-2.5"}, {std::nan(""), "-"}};
    for (const Case& c : cases) EXPECT_EQ(decimalText(c.value), c.text) << c.value;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(decimalText(29.97), "29,97");
    QLocale::setDefault(QLocale::c());
}

TEST(SecondsDuration, KeepsTheRequestedFractionDigits) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(formatSecondsDuration(12.5, 2), "12.50s");
    EXPECT_EQ(formatSecondsDuration(12.5, -1), "12s");  // ties to even
    EXPECT_EQ(formatSecondsDuration(3725, 1), "3,725.0s");
    QLocale::setDefault(QLocale::c());
    const int second = currentSecondOfMinute();
    EXPECT_GE(second, 0);
    EXPECT_LE(second, 60);
}

TEST(FileUtilities, UniqueNamesAndListings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
    touch(root / "render.png");
    touch(root / "render 1.png");
    touch(root / "notes");
    EXPECT_EQ(uniqueFileURL(root / "render.png"), root / "render 2.png");
    EXPECT_EQ(uniqueFileURL(root / "free.png"), root / "free.png");
    EXPECT_EQ(uniqueFileURL(root / "notes"), root / "notes 1.");

    fs::create_directory(root / "sub");
    touch(root / "sub" / ".hidden");
    EXPECT_TRUE(isDirectory(root / "sub"));
    EXPECT_FALSE(isDirectory(root / "notes"));
    EXPECT_FALSE(isDirectory(root / "missing"));

    const std::vector<fs::path> fromFile = folderContentURLs(root / "notes");
    const std::set<fs::path> listed(fromFile.begin(), fromFile.end());
    EXPECT_EQ(listed, (std::set<fs::path>{root / "render.png", root / "render 1.png", root / "notes", root / "sub",
                                          root / "sub" / ".hidden"}));
    const auto subAt = std::find(fromFile.begin(), fromFile.end(), root / "sub");
    const auto hiddenAt = std::find(fromFile.begin(), fromFile.end(), root / "sub" / ".hidden");
    EXPECT_LT(subAt, hiddenAt);
    EXPECT_EQ(folderContentURLs(root / "sub").size(), 1u);
    EXPECT_TRUE(folderContentURLs(root / "missing" / "deeper").empty());
}

TEST(FileUtilities, LocatingAMovedFile) {
    const fs::path original = "/media/old/clip.mov";
    const auto nowhere = [](const fs::path&) { return std::optional<fs::path>(); };
    std::string askedName;
    std::optional<std::vector<std::string>> askedTypes;
    const auto userPicks = [&](const std::string& name, const std::optional<std::vector<std::string>>& types) {
        askedName = name;
        askedTypes = types;
        return std::optional<fs::path>("/picked/clip.mov");
    };
    const auto userCancels = [](const std::string&, const std::optional<std::vector<std::string>>&) {
        return std::optional<fs::path>();
    };

    LocatedFile asked = locateMovedFile(original, std::vector<std::string>{"mov"}, nowhere, userPicks);
    EXPECT_EQ(asked.path, fs::path("/picked/clip.mov"));
    EXPECT_TRUE(asked.changed);
    EXPECT_EQ(askedName, "clip.mov");
    EXPECT_EQ(askedTypes, std::vector<std::string>{"mov"});

    LocatedFile cancelled = locateMovedFile(original, std::nullopt, nowhere, userCancels);
    EXPECT_FALSE(cancelled.path);
    EXPECT_TRUE(cancelled.changed);

    LocatedFile same = locateMovedFile(original, std::nullopt, [](const fs::path& p) { return std::optional(p); },
                                       userCancels);
    EXPECT_EQ(same.path, original);
    EXPECT_FALSE(same.changed);
    LocatedFile moved = locateMovedFile(
        original, std::nullopt, [](const fs::path&) { return std::optional<fs::path>("/media/new/clip.mov"); },
        userCancels);
    EXPECT_TRUE(moved.changed);
}

TEST(FileUtilities, EncodingWhileLockedReleasesTheLockOnFailure) {
    struct ThrowingCoder {
        void encode(const std::string&, int) { throw std::runtime_error("encoding failed"); }
    } coder;
    std::mutex lock;
    EXPECT_THROW(encodeObjectWhileLocked(coder, 1, "key", lock), std::runtime_error);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(Clamped, LimitsToTheRange) {
    EXPECT_EQ(clamped(5, 0, 3), 3);
    EXPECT_EQ(clamped(-1, 0, 3), 0);
    EXPECT_EQ(clamped(2, 0, 3), 2);
    EXPECT_EQ(clamped(0.5, 1.0, 0.0), 1.0);  // an inverted range gives its lower bound
}

namespace pivora {
namespace {

TEST(FileBrowserOrder, NumbersByValueLettersWithoutCase) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"9.png", "10.png", -1}, {"a.JPG", "B.heic", -1}, {"b", "A", 1}, {"Photo 2", "photo 10", -1},
                 {"x007", "x7", 0},       {"abc", "abcd", -1},      {"same", "SAME", 0}, {"z1", "z01a", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(fileBrowserCompare(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(fileBrowserCompare(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace pivora
