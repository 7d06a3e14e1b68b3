// Scene downloads against a loopback HTTP server the test starts: a good download installs a scene
// document that reads back; a missing file, a body cut short, a corrupt body and a cancelled
// download fail with their sentence and never replace a good cached scene; a partial file is resumed.
#include "scene/assembly/SceneDownloader.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include "AssemblyTestSupport.h"
#include "LoopbackServer.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Crypto.h"
#include "scene/assembly/CustomScene.h"
#include "scene/devices/Device.h"
#include "state/PivoraStateValues.h"

namespace pivora::test {
namespace {

QByteArray digestOf(const QByteArray& body) {
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    const auto hash = sha256(bytes);
    return "sha-256=" + QByteArray::fromStdString(base64Encode(std::vector<uint8_t>(hash.begin(), hash.end())));
}

// The bytes of a scene document with one device.
QByteArray sceneDocument() {
    auto state = loadCloudSceneState("watch");
    const auto bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::shared_ptr<KeyedCodable>(state)));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class SceneDownloaderTest : public AssemblyTest {
protected:
    std::unique_ptr<SceneDownloader> downloader() {
        auto d = std::make_unique<SceneDownloader>();
        d->remoteBaseUrl = server.base() + "/scenes/";
        d->retryDelay = 0.01;
        return d;
    }
    std::string download(SceneDownloader& d, const std::string& name, bool force = false) {
        try {
            d.downloadScene(name, force, nullptr);
            return "";
        } catch (const SceneDownloaderError& error) {
            return error.what();
        }
    }
    LoopbackServer server;
};

TEST_F(SceneDownloaderTest, DownloadsInstallOnlyCompleteCheckedDocuments) {
    const QByteArray good = sceneDocument();
    server.routes["/scenes/Studio Desk.pivora"] = LoopbackServer::respond(200, good, std::nullopt, digestOf(good));
    auto owned = downloader();
    auto& d = *owned;
    std::vector<double> fractions;
    d.downloadScene("Studio Desk", false, [&](double f) { fractions.push_back(f); });
    ASSERT_TRUE(SceneDownloader::hasLocalScene("Studio Desk"));
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // The name with a blank travels as one percent-encoded path component.
    EXPECT_EQ(server.requests.front(), "/scenes/Studio%20Desk.pivora 0");
    auto state = loadCloudSceneState("Studio Desk");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->values().shownDevices.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<CustomScene>(state->values().customScene));
    // Present locally: not fetched again unless forced.
    download(d, "Studio Desk");
    EXPECT_EQ(server.requests.size(), 1u);

    struct Case {
        const char* what;
        LoopbackServer::Response response;
        const char* phrase;
        size_t attempts;
    };
    QByteArray corrupt = good;
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5a);
    const std::vector<Case> cases{
        {"missing", LoopbackServer::respond(404, "no"), "Server returned 404", 1},
        {"server error", LoopbackServer::respond(503, "busy"), "Server returned 503", 3},
        {"cut short", LoopbackServer::respond(200, good.left(good.size() / 2), good.size(), {}, false, false),
         "ended before it was complete", 3},
        {"corrupt", LoopbackServer::respond(200, corrupt, std::nullopt, digestOf(good)), "does not match its checksum", 3},
        {"no document", LoopbackServer::respond(200, "this is not a document"), "is damaged", 1},
        {"larger than announced", LoopbackServer::respond(200, good, good.size() / 4), "is damaged", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.routes["/scenes/Studio Desk.pivora"] = c.response;
        server.requests.clear();
        const auto message = download(d, "Studio Desk", true);
        EXPECT_NE(message.find(c.phrase), std::string::npos) << message;
        EXPECT_EQ(server.requests.size(), c.attempts);
        // The good scene stays.
        auto kept = loadCloudSceneState("Studio Desk");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->values().shownDevices.size(), 1u);
        std::filesystem::remove(SceneDownloader::localSceneFile("Studio Desk") + ".part");
    }
}

TEST_F(SceneDownloaderTest, ACutShortDownloadResumesFromItsPartialFile) {
    const QByteArray good = sceneDocument();
    // The first answer stops half way (announcing the whole length); the retry asks for the rest.
    auto owned = downloader();
    auto& d = *owned;
    server.routes["/scenes/Desk.pivora"] = LoopbackServer::respond(200, good, std::nullopt, digestOf(good));
    std::filesystem::create_directories(SceneDownloader::scenesFolderURL());
    {
        std::ofstream part(SceneDownloader::localSceneFile("Desk") + ".part", std::ios::binary);
        part.write(good.constData(), good.size() / 3);
    }
    EXPECT_EQ(download(d, "Desk"), "");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests.front(), "/scenes/Desk.pivora " + std::to_string(good.size() / 3));
    EXPECT_TRUE(loadCloudSceneState("Desk"));
}

TEST_F(SceneDownloaderTest, CancelStopsARunningDownload) {
    const QByteArray good = sceneDocument();
    server.routes["/scenes/Slow.pivora"] = LoopbackServer::respond(200, good, std::nullopt, {}, true);
    auto owned = downloader();
    auto& d = *owned;
    QTimer::singleShot(100, [&] { d.cancel(); });
    const auto message = download(d, "Slow");
    EXPECT_NE(message.find("cancelled"), std::string::npos) << message;
    EXPECT_FALSE(SceneDownloader::hasLocalScene("Slow"));
}

TEST_F(SceneDownloaderTest, WithoutAHostOnlyBuiltInScenesAreAvailable) {
    SceneDownloader d;
    d.remoteBaseUrl.clear();
    EXPECT_EQ(download(d, "phone"), "");
    EXPECT_TRUE(loadCloudSceneState("phone"));
    const auto message = download(d, "Gallery Wall");
    EXPECT_NE(message.find("not available here"), std::string::npos) << message;
    EXPECT_FALSE(loadCloudSceneState("Gallery Wall"));
}

}  // namespace
}  // namespace pivora::test
