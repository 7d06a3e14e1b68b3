#include "scene/lighting/SceneEnvironment.h"

#include "model/materials/MaterialContents.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/ImageData.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/assembly/SceneResources.h"
#include "scene/lighting/EnvironmentMaps.h"

#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include <fstream>
#include <iterator>
#include <mutex>

namespace pivora {

namespace fs = std::filesystem;

namespace {

std::mutex& beepLock() {
    static std::mutex lock;
    return lock;
}

std::function<void()>& beepFunction() {
    static std::function<void()> beep;
    return beep;
}

std::optional<std::vector<std::uint8_t>> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An id names one file in the cache and on the host; anything that could leave the folder is refused.
void checkId(const std::string& id) {
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos || id.find('\0') != std::string::npos)
        throw Error("The environment \"" + id + "\" cannot be fetched because its name is not a plain file name.");
}

std::vector<std::uint8_t> download(const std::string& url) {
    const QUrl target(QString::fromStdString(url));
    if (target.isLocalFile()) {
        auto bytes = readFile(target.toLocalFile().toStdString());
        if (!bytes)
            throw Error("The environment map \"" + target.fileName().toStdString() +
                        "\" could not be read from the built-in environments. Reinstall Pivora to restore them.");
        return *bytes;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(target);
    request.setTransferTimeout(60000);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    reply->deleteLater();
    // Transport failures are passed on; whatever body a server sends is kept, as the cache expects.
    if (reply->error() != QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
        throw Error("The environment map could not be downloaded (" + reply->errorString().toStdString() +
                    "). Check the network connection and try again.");
    const QByteArray body = reply->readAll();
    return std::vector<std::uint8_t>(body.begin(), body.end());
}

void writeReplacing(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()) ||
        !out.commit())
        throw Error("The environment map could not be saved to \"" + file.string() + "\" (" +
                    out.errorString().toStdString() + "). Check that the folder can be written.");
}

}  // namespace

ImageRef imageRefFromImageData(const ImageData& image) {
    if (image.format == ImageData::Format::RGBA32F) {
        QImage q(image.width, image.height, QImage::Format_RGBA32FPx4);
        for (int y = 0; y < image.height; ++y)
            std::memcpy(q.scanLine(y), image.floats.data() + std::size_t(y) * std::size_t(image.width) * 4,
                        std::size_t(image.width) * 4 * sizeof(float));
        return makeImageRef(q);
    }
    QImage q(image.width, image.height, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(q.scanLine(y), image.bytes.data() + std::size_t(y) * std::size_t(image.width) * 4,
                    std::size_t(image.width) * 4);
    return makeImageRef(q);
}

const std::vector<SceneEnvironment>& SceneEnvironment::builtInEnvironments() {
    static const std::vector<SceneEnvironment> list{
        {"ibl.hdr", "Blurred Room"},
        {"ref.hdr", "Simple Room"},
        {"autoshop_01_8k.jpg", "Auto Shop"},
        {"studio_small_03_4k.jpg", "Photo Studio"},
        {"HdrStudioCarFluorescentBlaze001_JPG_3K.jpg", "Reflection Lines"},
        {"HdrStudioProductSoftLight001_JPG_3K.jpg", "Window frame"},
        {"spruit_sunrise_8k.jpg", "Sunrise"},
        {"sunset_fairway_8k.jpg", "Sunset"},
        {"Grayscal.png", "Gradient"},
        {"White.png", "White"},
        {"Gray.png", "Gray"},
        {"Split.png", "Split Color"},
    };
    return list;
}

std::optional<SceneEnvironment> SceneEnvironment::builtInEnvironment(const std::string& id) {
    for (const auto& entry : builtInEnvironments())
        if (entry.id == id) return entry;
    return std::nullopt;
}

fs::path SceneEnvironment::cacheFolder() {
    fs::path folder;
    try {
        folder = Locations::applicationSupportDirectory() / "Environments";
    } catch (const std::exception&) {
        folder = Locations::homeDirectory() / ".local/share/pivora/Environments";
    }
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

std::string SceneEnvironment::baseURL() {
    auto host = configuredDownloadHost();
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (!host.empty()) return host + "/environments/";
    return QUrl::fromLocalFile(QString::fromStdString((sceneResourcesDirectory() / "environments").string()))
               .toString()
               .toStdString() +
           "/";
}

std::shared_ptr<const ImageData> SceneEnvironment::fetchImage(const std::string& id) {
    checkId(id);
    const fs::path file = cacheFolder() / id;
    if (const auto cached = readFile(file)) {
        if (auto image = decodeEnvironmentImage(*cached, id)) {
            logDebug("envca: using cached " + id);
            return image;
        }
    }
    logDebug("envca: downloading");
    const auto bytes = download(baseURL() + id);
    logDebug("envca: writing to " + QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString());
    writeReplacing(file, bytes);
    return decodeEnvironmentImage(bytes, id);
}

void SceneEnvironment::eraseCache() {
    std::error_code ignored;
    fs::remove_all(cacheFolder(), ignored);
}

void SceneEnvironment::setBeep(std::function<void()> beep) {
    std::lock_guard guard(beepLock());
    beepFunction() = std::move(beep);
}

void SceneEnvironment::beep() {
    std::function<void()> beep;
    {
        std::lock_guard guard(beepLock());
        beep = beepFunction();
    }
    if (beep) beep();
}

void installEnvironmentRenderHook() {
    MaterialContentsSettings::registerRenderHook(
        MaterialContentsSettings::ContentType::environmentPreset,
        [](const MaterialContentsSettings& settings, bool, const MaterialContents&, Size) -> std::optional<SceneRenderable> {
            const auto* preset = dynamic_cast<const MaterialContents::EnvironmentPresetSettings*>(&settings);
            if (!preset) return std::nullopt;
            const auto entry = SceneEnvironment::builtInEnvironment(preset->environmentPresetId);
            if (!entry) return std::nullopt;
            try {
                const auto image = SceneEnvironment::fetchImage(entry->id);
                if (!image) return std::nullopt;
                return SceneRenderable(imageRefFromImageData(*image));
            } catch (const std::exception& error) {
                SceneEnvironment::beep();
                logDebug("Enrvironment can't reder: ", std::string(error.what()));
                return std::nullopt;
            }
        });
}

}  // namespace pivora
