#include "ui/format/DesktopContentControls.h"

#include "scene/desktop/DesktopScreenCompositor.h"
#include "scene/desktop/DeviceDesktopScreen.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/screencontent/DesktopPresentationEdits.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/DesktopConfigurationSidebar.h"
#include "ui/format/DesktopWindowPlacementEditor.h"
#include "ui/format/SidebarControls.h"

#include "model/devices/DeviceMetadata.h"
#include "model/screens/DesktopScreenSettings.h"

#include <QImage>

#include <QVBoxLayout>

#include <algorithm>

namespace pivora {

InspectorField* makeWindowPlacementField(int slot, QWidget* parent) {
    struct Row {
        const char* label;
        double low, high;
        int digits;
    };
    static const Row rows[3] = {{"Scale", 0.1, 3.0, 2}, {"X", -1, 1, 3}, {"Y", -1, 1, 3}};
    const Row& row = rows[std::clamp(slot, 0, 2)];
    InspectorField::Options options;
    options.range = std::make_pair(row.low, row.high);
    options.dragMultiplier = 0.001;
    options.keyMultiplier = 0.01;
    options.fractionDigits = row.digits;
    return new InspectorField(row.label, options, parent);
}

InspectorField* makeScrollPercentField(QWidget* parent) {
    InspectorField::Options options;
    options.range = std::make_pair(0.0, 100.0);
    options.dragMultiplier = 0.001;
    options.keyMultiplier = 0.1;
    options.fractionDigits = 0;
    return new InspectorField("Scroll", options, parent);
}

DesktopContentInspector::DesktopContentInspector(const std::shared_ptr<Device>& device,
                                                 const std::shared_ptr<PivoraState>& state,
                                                 std::optional<std::string> screenID, QWidget* parent)
    : QWidget(parent), m_device(device), m_state(state), m_screenID(std::move(screenID)) {
    setObjectName("desktopContentInspector");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_mode = new SidebarPopupButton(this);
    m_mode->setObjectName("desktopPresentation");
    m_mode->setAccessibleName("Screen presentation");
    m_mode->setOptions({{"Scroll", int(ScreenVideoPresentation::Mode::scroll)},
                        {"As Window", int(ScreenVideoPresentation::Mode::window)}});
    connect(m_mode, &SidebarPopupButton::valueChosen, this,
            [this](const QVariant& value) { setMode(ScreenVideoPresentation::Mode(value.toInt())); });
    column->addWidget(m_mode);

    m_placementGrid = new InspectorGridView(this);
    for (int slot = 0; slot < 3; ++slot) {
        auto* field = makeWindowPlacementField(slot, m_placementGrid);
        connect(field, &InspectorField::valueEdited, this, [this, slot](double v) { setPlacementComponent(slot, v); });
        connect(field, &InspectorField::dragStarted, this, [this] { beginPlacementDrag(); });
        connect(field, &InspectorField::dragEnded, this, [this] { commitPlacementDrag(); });
        m_placementGrid->addItem(field);
        m_fields[slot] = field;
    }
    column->addWidget(m_placementGrid);

    Binding<ContentWindowPlacement> placement{
        [this] { return m_presentation.placement; },
        [this](const ContentWindowPlacement& p) {
            writePresentation({ScreenVideoPresentation::Mode::window, p});
        }};
    m_diagram = new DesktopWindowPlacementEditor(
        std::move(placement), [this] { beginPlacementDrag(); }, [this] { commitPlacementDrag(); }, this);
    column->addWidget(m_diagram);

    m_scrollGrid = new InspectorGridView(this);
    m_scroll = makeScrollPercentField(m_scrollGrid);
    connect(m_scroll, &InspectorField::valueEdited, this, [this](double p) { setScrollPercent(p); });
    connect(m_scroll, &InspectorField::dragStarted, this, [this] { beginScrollDrag(); });
    connect(m_scroll, &InspectorField::dragEnded, this, [this] { commitScrollDrag(); });
    m_scrollGrid->addItem(m_scroll);
    column->addWidget(m_scrollGrid);
    refresh();
}

DesktopContentInspector::~DesktopContentInspector() {
    commitPlacementDrag();
    commitScrollDrag();
}

void DesktopContentInspector::hideEvent(QHideEvent* event) {
    commitPlacementDrag();
    commitScrollDrag();
    QWidget::hideEvent(event);
}

std::optional<DeviceScreenContentUnit> DesktopContentInspector::resolveActiveUnit() const {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return std::nullopt;
    const auto units = state->screenContentUnits(device->id(), m_screenID);
    const double time = state->sceneTime();
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        if (it->start > time || time >= it->end()) continue;
        if (!it->content.asImage() && !it->content.asVideo()) return std::nullopt;
        return *it;
    }
    return std::nullopt;
}

