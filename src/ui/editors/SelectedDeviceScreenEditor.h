// The "Screen" section of the selected-device page. It edits one screen of the device at a time
// (the primary screen, or an additional display picked in "Display") and shows, top to bottom:
// the display picker, the screen's name and pixel size, its media card, the desktop inspector while
// the screen shows a simulated desktop, the audio and hold
// controls of the video clip under the playhead, the presentation controls ("Scroll" or "As
// Window" with the window's scale and offset), the additional screen's scroll, the primary
// screen's scroll in percent, the corner radius and the artboard editor.
//
// The presentation of the clip under the playhead is stored on the clip, undoable ("Change Video
// Presentation"); without a clip it is the user-wide still-image setting of `ContentWindowDefaults`.
// A drag on a placement field previews each value on the screen and stores one value, with one
// undo step, when it ends (or when the clip under the playhead changes, or the editor goes away).
//
// The editor holds no document data; `refresh` re-reads the device and the document (the sidebar
// calls it after every change). Main thread only.
#pragma once

#include "model/screens/DeviceScreenContentUnit.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "util/Binding.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace pivora {

class ArtboardEditor;
class Device;
class BrowserDeviceInspector;
class DesktopContentInspector;
class DeviceScreen;
class InspectorField;
class InspectorGridView;
class PivoraState;
class ScreenContentMediaSection;
class ScreenVideoAudioControls;
class SidebarPopupButton;

struct ScreenEditorInputs {
    Binding<std::optional<double>> cornerRadius;
    bool isShowingArtboard = false;
    Binding<double> artboardLevitation;
    Binding<std::optional<double>> screenshotScrollMax;
    Binding<std::optional<double>> screenshotScroll;
};

// The name and pixel size a screen's size row shows.
struct ScreenSizeInfo {
    std::string name;
    double width = 0;
    double height = 0;
};

// The size row of the device's edited screen, or none (universal and browser-window devices, no
// known size).
std::optional<ScreenSizeInfo> screenSizeInfo(const Device& device, const PivoraState& state);

// The scroll range of an additional screen: what its picture under the playhead leaves to scroll
// (0 when the content fits or is not a picture).
double additionalScreenMaximumScroll(const DeviceScreen& screen);

// The scroll control of one additional screen: a "Scroll" slider over the screen's range and "Add
// Scroll Animation"; nothing at all while the content fits the screen.
class AdditionalScreenScrollEditor : public QWidget {
    Q_OBJECT
public:
    explicit AdditionalScreenScrollEditor(const std::shared_ptr<DeviceScreen>& screen, QWidget* parent = nullptr);
    void refresh();
    double scroll() const;
    void setScroll(double value);
    void addScrollAnimation();
    QSlider* slider() const { return m_slider; }
    QPushButton* addButton() const { return m_add; }

private:
    std::weak_ptr<DeviceScreen> m_screen;
    double m_maximum = 0;
    QSlider* m_slider = nullptr;
    QPushButton* m_add = nullptr;
};

// A screen's name and pixel size with a menu that copies the size.
class ScreenSizeExportRow : public QWidget {
    Q_OBJECT
public:
    explicit ScreenSizeExportRow(QWidget* parent = nullptr);
    void setInfo(const ScreenSizeInfo& info);
    QLabel* sizeLabel() const { return m_size; }
    // The clipboard texts of the menu's three entries.
    static QString sizeText(const ScreenSizeInfo& info);
    static QString svgText(const ScreenSizeInfo& info);
    static QString frameText(const ScreenSizeInfo& info);

private:
    ScreenSizeInfo m_info;
    QLabel* m_name = nullptr;
    QLabel* m_size = nullptr;
    QToolButton* m_menu = nullptr;
};

class SelectedDeviceScreenEditor : public QWidget {
    Q_OBJECT
public:
    SelectedDeviceScreenEditor(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state,
                               ScreenEditorInputs inputs, QWidget* parent = nullptr);
    ~SelectedDeviceScreenEditor() override;

    void refresh();

