// The document window's canvas commands: paste and copy through the clipboard, clearing the screens
// and the draft capture movie. The work is the canvas's (ui/canvas/CanvasCommands.h); the window
// supplies its document, its clipboard and the view that draft capture records.
#include "app/WindowController.h"

#include "document/Shared.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "ui/canvas/CanvasCommands.h"
#include "ui/canvas/DraftCapture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSplitter>

namespace pivora {

QWidget* WindowController::canvasView() const { return canvasSplit_ ? canvasSplit_->widget(0) : nullptr; }

void WindowController::pasteOntoCanvas() {
    if (auto* timeline = timelineController()) {
        // Items copied from the timeline go back to the timeline.
        if (timeline->validateClipboardMenuItem("paste:").value_or(false)) return;
    }
    CanvasCommands::paste(shared(), window_,
                          CanvasCommands::pasteboardContents(QGuiApplication::clipboard()->mimeData()));
}

void WindowController::pasteSceneBackground() {
    CanvasCommands::pasteSceneBackground(shared(), window_,
                                         CanvasCommands::pasteboardContents(QGuiApplication::clipboard()->mimeData()));
}

void WindowController::copyCanvasImage(bool notify) { CanvasCommands::copyRender(shared(), window_, notify); }

void WindowController::clearAllScreens() { CanvasCommands::clearAllScreens(shared()); }

void WindowController::recordDraftCapture(bool on) {
    if (!on) {
        if (!draftCapture_) return;
        try {
            if (auto written = draftCapture_->stop()) {
                logDebug("dc: written", written->string());
                emit message(QString::fromStdString("Your draft was saved as \"" + written->filename().string() + "\"."));
            }
        } catch (const Error& error) {
            emit message(QString::fromStdString(error.what()));
        }
        return;
    }
    if (!draftCapture_) {
        draftCapture_ = new DraftCaptureRecorder(this);
        connect(draftCapture_, &DraftCaptureRecorder::failed, this, &WindowController::message);
    }
    QPointer<WindowController> self = this;
    auto frames = [self]() -> QImage {
        QWidget* view = self ? self->canvasView() : nullptr;
        if (!view || !view->isVisible()) return {};
        // A GL view renders its own framebuffer into the grab.
        return view->grab().toImage();
    };
    try {
        draftCapture_->start(shared(), frames, DraftCaptureRecorder::defaultDestination());
    } catch (const Error& error) {
        emit message(QString::fromStdString(error.what()));
    }
}

}  // namespace pivora
