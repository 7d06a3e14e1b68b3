#include "ui/editors/SelectedDeviceScreenEditor.h"
#include "ui/format/BrowserDevicePanel.h"
#include "ui/format/DesktopContentControls.h"

#include "model/screens/ContentWindowDefaults.h"
#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/ScreenScrollGeometry.h"
#include "model/screens/ScreenVideoHolds.h"
#include "scene/devices/ContentWindowRendering.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/editors/MediaCards.h"
#include "ui/editors/VideoAudioControls.h"
#include "ui/format/DeviceSidebarEditor.h"
#include "ui/format/SidebarControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

// Sliders work in whole steps; scroll values keep four decimals through them.
constexpr double kScrollSteps = 10000;

QWidget* labelledRow(const QString& title, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, row));
    layout->addStretch(1);
    control->setParent(row);
    layout->addWidget(control, 1);
    return row;
}

std::string screenKey(const std::optional<std::string>& screenID) {
    return screenID.value_or(DeviceState::primaryScreenKey);
}

}  // namespace

// ---- size row ------------------------------------------------------------------------------------

std::optional<ScreenSizeInfo> screenSizeInfo(const Device& device, const PivoraState& state) {
    const auto& metadata = device.metadata();
    if (metadata.isUniversal || device.isBrowserWindowDevice()) return std::nullopt;
    if (const auto screenID = device.validSelectedScreenID()) {
        for (const auto& screen : device.deviceScreens())
            if (screen->metadata().id == *screenID)
                return ScreenSizeInfo{screen->metadata().name, screen->metadata().pixelSize.width,
                                      screen->metadata().pixelSize.height};
    }
    const std::string name = metadata.model.value_or("Screen");
    if (device.usesExplicitPoses()) {
        const auto size = device.effectivePrimaryScreenSize();
        if (!size) return std::nullopt;
        return ScreenSizeInfo{name, size->width, size->height};
    }
    if (!metadata.screenSize || metadata.screenSize->width <= 0 || metadata.screenSize->height <= 0)
        return std::nullopt;
    double w = metadata.screenSize->width;
    double h = metadata.screenSize->height;
    const auto& config = metadata.orientationConfig.value_or(OrientationConfig::defaultConfiguration());
    if (config.supported.size() >= 2) {
        const bool landscape = state.values().orientation == Orientation::landscape;
        if (landscape != (w >= h)) std::swap(w, h);
    }
    return ScreenSizeInfo{name, w, h};
}

ScreenSizeExportRow::ScreenSizeExportRow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_name = new QLabel(this);
    m_name->setObjectName("screenName");
    m_size = new QLabel(this);
    m_size->setObjectName("screenPixelSize");
    m_size->setForegroundRole(QPalette::PlaceholderText);
    m_menu = new QToolButton(this);
    m_menu->setText("Copy");
    m_menu->setToolTip("Copy the screen size");
    m_menu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_menu);
    auto copy = [this](QString (*text)(const ScreenSizeInfo&)) {
        return [this, text] { QApplication::clipboard()->setText(text(m_info)); };
    };
    connect(menu->addAction("Copy Size"), &QAction::triggered, this, copy(&ScreenSizeExportRow::sizeText));
    connect(menu->addAction("Copy as SVG"), &QAction::triggered, this, copy(&ScreenSizeExportRow::svgText));
    connect(menu->addAction("Copy as Frame"), &QAction::triggered, this, copy(&ScreenSizeExportRow::frameText));
    m_menu->setMenu(menu);
    layout->addWidget(m_name);
    layout->addStretch(1);
    layout->addWidget(m_size);
    layout->addWidget(m_menu);
}

void ScreenSizeExportRow::setInfo(const ScreenSizeInfo& info) {
    m_info = info;
    m_name->setText(QString::fromStdString(info.name));
    m_size->setText(sizeText(info));
}

QString ScreenSizeExportRow::sizeText(const ScreenSizeInfo& info) {
    return QString("%1 × %2").arg(std::lround(info.width)).arg(std::lround(info.height));
}

QString ScreenSizeExportRow::svgText(const ScreenSizeInfo& info) {
    const auto w = std::lround(info.width);
    const auto h = std::lround(info.height);
    return QString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                   "<rect width=\"%1\" height=\"%2\" fill=\"#FFFFFF\"/></svg>")
        .arg(w)
        .arg(h);
}