    // The clip under the playhead of the edited screen when it is a video (or a held video).
    const std::optional<DeviceScreenContentUnit>& activeVideoUnit() const { return m_activeVideoUnit; }
    ScreenVideoPresentation::Mode presentationMode() const { return m_mode; }
    const ContentWindowPlacement& windowPlacement() const { return m_placement; }
    bool isRefreshingScreenContent() const { return m_refreshing; }
    bool showsPresentationControls() const;
    bool isDesktopScreen() const;

    // Presentation operations (the popup and the placement fields call them).
    void syncPresentationControls();
    void setPresentationMode(ScreenVideoPresentation::Mode mode);
    void setPlacementScale(double value);
    void setPlacementOffsetX(double value);
    void setPlacementOffsetY(double value);
    void beginPlacementDrag();
    void commitPlacementDrag();

    double scrollPercent() const;
    void setScrollPercent(double percent);

    QComboBox* displayPicker() const { return m_display; }
    ScreenSizeExportRow* sizeRow() const { return m_sizeRow; }
    ScreenContentMediaSection* media() const { return m_media; }
    AdditionalScreenScrollEditor* additionalScroll() const { return m_additionalScroll; }
    DesktopContentInspector* desktopInspector() const { return m_desktopInspector; }
    BrowserDeviceInspector* browserInspector() const { return m_browser; }
    ScreenVideoAudioControls* audioControls() const { return m_audio; }
    QCheckBox* holdToggle() const { return m_hold; }
    SidebarPopupButton* presentationPopup() const { return m_presentation; }
    InspectorField* placementField(int index) const { return m_placementFields[index]; }
    InspectorField* scrollField() const { return m_scrollField; }
    QSlider* cornersSlider() const { return m_corners; }
    ArtboardEditor* artboardEditor() const { return m_artboard; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<std::string> editedScreenID() const;
    std::shared_ptr<DeviceScreen> selectedAdditionalScreen() const;
    std::optional<DeviceScreenContentUnit> videoUnitAtPlayhead() const;
    void refreshActiveVideoUnit();
    void rebuildScreenRows();
    void rebuildVideoRows();
    void rebuildDesktopRows();
    void setPlacementValue(int slot, double value);
    void refreshScreenContentForPresentation();
    void showPresentation();

    std::weak_ptr<Device> m_device;
    std::weak_ptr<PivoraState> m_state;
    ScreenEditorInputs m_inputs;

    ScreenVideoPresentation::Mode m_mode = ScreenVideoPresentation::Mode::scroll;
    ContentWindowPlacement m_placement;
    bool m_refreshing = false;
    std::optional<std::pair<DeviceScreenContentUnit, ScreenVideoPresentation>> m_placementDrag;
    std::optional<DeviceScreenContentUnit> m_activeVideoUnit;
    std::optional<std::optional<std::string>> m_builtScreenID;

    QComboBox* m_display = nullptr;
    ScreenSizeExportRow* m_sizeRow = nullptr;
    QWidget* m_screenRows = nullptr;
    ScreenContentMediaSection* m_media = nullptr;
    AdditionalScreenScrollEditor* m_additionalScroll = nullptr;
    QWidget* m_desktopRows = nullptr;
    DesktopContentInspector* m_desktopInspector = nullptr;
    BrowserDeviceInspector* m_browser = nullptr;
    std::optional<std::optional<std::string>> m_desktopScreenID;
    QWidget* m_videoRows = nullptr;
    ScreenVideoAudioControls* m_audio = nullptr;
    QCheckBox* m_hold = nullptr;
    QWidget* m_presentationRows = nullptr;
    QProgressBar* m_progress = nullptr;
    SidebarPopupButton* m_presentation = nullptr;
    InspectorGridView* m_placementGrid = nullptr;
    InspectorField* m_placementFields[3] = {nullptr, nullptr, nullptr};
    InspectorGridView* m_scrollGrid = nullptr;
    InspectorField* m_scrollField = nullptr;
    QWidget* m_cornersRow = nullptr;
    QSlider* m_corners = nullptr;
    ArtboardEditor* m_artboard = nullptr;
};

}  // namespace pivora
