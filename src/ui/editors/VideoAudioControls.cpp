#include "ui/editors/VideoAudioControls.h"

#include "state/PivoraState.h"
#include "ui/camera/SidebarLayoutHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

// ---- MediaVideoAudioControls -------------------------------------------------------------------

MediaVideoAudioControls::MediaVideoAudioControls(Binding<bool> muted, Binding<double> volumePercent,
                                                 std::function<void()> willDrag, std::function<void()> didEndDrag,
                                                 QWidget* parent)
    : QWidget(parent), m_muted(std::move(muted)), m_volumePercent(std::move(volumePercent)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Mute", this));
    row->addStretch(1);
    m_mute = new QCheckBox(this);
    m_mute->setObjectName("videoMute");
    m_mute->setAccessibleName("Mute");
    row->addWidget(m_mute);
    column->addLayout(row);
    connect(m_mute, &QCheckBox::toggled, this, [this](bool on) {
        m_muted.write(on);
        refresh();
    });

    InspectorField::Options options;
    options.range = std::make_pair(0.0, 100.0);
    options.dragMultiplier = 0.005;
    options.keyMultiplier = 1;
    options.fractionDigits = 0;
    m_volumeRow = new InspectorGridView(this);
    m_volume = new InspectorField("Volume (%)", options, m_volumeRow);
    m_volume->setObjectName("videoVolume");
    m_volumeRow->addItem(m_volume);
    column->addWidget(m_volumeRow);
    connect(m_volume, &InspectorField::valueEdited, this, [this](double percent) { m_volumePercent.write(percent); });
    connect(m_volume, &InspectorField::dragStarted, this, [willDrag] {
        if (willDrag) willDrag();
    });
    connect(m_volume, &InspectorField::dragEnded, this, [didEndDrag] {
        if (didEndDrag) didEndDrag();
    });
    refresh();
}

bool MediaVideoAudioControls::showsVolume() const { return !m_volumeRow->isHidden(); }

void MediaVideoAudioControls::refresh() {
    const bool muted = m_muted();
    {
        const QSignalBlocker blocker(m_mute);
        m_mute->setChecked(muted);
    }
    // While muted the volume row is gone, not disabled.
    m_volumeRow->setHidden(muted);
    m_volume->setValue(m_volumePercent());
}

// ---- ScreenVideoAudioControls ------------------------------------------------------------------

ScreenVideoAudioControls::ScreenVideoAudioControls(const std::shared_ptr<PivoraState>& state,
                                                   DeviceScreenContentUnit unit, QWidget* parent)
    : QWidget(parent), m_state(state), m_unit(std::move(unit)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_controls = new MediaVideoAudioControls({[this] { return isMuted(); }, [this](const bool& m) { setMuted(m); }},
                                             {[this] { return volumePercent(); },
                                              [this](const double& p) { setVolumePercent(p); }},
                                             [this] { beginVolumeDrag(); }, [this] { endVolumeDrag(); }, this);
    column->addWidget(m_controls);
}

void ScreenVideoAudioControls::refresh() { m_controls->refresh(); }

namespace {
std::optional<DeviceScreenContentUnit> storedUnit(const PivoraState& state, const DeviceScreenContentUnit& unit) {
    for (const auto& stored : state.screenContentUnits(unit.deviceID, unit.screenID))
        if (stored.id == unit.id) return stored;
    return std::nullopt;
}
}  // namespace

DeviceScreenContentUnit ScreenVideoAudioControls::currentUnit() const {
    auto state = m_state.lock();
    if (!state) return m_unit;
    return storedUnit(*state, m_unit).value_or(m_unit);
}

bool ScreenVideoAudioControls::isMuted() const { return currentUnit().isVideoMuted(); }

double ScreenVideoAudioControls::volumePercent() const { return double(currentUnit().effectiveVideoAudioVolume()) * 100; }

void ScreenVideoAudioControls::setMuted(bool muted) {
    auto state = m_state.lock();
    if (!state) return;
    const auto unit = currentUnit();
    state->setScreenVideoAudio(muted, unit, true, unit.effectiveVideoAudioVolume());
}

void ScreenVideoAudioControls::setVolumePercent(double percent) {
    auto state = m_state.lock();
    if (!state) return;
    // During a drag the remembered clip takes the values without undo; the drag's end registers one.
    const bool dragging = m_volumeGestureOriginal.has_value();
    const auto unit = dragging ? *m_volumeGestureOriginal : currentUnit();
    state->setScreenVideoAudio(false, unit, !dragging, float(percent / 100.0));
    m_controls->refresh();
}

void ScreenVideoAudioControls::beginVolumeDrag() { m_volumeGestureOriginal = currentUnit(); }

void ScreenVideoAudioControls::endVolumeDrag() {
    if (!m_volumeGestureOriginal) return;
    const auto before = *m_volumeGestureOriginal;
    m_volumeGestureOriginal.reset();
    auto state = m_state.lock();
    if (!state) return;
    if (auto after = storedUnit(*state, before)) state->registerScreenVideoAudioUndo(before, *after);
}

}  // namespace pivora