QString ScreenSizeExportRow::frameText(const ScreenSizeInfo& info) {
    QString name = QString::fromStdString(info.name);
    name.replace('\\', "\\\\").replace('"', "\\\"");
    return QString("{\"type\":\"FRAME\",\"name\":\"%1\",\"width\":%2,\"height\":%3}")
        .arg(name)
        .arg(std::lround(info.width))
        .arg(std::lround(info.height));
}

// ---- additional screen scroll --------------------------------------------------------------------

double additionalScreenMaximumScroll(const DeviceScreen& screen) {
    auto device = std::dynamic_pointer_cast<Device>(screen.device());
    auto state = device ? device->documentState() : nullptr;
    if (!state) return 0;
    const auto units = state->screenContentUnits(device->id(), screen.metadata().id);
    const double time = state->sceneTime();
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        if (time < it->start || time > it->end()) continue;
        const auto* image = it->content.asImage();
        if (!image || !image->image) return 0;
        const Size content{double(image->image->width()), double(image->image->height())};
        const auto geometry = ScreenScrollGeometry::make(state->values().orientation, content, screen.metadata().pixelSize);
        return geometry.canScroll ? std::max(0.0, geometry.maximumScroll.value_or(0)) : 0;
    }
    return 0;
}

AdditionalScreenScrollEditor::AdditionalScreenScrollEditor(const std::shared_ptr<DeviceScreen>& screen, QWidget* parent)
    : QWidget(parent), m_screen(screen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName("additionalScreenScroll");
    m_slider->setRange(0, int(kScrollSteps));
    column->addWidget(labelledRow("Scroll", m_slider, this));
    m_add = new QPushButton("Add Scroll Animation", this);
    m_add->setObjectName("addScrollAnimation");
    column->addWidget(m_add);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) { setScroll(step / kScrollSteps * m_maximum); });
    connect(m_add, &QPushButton::clicked, this, [this] { addScrollAnimation(); });
    refresh();
}

void AdditionalScreenScrollEditor::refresh() {
    auto screen = m_screen.lock();
    m_maximum = screen ? additionalScreenMaximumScroll(*screen) : 0;
    // A screen whose content fits shows nothing at all.
    setVisible(m_maximum > 0);
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(m_maximum > 0 ? int(std::lround(scroll() / m_maximum * kScrollSteps)) : 0);
}

double AdditionalScreenScrollEditor::scroll() const {
    auto screen = m_screen.lock();
    auto device = screen ? std::dynamic_pointer_cast<Device>(screen->device()) : nullptr;
    auto state = device ? device->documentState() : nullptr;
    if (!state) return 0;
    return state->screenScroll(device->id(), screen->metadata().id, state->sceneTime()).value_or(0);
}

void AdditionalScreenScrollEditor::setScroll(double value) {
    auto screen = m_screen.lock();
    auto device = screen ? std::dynamic_pointer_cast<Device>(screen->device()) : nullptr;
    auto state = device ? device->documentState() : nullptr;
    if (!state) return;
    state->setScreenScroll(value, device->id(), screen->metadata().id, state->sceneTime());
}

void AdditionalScreenScrollEditor::addScrollAnimation() {
    auto screen = m_screen.lock();
    auto device = screen ? std::dynamic_pointer_cast<Device>(screen->device()) : nullptr;
    auto state = device ? device->documentState() : nullptr;
    if (!state) return;
    const double time = state->sceneTime();
    const double start = state->screenScroll(device->id(), screen->metadata().id, time).value_or(0);
    state->addScreenScrollUnit(device->id(), screen->metadata().id, time, start, additionalScreenMaximumScroll(*screen),
                               3);
}

// ---- the editor ----------------------------------------------------------------------------------

