// The format sidebar: the inspector tab of a document window in which the user edits the scene.
//
// `FormatSidebarController` is what the window puts in its "Format" column once the document's hub
// is known: a scroll view holding `FormatSidebarView`. The view shows one page at a time, chosen
// from the document on every change: the main page (the device list and the folding panels
// Background, Devices & Shadows and Environment, whose open states live in "sbpanels"), the page of
// the selected device or prop, or the page of what is selected on the timeline. Every control edits
// the document through the state's or the device's operations, each edit one undo step, and every
// page follows the document when it changes elsewhere (the view listens to the document's
// notifications and to the state's and devices' changes, and re-reads them in the next turn).
//
// Adding, selecting and removing devices go through the canvas that shows the document (a
// `DeviceDelegate`); `FormatSidebarView::canvasDelegate()` is where the canvas registers itself.
// Main thread only; the view holds the hub and the state weakly.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"

class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace pivora {

class CameraConfigEditor;
class CanvasViewController;
class ChevronSidebarView;
class Device;
class DeviceDelegate;
class DeviceSidebarEditor;
class EnvironmentSidebarEditor;
class MaterialContentsEditor;
class BackgroundSidebarEditor;
class PivoraState;
class ScenePickerSheet;
class SelectedDeviceSidebarEditor;
class Shared;
class SidebarDeviceList;
class SidebarNavigationHeader;
struct SceneContextMenuRequest;

// Which folding panels of the main page are open ("sbpanels").
struct SidebarPanel {
    bool background = false;
    bool environment = false;
    bool animationSettings = false;
    bool deviceStyle = false;
    bool camera = false;
    bool gettingStarted = true;
    bool selectedDevice = true;
    bool quickExport = false;

    static constexpr const char* defaultsKey = "sbpanels";
    // The stored value; the default when nothing (or a value missing a key) is stored.
    static SidebarPanel load();
    void store() const;
    friend bool operator==(const SidebarPanel&, const SidebarPanel&) = default;
};

class FormatSidebarView : public QWidget {
    Q_OBJECT
public:
    enum class Page { main, selectedDevice, selectedProp, animation, editTarget, fade, desktop };
    // The device screen whose desktop is being configured (no screen id: the primary screen).
    struct DesktopEditorTarget {
        std::string deviceID;
        std::optional<std::string> screenID;
        friend bool operator==(const DesktopEditorTarget&, const DesktopEditorTarget&) = default;
    };
    enum class ManualEditTarget { camera, transform, lidRotation, levitation };

    FormatSidebarView(const std::shared_ptr<Shared>& shared, QWidget* parent = nullptr);
    ~FormatSidebarView() override;

    // The canvas of a hub, registered by the canvas at start-up; without it the first shown
    // device's canvas is asked.
    using CanvasDelegateLookup = std::function<std::shared_ptr<DeviceDelegate>(const Shared&)>;
    static CanvasDelegateLookup& canvasDelegate();

    Page page() const { return m_page; }
    QWidget* pageWidget() const { return m_pageWidget; }
    QProgressBar* desktopProgressBar() const { return m_desktopProgress; }
    SidebarNavigationHeader* header() const { return m_header; }
    SidebarDeviceList* deviceList() const { return m_deviceList; }
    SelectedDeviceSidebarEditor* deviceEditor() const { return m_deviceEditor; }
    EnvironmentSidebarEditor* environmentEditor() const { return m_environmentEditor; }
    BackgroundSidebarEditor* backgroundEditor() const { return m_backgroundEditor; }
    DeviceSidebarEditor* deviceStyleEditor() const { return m_deviceStyleEditor; }
    // The camera editor of the Camera panel or of the camera edit-target page, while one is shown.
    CameraConfigEditor* cameraEditor() const;
    ChevronSidebarView* panel(const std::string& name) const;

    // Re-reads the document now (the view also does it by itself one turn after a change).
    void refresh();

    // The Fade and Desktop pages: opened by the Background panel's fade presets, by a device's
    // Desktop section and by "rs.desktopInspectorRequested"; closed by their back buttons, by a
    // change of the selected device and by a new timeline selection.
    bool showsFadeEditor() const { return m_showsFadeEditor; }
    void setFadeEditorShown(bool shown);
    const std::optional<DesktopEditorTarget>& desktopEditorTarget() const { return m_desktopEditorTarget; }
    void setDesktopEditorTarget(std::optional<DesktopEditorTarget> target);
    // A label editor asked for the selected device: its "labels" section opens.
    void handleSceneLabelEditorRequest(const std::optional<struct SceneLabelEditorRequest>& request);

