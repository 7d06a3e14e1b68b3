#include "ui/format/DesktopConfigurationSidebar.h"
#include "ui/format/DesktopContentControls.h"
#include "ui/format/DesktopDockPicker.h"
#include "ui/format/DesktopWallpaperPicker.h"

#include "model/screens/DesktopNamedPreset.h"
#include "model/screens/DesktopScreenSettings.h"
#include "scene/desktop/DeviceDesktopScreen.h"
#include "scene/devices/Device.h"
#include "state/DesktopCommandProgress.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/screencontent/DesktopPresetEdits.h"
#include "ui/format/SidebarControls.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pivora {

namespace {

constexpr const char* kActionName = "Change Desktop";

// The built-in choices, then the document's saved desktops, then (only to show it) the hand-made one.
std::vector<SidebarPopupButton::Option> presetOptions(const std::vector<DesktopNamedPreset>& saved, bool showsCurrent) {
    std::vector<SidebarPopupButton::Option> options{{"No desktop", int(DesktopScreenPreset::none)},
                                                    {"Browser – light", int(DesktopScreenPreset::browserLight)},
                                                    {"Browser – dark", int(DesktopScreenPreset::browserDark)},
                                                    {"Window", int(DesktopScreenPreset::window)}};
    for (const auto& preset : saved)
        options.push_back({QString::fromStdString(preset.name), QString::fromStdString(preset.id.uuidString())});
    if (showsCurrent) options.push_back({"Current Desktop", int(DesktopScreenPreset::custom), false});
    return options;
}

// What a chooser shows for settings: the saved desktop they are linked to, else their built-in
// preset, and "No desktop" whenever the desktop is off.
QVariant presetSelection(const DesktopScreenSettings& settings, const std::vector<DesktopNamedPreset>& saved) {
    if (settings.customPresetID)
        for (const auto& preset : saved)
            if (preset.id == *settings.customPresetID) return QString::fromStdString(preset.id.uuidString());
    return int(settings.isEnabled ? settings.preset : DesktopScreenPreset::none);
}

// A settings row: the title, space, and a switch.
QCheckBox* switchRow(QWidget* parent, QVBoxLayout* column, const QString& title, const char* name) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(title, row));
    line->addStretch(1);
    auto* box = new QCheckBox(row);
    box->setObjectName(name);
    box->setAccessibleName(title);
    line->addWidget(box);
    column->addWidget(row);
    return box;
}