void DesktopContentInspector::syncActiveUnit() {
    const auto unit = resolveActiveUnit();
    if (unit == m_activeUnit) return;
    // The clip being dragged changes under the preview; it stays the one inspected.
    if (m_placementDrag && unit && unit->id == m_placementDrag->first.id) {
        m_activeUnit = unit;
        return;
    }
    // An edit in progress belongs to the clip it started on.
    commitPlacementDrag();
    m_activeUnit = unit;
    m_presentation = unit ? effectiveDesktopPresentation(*unit) : ScreenVideoPresentation::neutral();
}

double DesktopContentInspector::maximumScroll() const {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return 0;
    if (m_screenID) {
        for (const auto& screen : device->deviceScreens())
            if (screen->metadata().id == *m_screenID) return screen->maximumScroll();
        return 0;
    }
    const auto& maxes = state->values().deviceScreenScrollMaxes;
    const auto it = maxes.find(device->id());
    return it == maxes.end() ? 0 : it->second;
}

void DesktopContentInspector::refresh() {
    syncActiveUnit();
    if (!m_activeUnit) {
        setVisible(false);
        return;
    }
    setVisible(true);
    showPresentation(m_presentation);
    m_scrollGrid->setVisible(maximumScroll() > 0);
    m_scroll->setValue(scrollPercent());
    m_diagram->setLayoutGeometry(m_presentation.mode == ScreenVideoPresentation::Mode::window ? placementGeometry()
                                                                                              : std::nullopt);
    if (auto device = m_device.lock(); device)
        if (auto state = m_state.lock())
            m_diagram->setSettings(
                storedDesktopScreenSettings(*state, device->id(), m_screenID).value_or(DesktopScreenSettings{}));
    m_diagram->refresh();
}

std::optional<DesktopPlacementGeometry> DesktopContentInspector::placementGeometry() const {
    auto device = m_device.lock();
    if (!device || !m_activeUnit) return std::nullopt;
    // The primary screen's compositor publishes the geometry it composes with.
    if (!m_screenID)
        if (auto compositor = desktopScreenCompositor(*device); compositor && compositor->geometry.get())
            return *compositor->geometry.get();
    Size screen = device->metadata().screenSize.value_or(Size{0, 0});
    if (m_screenID) {
        screen = Size{0, 0};
        for (const auto& s : device->deviceScreens())
            if (s->metadata().id == *m_screenID) screen = s->metadata().pixelSize;
    }
    if (!(screen.width > 0) || !(screen.height > 0)) return std::nullopt;
    DesktopPlacementGeometry geometry{screen, screen, false};
    if (const auto* image = m_activeUnit->content.asImage(); image && image->image)
        geometry.sourceSize = image->logicalSize.value_or(Size{double(image->image->width()), double(image->image->height())});
    else if (m_activeUnit->content.asVideo())
        geometry.isVideo = true;  // shown at the screen's proportions until the video's own size is known here
    return geometry;
}

void DesktopContentInspector::showPresentation(const ScreenVideoPresentation& presentation) {
    m_mode->setCurrentValue(int(presentation.mode));
    m_placementGrid->setVisible(presentation.mode == ScreenVideoPresentation::Mode::window);
    m_fields[0]->setValue(presentation.placement.scale);
    m_fields[1]->setValue(presentation.placement.offsetX);
    m_fields[2]->setValue(presentation.placement.offsetY);
}