SelectedDeviceScreenEditor::SelectedDeviceScreenEditor(const std::shared_ptr<Device>& device,
                                                       const std::shared_ptr<PivoraState>& state,
                                                       ScreenEditorInputs inputs, QWidget* parent)
    : QWidget(parent), m_device(device), m_state(state), m_inputs(std::move(inputs)) {
    setObjectName("screenEditor");
    m_mode = ContentWindowDefaults::isEnabled() ? ScreenVideoPresentation::Mode::window
                                                : ScreenVideoPresentation::Mode::scroll;
    m_placement = ContentWindowDefaults::placement();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // 1. Display picker: the first entry stands for the primary screen.
    const auto& screens = device ? device->metadata().screens : std::nullopt;
    if (screens && screens->size() >= 2) {
        m_display = new QComboBox;
        m_display->setObjectName("displayPicker");
        for (size_t i = 0; i < screens->size(); ++i)
            m_display->addItem(QString::fromStdString((*screens)[i].name),
                               i == 0 ? QVariant() : QVariant(QString::fromStdString((*screens)[i].id)));
        connect(m_display, &QComboBox::activated, this, [this](int index) {
            auto d = m_device.lock();
            if (!d) return;
            const QVariant value = m_display->itemData(index);
            d->selectScreen(value.isValid() ? std::optional<std::string>(value.toString().toStdString())
                                            : std::nullopt);
            refresh();
        });
        column->addWidget(labelledRow("Display", m_display, this));
    }

    // 2. Screen size.
    m_sizeRow = new ScreenSizeExportRow(this);
    column->addWidget(m_sizeRow);

    // The website of a browser window: its address, captures and page size.
    if (device && device->isBrowserWindowDevice()) {
        m_browser = new BrowserDeviceInspector(device, m_state.lock(), BrowserDeviceInspector::Section::screen, this);
        column->addWidget(m_browser);
    }

    // 3. Media of the edited screen (rebuilt when the edited screen changes).
    m_screenRows = new QWidget(this);
    new QVBoxLayout(m_screenRows);
    m_screenRows->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_screenRows);

    // The desktop inspector, while the edited screen shows a simulated desktop (rebuilt per screen).
    m_desktopRows = new QWidget(this);
    new QVBoxLayout(m_desktopRows);
    m_desktopRows->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_desktopRows);

    // 4. Audio and hold of the video under the playhead (rebuilt when that clip changes).
    m_videoRows = new QWidget(this);
    new QVBoxLayout(m_videoRows);
    m_videoRows->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_videoRows);

    // 5. Presentation.
    m_presentationRows = new QWidget(this);
    auto* presentation = new QVBoxLayout(m_presentationRows);
    presentation->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_presentationRows);
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(6);
    m_progress->setTextVisible(false);
    m_progress->hide();
    presentation->addWidget(m_progress);
    m_presentation = new SidebarPopupButton(m_presentationRows);
    m_presentation->setObjectName("screenPresentation");
    m_presentation->setOptions({{"Scroll", int(ScreenVideoPresentation::Mode::scroll)},
                                {"As Window", int(ScreenVideoPresentation::Mode::window)}});
    connect(m_presentation, &SidebarPopupButton::valueChosen, this, [this](const QVariant& value) {
        setPresentationMode(ScreenVideoPresentation::Mode(value.toInt()));
    });
    presentation->addWidget(m_presentation);
    m_placementGrid = new InspectorGridView(m_presentationRows);
    const char* labels[3] = {"Scale", "X", "Y"};
    for (int slot = 0; slot < 3; ++slot) {
        auto* field = makeWindowPlacementField(slot, m_placementGrid);
        field->setObjectName(QString("placement") + labels[slot]);
        connect(field, &InspectorField::valueEdited, this, [this, slot](double v) { setPlacementValue(slot, v); });
        connect(field, &InspectorField::dragStarted, this, [this] { beginPlacementDrag(); });
        connect(field, &InspectorField::dragEnded, this, [this] { commitPlacementDrag(); });
        m_placementGrid->addItem(field);
        m_placementFields[slot] = field;
    }
    presentation->addWidget(m_placementGrid);
    column->addWidget(m_presentationRows);

    // 6. The primary screen's scroll, in whole percent.
    m_scrollGrid = new InspectorGridView(this);
    m_scrollField = makeScrollPercentField(m_scrollGrid);
    m_scrollField->setObjectName("screenScroll");
    connect(m_scrollField, &InspectorField::valueEdited, this, [this](double p) { setScrollPercent(p); });
    m_scrollGrid->addItem(m_scrollField);
    column->addWidget(m_scrollGrid);

    // 7. Corners, for models with corner-adjustable planes.
    const auto& model = device ? device->deviceModel() : nullptr;
    if (model && model->nodes && !model->nodes->cornerAdjustables.empty()) {
        m_corners = new QSlider(Qt::Horizontal);
        m_corners->setObjectName("corners");
        m_corners->setRange(0, 1000);
        connect(m_corners, &QSlider::valueChanged, this, [this](int value) {
            if (!m_corners->signalsBlocked()) m_inputs.cornerRadius.write(value / 100.0);
        });
        m_cornersRow = labelledRow("Corners", m_corners, this);
        column->addWidget(m_cornersRow);
    }

    // 8. Artboard.
    if (m_inputs.isShowingArtboard) {
        m_artboard = new ArtboardEditor(m_inputs.artboardLevitation, this);
        column->addWidget(m_artboard);
    }

    refreshActiveVideoUnit();
    syncPresentationControls();
    refresh();
}

