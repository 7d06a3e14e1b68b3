// The simulated desktop of one computer or monitor screen, as the sidebar edits it.
//
// `DesktopPresetInspector` is the "Desktop" section of the selected-device page: the screen's
// preset ("No desktop", the built-in browser and window desktops, and the document's saved
// desktops) and the configure button, which opens the Desktop page. Choosing is one undo step
// ("Change Desktop") through `PivoraState::setDesktopScreenSettings`.
//
// `DesktopConfigurationSidebar` is that page: the name the desktop is saved under, then Appearance
// (dark mode, wallpaper picker, menu bar), Dock (shown, dock picker) and Window (browser frame with
// its address, or the window's buttons, and how the clip sits on the desktop). Every edit saves the
// screen's desktop as a named preset of the document, one undo step "Customize Desktop"; a screen not
// yet linked to a saved desktop gets a new one ("Custom N"). `refresh` re-reads the document. Main
// thread only.
#pragma once

#include "platform/foundation/Uuid.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace pivora {

class DesktopContentInspector;
class DesktopDockPicker;
class DesktopWallpaperPicker;
class Device;
class PivoraState;
class SidebarPopupButton;
struct DesktopNamedPreset;
struct DesktopScreenSettings;

// The stored desktop of the screen, or none.
std::optional<DesktopScreenSettings> storedDesktopScreenSettings(const PivoraState& state, const std::string& deviceID,
                                                                 const std::optional<std::string>& screenID);
// What a screen without a stored desktop shows: the default desktop, switched off.
DesktopScreenSettings fallbackDesktopScreenSettings();

class DesktopPresetInspector : public QWidget {
    Q_OBJECT
public:
    DesktopPresetInspector(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state,
                           std::function<void(std::optional<std::string>)> configure, QWidget* parent = nullptr);
    void refresh();
    SidebarPopupButton* presetPopup() const { return m_preset; }
    QWidget* configureButton() const { return m_configure; }
    // Applies a built-in preset to the edited screen ("No desktop" switches it off).
    void choosePreset(int preset);
    // Makes the screen show a saved desktop; nothing when no saved desktop has that id.
    void chooseSaved(const Uuid& id);

private:
    std::weak_ptr<Device> m_device;
    std::weak_ptr<PivoraState> m_state;
    SidebarPopupButton* m_preset = nullptr;
    QWidget* m_configure = nullptr;
};

class DesktopConfigurationSidebar : public QWidget {
    Q_OBJECT
public:
    DesktopConfigurationSidebar(const std::shared_ptr<PivoraState>& state, std::string deviceID,
                                std::optional<std::string> screenID, QWidget* parent = nullptr);
    ~DesktopConfigurationSidebar() override;
    void refresh();
    // The settings shown: the stored ones, else the default desktop switched off.
    DesktopScreenSettings settings() const;
    // Commits changed settings under the current saved desktop's name (or a new "Custom N").
    void apply(const std::function<void(DesktopScreenSettings&)>& change);
    // The saved desktop the screen is linked to, if any.
    std::optional<DesktopNamedPreset> currentPreset() const;
    std::string displayedPresetName() const;
    // Saves the shown settings under this name (trimmed; empty keeps the saved name).
    void renamePreset(const std::string& name);
    const Uuid& draftID() const { return m_draftID; }

    QLineEdit* presetNameField() const { return m_name; }
    DesktopWallpaperPicker* wallpaperPicker() const { return m_wallpaper; }
    DesktopDockPicker* dockPicker() const { return m_dockPicker; }
    QCheckBox* darkModeToggle() const { return m_darkMode; }
    QCheckBox* menuBarToggle() const { return m_menuBar; }
    QCheckBox* dockToggle() const { return m_dock; }
    QCheckBox* browserToggle() const { return m_browser; }
    QLineEdit* addressField() const { return m_address; }
    QCheckBox* trafficLightsToggle() const { return m_trafficLights; }
    DesktopContentInspector* contentInspector() const { return m_content; }
    // The settings a picker is trying out (a colour in the colour well), shown instead of the stored ones.
    const std::optional<DesktopScreenSettings>& previewSettings() const;
    // Shows settings being tried on the screen without changing the document; none ends it.
    void preview(const std::optional<DesktopScreenSettings>& draft);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void commit(const DesktopScreenSettings& settings, const std::string& name);
    void commitPendingFields();

    std::weak_ptr<PivoraState> m_state;
    std::string m_deviceID;
    std::optional<std::string> m_screenID;
    Uuid m_draftID = Uuid::random();
    QLineEdit* m_name = nullptr;
    DesktopWallpaperPicker* m_wallpaper = nullptr;
    DesktopDockPicker* m_dockPicker = nullptr;
    std::unique_ptr<std::optional<DesktopScreenSettings>> m_preview;
    QCheckBox* m_darkMode = nullptr;
    QCheckBox* m_menuBar = nullptr;
    QCheckBox* m_dock = nullptr;
    QCheckBox* m_browser = nullptr;
    QWidget* m_addressRow = nullptr;
    QLineEdit* m_address = nullptr;
    QWidget* m_trafficLightsRow = nullptr;
    QCheckBox* m_trafficLights = nullptr;
    DesktopContentInspector* m_content = nullptr;
};

}  // namespace pivora
