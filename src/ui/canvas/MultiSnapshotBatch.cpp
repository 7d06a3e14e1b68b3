#include "ui/canvas/MultiSnapshotBatch.h"

#include "document/Shared.h"
#include "export/OutputPixelSize.h"
#include "export/OutputRatio.h"
#include "export/OutputRatioPresets.h"
#include "export/SnapshotConfig.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "scene/labels/SceneLabelStore.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasCommands.h"
#include "ui/export/MultiSettingsAccessory.h"
#include "ui/export/StillExport.h"
#include "ui/shell/ShellAnalytics.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {

std::shared_ptr<Shared> hubOf(const std::weak_ptr<void>& shared) {
    return std::static_pointer_cast<Shared>(shared.lock());
}

}  // namespace

MultiSnapshotController::ChooseDestination& MultiSnapshotController::chooseDestination() {
    static ChooseDestination choose = [](QWidget* window) -> std::optional<Destination> {
        QFileDialog panel(window, "Where should we save your snapshots?");
        panel.setOption(QFileDialog::DontUseNativeDialog, true);
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        panel.setLabelText(QFileDialog::Accept, "Save snapshots here");
        auto* accessory = new MultiSettingsViewController(&panel);
        if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) grid->addWidget(accessory, grid->rowCount(), 0, 1, -1);
        if (panel.exec() != QDialog::Accepted) return std::nullopt;
        Destination chosen;
        chosen.folder = panel.directory().absolutePath().toStdString();
        logDebug("multi: folder: " + chosen.folder.string());
        chosen.settings.useFilenameAsTopLabel = accessory->useFileNameAsLabel()->isChecked();
        chosen.settings.saveAllAppStoreIphoneSizes = accessory->saveAllAppStoreIphoneSizes()->isChecked();
        accessory->recordConfirmed();
        return chosen;
    };
    return choose;
}

QWidget* MultiSnapshotController::window() const { return QApplication::activeWindow(); }

void MultiSnapshotController::start() {
    m_rendering = true;
    logDebug("multi: Start");
    const auto chosen = chooseDestination() ? chooseDestination()(window()) : std::nullopt;
    if (!chosen) {
        logDebug("Didn't get a folder");
        m_rendering = false;
        return;
    }
    m_destination = chosen->folder;
    m_settings = chosen->settings;
    logDebug("multi: Got folder");

    m_sheet = new QDialog(window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setWindowTitle("Rendering");
    auto* layout = new QVBoxLayout(m_sheet);
    m_heading = new QLabel("Rendering " + QString::number(files.size()) + " images", m_sheet);
    m_task = new QLabel(m_sheet);
    m_bar = new QProgressBar(m_sheet);
    m_bar->setRange(0, 1000);
    m_bar->setValue(50);
    auto* buttons = new QHBoxLayout;
    auto* reveal = new QPushButton("Reveal", m_sheet);
    m_cancel = new QPushButton("Cancel", m_sheet);
    m_cancel->setShortcut(Qt::Key_Escape);
    buttons->addWidget(reveal);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addWidget(m_heading);
    layout->addWidget(m_task);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    std::weak_ptr<MultiSnapshotController> weak = weak_from_this();
    connect(m_cancel, &QPushButton::clicked, this, [weak] {
        if (auto self = weak.lock()) self->cancelPressed();
    });
    connect(reveal, &QPushButton::clicked, this, [weak] {
        auto self = weak.lock();
        if (self && self->m_destination)
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(self->m_destination->string())));
    });
    // The batch lives as long as its sheet, whoever started it.
    m_self = shared_from_this();
    connect(m_sheet, &QObject::destroyed, this, [weak] {
        if (auto self = weak.lock()) QTimer::singleShot(0, self.get(), [weak] {
            if (auto self = weak.lock()) self->m_self.reset();
        });
    });
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->show();
    logDebug("multi: Showing progress");
    renderFile(0);
}

void MultiSnapshotController::cancelPressed() {
    if (m_rendering) {
        m_cancelRequested = true;
        if (m_task) m_task->setText("Canceling...");
        return;
    }
    if (m_sheet) m_sheet->close();
}

void MultiSnapshotController::fail(const std::string& message) {
    m_rendering = false;
    if (m_sheet) m_sheet->close();
    CanvasCommands::message()(window(), QString(), QString::fromStdString(message));
}