SelectedDeviceScreenEditor::~SelectedDeviceScreenEditor() { commitPlacementDrag(); }

void SelectedDeviceScreenEditor::hideEvent(QHideEvent* event) {
    commitPlacementDrag();
    QWidget::hideEvent(event);
}

std::optional<std::string> SelectedDeviceScreenEditor::editedScreenID() const {
    auto device = m_device.lock();
    return device ? device->validSelectedScreenID() : std::nullopt;
}

std::shared_ptr<DeviceScreen> SelectedDeviceScreenEditor::selectedAdditionalScreen() const {
    auto device = m_device.lock();
    const auto id = editedScreenID();
    if (!device || !id) return nullptr;
    for (const auto& screen : device->deviceScreens())
        if (screen->metadata().id == *id) return screen;
    return nullptr;
}

bool SelectedDeviceScreenEditor::isDesktopScreen() const {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return false;
    const auto& states = state->values().deviceStates;
    const auto it = states.find(device->id());
    return it != states.end() && it->second.desktopScreens.count(screenKey(editedScreenID())) > 0;
}

bool SelectedDeviceScreenEditor::showsPresentationControls() const {
    if (m_activeVideoUnit) return true;
    auto device = m_device.lock();
    return device && deviceNameSupportsDesktopScreen(device->metadata().model);
}

std::optional<DeviceScreenContentUnit> SelectedDeviceScreenEditor::videoUnitAtPlayhead() const {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return std::nullopt;
    return screenVideoUnit(state->screenContentUnits(device->id(), editedScreenID()), state->sceneTime(),
                           state->totalDuration());
}

void SelectedDeviceScreenEditor::refreshActiveVideoUnit() {
    const auto unit = videoUnitAtPlayhead();
    if (unit == m_activeVideoUnit) return;
    // The same clip with new settings: its rows stay (a drag on them goes on) and read it afresh.
    if (unit && m_activeVideoUnit && unit->id == m_activeVideoUnit->id) {
        m_activeVideoUnit = unit;
        if (!m_placementDrag) syncPresentationControls();
        return;
    }
    // A drag in progress belongs to the previous clip.
    commitPlacementDrag();
    m_activeVideoUnit = videoUnitAtPlayhead();
    syncPresentationControls();
    rebuildVideoRows();
}

void SelectedDeviceScreenEditor::rebuildScreenRows() {
    auto device = m_device.lock();
    const auto screenID = editedScreenID();
    if (m_builtScreenID && *m_builtScreenID == screenID) return;
    m_builtScreenID = screenID;
    auto* layout = m_screenRows->layout();
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    m_media = nullptr;
    m_additionalScroll = nullptr;
    if (!device) return;
    // The edited screen's media card; an additional screen also has its own scroll.
    if (auto screen = selectedAdditionalScreen()) {
        m_media = new ScreenContentMediaSection(screen, m_screenRows);
        layout->addWidget(m_media);
        m_additionalScroll = new AdditionalScreenScrollEditor(screen, m_screenRows);
        layout->addWidget(m_additionalScroll);
    } else {
        m_media = new ScreenContentMediaSection(device, m_screenRows);
        layout->addWidget(m_media);
    }
}

void SelectedDeviceScreenEditor::rebuildDesktopRows() {
    // Set while the edited screen shows a desktop: that screen's id (none for the primary screen).
    std::optional<std::optional<std::string>> screenID;
    if (isDesktopScreen()) screenID.emplace(editedScreenID());
    if (screenID == m_desktopScreenID) return;
    m_desktopScreenID = screenID;
    auto* layout = m_desktopRows->layout();
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    m_desktopInspector = nullptr;
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!screenID || !device || !state) return;
    m_desktopInspector = new DesktopContentInspector(device, state, *screenID, m_desktopRows);
    layout->addWidget(m_desktopInspector);
}