QVBoxLayout* section(QWidget* parent, QVBoxLayout* column, const QString& title) {
    auto* heading = new QLabel(title, parent);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    column->addSpacing(6);
    column->addWidget(heading);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(body);
    return body;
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

DesktopScreenSettings fallbackDesktopScreenSettings() {
    DesktopScreenSettings settings;
    settings.applyPreset(DesktopScreenPreset::none);
    return settings;
}

// ---- DesktopPresetInspector ----------------------------------------------------------------------

DesktopPresetInspector::DesktopPresetInspector(const std::shared_ptr<Device>& device,
                                               const std::shared_ptr<PivoraState>& state,
                                               std::function<void(std::optional<std::string>)> configure,
                                               QWidget* parent)
    : QWidget(parent), m_device(device), m_state(state) {
    setObjectName("desktopPresetInspector");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_preset = new SidebarPopupButton(this);
    m_preset->setObjectName("desktopPreset");
    m_preset->setAccessibleName("Desktop preset");
    connect(m_preset, &SidebarPopupButton::valueChosen, this, [this](const QVariant& value) {
        if (value.typeId() == QMetaType::QString) {
            if (const auto id = Uuid::fromString(value.toString().toStdString())) chooseSaved(*id);
        } else {
            choosePreset(value.toInt());
        }
    });
    row->addWidget(m_preset, 1);
    auto* configureButton = new QPushButton("Configure…", this);
    configureButton->setObjectName("configureDesktop");
    configureButton->setToolTip("Customize Desktop");
    configureButton->setAccessibleName("Customize Desktop");
    connect(configureButton, &QPushButton::clicked, this, [this, configure] {
        auto d = m_device.lock();
        if (d && configure) configure(d->validSelectedScreenID());
    });
    row->addWidget(configureButton);
    m_configure = configureButton;
    refresh();
}

void DesktopPresetInspector::refresh() {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    const auto settings =
        storedDesktopScreenSettings(*state, device->id(), device->validSelectedScreenID()).value_or(fallbackDesktopScreenSettings());
    const auto& saved = state->values().desktopPresets;
    const QVariant selection = presetSelection(settings, saved);
    m_preset->setOptions(presetOptions(saved, selection == QVariant(int(DesktopScreenPreset::custom))));
    m_preset->setCurrentValue(selection);
    m_configure->setEnabled(settings.isEnabled);
}

void DesktopPresetInspector::choosePreset(int preset) {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    const auto screenID = device->validSelectedScreenID();
    auto settings = storedDesktopScreenSettings(*state, device->id(), screenID).value_or(fallbackDesktopScreenSettings());
    settings.applyPreset(DesktopScreenPreset(preset));
    state->setDesktopScreenSettings(device->id(), screenID, settings, kActionName);
    refresh();
}

void DesktopPresetInspector::chooseSaved(const Uuid& id) {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    const auto& saved = state->values().desktopPresets;
    const auto preset = std::find_if(saved.begin(), saved.end(), [&](const DesktopNamedPreset& p) { return p.id == id; });
    if (preset == saved.end()) return;
    const auto screenID = device->validSelectedScreenID();
    const auto previous = storedDesktopScreenSettings(*state, device->id(), screenID).value_or(fallbackDesktopScreenSettings());
    state->setDesktopScreenSettings(device->id(), screenID, settingsFromSavedPreset(*preset, previous), kActionName);
    refresh();
}

// ---- DesktopConfigurationSidebar -----------------------------------------------------------------

DesktopConfigurationSidebar::DesktopConfigurationSidebar(const std::shared_ptr<PivoraState>& state, std::string deviceID,
                                                         std::optional<std::string> screenID, QWidget* parent)
    : QWidget(parent), m_state(state), m_deviceID(std::move(deviceID)), m_screenID(std::move(screenID)) {
    setObjectName("desktopConfiguration");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName("desktopPresetName");
    m_name->setPlaceholderText("Preset Name");
    m_name->setAccessibleName("Preset name");
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (m_name->text().toStdString() != displayedPresetName()) renamePreset(m_name->text().toStdString());
    });
    column->addWidget(m_name);

    auto toggle = [this](QVBoxLayout* body, const QString& title, const char* name, auto write) {
        auto* box = switchRow(this, body, title, name);
        connect(box, &QCheckBox::toggled, this, [this, write](bool on) {
            apply([write, on](DesktopScreenSettings& s) { write(s, on); });
        });
        return box;
    };
    m_preview = std::make_unique<std::optional<DesktopScreenSettings>>();
    const Binding<DesktopScreenSettings> whole{[this] { return settings(); },
                                               [this](const DesktopScreenSettings& value) {
                                                   apply([&value](DesktopScreenSettings& s) { s = value; });
                                               }};

    auto* appearance = section(this, column, "Appearance");
    m_darkMode = toggle(appearance, "Dark Mode", "desktopDarkMode", [](DesktopScreenSettings& s, bool on) {
        s.appearance = on ? DesktopAppearance::dark : DesktopAppearance::light;
    });
    m_wallpaper = new DesktopWallpaperPicker(
        whole, [this](const std::optional<DesktopScreenSettings>& draft) { preview(draft); }, this);
    appearance->addWidget(m_wallpaper);
    m_menuBar = toggle(appearance, "Menu Bar", "desktopMenuBar", [](DesktopScreenSettings& s, bool on) { s.showsMenuBar = on; });

    auto* dock = section(this, column, "Dock");
    m_dock = toggle(dock, "Show Dock", "desktopDock", [](DesktopScreenSettings& s, bool on) { s.showsDock = on; });
    m_dockPicker = new DesktopDockPicker(whole, this);
    dock->addWidget(m_dockPicker);

    auto* window = section(this, column, "Window");
    m_browser = toggle(window, "Browser Frame", "desktopBrowser", [](DesktopScreenSettings& s, bool on) { s.showsBrowser = on; });
    m_addressRow = new QWidget(this);
    auto* addressLine = new QHBoxLayout(m_addressRow);
    addressLine->setContentsMargins(0, 0, 0, 0);
    m_address = new QLineEdit(m_addressRow);
    m_address->setObjectName("desktopAddress");
    m_address->setPlaceholderText("Address");
    addressLine->addWidget(m_address);
    connect(m_address, &QLineEdit::editingFinished, this, [this] {
        const std::string text = m_address->text().toStdString();
        if (text != settings().address) apply([text](DesktopScreenSettings& s) { s.address = text; });
    });
    window->addWidget(m_addressRow);
    m_trafficLights = toggle(window, "Traffic Light Buttons", "desktopTrafficLights",
                             [](DesktopScreenSettings& s, bool on) { s.showsTrafficLights = on; });
    m_trafficLightsRow = m_trafficLights->parentWidget();
    // How the clip under the playhead sits on this desktop.
    if (state)
        for (const auto& shown : state->values().shownDevices)
            if (auto device = std::dynamic_pointer_cast<Device>(shown); device && device->id() == m_deviceID) {
                auto* divider = new QFrame(this);
                divider->setFrameShape(QFrame::HLine);
                window->addWidget(divider);
                m_content = new DesktopContentInspector(device, state, m_screenID, this);
                window->addWidget(m_content);
            }
    refresh();
    m_address->setText(QString::fromStdString(settings().address));
    m_name->setText(QString::fromStdString(displayedPresetName()));
}