    // Queries and actions of the sidebar.
    bool timelineSelectionIsEmpty() const;
    std::optional<ManualEditTarget> manualEditTarget() const;
    std::string animationPageTitle() const;
    void clearTimelineSelection();
    void selectDeviceFromList(const std::shared_ptr<Device>& device);
    void removeDeviceFromList(const std::shared_ptr<Device>& device);
    // Opens the scene picker sheet; the chosen scene's device is added to the document.
    void addDeviceFromList();
    // Opens the scene picker sheet to add a device, or to replace the given one.
    void openScenePicker(const std::shared_ptr<Device>& replaceDevice);
    // The open scene picker sheet, or null.
    ScenePickerSheet* scenePicker() const;
    // Adds the device of a catalogue scene through the canvas and selects it; false without a canvas.
    bool addDevice(const std::string& sceneName);
    void deselectDevice();
    void duplicateDevice(const std::shared_ptr<Device>& device, const std::string& location);
    void removeDevice(const std::shared_ptr<Device>& device, const std::string& location);

    // The lid, levitation, scroll and appearance values the pages bind to.
    std::shared_ptr<Device> lidTargetDevice() const;
    std::optional<double> lidRotation() const;
    void setLidRotation(std::optional<double> rotation);
    // The selected device, else the first shown one; its levitation at the playhead.
    std::shared_ptr<Device> levitationDevice() const;
    double levitation() const;
    void setLevitation(double value);

signals:
    void pageChanged();
    // A device was asked to be replaced (the scene picker for a replacement opens).
    void replacementRequested(const QString& deviceID);

private:
    void scheduleRefresh();
    void observeDevices();
    void rebuildPage(Page page, const std::string& key);
    QWidget* makeMainPage();
    QWidget* makeDevicePage(const std::shared_ptr<Device>& device, bool prop);
    QWidget* makeAnimationPage();
    QWidget* makeEditTargetPage(ManualEditTarget target);
    void handleSceneContextMenuRequest(const SceneContextMenuRequest& request);
    std::shared_ptr<DeviceDelegate> deviceDelegate() const;
    // The canvas of the window showing the document, or null.
    std::shared_ptr<CanvasViewController> canvas() const;
    QWidget* makeCameraEditor(bool transformOnly, QWidget* parent);
    std::vector<std::shared_ptr<Device>> shownDevices() const;

    std::weak_ptr<Shared> m_shared;
    std::weak_ptr<PivoraState> m_state;
    Page m_page = Page::main;
    std::string m_pageKey;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_pageWidget = nullptr;
    QProgressBar* m_desktopProgress = nullptr;
    SidebarNavigationHeader* m_header = nullptr;
    SidebarDeviceList* m_deviceList = nullptr;
    SelectedDeviceSidebarEditor* m_deviceEditor = nullptr;
    EnvironmentSidebarEditor* m_environmentEditor = nullptr;
    BackgroundSidebarEditor* m_backgroundEditor = nullptr;
    DeviceSidebarEditor* m_deviceStyleEditor = nullptr;
    QPointer<CameraConfigEditor> m_cameraEditor;
    QPointer<ScenePickerSheet> m_scenePicker;
    std::map<std::string, ChevronSidebarView*> m_panels;
    std::function<void()> m_pageRefresh;
    bool m_refreshScheduled = false;
    NotificationObserverBag m_observers;
    CancellableSet m_subscriptions;
    CancellableSet m_deviceSubscriptions;
    std::vector<std::weak_ptr<Device>> m_observedDevices;
    std::optional<double> m_reflectionDragStart;
    bool m_showsFadeEditor = false;
    std::optional<DesktopEditorTarget> m_desktopEditorTarget;
    std::optional<std::string> m_lastSelectedDeviceID;
    bool m_lastTimelineSelectionEmpty = true;
    QWidget* makeFadePage();
    // The scene fade editor of the Fade page.
    QWidget* makeDesktopPage(const DesktopEditorTarget& target);
};

class FormatSidebarController : public QWidget {
    Q_OBJECT
public:
    explicit FormatSidebarController(QWidget* parent = nullptr);
    // The window hands in the document's hub; the sidebar is built once, when a hub with a state
    // arrives. Without one the column stays empty.
    void setShared(const std::shared_ptr<Shared>& shared);
    FormatSidebarView* sidebarView() const { return m_view; }
    // Puts every device's complete artboard back on its screen and records "Flatten artboard".
    void flattenArtboard();

private:
    void installSidebar();
    std::weak_ptr<Shared> m_shared;
    QScrollArea* m_scroll = nullptr;
    FormatSidebarView* m_view = nullptr;
};

}  // namespace pivora
