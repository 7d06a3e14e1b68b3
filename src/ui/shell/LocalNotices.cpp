#include "ui/shell/LocalNotices.h"

#include <QApplication>
#include <QImage>
#include <QSystemTrayIcon>

#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"
#include "platform/scenegraph/Node.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/shell/ShellAnalytics.h"

namespace pivora {

MultiSnapshot::RunFactory& MultiSnapshot::makeRun() {
    static RunFactory factory;
    return factory;
}

std::shared_ptr<MultiSnapshotRun> MultiSnapshot::start(const std::vector<std::string>& files, std::weak_ptr<void> shared,
                                                       std::weak_ptr<MultiSnapshotDelegate> delegate) {
    auto run = makeRun() ? makeRun()(files) : nullptr;
    if (!run) throw Error("Rendering several pictures at once is not available in this version of Pivora.");
    run->files = files;
    run->shared = std::move(shared);
    run->delegate = std::move(delegate);
    run->start();
    ShellAnalytics::track("multi_snapshot_started", {{"file_count", files.size()}});
    return run;
}

DeviceScreenContentType MultiSnapshot::imageContent(const ImageRef& image) {
    std::optional<Size> size;
    if (image) size = Size{double(image->width()), double(image->height())};
    return DeviceScreenContentType::image(
        DeviceScreenContentType::ImageContent::make(image, std::nullopt, false, false, size));
}

bool MultiSnapshot::showImage(const PivoraState& state, const ImageRef& image,
                              const std::function<void(StateDevice&, const DeviceScreenContentType&)>& setContents,
                              const std::function<void()>& redraw) {
    const auto& devices = state.values().shownDevices;
    if (devices.empty() || !devices.front()) return false;
    if (setContents) setContents(*devices.front(), imageContent(image));
    // Playing and stopping again makes the view draw the new picture at once.
    if (redraw) redraw();
    return true;
}

LocalNoticeCenter::Deliver& LocalNoticeCenter::deliver() {
    static Deliver deliver = [](const LocalNotice& notice) {
        if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
            throw Error("Notifications are not available on this desktop.");
        }
        static QSystemTrayIcon* tray = [] {
            auto* icon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
            icon->show();
            return icon;
        }();
        tray->showMessage(QString::fromStdString(notice.title), QString::fromStdString(notice.body));
    };
    return deliver;
}

std::optional<LocalNotice> postLocalNotice(bool granted, const std::string& title, const std::string& body) {
    if (!granted) return std::nullopt;
    LocalNotice notice{Uuid::random().uuidString(), title, body, true};
    try {
        if (LocalNoticeCenter::deliver()) LocalNoticeCenter::deliver()(notice);
    } catch (const std::exception& error) {
        logDebug("Error scheduling notification: " + std::string(error.what()));
    }
    return notice;
}

std::shared_ptr<Node> screenLightNode(const Node& node) {
    if (auto light = node.childNode("Screen_Light", true)) return light;
    return node.childNode("ScreenLight", true);
}

}  // namespace pivora
