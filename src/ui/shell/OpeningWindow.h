// The document opening window. Opening a template or scene file means reading and unarchiving its
// state and then assembling its scene, which can take seconds. `DocumentOpeningWindowController`
// shows a window at once, shaped like the editor that follows: first a loading view with a progress
// bar under the editor's disabled toolbar, then the editor itself under an input shield until the
// scene is assembled. It merges requests to open the same file while an opening runs, shows failures
// in a sheet (closing the document after it), and abandons the opening when the window is closed.
//
// The document holds the controller as its `openingController` while the opening runs (it refuses
// to save then); once the scene is ready the document lets go of it and the editor's window is the
// document window. Main thread only; only the file read of `openDocumentAsync` runs elsewhere.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "document/DocumentWindowControllerBase.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

class QFrame;
class QMainWindow;
class QMessageBox;
class QProgressBar;
class QAction;

namespace pivora {

class Document;
class PivoraState;
class PivoraWindow;

// The loading view: it sketches the editor (an inspector column on the right, a timeline strip at
// the bottom) with an indeterminate progress bar in the canvas area.
class DocumentOpeningContentView : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        // Rectangles with the origin at the bottom left, as the editor's layout measures them.
        QRectF inspectorDivider, timelineDivider, progress;
    };
    static Layout layoutFor(double width, double height);

    explicit DocumentOpeningContentView(QWidget* parent = nullptr);
    QFrame* inspectorDivider() const { return inspectorDivider_; }
    QFrame* timelineDivider() const { return timelineDivider_; }
    QProgressBar* progress() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFrame* inspectorDivider_ = nullptr;
    QFrame* timelineDivider_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

// Lies over the editor while its scene assembles: clicks, the scroll wheel and keys stop here.
class DocumentOpeningInputShield : public QWidget {
    Q_OBJECT
public:
    explicit DocumentOpeningInputShield(QWidget* parent);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// An opening that was given up; never shown to the user.
class OpeningCancelledError : public Error {
public:
    OpeningCancelledError() : Error("The opening was cancelled.") {}
};

// A state that cannot be shown in an editor.
class OpeningInvalidStateError : public Error {
public:
    OpeningInvalidStateError()
        : Error("This document can't be shown because its scene is missing. Open another document or template.") {}
};

class DocumentOpeningWindowController final : public QObject,
                                              public DocumentOpeningHandle,
                                              public std::enable_shared_from_this<DocumentOpeningWindowController> {
    Q_OBJECT
    struct Token {};

public:
    // Shared between an opening and its loader; set when the opening is given up.
    struct Cancellation {
        std::atomic<bool> cancelled{false};
    };
    // A loader ends by calling its completion on the main thread with a state or an error.
    using LoadCompletion = std::function<void(std::shared_ptr<PivoraState> state, std::exception_ptr error)>;
    using Loader = std::function<void(std::shared_ptr<Cancellation> cancellation, LoadCompletion completion)>;
    using OnReady = std::function<void(const std::shared_ptr<Document>& document)>;
    using Finish = std::function<void()>;

    static constexpr const char* frameName = "pivowin";

    // The document opening `identifier`: the one already opening it (the new request only adds its
    // finish callback), else a new document whose opening starts now.
    static std::shared_ptr<Document> openDocument(const std::string& identifier, const std::string& title,
                                                  const std::optional<std::string>& templateURL, Loader load,
                                                  OnReady onReady, Finish finish);
    // The loader of a document file: reads the bytes off the main thread, then unarchives them.
    static Loader openDocumentAsync(const std::string& path);

    DocumentOpeningWindowController(Token, std::string identifier, const std::string& title);
    ~DocumentOpeningWindowController() override;

    // Installed by the application: the main window of an editor the document's factory made.
    using EditorWindow = std::function<QMainWindow*(const std::shared_ptr<DocumentWindowControllerBase>& editor)>;
    static EditorWindow& editorWindow();
    // Installed by the canvas once it assembles scenes: whether an editor's scene will report that it
    // finished. Until then an opening is ready as soon as the editor has the window.
    static std::function<bool()>& sceneAssemblyReportsFinish();

    const std::string& identifier() const { return identifier_; }
    PivoraWindow* window() const { return window_; }
    DocumentOpeningContentView* contentView() const { return contentView_; }
    bool isCancelled() const { return isCancelled_; }
    bool isPresentingFailure() const { return isPresentingFailure_; }
    DocumentOpeningInputShield* inputShield() const { return inputShield_; }
    QMessageBox* failureSheet() const;

    void showWindow();
    void presentFailure(const std::exception_ptr& error);

    // DocumentOpeningHandle.
    void cancel() override;
    std::shared_ptr<DocumentWindowControllerBase> presentedEditor() const override { return presentedEditor_.lock(); }
    void showOpeningWindow() override { showWindow(); }

    // Saved window frames (the document windows save theirs under the same name).
    static std::optional<QRect> savedFrame(const std::string& name);
    static void saveFrame(const std::string& name, const QRect& frame);

private:
    void start(const std::shared_ptr<Document>& document, Loader load, OnReady onReady, Finish finish);
    void loaded(std::shared_ptr<PivoraState> state);
    void documentDidBecomeReady();
    void runFinishCallbacks();
    void disableToolbar(QMainWindow* window);
    void restoreToolbar();
    void installInputShield(QMainWindow* window);
    void removeInputShield();
    void returnToolbarsToEditor();
    void windowCloseRequested();

    std::string identifier_;
    std::shared_ptr<Cancellation> openingTask_;
    NotificationObserverBag readyObservation_;
    std::vector<Finish> finishCallbacks_;
    bool isPresentingFailure_ = false;
    std::weak_ptr<Document> openingDocument_;
    std::weak_ptr<DocumentWindowControllerBase> editor_;
    std::weak_ptr<DocumentWindowControllerBase> presentedEditor_;
    QPointer<DocumentOpeningInputShield> inputShield_;
    std::vector<std::tuple<QPointer<QAction>, bool>> toolbarStates_;
    std::vector<std::tuple<QPointer<QWidget>, bool>> toolbarControlStates_;
    bool isCancelled_ = false;

    QPointer<PivoraWindow> window_;
    QPointer<DocumentOpeningContentView> contentView_;
    QPointer<QMessageBox> failureSheet_;
    std::vector<QPointer<QWidget>> borrowedToolbars_;
    OnReady onReady_;
};

}  // namespace pivora
