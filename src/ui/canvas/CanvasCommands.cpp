#include "ui/canvas/CanvasCommands.h"
#include "ui/canvas/RenderedView.h"

#include "canvas/operations/CanvasSizeOperations.h"
#include "canvas/operations/ScreenMediaApplication.h"
#include "scene/devices/ScreenMediaFiles.h"
#include "document/Shared.h"
#include "export/OutputRatio.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/export/StillExport.h"
#include "ui/shell/LocalNotices.h"
#include "ui/shell/ShellAnalytics.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

namespace pivora {

namespace {

std::shared_ptr<PivoraState> stateOf(const std::shared_ptr<Shared>& shared) {
    return shared ? shared->pivoraState() : nullptr;
}

void tell(QWidget* window, const Error& error) {
    CanvasCommands::message()(window, QString(), QString::fromStdString(error.what()));
}

}  // namespace

std::function<void(QWidget*, const QString&, const QString&)>& CanvasCommands::message() {
    static std::function<void(QWidget*, const QString&, const QString&)> show =
        [](QWidget* window, const QString& title, const QString& text) {
            QMessageBox box(window);
            box.setIcon(QMessageBox::Information);
            box.setText(title.isEmpty() ? text : title);
            if (!title.isEmpty()) box.setInformativeText(text);
            box.exec();
        };
    return show;
}

std::function<std::optional<QString>(QWidget*, const QString&, const QString&, const QString&)>&
CanvasCommands::promptForText() {
    static std::function<std::optional<QString>(QWidget*, const QString&, const QString&, const QString&)> prompt =
        [](QWidget* window, const QString& message, const QString& informative, const QString& text)
        -> std::optional<QString> {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(window, message, informative, QLineEdit::Normal, text, &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
    return prompt;
}

std::function<std::optional<QString>(QWidget*, const QString&, const QString&)>& CanvasCommands::chooseFolder() {
    static std::function<std::optional<QString>(QWidget*, const QString&, const QString&)> choose =
        [](QWidget* window, const QString& message, const QString& prompt) -> std::optional<QString> {
        QFileDialog panel(window, message);
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        panel.setLabelText(QFileDialog::Accept, prompt);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        logDebug("asp: folder: " + panel.selectedFiles().front().toStdString());
        return panel.selectedFiles().front();
    };
    return choose;
}

void CanvasCommands::dropFiles(const std::shared_ptr<Shared>& shared, QWidget* window,
                               const std::vector<std::string>& paths, const std::optional<DropTarget>& target,
                               std::shared_ptr<MultiSnapshotRun>* run) {
    auto state = stateOf(shared);
    if (!state || paths.empty()) return;
    if (paths.size() > 1) {
        // Several files make a snapshot run of the pictures among them.
        std::vector<std::string> pictures;
        for (const auto& path : paths)
            if (isImageFile(path)) pictures.push_back(path);
        try {
            auto started = MultiSnapshot::start(pictures, shared, {});
            if (run) *run = started;
        } catch (const Error& error) {
            tell(window, error);
        }
        return;
    }
    try {
        switch (performFileDrop(*state, paths.front(), target)) {
        case FileDropOutcome::sketchHint:
            message()(window, kSketchDropMessage, QString());
            ShellAnalytics::track("Sketch file dragged in",
                                  {{"location", "drag and drop"},
                                   {"format", QFileInfo(QString::fromStdString(paths.front())).suffix().toLower().toStdString()}});
            break;
        case FileDropOutcome::screenMedia:
        case FileDropOutcome::sceneBackground:
        case FileDropOutcome::ignored: break;
        }
    } catch (const Error& error) {
        tell(window, error);
    }
}

PasteboardContents CanvasCommands::pasteboardContents(const QMimeData* data) {
    PasteboardContents contents;
    if (!data) return contents;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !contents.fileURL) contents.fileURL = url.toString(QUrl::FullyEncoded).toStdString();
        else if (!url.isLocalFile() && !contents.url) contents.url = url.toString().toStdString();
    }
    for (const char* format : {"image/png", "image/tiff", "image/jpeg", "image/webp", "image/gif"}) {
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty()) {
            contents.image = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
            break;
        }
    }
    if (!contents.image && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (auto bytes = pngData(image)) contents.image = std::move(*bytes);
    }
    if (data->hasText()) contents.text = data->text().toStdString();
    return contents;
}

