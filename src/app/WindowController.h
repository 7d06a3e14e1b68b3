// The controller of one document window. It builds the window (canvas above the timeline, the inspector
// column beside them, the toolbar), connects it to the document's hub, keeps toolbar buttons in step with
// the document (the movie button only while camera keyframes exist, the device buttons with connected
// capture devices) and carries the window's actions. The canvas, timeline and sidebars show placeholders
// until their areas plug in. Main thread only; the document owns the controller.
#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "app/ToolbarDropdownItem.h"
#include "document/DocumentWindowControllerBase.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"
#include "ui/shell/PivoraWindow.h"

class QToolButton;
class QAction;
class QStackedWidget;
class QSplitter;
class QButtonGroup;

namespace pivora {

class Shared;
class ExportImageToolbarItem;

class WindowController final : public QObject,
                               public DocumentWindowControllerBase,
                               public PivoraWindowKeyHandler,
                               public std::enable_shared_from_this<WindowController> {
    Q_OBJECT
public:
    WindowController();
    ~WindowController() override;

    PivoraWindow* window() const { return window_; }

    // DocumentWindowControllerBase.
    std::shared_ptr<Shared> shared() const override { return shared_.lock(); }
    void setShared(const std::shared_ptr<Shared>& shared) override;
    void showWindow() override;
    void closeWindow() override;
    bool hasWindow() const override { return window_ != nullptr; }
    void setExcludedFromWindowsMenu(bool excluded) override { excludedFromWindowsMenu_ = excluded; }
    bool isExcludedFromWindowsMenu() const { return excludedFromWindowsMenu_; }
    void prepareForDocumentClose() override;
    bool didPrepareForDocumentClose() const override { return didPrepareForDocumentClose_; }

    // PivoraWindowKeyHandler.
    bool performEditingKeyEquivalent(const QKeyEvent& event) override;
    bool canHandleEditingShortcut() const override;
    bool togglePlayback() override;

    // Actions.
    void shutterPressed();
    void renderMovieClicked();
    void enterPresentation();
    void moveToStart();
    void positionForTutorial();
    void recordDeviceClicked();
    void deviceMirrorClicked();
    void performToolbarDropdownAction(ToolbarDropdownItemAction action);
    void selectInspectorTab(int index);
    int selectedInspectorTab() const;

    // Toolbar state, for the window's own views and for tests.
    QToolButton* renderMovieButton() const { return renderMovieButton_; }
    QToolButton* deviceMirrorButton() const { return deviceMirrorButton_; }
    QToolButton* recordDeviceButton() const { return recordDeviceButton_; }
    ExportImageToolbarItem* exportImageToolbarItem() const { return exportImageItem_; }
    // Enables or disables every toolbar item (the opening window keeps them off while it loads).
    void setToolbarEnabled(bool enabled);
    void showCaptureDevice(const std::string& name);
    void hideCaptureDevice();
    void updateWindowTitle();

signals:
    // The user asked to close the window; the application decides about saving.
    void closeRequested();
    void message(const QString& text);

private:
    void buildWindow();
    void bindToShared();
    void observeKeyframes();
    void observeCaptureDevices();
    void setAnimationState(int state);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::weak_ptr<Shared> shared_;
    QPointer<PivoraWindow> window_;
    QSplitter* contentSplit_ = nullptr;
    QSplitter* canvasSplit_ = nullptr;
    QStackedWidget* sidebar_ = nullptr;
    QButtonGroup* inspectorControl_ = nullptr;
    QToolButton* renderMovieButton_ = nullptr;
    QToolButton* deviceMirrorButton_ = nullptr;
    QToolButton* recordDeviceButton_ = nullptr;
    QAction* deviceMirrorAction_ = nullptr;
    QAction* recordDeviceAction_ = nullptr;
    ExportImageToolbarItem* exportImageItem_ = nullptr;
    NotificationObserverBag documentNotificationObservers_;
    NotificationObserverBag applicationObservers_;
    CancellableSet bin_;
    bool didPrepareForDocumentClose_ = false;
    bool excludedFromWindowsMenu_ = false;
    int lastSelected_ = 0;
};

}  // namespace pivora
