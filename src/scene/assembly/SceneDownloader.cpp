#include "scene/assembly/SceneDownloader.h"

#include "scene/assembly/BuiltInSceneThumbnails.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <QBuffer>
#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include "model/catalogue/CatalogueDesigns.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/assembly/CustomScene.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {

// A byte-limited cache by name; the oldest entries go first when it is full.
template <class Value>
class CostCache {
public:
    explicit CostCache(std::size_t limit) : m_limit(limit) {}
    std::optional<Value> get(const std::string& key) {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return std::nullopt;
        return it->second.first;
    }
    void put(const std::string& key, Value value, std::size_t cost) {
        std::lock_guard lock(m_mutex);
        if (cost > m_limit) return;
        removeLocked(key);
        m_entries[key] = {std::move(value), cost};
        m_order.push_back(key);
        m_total += cost;
        while (m_total > m_limit && !m_order.empty()) removeLocked(m_order.front());
    }
    void remove(const std::string& key) {
        std::lock_guard lock(m_mutex);
        removeLocked(key);
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_order.clear();
        m_total = 0;
    }

private:
    void removeLocked(const std::string& key) {
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return;
        m_total -= it->second.second;
        m_entries.erase(it);
        std::erase(m_order, key);
    }
    std::mutex m_mutex;
    std::size_t m_limit;
    std::size_t m_total = 0;
    std::map<std::string, std::pair<Value, std::size_t>> m_entries;
    std::deque<std::string> m_order;
};

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
CostCache<Bytes>& sceneCache() {
    static CostCache<Bytes> cache(SceneDownloader::sceneCacheLimit);
    return cache;
}
CostCache<ImageRef>& thumbnailCache() {
    // Left alive at exit, as the other tables the thumbnail workers use: a worker may still read them.
    static auto* cache = new CostCache<ImageRef>(SceneDownloader::thumbnailCacheLimit);
    return *cache;
}
std::mutex& thumbnailLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<std::string, int>& thumbnailGenerations() {
    static auto* table = new std::map<std::string, int>;
    return *table;
}

// The text key of a drawn picture's PNG file that names the fingerprint it was drawn for.
const QString kDrawnForKey = QStringLiteral("PivoraDesign");

std::mutex& makerLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
BuiltInThumbnailMaker& installedMaker() {
    static auto* maker = new BuiltInThumbnailMaker(BuiltInThumbnailMaker::standard());
    return *maker;
}

void ensureScenesFolder() {
    std::error_code error;
    fs::create_directories(SceneDownloader::scenesFolderURL(), error);
    if (error) logDebug(error.message() + " That's fine!");
}

std::optional<std::vector<uint8_t>> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

ImageRef decodeImage(const std::vector<uint8_t>& bytes) {
    QImage image;
    if (bytes.empty() || !image.loadFromData(bytes.data(), int(bytes.size()))) return nullptr;
    return makeImageRef(image);
}

void writeAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) {
    const auto temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
}

std::string percentEncoded(const std::string& component) {
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(component))).toStdString();
}

// The sha-256 digest a "Digest" header announces (base64), if any.
std::optional<std::string> announcedSha256(const QByteArray& header) {
    for (const auto& part : header.split(',')) {
        const auto trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("sha-256=")) return trimmed.mid(8).toStdString();
    }
    return std::nullopt;
}

}  // namespace

std::string configuredDownloadHost() {
    if (const char* host = std::getenv("PIVORA_SCENE_HOST"); host && *host) return host;
    return UserDefaults::standard().stringForKey("sceneDownloadHost").value_or("");
}

SceneDownloader::SceneDownloader() {
    auto host = configuredDownloadHost();
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (!host.empty()) remoteBaseUrl = host + "/scenes/";
}

SceneDownloader& SceneDownloader::shared() {
    static SceneDownloader instance;
    return instance;
}

std::string SceneDownloader::scenesFolderURL() {
    return (Locations::applicationSupportDirectory() / "Scenes").string();
}
std::string SceneDownloader::localSceneFile(const std::string& name) {
    return (fs::path(scenesFolderURL()) / (name + ".pivora")).string();
}
std::string SceneDownloader::localThumbnailFile(const std::string& name) {
    return (fs::path(scenesFolderURL()) / (name + ".png")).string();
}
std::string SceneDownloader::remoteSceneURL(const std::string& name) const {
    return remoteBaseUrl + percentEncoded(name + ".pivora");
}
std::string SceneDownloader::remoteThumbnailURL(const std::string& name) const {
    return remoteBaseUrl + percentEncoded(name + ".png");
}
bool SceneDownloader::hasLocalScene(const std::string& name) { return fs::exists(localSceneFile(name)); }

