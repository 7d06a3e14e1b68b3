// The sidebar page of the selected device: collapsible sections "Screen", the lid (titled by the
// lid's control name, else "Lid"), "Appearance", "Position & Scale" and the three actions "Replace
// Device", "Duplicate Device" and "Delete Device". Which sections are open is kept per device in
// the user default "deviceSidebarExpandedSections" (device id to the ids of its open sections; a
// device with none open has no entry). The page of a prop (`SelectedPropSidebarEditor`) has only
// the appearance and transform sections and the duplicate and delete actions.
//
// The page owns no document data: it reads and writes through the bindings and actions its host
// (the format sidebar) hands in, each write one undo step of the document. `refresh` shows the
// current values again after the document changed. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Color.h"
#include "ui/format/SidebarControls.h"
#include "util/ColorPickerPresets.h"

class QCheckBox;
class QSlider;

namespace pivora {

class BrowserDeviceInspector;
class ChevronSidebarView;
class Device;
class InspectorField;
class PivoraState;
class ScreenContentMediaSection;
class SelectedDeviceScreenEditor;
class DesktopPresetInspector;
class SelectedDeviceEditor;
class SidebarActionButton;

struct SelectedDevicePageInputs {
    Binding<std::optional<Color>> deviceColor;
    Binding<std::optional<Color>> bandColor;
    Binding<bool> clayEnabled;
    Binding<bool> showGlass;
    ColorPickerPresets colorPresets;
    ColorPickerPresets bandColorPresets;
    Binding<std::optional<double>> lidRotation;
    Binding<std::optional<double>> cornerRadius;
    Binding<std::optional<double>> screenshotScrollMax;
    Binding<std::optional<double>> screenshotScroll;
    bool isShowingArtboard = false;
    Binding<double> artboardLevitation;
    std::function<void()> duplicate;
    std::function<void()> requestReplacement;
    std::function<void()> remove;
    // Opens the Desktop page for the device and a screen (none: the primary screen).
    std::function<void(std::optional<std::string>)> configureDesktop;
    // The "3D labels" section's content; none leaves the section out.
    std::function<QWidget*()> labelEditor;
};

// The store of open sections per device.
struct DeviceSidebarExpandedSections {
    static constexpr const char* key = "deviceSidebarExpandedSections";
    static std::map<std::string, std::set<std::string>> read();
    static void write(const std::map<std::string, std::set<std::string>>& sections);
    static bool isExpanded(const std::string& deviceID, const std::string& section);
    static void setExpanded(const std::string& deviceID, const std::string& section, bool expanded);
};

// Whether the device's model has a hinge whose lid joints resolve and lid settings: only then is
// its lid edited.
bool deviceHasEditableLid(const Device& device);
// The case colour presets of the page: the host's categories with "Official Device Colors" holding
// the model's own colours, named by the model's colour names.
ColorPickerPresets caseColorPresets(const ColorPickerPresets& base, const Device& device);

class SelectedDeviceSidebarEditor : public QWidget {
    Q_OBJECT
public:
    enum class Kind { device, prop };
    SelectedDeviceSidebarEditor(const std::shared_ptr<Device>& device, SelectedDevicePageInputs inputs,
                                Kind kind = Kind::device, QWidget* parent = nullptr);
    void refresh();

    ChevronSidebarView* section(const std::string& identifier) const;
    ColorWell* caseColorWell() const { return m_caseColor; }
    ColorWell* bandColorWell() const { return m_bandColor; }
    QCheckBox* clayToggle() const { return m_clay; }
    QCheckBox* glassToggle() const { return m_glass; }
    InspectorField* lidRotationField() const { return m_lidField; }
    SelectedDeviceEditor* transformEditor() const { return m_transform; }
    ScreenContentMediaSection* screenMedia() const;
    SelectedDeviceScreenEditor* screenEditor() const { return m_screenEditor; }
    DesktopPresetInspector* desktopInspector() const { return m_desktop; }
    BrowserDeviceInspector* browserInspector() const { return m_browser; }
    SidebarActionButton* replaceButton() const { return m_replace; }
    SidebarActionButton* duplicateButton() const { return m_duplicate; }
    SidebarActionButton* deleteButton() const { return m_delete; }

private:
    ChevronSidebarView* addSection(const std::string& identifier, const QString& title, const QString& symbol,
                                   bool animatable, std::function<QWidget*()> content);
    QWidget* makeScreenSection();
    QWidget* makeLidSection();
    QWidget* makeAppearanceSection();

    std::weak_ptr<Device> m_device;
    std::string m_deviceID;
    SelectedDevicePageInputs m_inputs;
    std::map<std::string, ChevronSidebarView*> m_sections;
    ColorWell* m_caseColor = nullptr;
    ColorWell* m_bandColor = nullptr;
    QCheckBox* m_clay = nullptr;
    QCheckBox* m_glass = nullptr;
    InspectorField* m_lidField = nullptr;
    SelectedDeviceEditor* m_transform = nullptr;
    SelectedDeviceScreenEditor* m_screenEditor = nullptr;
    DesktopPresetInspector* m_desktop = nullptr;
    BrowserDeviceInspector* m_browser = nullptr;
    SidebarActionButton* m_replace = nullptr;
    SidebarActionButton* m_duplicate = nullptr;
    SidebarActionButton* m_delete = nullptr;
};

}  // namespace pivora
