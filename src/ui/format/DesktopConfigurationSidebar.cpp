#include "ui/format/DesktopConfigurationSidebar.h"
#include "ui/format/DesktopContentControls.h"
#include "ui/format/DesktopDockPicker.h"
#include "ui/format/DesktopWallpaperPicker.h"

#include "model/screens/DesktopScreenSettings.h"
#include "scene/devices/Device.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/format/SidebarControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pivora {

namespace {

constexpr const char* kActionName = "Change Desktop";

std::vector<SidebarPopupButton::Option> presetOptions() {
    return {{"None", int(DesktopScreenPreset::none)},
            {"Browser (Light)", int(DesktopScreenPreset::browserLight)},
            {"Browser (Dark)", int(DesktopScreenPreset::browserDark)},
            {"Window", int(DesktopScreenPreset::window)},
            {"Custom", int(DesktopScreenPreset::custom)}};
}

}  // namespace

std::optional<DesktopScreenSettings> storedDesktopScreenSettings(const PivoraState& state, const std::string& deviceID,
                                                                 const std::optional<std::string>& screenID) {
    const auto& states = state.values().deviceStates;
    const auto it = states.find(deviceID);
    if (it == states.end()) return std::nullopt;
    const auto found = it->second.desktopScreens.find(screenID.value_or(DeviceState::primaryScreenKey));
    if (found == it->second.desktopScreens.end()) return std::nullopt;
    return found->second;
}

// ---- DesktopPresetInspector ----------------------------------------------------------------------

DesktopPresetInspector::DesktopPresetInspector(const std::shared_ptr<Device>& device,
                                               const std::shared_ptr<PivoraState>& state,
                                               std::function<void(std::optional<std::string>)> configure,
                                               QWidget* parent)
    : QWidget(parent), m_device(device), m_state(state) {
    setObjectName("desktopPresetInspector");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_preset = new SidebarPopupButton(this);
    m_preset->setObjectName("desktopPreset");
    m_preset->setOptions(presetOptions());
    connect(m_preset, &SidebarPopupButton::valueChosen, this, [this](const QVariant& value) { choosePreset(value.toInt()); });
    column->addWidget(m_preset);
    auto* configureButton = new QPushButton("Configure…", this);
    configureButton->setObjectName("configureDesktop");
    connect(configureButton, &QPushButton::clicked, this, [this, configure] {
        auto d = m_device.lock();
        if (d && configure) configure(d->validSelectedScreenID());
    });
    column->addWidget(configureButton);
    refresh();
}

void DesktopPresetInspector::refresh() {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    const auto settings = storedDesktopScreenSettings(*state, device->id(), device->validSelectedScreenID());
    m_preset->setCurrentValue(int(settings && settings->isEnabled ? settings->preset : DesktopScreenPreset::none));
}

void DesktopPresetInspector::choosePreset(int preset) {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    const auto screenID = device->validSelectedScreenID();
    if (DesktopScreenPreset(preset) == DesktopScreenPreset::none) {
        state->setDesktopScreenSettings(device->id(), screenID, std::nullopt, kActionName);
    } else {
        auto settings = storedDesktopScreenSettings(*state, device->id(), screenID).value_or(DesktopScreenSettings{});
        settings.applyPreset(DesktopScreenPreset(preset));
        state->setDesktopScreenSettings(device->id(), screenID, settings, kActionName);
    }
    refresh();
}

// ---- DesktopConfigurationSidebar -----------------------------------------------------------------

