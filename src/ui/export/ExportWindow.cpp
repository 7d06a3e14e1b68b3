#include "ui/export/ExportWindow.h"

#include "canvas/animation/CanvasAnimationController.h"
#include "document/Shared.h"
#include "export/MovieRenderPlan.h"
#include "export/OutputRatio.h"
#include "export/OutputRatioPresets.h"
#include "export/RenderConfig.h"
#include "export/StillRenderError.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/SceneLightSource.h"
#include "state/StateValueTypes.h"
#include "ui/export/ExportTexts.h"
#include "ui/export/ImageSavePanel.h"
#include "ui/export/QuickImageExport.h"
#include "ui/export/RenderConfigForm.h"
#include "ui/export/RenderResultViews.h"
#include "ui/export/RenderingModalModel.h"
#include "ui/export/StillExport.h"
#include "ui/export/StillRenderProgressSheet.h"
#include "ui/shell/PopoverPlacement.h"
#include "ui/shell/ShellAnalytics.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

namespace pivora {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
QPointer<QDialog>& lastDialogPointer() {
    static QPointer<QDialog> dialog;
    return dialog;
}
QPointer<QDialog>& popover() {
    static QPointer<QDialog> dialog;
    return dialog;
}

void showStillResult(const std::shared_ptr<Shared>& shared, QWidget* window, const std::filesystem::path& file) {
    auto state = shared->pivoraState();
    const auto& snapshot = state->values().lastSnapshot;
    auto* dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("stillResult");
    dialog->setWindowTitle("Image Export");
    auto* row = new QHBoxLayout(dialog);
    auto* picture = new DragoutImage(snapshot && snapshot->image ? *snapshot->image : QImage(), file,
                                     snapshot && snapshot->hasTransparency, dialog);
    picture->setMinimumSize(360, 240);
    row->addWidget(picture, 1);
    RenderUIActions actions;
    QPointer<QDialog> guard(dialog);
    actions.dismiss = [guard] {
        if (guard) guard->close();
    };
    actions.reveal = [file] { RenderingModalModel::Workspace::shared().revealSelecting(file); };
    actions.openFile = [file] { RenderingModalModel::Workspace::shared().open(file); };
    row->addWidget(new FileActionPaneView(file, actions, nullptr, dialog));
    lastDialogPointer() = dialog;
    dialog->open();
}

// Until the command palette's aspect-ratio list is part of the window, the canvas size button offers
// the built-in presets as a menu, grouped by platform; choosing one changes the document's canvas.
std::function<void()> canvasSizeChooser(const std::weak_ptr<Shared>& weak, QPointer<QWidget> window) {
    return [weak, window] {
        auto hub = weak.lock();
        auto state = hub ? hub->pivoraState() : nullptr;
        if (!state || !window) return;
        QMenu menu(window);
        const auto& store = AspectRatioStore::shared();
        for (auto category : aspectCategoriesInListingOrder()) {
            QMenu* group = menu.addMenu(q(displayName(category)));
            for (const auto& preset : store.presetsInCategories({category}))
                group->addAction(q(preset->displayName), [weak, preset] {
                    auto h = weak.lock();
                    auto s = h ? h->pivoraState() : nullptr;
                    if (!s) return;
                    const auto previous = s->values().aspectRatio;
                    s->setAspectRatio(preset);
                    s->aspectRatioDidChange(previous);
                });
        }
        menu.exec(QCursor::pos());
    };
}

}  // namespace

std::function<void(QWidget*, const QString&, const QString&)>& ExportWindow::message() {
    static std::function<void(QWidget*, const QString&, const QString&)> show = [](QWidget* window, const QString& title,
                                                                                   const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    return show;
}

QDialog* ExportWindow::lastDialog() { return lastDialogPointer(); }

void ExportWindow::exportImage(const std::shared_ptr<Shared>& shared, QWidget* window) {
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state) return;
    logDebug("wc:Shutterpressed");
    const SnapshotConfig config = state->values().snapshotConfig.value_or(SnapshotConfig::loadFromDefaults());
    const bool requiresCinema = state->values().lightSource == SceneLightSource::screens;
    auto panel = std::make_shared<ImageSavePanel>(config, state->values().aspectRatio, requiresCinema, window);
    panel->panel()->setDirectory(q(Locations::picturesDirectory().string()));
    panel->setNameFieldStringValue(state->values().currentDocumentName + "." + fileExtension(panel->snapshotConfig.format));
    panel->panel()->setWindowModality(Qt::WindowModal);
    lastDialogPointer() = panel->panel();
    std::weak_ptr<Shared> weak = shared;
    QObject::connect(panel->panel(), &QDialog::finished, panel->panel(), [panel, weak, window](int result) {
        // The panel lives until its dialog has finished; release it on the next turn.
        auto keep = panel;
        QMetaObject::invokeMethod(qApp, [keep] {}, Qt::QueuedConnection);
        auto hub = weak.lock();
        if (result != QDialog::Accepted || !hub || keep->panel()->selectedFiles().isEmpty()) return;
        const std::filesystem::path file = keep->panel()->selectedFiles().front().toStdString();
        const SnapshotConfig chosen = keep->snapshotConfig;
        auto state = hub->pivoraState();
        state->setSnapshotConfig(chosen);
        std::weak_ptr<Shared> weakHub = hub;
        auto saved = [weakHub, window, chosen](const std::filesystem::path& written) {
            UserDefaults::standard().setString("config.snapshot", chosen.rawValue());
            ShellAnalytics::track("Export", {{"location", "toolbar"}, {"type", "image"}, {"format", fileExtension(chosen.format)}});
            if (auto hub = weakHub.lock()) showStillResult(hub, window, written);
        };
        try {
            if (chosen.renderer == StillRenderEngine::realtime) {
                saved(exportStill(hub, file, chosen));
                return;
            }
            // Cinema stills take a while: they render on a worker under a progress sheet.
            QPointer<QWidget> parent(window);
            lastDialogPointer() = StillRenderProgressSheet::start(
                    hub, file, chosen, window, [saved, parent](const StillRenderOutcome& outcome) {
                        if (outcome.written) saved(*outcome.written);
                        else if (outcome.error) message()(parent, "Couldn\u2019t render image", q(*outcome.error));
                    });
        } catch (const Error& error) {
            message()(window, "Couldn\u2019t render image", q(error.message()));
        }
    });
    panel->panel()->open();
}