bool SceneDownloader::isBuiltIn(const std::string& name) { return builtInDesignForScene(name).has_value(); }

std::vector<uint8_t> SceneDownloader::fetch(const std::string& url, const std::string& partFile,
                                            const std::function<void(double)>& progress) {
    std::optional<SceneDownloaderError> last;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (m_cancelled) throw SceneDownloaderError(SceneDownloaderError::Kind::cancelled, "The download was cancelled.");
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(QString::fromStdString(url))};
        request.setTransferTimeout(60000);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        std::uintmax_t resumeFrom = 0;
        std::error_code ec;
        if (!partFile.empty() && fs::exists(partFile, ec)) resumeFrom = fs::file_size(partFile, ec);
        if (resumeFrom > 0) request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(qulonglong(resumeFrom)) + "-");

        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        std::vector<uint8_t> memory;
        std::ofstream part;
        bool started = false, tooLarge = false;
        std::optional<std::uintmax_t> expected;
        std::uintmax_t received = 0;
        auto begin = [&] {
            if (started) return;
            started = true;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool resumed = status == 206 && resumeFrom > 0;
            if (!resumed) resumeFrom = 0;
            const auto length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) expected = resumeFrom + length.toULongLong();
            if (expected && *expected > maximumSceneSize) {
                tooLarge = true;
                reply->abort();
                return;
            }
            if (!partFile.empty() && status >= 200 && status < 300)
                part.open(partFile, std::ios::binary | (resumed ? std::ios::app : std::ios::trunc));
            received = resumeFrom;
        };
        std::function<void()> drain = [&] {
            begin();
            const QByteArray chunk = reply->readAll();
            received += std::uintmax_t(chunk.size());
            if ((expected && received > *expected) || received > maximumSceneSize) {
                tooLarge = true;
                reply->abort();
                return;
            }
            if (part.is_open()) part.write(chunk.constData(), chunk.size());
            else memory.insert(memory.end(), chunk.begin(), chunk.end());
            if (progress && expected && *expected > 0) progress(double(received) / double(*expected));
        };
        QObject::connect(reply, &QNetworkReply::readyRead, drain);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (m_cancelled) reply->abort();
        });
        poll.start(20);
        if (!reply->isFinished()) loop.exec();
        begin();
        if (reply->bytesAvailable() > 0) drain();
        part.close();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const auto digest = announcedSha256(reply->rawHeader("Digest"));
        const auto error = reply->error();
        const auto errorText = reply->errorString().toStdString();
        reply->deleteLater();

        if (m_cancelled) throw SceneDownloaderError(SceneDownloaderError::Kind::cancelled, "The download was cancelled.");
        if (tooLarge) {
            if (!partFile.empty()) fs::remove(partFile, ec);
            throw SceneDownloaderError(SceneDownloaderError::Kind::damaged,
                                       "The download of " + url + " is larger than announced or allowed and was discarded.");
        }
        if (status != 0 && (status < 200 || status > 299)) {
            last = SceneDownloaderError(SceneDownloaderError::Kind::invalidResponse,
                                        "Server returned " + std::to_string(status) + " for " + url, status);
            if (status == 416 && !partFile.empty()) fs::remove(partFile, ec);  // a stale partial file
            if (status < 500 && status != 408 && status != 429 && status != 416) throw *last;
        } else if (error != QNetworkReply::NoError && expected && received < *expected) {
            // Cut short: keep the partial file and resume it on the next attempt.
            last = SceneDownloaderError(SceneDownloaderError::Kind::damaged,
                                        "The download of " + url + " ended before it was complete.");
        } else if (error != QNetworkReply::NoError) {
            last = SceneDownloaderError(SceneDownloaderError::Kind::invalidResponse,
                                        "The download of " + url + " failed: " + errorText + ".");
        } else {
            std::vector<uint8_t> body = memory;
            if (!partFile.empty()) body = readFile(partFile).value_or(std::vector<uint8_t>{});
            if (expected && body.size() < *expected) {
                // Cut short: keep the partial file and resume it on the next attempt.
                last = SceneDownloaderError(SceneDownloaderError::Kind::damaged,
                                            "The download of " + url + " ended before it was complete.");
            } else if (digest && [&] {
                           const auto hash = sha256(body);
                           return base64Encode(std::vector<uint8_t>(hash.begin(), hash.end())) != *digest;
                       }()) {
                if (!partFile.empty()) fs::remove(partFile, ec);
                last = SceneDownloaderError(SceneDownloaderError::Kind::damaged,
                                            "The download of " + url + " does not match its checksum and was discarded.");
            } else {
                if (progress) progress(1.0);
                return body;
            }
        }
        if (attempt < attempts) std::this_thread::sleep_for(std::chrono::duration<double>(retryDelay));
    }
    throw *last;
}