void MultiSnapshotController::finish() {
    if (m_task) m_task->clear();
    if (m_heading) m_heading->setText("Rendering completed");
    if (m_cancel) m_cancel->setText("Close");
    if (m_bar) m_bar->setValue(1000);
    m_rendering = false;
    if (m_savedImages > 0)
        ShellAnalytics::track("Export", {{"location", "batch_snapshot"},
                                         {"type", "image"},
                                         {"output_format", "png"},
                                         {"frame_count", m_savedImages}});
}

void MultiSnapshotController::renderFile(size_t index) {
    if (m_cancelRequested) {
        if (m_sheet) m_sheet->close();
        logDebug("multi: Canceling");
        m_rendering = false;
        return;
    }
    if (m_bar) m_bar->setValue(int(std::lround(1000.0 * double(index + 1) / double(std::max<size_t>(files.size(), 1)))));
    if (index >= files.size()) return finish();
    auto hub = hubOf(shared);
    auto state = hub ? hub->pivoraState() : nullptr;
    if (!state) return fail("The document of this batch is closed.");
    const std::filesystem::path file = files[index];
    logDebug("multi: ------ rendering ");
    if (m_task) m_task->setText(QString::fromStdString(file.filename().string()));
    const QImage picture = readImageFile(file.string());
    if (picture.isNull()) return fail("The picture \"" + file.filename().string() + "\" could not be read.");
    const bool shown = MultiSnapshot::showImage(
        *state, makeImageRef(picture),
        [&](StateDevice& device, const DeviceScreenContentType& content) { device.setScreenContents(content, 0, true, false); },
        {});
    if (!shown) return fail("Add a device to the document to render pictures on its screen.");
    if (m_settings.useFilenameAsTopLabel) {
        const auto& device = state->values().shownDevices.front();
        if (auto store = std::dynamic_pointer_cast<SceneLabelStore>(state->labelStore(device->id())))
            store->setLabelString(file.stem().string(), "sceneLabelTop");
    }

    // The canvas takes the new screen on the next turn; the still is made after it.
    std::weak_ptr<MultiSnapshotController> weak = weak_from_this();
    QTimer::singleShot(0, this, [weak, index, file] {
        auto self = weak.lock();
        if (!self) return;
        auto hub = hubOf(self->shared);
        auto state = hub ? hub->pivoraState() : nullptr;
        if (!state) return self->fail("The document of this batch is closed.");
        const std::string base = file.stem().string();
        if (self->m_settings.saveAllAppStoreIphoneSizes) {
            if (!CanvasCommands::saveAspectSnapshotSet(hub, self->window(), AspectCategory::appStoreIphone,
                                                       self->m_destination->string(), " " + base))
                return self->fail("The App Store sizes of \"" + file.filename().string() + "\" could not be saved.");
            self->m_savedImages +=
                int(AspectRatioStore::shared().presetsInCategories({AspectCategory::appStoreIphone}).size());
        } else {
            const auto* aspect = state->values().aspectRatio.get();
            PixelSize size = pixelSize(ResolutionCategory::uhd, aspect);
            if (aspect && aspect->category == AspectCategory::appStoreIphone) size = {aspect->width, aspect->height};
            SnapshotConfig config = state->values().snapshotConfig.value_or(SnapshotConfig::loadFromDefaults());
            config.renderer = StillRenderEngine::realtime;
            QImage still;
            try {
                still = renderStill(hub, config, {}, nullptr, std::pair{int(std::lround(size.width)), int(std::lround(size.height))});
            } catch (const std::exception& error) {
                return self->fail(error.what());
            }
            const auto output = *self->m_destination / ("3d - " + file.filename().string());
            if (writePNG(still, output.string()))
                ++self->m_savedImages;
            else
                logDebug("multi: could not write " + output.string());
        }
        logDebug("multi: " + std::to_string(index) + " " + self->m_destination->string());
        self->renderFile(index + 1);
    });
}

void installMultiSnapshotBatch() {
    MultiSnapshot::makeRun() = [](const std::vector<std::string>&) -> std::shared_ptr<MultiSnapshotRun> {
        return std::make_shared<MultiSnapshotController>();
    };
}

}  // namespace pivora
