// The environment catalogue and its cache: lookups, the settings' coded form, fetching from the
// download host into the cache (and from the cache afterwards), broken cache files, erasing, and
// the renderable of settings outside the catalogue.
#include "../assembly/LoopbackServer.h"
#include "../devices/PlacementFixture.h"
#include "model/materials/MaterialContents.h"
#include "platform/foundation/Codable.h"
#include "platform/scenegraph/ImageData.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/lighting/EnvironmentMaps.h"
#include "scene/lighting/SceneEnvironment.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace pivora;
using namespace pivora::test;
namespace fs = std::filesystem;

namespace {

QByteArray pngBytes(QColor colour) {
    QImage image(8, 4, QImage::Format_RGBA8888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class EnvironmentStore : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        installSceneAssemblyHooks();
        qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
        qputenv("PIVORA_SCENE_HOST", QByteArray::fromStdString(server.base()));
        SceneEnvironment::setBeep([this] { ++beeps; });
    }
    void TearDown() override {
        qunsetenv("PIVORA_SCENE_HOST");
        SceneEnvironment::setBeep({});
    }
    fs::path cached(const std::string& id) const { return SceneEnvironment::cacheFolder() / id; }

    QTemporaryDir home;
    LoopbackServer server;
    int beeps = 0;
};

}  // namespace

TEST(EnvironmentCatalogue, LooksUpIdsExactly) {
    const auto& all = SceneEnvironment::builtInEnvironments();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[1], (SceneEnvironment{"ref.hdr", "Simple Room"}));
    EXPECT_EQ(all[8].id, "Grayscal.png");
    EXPECT_EQ(SceneEnvironment::builtInEnvironment("ref.hdr")->name, "Simple Room");
    EXPECT_EQ(SceneEnvironment::builtInEnvironment("REF.HDR"), std::nullopt);
    EXPECT_EQ(SceneEnvironment::builtInEnvironment("sunset_fairway_8k.jpg")->name, "Sunset");
    // The maps this build draws cover the catalogue, in its order.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(builtInEnvironmentMapIds()[i], all[i].id);
}

TEST(EnvironmentCatalogue, SettingsRoundTripAndNeedEveryKey) {
    MaterialContents::EnvironmentPresetSettings settings;
    settings.environmentPresetId = "Gray.png";
    const auto json = toJSON(settings);
    EXPECT_EQ(json.size(), 3u);
    for (const char* key : {"preferredPreviewSize", "contentType", "environmentPresetId"}) EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(fromJSON<MaterialContents::EnvironmentPresetSettings>(json), settings);
    auto missing = json;
    missing.erase("environmentPresetId");
    EXPECT_ANY_THROW(fromJSON<MaterialContents::EnvironmentPresetSettings>(missing));
}

TEST(EnvironmentCatalogue, RadianceFilesKeepHighDynamicRange) {
    const auto map = drawBuiltInEnvironmentMap("spruit_sunrise_8k.jpg", 512);
    ASSERT_TRUE(map);
    const auto back = decodeEnvironmentImage(encodeRadianceHDR(*map), "sunrise");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->format, ImageData::Format::RGBA32F);
    EXPECT_EQ(back->width, 512);
    EXPECT_EQ(back->height, 256);
    float brightest = 0;
    for (std::size_t i = 0; i < back->floats.size(); i += 4) brightest = std::max(brightest, back->floats[i]);
    EXPECT_GT(brightest, 50.0f);  // the sun, far above what a picture could hold
    EXPECT_EQ(drawBuiltInEnvironmentMap("nothing.hdr", 64), nullptr);
    EXPECT_EQ(decodeEnvironmentImage({'n', 'o'}, "x"), nullptr);
}

TEST_F(EnvironmentStore, DownloadsOnceIntoTheCacheThenReadsTheCache) {
    server.routes["/environments/White.png"] = LoopbackServer::respond(200, pngBytes(Qt::white));
    const auto first = SceneEnvironment::fetchImage("White.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 8);
    EXPECT_EQ(first->bytes[0], 255);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0], "/environments/White.png 0");
    EXPECT_TRUE(fs::exists(cached("White.png")));

    const auto second = SceneEnvironment::fetchImage("White.png");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, 8);
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(EnvironmentStore, ABrokenCacheFileIsDownloadedAgainAndAnErrorPageIsNoImage) {
    { std::ofstream(cached("Gray.png")) << "not a picture"; }
    server.routes["/environments/Gray.png"] = LoopbackServer::respond(200, pngBytes(Qt::gray));
    ASSERT_TRUE(SceneEnvironment::fetchImage("Gray.png"));
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_GT(fs::file_size(cached("Gray.png")), 20u);

    // Whatever body the host sends is kept; it gives no image, and the next fetch asks again.
    EXPECT_EQ(SceneEnvironment::fetchImage("Split.png"), nullptr);
    EXPECT_TRUE(fs::exists(cached("Split.png")));
    EXPECT_EQ(SceneEnvironment::fetchImage("Split.png"), nullptr);
    EXPECT_EQ(server.requests.size(), 3u);
}

TEST_F(EnvironmentStore, RenderablesComeOnlyForCatalogueIdsAndFailuresBeep) {
    server.routes["/environments/White.png"] = LoopbackServer::respond(200, pngBytes(Qt::white));
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::environmentPreset;
    contents.environmentPresetSettings.environmentPresetId = "White.png";
    const auto renderable = contents.currentSettings()->makeRenderable(false, contents, {64, 32});
    ASSERT_TRUE(renderable);
    ASSERT_TRUE(std::holds_alternative<ImageRef>(*renderable));

    contents.environmentPresetSettings.environmentPresetId = "studio.hdr";
    EXPECT_FALSE(contents.currentSettings()->makeRenderable(false, contents, {64, 32}));
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(beeps, 0);

    // A host that cannot be reached: no renderable, one beep, nothing cached.
    qputenv("PIVORA_SCENE_HOST", "http://127.0.0.1:1");
    contents.environmentPresetSettings.environmentPresetId = "Gray.png";
    EXPECT_FALSE(contents.currentSettings()->makeRenderable(false, contents, {64, 32}));
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(fs::exists(cached("Gray.png")));
}

TEST_F(EnvironmentStore, ErasingRemovesTheFolderAndTheNextFetchRebuildsIt) {
    server.routes["/environments/White.png"] = LoopbackServer::respond(200, pngBytes(Qt::white));
    ASSERT_TRUE(SceneEnvironment::fetchImage("White.png"));
    const auto folder = SceneEnvironment::cacheFolder();
    SceneEnvironment::eraseCache();
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_TRUE(SceneEnvironment::fetchImage("White.png"));
    EXPECT_TRUE(fs::exists(folder / "White.png"));
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST_F(EnvironmentStore, NamesThatWouldLeaveTheCacheAreRefused) {
    for (const char* id : {"../escape.hdr", "a/b.hdr", "..", ""}) EXPECT_ANY_THROW(SceneEnvironment::fetchImage(id)) << id;
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(EnvironmentStore, WithoutAHostTheBuiltInMapsAreUsed) {
    qunsetenv("PIVORA_SCENE_HOST");
    const auto image = SceneEnvironment::fetchImage("ref.hdr");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, ImageData::Format::RGBA32F);
    EXPECT_TRUE(fs::exists(cached("ref.hdr")));
}
