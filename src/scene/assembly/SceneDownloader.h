// Finds, downloads, caches and reads the catalogue's scene documents. A scene document is an
// ordinary document file whose state describes the scene (its custom scene holds the device models).
// Built-in catalogue scenes are made by the application itself and never downloaded; other names are
// fetched from the download host, a setting ("sceneDownloadHost" in the user defaults, or
// $PIVORA_SCENE_HOST), as "<host>/scenes/<name>.pivora" with a thumbnail "<name>.png", into the
// local scenes folder (Application Support, "Scenes").
//
// A download goes to a ".part" file beside the scene and is resumed from there; it replaces the
// scene file only once it is complete, of the announced size, matches the checksum the host sends
// (a "Digest: sha-256=" header) and reads as a document. Cut-short, corrupt or oversized downloads
// never replace a good cached scene. Transport failures and server errors are retried up to three
// times; `cancel` stops a running download.
//
// Process-wide caches (scene bytes up to 150 MiB, thumbnails up to 40 MiB) are shared by every
// instance. downloadScene runs a local event loop and may be called on the main thread;
// thumbnailImage blocks and runs off it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/graphics/ImageRef.h"

namespace pivora {

class PivoraState;
struct BuiltInThumbnailMaker;

// The download host shared by scene and environment downloads: $PIVORA_SCENE_HOST, else the user
// default "sceneDownloadHost"; empty when neither is set.
std::string configuredDownloadHost();

class SceneDownloaderError : public Error {
public:
    enum class Kind { invalidResponse, missingDownloadedFile, invalidThumbnailData, moveFailed, notAvailable, damaged, cancelled };
    SceneDownloaderError(Kind kind, const std::string& message, int status = 0)
        : Error(message), kind(kind), status(status) {}
    Kind kind;
    int status;
};

class SceneDownloader {
public:
    static constexpr std::size_t sceneCacheLimit = 157'286'400;
    static constexpr std::size_t thumbnailCacheLimit = 41'943'040;
    static constexpr std::size_t maximumSceneSize = 512ull * 1024 * 1024;
    static constexpr int attempts = 3;

    SceneDownloader();
    static SceneDownloader& shared();

    // "<host>/scenes/", or empty when no host is set.
    std::string remoteBaseUrl;
    // Seconds between attempts.
    double retryDelay = 0.15;

    static std::string scenesFolderURL();
    static std::string localSceneFile(const std::string& name);
    static std::string localThumbnailFile(const std::string& name);
    std::string remoteSceneURL(const std::string& name) const;
    std::string remoteThumbnailURL(const std::string& name) const;
    static bool hasLocalScene(const std::string& name);
    static bool isBuiltIn(const std::string& name);
    bool downloadsAvailable() const { return !remoteBaseUrl.empty(); }

    // Returns once the scene document is present locally (at once for built-in scenes and, unless
    // forced, scenes already downloaded). Throws SceneDownloaderError. `progress` gets fractions
    // from 0 to 1, possibly on another thread.
    void downloadScene(const std::string& name, bool force, const std::function<void(double)>& progress);
    // Stops the download this downloader is running; it ends with the `cancelled` error.
    void cancel() { m_cancelled = true; }

    // The thumbnail: memory cache, then the local file, then the host; an empty image when none.
    // Built-in scenes that were not downloaded get a picture the application draws (on its thumbnail
    // thread) and keeps in the local file, tagged with the design's fingerprint: a file drawn for
    // another fingerprint is drawn again, a file without a tag (a downloaded picture) is kept.
    // Without `drawing`, a built-in scene's picture is only read, never drawn.
    ImageRef thumbnailImage(const std::string& name, bool drawing = true);
    // Reads thumbnails one after the other on the downloader's own worker (never the shared thread
    // pool, whose threads Qt's image conversions wait for) and hands each to `done` there, until
    // `done` returns false.
    static void loadThumbnails(std::vector<std::string> names, std::function<bool(size_t index, ImageRef image)> done,
                               bool drawing = true);
    // The pixel size (square) of the pictures drawn for built-in scenes.
    static inline std::atomic<int> builtInThumbnailSize{240};
    // Replaces how pictures of built-in scenes are made (BuiltInThumbnailMaker::standard() until then).
    static void setBuiltInThumbnailMaker(const BuiltInThumbnailMaker& maker);
    void clearThumbnailCache();
    static void eraseDownloadedScenes();

private:
    std::vector<uint8_t> fetch(const std::string& url, const std::string& partFile,
                               const std::function<void(double)>& progress);
    std::atomic<bool> m_cancelled{false};
};

// The document state of a catalogue scene: the downloaded document, or for built-in scenes one made
// from the built-in model; null (after logging) when there is none or it cannot be read.
std::shared_ptr<PivoraState> loadCloudSceneState(const std::string& name);

}  // namespace pivora
