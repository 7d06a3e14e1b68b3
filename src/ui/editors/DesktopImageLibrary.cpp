#include "ui/editors/DesktopImageLibrary.h"

#include "platform/foundation/DispatchQueue.h"
#include "scene/devices/ScreenMediaFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace pivora {

namespace {

constexpr int kThumbnailSize = 100;
// More pictures than a sidebar grid can show usefully; the rest are left out.
constexpr int kMaximumPictures = 400;

struct Listing {
    std::vector<DesktopImageSource::Item> items;
    std::string failure;
};

Listing listPictures(const QStringList& folders) {
    QStringList filters;
    for (const auto& format : QImageReader::supportedImageFormats()) filters << "*." + QString::fromLatin1(format);
    QStringList paths;
    for (const auto& folder : folders) {
        QDirIterator it(folder, filters, QDir::Files | QDir::Readable, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext() && paths.size() < kMaximumPictures) paths << it.next();
    }
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end());
    Listing listing;
    for (const auto& path : paths) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid()) reader.setScaledSize(size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatioByExpanding));
        QImage thumbnail = reader.read();
        if (thumbnail.isNull()) continue;  // not a picture after all
        listing.items.push_back({fileURLForPath(path.toStdString()), std::make_shared<const QImage>(std::move(thumbnail))});
    }
    if (listing.items.empty())
        listing.failure = "No desktop pictures are installed on this system. Install a desktop background package, or "
                          "choose Image and pick a picture file.";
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
            if (picture.isNull()) error = "couldNotDecodeImage: " + url + " is not a picture.";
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
