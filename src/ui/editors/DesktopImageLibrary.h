// The desktop pictures installed on this system, as the desktop-picture editor offers them: the
// HEIC, JPEG and PNG files of the desktop's background folders ("backgrounds" and "wallpapers" under
// the data folders of the desktop, such as /usr/share; hidden files left out), in the order a file
// browser shows their names, listed once with thumbnails of at most 200 pixels made off the main
// thread (a damaged file is listed without one); and the full picture of one of them, read off the
// main thread when it is chosen.
//
// One shared library serves every editor, so a completed listing (possibly empty) is not repeated;
// a failed one (a folder that cannot be read) is tried again the next time an editor appears. Observers hear every change
// of the listing and the end of every full-picture load. Main thread only.
#pragma once

#include "model/materials/MaterialContentsEditors.h"

#include <QStringList>

#include <map>

namespace pivora {

// The picture files of these folders (searched recursively) in listing order; `unreadable` tells
// whether a folder could not be read (then the list is empty).
std::vector<QString> desktopPicturePaths(const QStringList& folders, bool* unreadable = nullptr);

class DesktopImageLibrary final : public DesktopImageSource, public std::enable_shared_from_this<DesktopImageLibrary> {
public:
    static std::shared_ptr<DesktopImageLibrary> shared();
    // A library over these folders (searched recursively) instead of the desktop's.
    explicit DesktopImageLibrary(std::optional<QStringList> folders = std::nullopt);

    LoadState state() const override { return state_; }
    const std::vector<Item>& items() const override { return items_; }
    std::string failureMessage() const override { return failure_; }
    void loadIfNeeded() override;
    void loadFullImage(const std::string& url, std::function<void(ImageRef image, const std::string& error)> done) override;

    // Observers run after each change; the id removes one.
    int addObserver(std::function<void()> observer);
    void removeObserver(int id);

    static QStringList desktopFolders();

private:
    void notify();

    std::optional<QStringList> folders_;
    LoadState state_ = LoadState::idle;
    std::vector<Item> items_;
    std::string failure_;
    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 0;
};

}  // namespace pivora