void SelectedDeviceScreenEditor::rebuildVideoRows() {
    auto* layout = m_videoRows->layout();
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    m_audio = nullptr;
    m_hold = nullptr;
    auto state = m_state.lock();
    m_videoRows->setVisible(m_activeVideoUnit.has_value());
    if (!m_activeVideoUnit || !state) return;
    m_audio = new ScreenVideoAudioControls(state, *m_activeVideoUnit, m_videoRows);
    layout->addWidget(m_audio);
    m_hold = new QCheckBox;
    m_hold->setObjectName("holdVideoFrames");
    m_hold->setAccessibleName("Hold first and last frames");
    // The unit as it was when the row was built; the next refresh rebuilds it.
    const DeviceScreenContentUnit unit = *m_activeVideoUnit;
    m_hold->setChecked(unit.isVideo() && unit.holdsVideoFrames());
    std::weak_ptr<PivoraState> weakState = state;
    connect(m_hold, &QCheckBox::toggled, this, [weakState, unit](bool on) {
        if (auto s = weakState.lock()) s->setHoldVideoFrames(on, unit);
    });
    layout->addWidget(labelledRow("Hold first and last frames", m_hold, m_videoRows));
}

void SelectedDeviceScreenEditor::refresh() {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    refreshActiveVideoUnit();
    const auto screenID = editedScreenID();
    if (m_builtScreenID && *m_builtScreenID != screenID) {
        commitPlacementDrag();
        syncPresentationControls();
    }
    rebuildScreenRows();
    rebuildDesktopRows();
    if (m_desktopInspector) m_desktopInspector->refresh();
    if (m_browser) m_browser->refresh();

    if (m_display) {
        const QSignalBlocker blocker(m_display);
        int index = 0;
        for (int i = 1; i < m_display->count(); ++i)
            if (screenID && m_display->itemData(i).toString().toStdString() == *screenID) index = i;
        m_display->setCurrentIndex(index);
    }
    const auto size = screenSizeInfo(*device, *state);
    m_sizeRow->setVisible(size.has_value());
    if (size) m_sizeRow->setInfo(*size);
    if (m_media) m_media->refresh();

    const bool desktop = isDesktopScreen();
    const bool additional = selectedAdditionalScreen() != nullptr;
    const bool scrollPresentation = !showsPresentationControls() || m_mode == ScreenVideoPresentation::Mode::scroll;
    if (m_additionalScroll) {
        if (scrollPresentation && !desktop) m_additionalScroll->refresh();
        else m_additionalScroll->hide();
    }
    if (m_audio) m_audio->refresh();

    m_presentationRows->setVisible(!desktop && showsPresentationControls() && (!additional || m_activeVideoUnit));
    showPresentation();

    const bool canScroll = device->metadata().supportsScreenScroll &&
                           (m_inputs.screenshotScroll().has_value() || m_activeVideoUnit.has_value());
    m_scrollGrid->setVisible(!desktop && canScroll && scrollPresentation && !additional);
    m_scrollField->setValue(scrollPercent());

    if (m_corners) {
        const QSignalBlocker blocker(m_corners);
        m_corners->setValue(int(std::lround(m_inputs.cornerRadius().value_or(0) * 100)));
    }
    if (m_artboard) m_artboard->refresh();
}

void SelectedDeviceScreenEditor::showPresentation() {
    m_progress->setVisible(m_refreshing);
    m_presentation->setEnabled(!m_refreshing);
    m_presentation->setCurrentValue(int(m_mode));
    m_placementGrid->setVisible(m_mode == ScreenVideoPresentation::Mode::window);
    m_placementFields[0]->setValue(m_placement.scale);
    m_placementFields[1]->setValue(m_placement.offsetX);
    m_placementFields[2]->setValue(m_placement.offsetY);
}

// ---- presentation --------------------------------------------------------------------------------

void SelectedDeviceScreenEditor::syncPresentationControls() {
    if (m_placementDrag) return;
    if (!m_activeVideoUnit) {
        m_mode = ContentWindowDefaults::isEnabled() ? ScreenVideoPresentation::Mode::window
                                                    : ScreenVideoPresentation::Mode::scroll;
        m_placement = ContentWindowDefaults::placement();
    } else {
        const auto presentation = m_activeVideoUnit->videoPresentation.value_or(ScreenVideoPresentation::neutral());
        m_mode = presentation.mode;
        m_placement = presentation.placement;
    }
    if (m_presentation) showPresentation();
}

void SelectedDeviceScreenEditor::setPresentationMode(ScreenVideoPresentation::Mode mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    if (!m_activeVideoUnit) {
        ContentWindowDefaults::setEnabled(mode == ScreenVideoPresentation::Mode::window);
        refreshScreenContentForPresentation();
    } else if (auto state = m_state.lock()) {
        const auto placement =
            m_activeVideoUnit->videoPresentation.value_or(ScreenVideoPresentation::neutral()).placement;
        state->setVideoPresentation(
            ScreenVideoPresentation::clamped(mode, placement.scale, placement.offsetX, placement.offsetY),
            *m_activeVideoUnit);
    }
    showPresentation();
    refresh();
}