void SceneDownloader::downloadScene(const std::string& name, bool force, const std::function<void(double)>& progress) {
    if (isBuiltIn(name) && !hasLocalScene(name)) {
        if (progress) progress(1.0);
        return;
    }
    if (!force && hasLocalScene(name)) return;
    if (!downloadsAvailable())
        throw SceneDownloaderError(SceneDownloaderError::Kind::notAvailable,
                                   "The scene " + name + " is not built in and scene downloads are not available here "
                                   "because no download host is set.");
    ensureScenesFolder();
    m_cancelled = false;
    const auto local = localSceneFile(name);
    const auto part = local + ".part";
    auto bytes = fetch(remoteSceneURL(name), part, progress);
    std::error_code ec;
    if (!PivoraState::unarchive(bytes)) {
        fs::remove(part, ec);
        throw SceneDownloaderError(SceneDownloaderError::Kind::damaged,
                                   "The downloaded scene " + name + " is damaged and was not installed.");
    }
    fs::rename(part, local, ec);
    if (ec)
        throw SceneDownloaderError(SceneDownloaderError::Kind::moveFailed,
                                   "Could not install " + name + ": " + ec.message());
    // A new copy is in place: the next reads see it.
    sceneCache().remove(name);
    {
        std::lock_guard lock(thumbnailLock());
        thumbnailGenerations()[name] += 1;
        thumbnailCache().remove(name);
        fs::remove(localThumbnailFile(name), ec);
    }
    NotificationCenter::defaultCenter()->post("scene.thumbnailCacheInvalidated", name);
}

void SceneDownloader::loadThumbnails(std::vector<std::string> names, std::function<bool(size_t, ImageRef)> done,
                                     bool drawing) {
    // Lives for the process: at exit its waiting readers are let go by the thumbnail thread.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setExpiryTimeout(5000);
        return made;
    }();
    pool->start([names = std::move(names), done = std::move(done), drawing] {
        for (size_t i = 0; i < names.size(); ++i) {
            ImageRef image;
            try {
                image = shared().thumbnailImage(names[i], drawing);
            } catch (const std::exception& error) {
                logDebug("cloudscene thumb: can't load " + names[i] + ":", std::string(error.what()));
            }
            if (!done(i, image)) return;
        }
    });
}

void SceneDownloader::setBuiltInThumbnailMaker(const BuiltInThumbnailMaker& maker) {
    std::lock_guard lock(makerLock());
    installedMaker() = maker;
}

namespace {

// The picture of a built-in scene: a downloaded picture when one is cached, else the drawn picture
// of the current fingerprint from memory or the local file, else a new drawing.
ImageRef builtInThumbnail(const std::string& name, bool drawing) {
    BuiltInThumbnailMaker maker;
    {
        std::lock_guard lock(makerLock());
        maker = installedMaker();
    }
    const std::string fingerprint = maker.fingerprint ? maker.fingerprint(name) : std::string();
    const std::string key = name + "\n" + fingerprint;
    // Under the thumbnail lock.
    auto lookUp = [&]() -> ImageRef {
        if (auto cached = thumbnailCache().get(name)) return *cached;
        if (auto cached = thumbnailCache().get(key)) return *cached;
        const auto bytes = readFile(SceneDownloader::localThumbnailFile(name));
        QImage image;
        if (!bytes || bytes->empty() || !image.loadFromData(bytes->data(), int(bytes->size()))) return nullptr;
        const QString drawnFor = image.text(kDrawnForKey);
        if (!drawnFor.isEmpty() && drawnFor.toStdString() != fingerprint) return nullptr;  // an older design
        auto found = makeImageRef(image);
        thumbnailCache().put(drawnFor.isEmpty() ? name : key, found, bytes->size());
        return found;
    };
    int generation = 0;
    {
        std::lock_guard lock(thumbnailLock());
        generation = thumbnailGenerations()[name];
        if (auto found = lookUp()) return found;
    }
    if (!drawing || !maker.draw || fingerprint.empty()) return makeImageRef(QImage());
    const int pixels = SceneDownloader::builtInThumbnailSize;
    auto drawn = drawOnThumbnailThread([&](OffscreenRenderer& renderer) -> ImageRef {
        {
            // Another request may have drawn it while this one waited for the thread.
            std::lock_guard lock(thumbnailLock());
            if (auto found = lookUp()) return found;
        }
        auto image = maker.draw(name, renderer, pixels);
        if (!image || image->isNull()) return nullptr;
        QImage tagged = *image;
        tagged.setText(kDrawnForKey, QString::fromStdString(fingerprint));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!tagged.save(&buffer, "PNG")) return image;
        const std::vector<uint8_t> bytes(png.begin(), png.end());
        auto result = makeImageRef(tagged);
        std::lock_guard lock(thumbnailLock());
        if (thumbnailGenerations()[name] == generation) {
            thumbnailCache().put(key, result, bytes.size());
            writeAtomically(SceneDownloader::localThumbnailFile(name), bytes);
        }
        return result;
    });
    return drawn ? drawn : makeImageRef(QImage());
}

}  // namespace

