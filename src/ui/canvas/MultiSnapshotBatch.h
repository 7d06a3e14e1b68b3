// Several pictures dropped on the canvas at once become a batch of stills: each picture in turn goes
// on the screen of the document's first device, and a real-time still of the canvas is written as
// "3d - <file name>" (always PNG) into a folder the user chose; or, when asked, one still per App Store
// iPhone size. A progress sheet shows the file under way with Cancel (the file being rendered
// finishes, the batch stops before the next) and Reveal. The batch runs a file a turn on the main
// thread, so the window keeps drawing between files.
#pragma once

#include "ui/shell/LocalNotices.h"

#include <QDialog>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pivora {

class Shared;

class MultiSnapshotController final : public QObject, public MultiSnapshotRun, public std::enable_shared_from_this<MultiSnapshotController> {
    Q_OBJECT
public:
    struct Settings {
        bool useFilenameAsTopLabel = false;
        bool saveAllAppStoreIphoneSizes = false;
    };
    struct Destination {
        std::filesystem::path folder;
        Settings settings;
    };
    // The folder panel with the batch's options under it; none when the user cancels.
    using ChooseDestination = std::function<std::optional<Destination>(QWidget* window)>;
    static ChooseDestination& chooseDestination();

    void start() override;
    void cancelPressed();

    bool isRendering() const { return m_rendering; }
    int savedImages() const { return m_savedImages; }
    QDialog* progressSheet() const { return m_sheet; }
    const std::optional<std::filesystem::path>& destination() const { return m_destination; }

private:
    void renderFile(size_t index);
    void finish();
    void fail(const std::string& message);
    QWidget* window() const;

    std::optional<std::filesystem::path> m_destination;
    Settings m_settings;
    bool m_cancelRequested = false;
    bool m_rendering = false;
    int m_savedImages = 0;
    QPointer<QDialog> m_sheet;
    QPointer<QLabel> m_heading;
    QPointer<QLabel> m_task;
    QPointer<QProgressBar> m_bar;
    QPointer<QPushButton> m_cancel;
    std::shared_ptr<MultiSnapshotController> m_self;  // while the sheet is open
};

// Puts the batch into `MultiSnapshot::makeRun` (start-up).
void installMultiSnapshotBatch();

}  // namespace pivora
