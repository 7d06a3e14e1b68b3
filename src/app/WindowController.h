// The controller of one document window. It builds the window (canvas above the timeline, the inspector
// column beside them, the toolbar), connects it to the document's hub, keeps toolbar buttons in step with
// the document (the movie button only while camera keyframes exist, the device buttons with connected
// capture devices) and carries the window's actions: the toolbar's, the menu commands, the keyboard
// nudges and the editing keys (ui/shell/WindowMenuCommands.h, KeyboardNudging.h, EditingShortcuts.h) and
// the inspector column (ui/shell/SidebarColumn.h). The canvas (ui/canvas/DocumentCanvas.h) is made with
// the window and setCanvas may replace it; the timeline plugs in through setTimelineController; until it
// does, its place shows a placeholder and the commands that need it are disabled. Main thread only;
// the document owns the controller.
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
#include "ui/shell/WindowMenuCommands.h"

class QToolButton;
class QAction;
class QStackedWidget;
class QSplitter;
class QButtonGroup;
class QMenuBar;
class QToolBar;
class QMenu;

namespace pivora {

class Shared;
class DocumentCanvas;
class ExportImageToolbarItem;
class InspectorSidebar;
class DraftCaptureRecorder;
class CameraTimelineStrip;
struct CommandItemSpec;

class WindowController final : public QObject,
                               public DocumentWindowControllerBase,
                               public PivoraWindowKeyHandler,
                               public WindowCommandContext,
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
    void validateMenuAction(QAction* action) override;

    // Actions.
    void shutterPressed();
    void renderMovieClicked();
    void enterPresentation();
    void moveToStart();
    void positionForTutorial();
    void recordDeviceClicked();
    void deviceMirrorClicked();
    // The help page of the maker's site, the maker's survey page (on the site, whose address is a
    // setting) and a still of the canvas on the clipboard for pasting elsewhere.
    void helpButtonClicked();
    void surveyClicked();
    void copyToPaste();
    void performToolbarDropdownAction(ToolbarDropdownItemAction action);
    // The canvas's clipboard, screen and recording commands (WindowControllerCanvasActions.cpp).
    void pasteOntoCanvas();
    void pasteSceneBackground();
    // Renders the canvas onto the clipboard; `notify` posts the desktop notice of a Copy.
    void copyCanvasImage(bool notify);
    void clearAllScreens();
    // Starts (on) or stops the draft capture movie of the canvas.
    void recordDraftCapture(bool on);
    DraftCaptureRecorder* draftCapture() const { return draftCapture_; }
    // The view in the canvas's place (the placeholder until the canvas plugs in).
    QWidget* canvasView() const;
    // The timeline strip in the timeline's place (camera track, screen filmstrip, playhead).
    CameraTimelineStrip* timelineStrip() const;

    // The inspector column: the sidebar at an index of the inspectors (nothing outside the list), the
    // segment the control shows now (-1 for none) and the column's controller.
    void selectInspectorTab(int index);
    int selectedInspectorTab() const;
    void showFormatInspector() override { selectInspectorTab(0); }
    InspectorSidebar* inspectorSidebar() const { return inspectorSidebar_; }

    // The window's parts that other areas build. Setting one puts its view in place of the placeholder.
    void setTimelineController(std::shared_ptr<WindowTimelineController> controller, QWidget* view = nullptr);
    void setCanvas(std::shared_ptr<WindowCanvas> canvas, QWidget* view = nullptr);

    // Adds the window's own commands to its menu bar (Edit, View, Timeline and Arrange items); once per
    // bar. The application's menus are found by title and only appended to.
    void installMenuCommands(QMenuBar* bar);
    WindowMenuCommands& menuCommands() { return *commands_; }
    // Runs menu validation on every command item of the bar now (as before a menu shows).
    void validateMenuCommands();
    // The editing keys; whether the event was consumed.
    bool handleEditingShortcut(const QKeyEvent& event);

    // WindowCommandContext.
    std::shared_ptr<PivoraState> documentState() const override;
    std::shared_ptr<NotificationCenter> documentNotificationCenter() const override;
    bool documentIsOpening() const override;
    WindowTimelineController* timelineController() const override { return timelineController_.get(); }
    WindowCanvas* canvas() const override { return canvas_.get(); }
    DocumentCanvas* documentCanvas() const { return documentCanvas_.get(); }
    const void* windowIdentity() const override { return this; }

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
    // The "Get Started" hint stands just before the movie export item while the user is new (first
    // launch, guide not seen, nothing exported) and the current document was never saved.
    static bool shouldShowGetStartedItem();
    // Lets keyboard nudging move shown devices through their placement operations (once per process;
    // a slot another area filled is kept).
    static void installDeviceNudging();
    void updateGetStartedItem(bool show);
    // The Get Started hint was clicked: tells the next step and retires the hint.
    void getStartedClicked();

signals:
    // The user asked to close the window; the application decides about saving.
    void closeRequested();
    void message(const QString& text);
    // The window took its document's hub (once, whenever the document is ready for it).
    void boundToShared();

private:
    void replaceCanvasSplitPane(int index, QWidget* view);
    void buildWindow();
    void bindToShared();
    void observeKeyframes();
    // The assistant segment's badge follows the agent connection and the assistant's models.
    void observeAgentStatus();
    void observeCaptureDevices();
    void setAnimationState(int state);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scheduleGetStartedItemUpdate();
    void addCommandItems(QMenu* menu, const std::vector<CommandItemSpec>& items);
    void validateCommandItems(QMenu* menu);

    std::weak_ptr<Shared> shared_;
    QPointer<PivoraWindow> window_;
    QSplitter* contentSplit_ = nullptr;
    QSplitter* canvasSplit_ = nullptr;
    QPointer<CameraTimelineStrip> timelineStrip_;
    QStackedWidget* sidebar_ = nullptr;
    QButtonGroup* inspectorControl_ = nullptr;
    InspectorSidebar* inspectorSidebar_ = nullptr;
    std::unique_ptr<WindowMenuCommands> commands_;
    std::shared_ptr<WindowTimelineController> timelineController_;
    std::shared_ptr<WindowCanvas> canvas_;
    // The window's own canvas, made with the window (setCanvas may put another in its place).
    std::shared_ptr<DocumentCanvas> documentCanvas_;
    std::vector<QPointer<QMenuBar>> commandMenuBars_;
    QPointer<QToolBar> toolbar_;
    AnyCancellable exportCountSubscription_;
    QToolButton* renderMovieButton_ = nullptr;
    QToolButton* deviceMirrorButton_ = nullptr;
    QToolButton* recordDeviceButton_ = nullptr;
    QAction* deviceMirrorAction_ = nullptr;
    QAction* recordDeviceAction_ = nullptr;
    ExportImageToolbarItem* exportImageItem_ = nullptr;
    DraftCaptureRecorder* draftCapture_ = nullptr;  // a child of the controller
    NotificationObserverBag documentNotificationObservers_;
    NotificationObserverBag applicationObservers_;
    CancellableSet bin_;
    bool assistantReady_ = false;
    bool didPrepareForDocumentClose_ = false;
    bool excludedFromWindowsMenu_ = false;
};

}  // namespace pivora