void CanvasCommands::paste(const std::shared_ptr<Shared>& shared, QWidget* window, const PasteboardContents& contents) {
    auto state = stateOf(shared);
    if (!state) return;
    try {
        if (pasteOntoCanvas(*state, contents) == PasteOutcome::webAddress) {
            ShellAnalytics::track("Import", {{"location", "pasteboard"}, {"type", "web-url"}});
            message()(window, QString(), QString::fromStdString(webAddressPasteUnavailableSentence()));
        }
    } catch (const Error& error) {
        tell(window, error);
    }
}

void CanvasCommands::pasteSceneBackground(const std::shared_ptr<Shared>& shared, QWidget* window,
                                          const PasteboardContents& contents) {
    auto state = stateOf(shared);
    if (!state) return;
    try {
        pivora::pasteSceneBackground(*state, contents);
    } catch (const Error& error) {
        tell(window, error);
    }
}

bool CanvasCommands::copyRender(const std::shared_ptr<Shared>& shared, QWidget* window, bool notify) {
    auto state = stateOf(shared);
    if (!state) return false;
    const SnapshotConfig config = clipboardSnapshotConfig(*state);
    if (notify) postLocalNotice(true, "Rendered to clipboard", "You can now paste your mockup in any app.");
    else ShellAnalytics::track("copy_to_paste");
    try {
        const QImage image = renderStill(shared, config);
        QGuiApplication::clipboard()->setImage(image);
        ShellAnalytics::track("Export", {{"location", "pasteboard"}, {"type", "image"}});
        return true;
    } catch (const Error& error) {
        tell(window, error);
        return false;
    }
}

void CanvasCommands::clearAllScreens(const std::shared_ptr<Shared>& shared) {
    auto state = stateOf(shared);
    if (!state) return;
    ShellAnalytics::track("clear_all_screens");
    state->clearMockupScreens();
}

bool CanvasCommands::chooseCustomSize(const std::shared_ptr<Shared>& shared, QWidget* window) {
    auto state = stateOf(shared);
    if (!state) return false;
    const auto answer = promptForText()(window, kCustomSizePromptMessage, kCustomSizePromptInformative,
                                        kCustomSizePromptDefault);
    if (!answer) return false;
    try {
        if (!pivora::chooseCustomSize(*state, answer->toStdString())) return false;
        ShellAnalytics::track("change_to_custom_aspect", {{"size", answer->toStdString()}});
        return true;
    } catch (const Error& error) {
        tell(window, error);
        return false;
    }
}

void CanvasCommands::flipAspect(const std::shared_ptr<Shared>& shared) {
    auto state = stateOf(shared);
    if (!state) return;
    const bool flipped = pivora::flipAspect(*state);
    ShellAnalytics::track("flip_aspect", {{"to_flipped", flipped}});
}

bool CanvasCommands::saveAspectSnapshotSet(const std::shared_ptr<Shared>& shared, QWidget* window,
                                           AspectCategory category, std::optional<std::string> folder,
                                           std::optional<std::string> suffix) {
    auto state = stateOf(shared);
    if (!state) return false;
    if (!folder) {
        const auto chosen = chooseFolder()(window, "Where should we save your snapshots?", "Save snapshots here");
        if (!chosen) return false;
        folder = chosen->toStdString();
    }
    // Sets are real-time stills of the canvas, whatever the document's still settings say.
    SnapshotConfig config = state->values().snapshotConfig.value_or(SnapshotConfig::loadFromDefaults());
    config.renderer = StillRenderEngine::realtime;
    const auto result = pivora::saveAspectSnapshotSet(category, *folder, suffix, [&](int width, int height) {
        return renderStill(shared, config, {}, nullptr, std::pair{width, height});
    });
    if (result.firstError) {
        message()(window, QString(), QString::fromStdString(*result.firstError));
        return false;
    }
    if (result.written == result.finished && result.finished > 0)
        ShellAnalytics::track("Export", {{"location", "aspect_snapshot_set"},
                                         {"type", "image"},
                                         {"output_format", "png"},
                                         {"frame_count", result.finished}});
    return true;
}

void CanvasCommands::toggleRenderedView(const std::shared_ptr<Shared>& shared) {
    if (auto state = stateOf(shared)) pivora::toggleRenderedView(*state, renderedViewCanStart());
}

}  // namespace pivora
