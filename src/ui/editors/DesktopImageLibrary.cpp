#include "ui/editors/DesktopImageLibrary.h"

#include "platform/foundation/DispatchQueue.h"
#include "scene/devices/ScreenMediaFiles.h"
#include "util/TextFormatting.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace pivora {

namespace {

constexpr int kThumbnailSize = 200;  // pixels on the longer side
// More pictures than a sidebar grid can show usefully; the rest are left out.
constexpr int kMaximumPictures = 400;

struct Listing {
    std::vector<DesktopImageSource::Item> items;
    std::string failure;
};

bool isDesktopPicture(const QString& path) {
    static const QStringList extensions{"heic", "jpeg", "jpg", "png"};
    const QFileInfo info(path);
    return !info.fileName().startsWith('.') && extensions.contains(info.suffix().toLower());
}

}  // namespace

std::vector<QString> desktopPicturePaths(const QStringList& folders, bool* unreadable) {
    QStringList paths;
    for (const auto& folder : folders) {
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isReadable()) {
            if (unreadable) *unreadable = true;
            return {};
        }
        QDirIterator it(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext() && paths.size() < kMaximumPictures) {
            const QString path = it.next();
            if (isDesktopPicture(path)) paths << path;
        }
    }
    paths.removeDuplicates();
    // The order a file browser shows: by file name, numbers by value, letter case ignored.
    std::vector<QString> sorted(paths.begin(), paths.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const int order =
            fileBrowserCompare(QFileInfo(a).fileName().toStdString(), QFileInfo(b).fileName().toStdString());
        return order != 0 ? order < 0 : a < b;
    });
    if (unreadable) *unreadable = false;
    return sorted;
}

namespace {

Listing listPictures(const QStringList& folders) {
    Listing listing;
    bool unreadable = false;
    const auto paths = desktopPicturePaths(folders, &unreadable);
    if (unreadable) {
        listing.failure = "Desktop images could not be loaded.";
        return listing;
    }
    for (const auto& path : paths) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && std::max(size.width(), size.height()) > kThumbnailSize)
            reader.setScaledSize(size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio));
        QImage thumbnail = reader.read();
        // A damaged picture is still listed, without a thumbnail.
        listing.items.push_back({fileURLForPath(path.toStdString()),
                                 thumbnail.isNull() ? nullptr : std::make_shared<const QImage>(std::move(thumbnail))});
    }
    return listing;
}

}  // namespace

std::shared_ptr<DesktopImageLibrary> DesktopImageLibrary::shared() {
    static auto library = std::make_shared<DesktopImageLibrary>();
    return library;
}

DesktopImageLibrary::DesktopImageLibrary(std::optional<QStringList> folders) : folders_(std::move(folders)) {}

QStringList DesktopImageLibrary::desktopFolders() {
    QStringList folders;
    for (const char* name : {"backgrounds", "wallpapers"})
        folders << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, name, QStandardPaths::LocateDirectory);
    return folders;
}

void DesktopImageLibrary::loadIfNeeded() {
    if (state_ == LoadState::loading || state_ == LoadState::loaded) return;
    state_ = LoadState::loading;
    notify();
    const QStringList folders = folders_ ? *folders_ : desktopFolders();
    std::weak_ptr<DesktopImageLibrary> weak = weak_from_this();
    QThreadPool::globalInstance()->start([weak, folders] {
        auto listing = std::make_shared<Listing>(listPictures(folders));
        DispatchQueue::main().async([weak, listing] {
            auto self = weak.lock();
            if (!self) return;
            self->items_ = std::move(listing->items);
            self->failure_ = listing->failure;
            self->state_ = self->failure_.empty() ? LoadState::loaded : LoadState::failed;
            self->notify();
        });
    });
}

void DesktopImageLibrary::loadFullImage(const std::string& url,
                                        std::function<void(ImageRef image, const std::string& error)> done) {
    std::weak_ptr<DesktopImageLibrary> weak = weak_from_this();
    QThreadPool::globalInstance()->start([weak, url, done = std::move(done)] {
        const QString path = QUrl(QString::fromStdString(url)).toLocalFile();
        ImageRef image;
        std::string error;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = "The file " + url + " could not be read: " + file.errorString().toStdString();
        } else {
            QImage picture = QImage::fromData(file.readAll());
            if (picture.isNull()) error = "Could not decode desktop image at " + path.toStdString();
            else image = std::make_shared<const QImage>(std::move(picture));
        }
        DispatchQueue::main().async([weak, done, image, error] {
            done(image, error);
            if (auto self = weak.lock()) self->notify();
        });
    });
}

int DesktopImageLibrary::addObserver(std::function<void()> observer) {
    observers_[nextObserver_] = std::move(observer);
    return nextObserver_++;
}

void DesktopImageLibrary::removeObserver(int id) { observers_.erase(id); }

void DesktopImageLibrary::notify() {
    // An observer may remove itself (or another) while running.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        if (observers_.count(id) && observer) observer();
}

}  // namespace pivora