ImageRef SceneDownloader::thumbnailImage(const std::string& name, bool drawing) {
    ensureScenesFolder();
    if (!hasLocalScene(name) && isBuiltIn(name)) return builtInThumbnail(name, drawing);
    logDebug("nsi:", remoteThumbnailURL(name));
    int generation = 0;
    {
        std::lock_guard lock(thumbnailLock());
        generation = thumbnailGenerations()[name];
        if (auto cached = thumbnailCache().get(name)) return *cached;
        if (auto bytes = readFile(localThumbnailFile(name)))
            if (auto image = decodeImage(*bytes)) {
                thumbnailCache().put(name, image, bytes->size());
                return image;
            }
    }
    if (!downloadsAvailable()) return makeImageRef(QImage());
    std::vector<uint8_t> bytes;
    try {
        SceneDownloader single;
        single.remoteBaseUrl = remoteBaseUrl;
        bytes = single.fetch(remoteThumbnailURL(name), {}, nullptr);
    } catch (const std::exception& error) {
        logDebug("cloudscene thumb: can't load " + name + ":", std::string(error.what()));
        return makeImageRef(QImage());
    }
    auto image = decodeImage(bytes);
    if (!image) return makeImageRef(QImage());
    {
        std::lock_guard lock(thumbnailLock());
        if (thumbnailGenerations()[name] == generation) {
            thumbnailCache().put(name, image, bytes.size());
            writeAtomically(localThumbnailFile(name), bytes);
        }
    }
    logDebug("cloudscene thumb: is valid:", !image->isNull());
    return image;
}

void SceneDownloader::clearThumbnailCache() {
    {
        std::lock_guard lock(thumbnailLock());
        thumbnailGenerations().clear();
        thumbnailCache().clear();
    }
    NotificationCenter::defaultCenter()->post("scene.thumbnailCacheInvalidated");
}

void SceneDownloader::eraseDownloadedScenes() {
    std::error_code error;
    if (!fs::exists(scenesFolderURL())) logDebug("Erase Scenes:", std::string("the scenes folder does not exist"));
    else if (fs::remove_all(scenesFolderURL(), error); error) logDebug("Erase Scenes:", error.message());
    sceneCache().clear();
    shared().clearThumbnailCache();
}

namespace {

// The scene document of a built-in catalogue scene: each of its models inside a custom scene,
// wrapped so that the loader installs it as it stands, with one device per model carrying that
// model's metadata; several models (a multi-device scene) stand side by side in a row. The designs
// are authored in metres; scenes are laid out in centimetres (the loader scales small legacy models
// the same way), so the models are installed a hundred times larger.
std::shared_ptr<PivoraState> builtInSceneState(const std::string& name) {
    auto models = builtInCatalogueModels(name);
    const std::string canonical = canonicalSceneName(name);
    std::vector<std::shared_ptr<StateDevice>> devices;
    for (size_t i = 0; i < models.metadata.size(); ++i) {
        auto& metadata = models.metadata[i];
        // A single-device catalogue scene's device carries the catalogue's name as its model, which
        // is what pose profiles and duplication look the scene up by.
        if (models.metadata.size() == 1 && canonical != models.designs[i]) metadata.model = canonical;
        auto device = Device::make();
        device->publishedMetadata = metadata;
        devices.push_back(device);
    }
    auto metadata = std::make_shared<DeviceSceneMetadata>();
    metadata->name = name;
    auto state = PivoraState::make();
    state->setCustomScene(CustomScene::withScene(models.scene, metadata));
    state->setShownDevices(devices);
    return state;
}

}  // namespace

std::shared_ptr<PivoraState> loadCloudSceneState(const std::string& name) {
    if (!SceneDownloader::hasLocalScene(name) && SceneDownloader::isBuiltIn(name)) return builtInSceneState(name);
    Bytes bytes;
    if (auto cached = sceneCache().get(name)) bytes = *cached;
    else {
        const auto file = SceneDownloader::localSceneFile(name);
        auto read = readFile(file);
        if (!read) {
            logDebug("cloud: can't load cloud scene at " + file + ": the file could not be read");
            return nullptr;
        }
        bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
        sceneCache().put(name, bytes, bytes->size());
    }
    auto state = PivoraState::unarchive(*bytes);
    if (!state) logDebug("cloud: can't unpack cloud scene from data");
    return state;
}

}  // namespace pivora
