// Documents of earlier versions kept their environment as an object with the URL of a map file;
// opening them shows the built-in environment of that file's name.
#include "../devices/PlacementFixture.h"
#include "model/materials/LegacyEnvironment.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "scene/lighting/SceneEnvironment.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pivora;

namespace {

class LegacyEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        PivoraState::registerArchiveClassNames();
        ConsoleLogger::setMinimumLevel(LogLevel::debug);
        previous_ = ConsoleLogger::setSink([this](const LogRecord& record) { log.push_back(record.message); });
    }
    void TearDown() override {
        ConsoleLogger::setSink(previous_);
        ConsoleLogger::setMinimumLevel(std::nullopt);
    }
    bool logged(const std::string& prefix) const {
        for (const auto& line : log)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // A document whose root holds exactly the keys written.
    static std::shared_ptr<PivoraState> openDocument(std::function<void(KeyedArchiveEncoder&)> write) {
        class Root final : public KeyedCodable {
        public:
            explicit Root(std::function<void(KeyedArchiveEncoder&)> w) : write(std::move(w)) {}
            void encodeWithCoder(KeyedArchiveEncoder& coder) override { write(coder); }
            void initWithCoder(KeyedUnarchiver&) override {}
            std::type_index classForCoder() const override { return typeid(PivoraState); }
            std::function<void(KeyedArchiveEncoder&)> write;
        };
        return PivoraState::unarchive(KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::make_shared<Root>(write))));
    }

    std::vector<std::string> log;

private:
    ConsoleLogger::Sink previous_;
};

}  // namespace

TEST_F(LegacyEnvironmentTest, OldDocumentsShowThePresetTheirMapFileNames) {
    using Type = MaterialContents::ContentType;
    struct Case {
        std::optional<std::string> url;
        bool useEnvironment;
        std::string presetId;
        std::optional<std::string> shows;  // the catalogue name, when the id is a built-in one
        Type type;
    };
    const Case cases[] = {
        {"file:///Library/Environments/ref.hdr", true, "ref.hdr", "Simple Room", Type::environmentPreset},
        {"https://example.com/environments/ibl.hdr", true, "ibl.hdr", "Blurred Room", Type::environmentPreset},
        {std::nullopt, true, "ref.hdr", "Simple Room", Type::environmentPreset},
        // Kept as found even when no built-in environment has that name: it shows nothing.
        {"file:///Environments/studio.hdr", true, "studio.hdr", std::nullopt, Type::environmentPreset},
        // Switched off: transparent, with the converted id kept for when it is switched on again.
        {"file:///e/sunset_fairway_8k.jpg", false, "sunset_fairway_8k.jpg", "Sunset", Type::transparent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("no url"));
        auto old = std::make_shared<LegacyEnvironment>();
        old->name = "Studio";
        if (c.url) old->url = ArchivedUrl{*c.url, std::nullopt};
        log.clear();
        const auto state = openDocument([&](KeyedArchiveEncoder& coder) {
            coder.encodeObject(ArchiveValue(old), "environment");
            coder.encodeBool(c.useEnvironment, "useEnvironment");
        });
        ASSERT_TRUE(state);
        const auto& contents = state->values().environmentContents;
        EXPECT_EQ(contents.contentType, c.type);
        EXPECT_FALSE(contents.contentTypeBeforeTransparency);
        EXPECT_EQ(contents.environmentPresetSettings.environmentPresetId, c.presetId);
        EXPECT_EQ(logged("legenv: restored id " + c.presetId), c.url.has_value());
        EXPECT_EQ(logged("legenv:"), c.url.has_value());
        const auto entry = SceneEnvironment::builtInEnvironment(c.presetId);
        EXPECT_EQ(entry ? std::optional<std::string>(entry->name) : std::nullopt, c.shows);
    }
}

TEST_F(LegacyEnvironmentTest, ReadsWhatItCanAndRoundTrips) {
    // A name of the wrong type and no URL: the defaults.
    class Written final : public KeyedCodable {
    public:
        void encodeWithCoder(KeyedArchiveEncoder& coder) override { coder.encodeObject(ArchiveValue::real(12.0), "name"); }
        void initWithCoder(KeyedUnarchiver&) override {}
        std::type_index classForCoder() const override { return typeid(LegacyEnvironment); }
    };
    auto read = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<LegacyEnvironment>(
        KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::make_shared<Written>())));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Environment");
    EXPECT_FALSE(read->url);
    EXPECT_FALSE(read->image);

    auto full = std::make_shared<LegacyEnvironment>();
    full->name = "Loft";
    full->url = ArchivedUrl{"file:///maps/Gray.png", std::nullopt};
    read = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<LegacyEnvironment>(
        KeyedArchiver::archivedDataWithRootObject(ArchiveValue(full)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Loft");
    EXPECT_EQ(read->url, full->url);
    EXPECT_EQ(read->makeEnvironmentContents().environmentPresetSettings.environmentPresetId, "Gray.png");
}