void SelectedDeviceScreenEditor::refreshScreenContentForPresentation() {
    auto device = m_device.lock();
    if (!device || !device->screenContents().asImage()) return;
    m_refreshing = true;
    showPresentation();
    QPointer<SelectedDeviceScreenEditor> self = this;
    std::weak_ptr<Device> weakDevice = device;
    // One turn later the picture is drawn again from its original, now with or without the window.
    QTimer::singleShot(0, this, [self, weakDevice] {
        if (auto d = weakDevice.lock(); d && d->screenContents().asImage()) rerenderContentWindow(*d);
        if (!self) return;
        self->m_refreshing = false;
        self->showPresentation();
    });
}

void SelectedDeviceScreenEditor::setPlacementScale(double value) { setPlacementValue(0, value); }
void SelectedDeviceScreenEditor::setPlacementOffsetX(double value) { setPlacementValue(1, value); }
void SelectedDeviceScreenEditor::setPlacementOffsetY(double value) { setPlacementValue(2, value); }

void SelectedDeviceScreenEditor::setPlacementValue(int slot, double value) {
    ContentWindowPlacement placement = m_placement;
    (slot == 0 ? placement.scale : slot == 1 ? placement.offsetX : placement.offsetY) = value;
    const std::optional<DeviceScreenContentUnit> unit =
        m_placementDrag ? std::optional<DeviceScreenContentUnit>(m_placementDrag->first) : m_activeVideoUnit;
    if (!unit) {
        ContentWindowDefaults::storePlacement(placement);
        m_placement = ContentWindowDefaults::placement();
        if (auto device = m_device.lock()) scheduleContentWindowTransform(*device);
        showPresentation();
        return;
    }
    const auto mode = m_placementDrag
                          ? m_placementDrag->second.mode
                          : unit->videoPresentation.value_or(ScreenVideoPresentation::neutral()).mode;
    const auto presentation =
        ScreenVideoPresentation::clamped(mode, placement.scale, placement.offsetX, placement.offsetY);
    m_placement = presentation.placement;
    auto state = m_state.lock();
    if (m_placementDrag) {
        m_placementDrag->second = presentation;
        // Shown on the screen only; the document takes the value when the drag ends.
        auto device = m_device.lock();
        if (device && !unit->screenID) device->setVideoPresentation(presentation);
    } else if (state) {
        state->setVideoPresentation(presentation, *unit);
    }
    showPresentation();
}

void SelectedDeviceScreenEditor::beginPlacementDrag() {
    if (!m_activeVideoUnit) return;
    m_placementDrag = std::make_pair(*m_activeVideoUnit,
                                     m_activeVideoUnit->videoPresentation.value_or(ScreenVideoPresentation::neutral()));
}

void SelectedDeviceScreenEditor::commitPlacementDrag() {
    if (!m_placementDrag) return;
    const auto drag = *m_placementDrag;
    m_placementDrag.reset();
    if (auto state = m_state.lock()) state->setVideoPresentation(drag.second, drag.first);
}

// ---- primary scroll ------------------------------------------------------------------------------

namespace {
double scrollMaximum(const ScreenEditorInputs& inputs, const PivoraState* state, const std::string& deviceID) {
    if (const auto max = inputs.screenshotScrollMax()) return std::max(*max, 0.0001);
    if (state) {
        const auto& maxes = state->values().deviceScreenScrollMaxes;
        if (const auto it = maxes.find(deviceID); it != maxes.end()) return std::max(it->second, 0.0001);
    }
    return 1;
}
}  // namespace

double SelectedDeviceScreenEditor::scrollPercent() const {
    auto device = m_device.lock();
    auto state = m_state.lock();
    const double max = scrollMaximum(m_inputs, state.get(), device ? device->id() : std::string());
    return std::clamp(m_inputs.screenshotScroll().value_or(0) / max * 100, 0.0, 100.0);
}

void SelectedDeviceScreenEditor::setScrollPercent(double percent) {
    if (!m_inputs.screenshotScroll().has_value() && !m_activeVideoUnit) return;
    auto device = m_device.lock();
    auto state = m_state.lock();
    const double max = scrollMaximum(m_inputs, state.get(), device ? device->id() : std::string());
    m_inputs.screenshotScroll.write(std::clamp(percent, 0.0, 100.0) / 100 * max);
}

}  // namespace pivora