DesktopConfigurationSidebar::~DesktopConfigurationSidebar() = default;

void DesktopConfigurationSidebar::hideEvent(QHideEvent* event) {
    commitPendingFields();
    QWidget::hideEvent(event);
}

void DesktopConfigurationSidebar::commitPendingFields() {
    const std::string address = m_address->text().toStdString();
    if (m_addressRow->isVisibleTo(this) && address != settings().address)
        apply([address](DesktopScreenSettings& s) { s.address = address; });
    if (m_name->text().toStdString() != displayedPresetName()) renamePreset(m_name->text().toStdString());
}

const std::optional<DesktopScreenSettings>& DesktopConfigurationSidebar::previewSettings() const { return *m_preview; }

void DesktopConfigurationSidebar::preview(const std::optional<DesktopScreenSettings>& draft) {
    *m_preview = draft;
    // The screen's compositor shows the draft instead of the stored desktop; the document stays as it is.
    auto state = m_state.lock();
    if (!state) return;
    for (const auto& shown : state->values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown); device && device->id() == m_deviceID)
            previewDesktopScreenSettings(*device, m_screenID, draft);
}

DesktopScreenSettings DesktopConfigurationSidebar::settings() const {
    auto state = m_state.lock();
    if (!state) return fallbackDesktopScreenSettings();
    return storedDesktopScreenSettings(*state, m_deviceID, m_screenID).value_or(fallbackDesktopScreenSettings());
}

std::optional<DesktopNamedPreset> DesktopConfigurationSidebar::currentPreset() const {
    auto state = m_state.lock();
    const auto s = settings();
    if (!state || !s.customPresetID) return std::nullopt;
    for (const auto& preset : state->values().desktopPresets)
        if (preset.id == *s.customPresetID) return preset;
    return std::nullopt;
}

std::string DesktopConfigurationSidebar::displayedPresetName() const {
    if (const auto preset = currentPreset()) return preset->name;
    auto state = m_state.lock();
    return DesktopNamedPreset::nextCustomName(state ? state->values().desktopPresets : std::vector<DesktopNamedPreset>{});
}

void DesktopConfigurationSidebar::commit(const DesktopScreenSettings& settings, const std::string& name) {
    auto state = m_state.lock();
    if (!state) return;
    const auto preset = currentPreset();
    const auto change = [&] {
        customizeDesktop(*state, m_deviceID, m_screenID, settings, preset ? preset->id : m_draftID, name);
    };
    // A desktop command: the outermost one has the canvas draw the new desktop.
    const auto redraw = [&] {
        for (const auto& shown : state->values().shownDevices)
            if (auto device = std::dynamic_pointer_cast<Device>(shown); device && device->id() == m_deviceID)
                device->requestCanvasRedraw();
    };
    if (const auto& progress = state->values().desktopCommandProgress) progress->runCommand(change, redraw);
    else change();
    refresh();
}

void DesktopConfigurationSidebar::apply(const std::function<void(DesktopScreenSettings&)>& change) {
    auto settings = this->settings();
    change(settings);
    commit(settings, displayedPresetName());
}

void DesktopConfigurationSidebar::renamePreset(const std::string& name) {
    commit(settings(), name);
    m_name->setText(QString::fromStdString(displayedPresetName()));
}

void DesktopConfigurationSidebar::refresh() {
    const auto s = settings();
    auto set = [](QCheckBox* box, bool on) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    };
    set(m_darkMode, s.appearance == DesktopAppearance::dark);
    set(m_menuBar, s.showsMenuBar);
    set(m_dock, s.showsDock);
    set(m_browser, s.showsBrowser);
    set(m_trafficLights, s.showsTrafficLights);
    m_wallpaper->refresh();
    m_dockPicker->refresh();
    m_dockPicker->setVisible(s.showsDock);
    m_addressRow->setVisible(s.showsBrowser);
    m_trafficLightsRow->setVisible(!s.showsBrowser);
    if (!m_address->hasFocus()) m_address->setText(QString::fromStdString(s.address));
    if (!m_name->hasFocus()) m_name->setText(QString::fromStdString(displayedPresetName()));
    if (m_content) m_content->refresh();
}

}  // namespace pivora