void ExportWindow::toggleMoviePopover(const std::shared_ptr<Shared>& shared, QWidget* anchor) {
    if (popover()) {
        popover()->close();
        return;
    }
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state || !anchor) return;
    auto* dialog = new QDialog(anchor->window(), Qt::Popup);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("exportPopover");
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    std::weak_ptr<Shared> weak = shared;
    QPointer<QWidget> window(anchor->window());
    RenderConfigForm::Options options;
    options.config = state->values().renderConfig;
    options.state = state;
    options.backgroundHasTransparency = documentBackgroundIsTransparent(*state);
    options.openCanvasSizeChooser = canvasSizeChooser(weak, window);
    QPointer<QDialog> guard(dialog);
    options.startRendering = [weak, window, guard](const std::shared_ptr<RenderConfig>& config) {
        if (guard) guard->close();
        if (auto hub = weak.lock()) startRender(hub, config, window);
    };
    column->addWidget(new RenderConfigView(options, dialog));
    dialog->adjustSize();
    popover() = dialog;
    lastDialogPointer() = dialog;
    ShellAnalytics::track("render_dialog_show", {{"location", "toolbar"}, {"type", "video"}});
    dialog->move(popoverOriginBelow(anchor, dialog->size()));
    dialog->show();
    // Shown, it has its frame: place it again with it.
    dialog->move(popoverOriginBelow(anchor, dialog->frameGeometry().size()));
}

void ExportWindow::presentRenderSettings(const std::shared_ptr<Shared>& shared, QWidget* window,
                                         const std::shared_ptr<RenderConfig>& config) {
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state || !config) return;
    state->setAnimationState(PivoraState::AnimationStates::editable);
    logDebug("tb: render with config " + config->name.get());
    state->setRenderConfig(config);
    auto* sheet = new QDialog(window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName("renderSettingsSheet");
    sheet->setWindowTitle("Export " + q(config->name.get()));
    auto* column = new QVBoxLayout(sheet);
    RenderConfigForm::Options options;
    options.config = config;
    options.state = state;
    options.backgroundHasTransparency = documentBackgroundIsTransparent(*state);
    QPointer<QDialog> guard(sheet);
    std::weak_ptr<Shared> weak = shared;
    QPointer<QWidget> parent(window);
    options.openCanvasSizeChooser = canvasSizeChooser(weak, parent);
    options.startRendering = [weak, parent](const std::shared_ptr<RenderConfig>& c) {
        if (auto hub = weak.lock()) startRender(hub, c, parent);
    };
    options.dismiss = [guard] {
        if (guard) guard->close();
    };
    column->addWidget(new RenderConfigView(options, sheet));
    lastDialogPointer() = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void ExportWindow::startRender(const std::shared_ptr<Shared>& shared, const std::shared_ptr<RenderConfig>& config,
                               QWidget* window) {
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state || !config) return;
    MovieRenderFacts facts;
    facts.screensLighting = state->values().lightSource == SceneLightSource::screens;
    facts.aspectRatio = state->values().aspectRatio;
    facts.documentName = state->values().currentDocumentName;
    facts.totalDuration = state->totalDuration();
    try {
        facts.maximumTextureDimension = maximumTextureDimension(exportRendererMaximumTextureSize());
    } catch (const Error&) {
        facts.hasGPU = false;
    }
    MovieRenderPlan plan;
    try {
        plan = planMovieRender(*config, facts);
    } catch (const Error& error) {
        message()(window, "Export failed", q(error.message()));
        return;
    }
    auto& services = ExportServices::shared();
    if (!services.makeMovieRenderer) {
        message()(window, "Export not available", q(movieRenderingUnavailableSentence()));
        return;
    }
    const auto destination = config->resolveDestination(state->values().currentDocumentName, std::nullopt);
    std::shared_ptr<TimelineRenderer> renderer;
    try {
        renderer = services.makeMovieRenderer({plan, config, shared, destination});
    } catch (const Error& error) {
        message()(window, "Export failed", q(error.message()));
        return;
    }
    if (!renderer) {
        message()(window, "Export failed", "The movie renderer could not be made. Check the export settings and try again.");
        return;
    }
    auto view = std::make_shared<QPointer<RenderUIView>>();
    auto model = RenderingModalModel::make(config, [view] {
        if (*view) (*view)->accept();
    }, shared);
    auto* sheet = new RenderUIView(model, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    *view = sheet;
    lastDialogPointer() = sheet;
    // The modal keeps the renderer alive until it closes.
    QObject::connect(sheet, &QObject::destroyed, qApp, [renderer] {});
    state->setAnimationState(PivoraState::AnimationStates::rendering);
    sheet->open();
    renderer->start();
}

}  // namespace pivora
