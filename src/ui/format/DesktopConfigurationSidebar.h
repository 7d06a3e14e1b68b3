// The simulated desktop of one computer or monitor screen, as the sidebar edits it.
//
// `DesktopPresetInspector` is the "Desktop" section of the selected-device page: the screen's
// desktop preset ("None", "Browser (Light)", "Browser (Dark)", "Window", "Custom") and "Configure…",
// which opens the Desktop page. `DesktopConfigurationSidebar` is that page: whether the desktop is
// drawn, the preset, the wallpaper (picker), light or dark appearance, the menu bar, the dock and its
// icons (picker), the content
// window with its address, and the window's traffic lights. Each change is one undo step ("Change
// Desktop") through `PivoraState::setDesktopScreenSettings`; `refresh` re-reads the document.
// Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace pivora {

class DesktopContentInspector;
class DesktopDockPicker;
class DesktopWallpaperPicker;
class Device;
class PivoraState;
class SidebarPopupButton;
struct DesktopScreenSettings;

// The stored desktop of the screen, or none.
std::optional<DesktopScreenSettings> storedDesktopScreenSettings(const PivoraState& state, const std::string& deviceID,
                                                                 const std::optional<std::string>& screenID);

class DesktopPresetInspector : public QWidget {
    Q_OBJECT
public:
    DesktopPresetInspector(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state,
                           std::function<void(std::optional<std::string>)> configure, QWidget* parent = nullptr);
    void refresh();
    SidebarPopupButton* presetPopup() const { return m_preset; }
    // Applies a built-in preset to the edited screen ("None" removes the desktop).
    void choosePreset(int preset);

private:
    std::weak_ptr<Device> m_device;
    std::weak_ptr<PivoraState> m_state;
    SidebarPopupButton* m_preset = nullptr;
};

class DesktopConfigurationSidebar : public QWidget {
    Q_OBJECT
public:
    DesktopConfigurationSidebar(const std::shared_ptr<PivoraState>& state, std::string deviceID,
                                std::optional<std::string> screenID, QWidget* parent = nullptr);
    ~DesktopConfigurationSidebar() override;
    void refresh();
    // The settings shown: the stored ones, else a new custom desktop.
    DesktopScreenSettings settings() const;
    void apply(const std::function<void(DesktopScreenSettings&)>& change);

    QCheckBox* enabledToggle() const { return m_enabled; }
    SidebarPopupButton* presetPopup() const { return m_preset; }
    DesktopWallpaperPicker* wallpaperPicker() const { return m_wallpaper; }
    DesktopDockPicker* dockPicker() const { return m_dockPicker; }
    // The settings a picker is trying out (a colour in the colour well), shown instead of the stored ones.
    const std::optional<DesktopScreenSettings>& previewSettings() const;
    SidebarPopupButton* appearancePopup() const { return m_appearance; }
    QCheckBox* menuBarToggle() const { return m_menuBar; }
    QCheckBox* dockToggle() const { return m_dock; }
    QCheckBox* browserToggle() const { return m_browser; }
    QLineEdit* addressField() const { return m_address; }
    QCheckBox* trafficLightsToggle() const { return m_trafficLights; }
    DesktopContentInspector* contentInspector() const { return m_content; }

private:
    std::weak_ptr<PivoraState> m_state;
    std::string m_deviceID;
    std::optional<std::string> m_screenID;
    QCheckBox* m_enabled = nullptr;
    SidebarPopupButton* m_preset = nullptr;
    DesktopWallpaperPicker* m_wallpaper = nullptr;
    DesktopDockPicker* m_dockPicker = nullptr;
    std::unique_ptr<std::optional<DesktopScreenSettings>> m_preview;
    SidebarPopupButton* m_appearance = nullptr;
    QCheckBox* m_menuBar = nullptr;
    QCheckBox* m_dock = nullptr;
    QCheckBox* m_browser = nullptr;
    QLineEdit* m_address = nullptr;
    QCheckBox* m_trafficLights = nullptr;
    DesktopContentInspector* m_content = nullptr;
};

}  // namespace pivora