void DesktopContentInspector::writePresentation(const ScreenVideoPresentation& wanted) {
    const auto target = m_placementDrag ? std::optional(m_placementDrag->first) : m_activeUnit;
    auto state = m_state.lock();
    if (!target || !state) return;
    m_presentation = ScreenVideoPresentation::clamped(wanted.mode, wanted.placement.scale, wanted.placement.offsetX,
                                                      wanted.placement.offsetY);
    if (m_placementDrag) {
        // Shown on the clip without an undo step; stored as one when the drag ends.
        m_placementDrag->second = m_presentation;
        applyClipDesktopPresentation(*state, m_presentation, m_placementDrag->first);
    } else
        setScreenPresentation(*state, m_presentation.mode, m_presentation.placement.scale,
                              m_presentation.placement.offsetX, m_presentation.placement.offsetY, *target);
    showPresentation(m_presentation);
}

void DesktopContentInspector::setMode(ScreenVideoPresentation::Mode mode) {
    auto wanted = m_presentation;
    wanted.mode = mode;
    writePresentation(wanted);
}

void DesktopContentInspector::setPlacementComponent(int slot, double value) {
    auto wanted = m_presentation;
    (slot == 0 ? wanted.placement.scale : slot == 1 ? wanted.placement.offsetX : wanted.placement.offsetY) = value;
    writePresentation(wanted);
}

void DesktopContentInspector::beginPlacementDrag() {
    if (m_placementDrag) return;
    syncActiveUnit();  // the drag starts from what the clip has now
    if (!m_activeUnit) return;
    m_placementDrag = std::make_pair(*m_activeUnit, m_presentation);
}

void DesktopContentInspector::commitPlacementDrag() {
    if (!m_placementDrag) return;
    const auto [unit, value] = *m_placementDrag;
    m_placementDrag.reset();
    if (auto state = m_state.lock()) {
        // Back to what the clip had, so the step stores the change from there.
        applyClipDesktopPresentation(*state, unit.desktopPresentation, unit);
        setScreenPresentation(*state, value.mode, value.placement.scale, value.placement.offsetX, value.placement.offsetY,
                              unit);
    }
}

double DesktopContentInspector::scrollPercent() const {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return 0;
    const double value = m_scrollDrag ? m_scrollDrag->second
                                      : state->screenScroll(device->id(), m_screenID, state->sceneTime()).value_or(0);
    return std::clamp(value / std::max(maximumScroll(), 0.0001) * 100, 0.0, 100.0);
}

void DesktopContentInspector::setScrollPercent(double percent) {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    const double value = maximumScroll() * std::clamp(percent, 0.0, 100.0) / 100;
    if (!m_scrollDrag) {
        state->setScreenScroll(value, device->id(), m_screenID, state->sceneTime());
        return;
    }
    // During a drag only the screen shows the value.
    m_scrollDrag->second = value;
    if (!m_screenID) {
        device->applyScreenScroll(value);
    } else {
        for (const auto& screen : device->deviceScreens()) {
            if (screen->metadata().id != *m_screenID) continue;
            screen->setScroll(value);
            screen->updateMaterialTransform();
        }
    }
    device->requestCanvasRedraw();
}

void DesktopContentInspector::beginScrollDrag() {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state || m_scrollDrag) return;
    const double time = state->sceneTime();
    m_scrollDrag = std::make_pair(time, state->screenScroll(device->id(), m_screenID, time).value_or(0));
}

void DesktopContentInspector::commitScrollDrag() {
    if (!m_scrollDrag) return;
    const auto [time, value] = *m_scrollDrag;
    m_scrollDrag.reset();
    auto device = m_device.lock();
    if (auto state = m_state.lock(); state && device) state->setScreenScroll(value, device->id(), m_screenID, time);
}

}  // namespace pivora