DesktopConfigurationSidebar::DesktopConfigurationSidebar(const std::shared_ptr<PivoraState>& state, std::string deviceID,
                                                         std::optional<std::string> screenID, QWidget* parent)
    : QWidget(parent), m_state(state), m_deviceID(std::move(deviceID)), m_screenID(std::move(screenID)) {
    setObjectName("desktopConfiguration");
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 8, 0, 0);
    auto toggle = [this](const char* name, auto member) {
        auto* box = new QCheckBox(this);
        box->setObjectName(name);
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            apply([member, on](DesktopScreenSettings& s) { s.*member = on; });
        });
        return box;
    };
    m_enabled = toggle("desktopEnabled", &DesktopScreenSettings::isEnabled);
    form->addRow("Show desktop", m_enabled);

    m_preset = new SidebarPopupButton(this);
    m_preset->setObjectName("desktopPreset");
    m_preset->setOptions(presetOptions());
    connect(m_preset, &SidebarPopupButton::valueChosen, this, [this](const QVariant& value) {
        apply([value](DesktopScreenSettings& s) { s.applyPreset(DesktopScreenPreset(value.toInt())); });
    });
    form->addRow("Preset", m_preset);

    m_preview = std::make_unique<std::optional<DesktopScreenSettings>>();
    const Binding<DesktopScreenSettings> whole{[this] { return settings(); },
                                               [this](const DesktopScreenSettings& value) {
                                                   apply([&value](DesktopScreenSettings& s) { s = value; });
                                               }};
    m_wallpaper = new DesktopWallpaperPicker(
        whole, [this](const std::optional<DesktopScreenSettings>& draft) { *m_preview = draft; }, this);
    form->addRow("Wallpaper", m_wallpaper);

    m_appearance = new SidebarPopupButton(this);
    m_appearance->setObjectName("desktopAppearance");
    m_appearance->setOptions({{"Light", int(DesktopAppearance::light)}, {"Dark", int(DesktopAppearance::dark)}});
    connect(m_appearance, &SidebarPopupButton::valueChosen, this, [this](const QVariant& value) {
        apply([value](DesktopScreenSettings& s) { s.appearance = DesktopAppearance(value.toInt()); });
    });
    form->addRow("Appearance", m_appearance);

    m_menuBar = toggle("desktopMenuBar", &DesktopScreenSettings::showsMenuBar);
    form->addRow("Menu bar", m_menuBar);
    m_dock = toggle("desktopDock", &DesktopScreenSettings::showsDock);
    form->addRow("Dock", m_dock);
    m_dockPicker = new DesktopDockPicker(whole, this);
    form->addRow("Dock icons", m_dockPicker);
    m_browser = toggle("desktopBrowser", &DesktopScreenSettings::showsBrowser);
    form->addRow("Browser window", m_browser);
    m_address = new QLineEdit(this);
    m_address->setObjectName("desktopAddress");
    m_address->setPlaceholderText("Address");
    connect(m_address, &QLineEdit::editingFinished, this, [this] {
        const std::string text = m_address->text().trimmed().toStdString();
        apply([text](DesktopScreenSettings& s) { s.address = text.empty() ? DesktopScreenSettings::defaultAddress() : text; });
    });
    form->addRow("Address", m_address);
    m_trafficLights = toggle("desktopTrafficLights", &DesktopScreenSettings::showsTrafficLights);
    form->addRow("Window buttons", m_trafficLights);
    // How the clip under the playhead sits on this desktop.
    if (state)
        for (const auto& shown : state->values().shownDevices)
            if (auto device = std::dynamic_pointer_cast<Device>(shown); device && device->id() == m_deviceID) {
                m_content = new DesktopContentInspector(device, state, m_screenID, this);
                form->addRow(m_content);
            }
    refresh();
}

DesktopConfigurationSidebar::~DesktopConfigurationSidebar() = default;

const std::optional<DesktopScreenSettings>& DesktopConfigurationSidebar::previewSettings() const { return *m_preview; }

DesktopScreenSettings DesktopConfigurationSidebar::settings() const {
    auto state = m_state.lock();
    if (!state) return {};
    return storedDesktopScreenSettings(*state, m_deviceID, m_screenID).value_or(DesktopScreenSettings{});
}

void DesktopConfigurationSidebar::apply(const std::function<void(DesktopScreenSettings&)>& change) {
    auto state = m_state.lock();
    if (!state) return;
    auto settings = this->settings();
    change(settings);
    state->setDesktopScreenSettings(m_deviceID, m_screenID, settings, kActionName);
    refresh();
}

void DesktopConfigurationSidebar::refresh() {
    const auto s = settings();
    auto set = [](QCheckBox* box, bool on) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    };
    set(m_enabled, s.isEnabled);
    set(m_menuBar, s.showsMenuBar);
    set(m_dock, s.showsDock);
    set(m_browser, s.showsBrowser);
    set(m_trafficLights, s.showsTrafficLights);
    m_preset->setCurrentValue(int(s.preset));
    m_wallpaper->refresh();
    m_dockPicker->refresh();
    m_dockPicker->setVisible(s.showsDock);
    m_appearance->setCurrentValue(int(s.appearance));
    if (!m_address->hasFocus()) m_address->setText(QString::fromStdString(s.address));
    m_address->setEnabled(s.showsBrowser);
    m_trafficLights->setEnabled(!s.showsBrowser);
    if (m_content) m_content->refresh();
}

}  // namespace pivora
