#include "ui/editors/SpanUnitEditors.h"

#include "ui/shell/ShortcutText.h"

#include "model/units/SpanUnits.h"
#include "model/devices/DeviceMetadata.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "ui/format/SidebarControls.h"
#include "ui/editors/AnimationEditors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pivora {

namespace {

SpanUnitFields fieldsOf(const DeviceLidRotationUnit& u) { return {u.easingName, u.duration, u.isJumpcut, u.openingEffectEnabled}; }
SpanUnitFields fieldsOf(const DeviceScreenScrollUnit& u) { return {u.easingName, u.duration, u.isJumpcut, std::nullopt}; }
SpanUnitFields fieldsOf(const DeviceLevitationUnit& u) { return {u.easingName, u.duration, u.isJumpcut, std::nullopt}; }

template <class Unit>
void applyFields(Unit& unit, const SpanUnitFields& fields) {
    unit.easingName = fields.easingName;
    unit.duration = fields.duration;
    unit.isJumpcut = fields.isJumpcut;
    if constexpr (std::is_same_v<Unit, DeviceLidRotationUnit>) unit.openingEffectEnabled = fields.openingEffectEnabled;
}

// The access of one unit kind on the selected device: its units (read afresh), the selected ids,
// the state's change and removal operations and the selection stores to empty after a removal.
template <class Unit>
SpanUnitSidebarEditor::Access makeAccess(
    std::weak_ptr<PivoraState> weakState, std::string deviceID,
    std::function<std::vector<Unit>(const PivoraState&, const std::string&)> units,
    std::map<std::string, std::set<Uuid>> PivoraStateValues::*selectedIDs, std::function<void(PivoraState&, const Unit&)> change,
    std::function<void(PivoraState&, const std::set<Uuid>&, const std::string&)> remove,
    std::function<void(PivoraState&, const std::string&)> clearSelection) {
    auto selected = [weakState, deviceID, units, selectedIDs]() -> std::vector<Unit> {
        auto state = weakState.lock();
        if (!state) return {};
        const auto& ids = state->values().*selectedIDs;
        const auto it = ids.find(deviceID);
        if (it == ids.end()) return {};
        std::vector<Unit> result;
        for (const auto& unit : units(*state, deviceID))
            if (it->second.count(unit.id)) result.push_back(unit);
        return result;
    };
    SpanUnitSidebarEditor::Access access;
    access.selectedCount = [selected] { return selected().size(); };
    access.single = [selected]() -> std::optional<SpanUnitFields> {
        const auto units = selected();
        if (units.size() != 1) return std::nullopt;
        return fieldsOf(units.front());
    };
    access.editSingle = [weakState, selected, change](const std::function<void(SpanUnitFields&)>& edit) {
        auto state = weakState.lock();
        const auto units = selected();
        if (!state || units.size() != 1) return;
        auto unit = units.front();
        auto fields = fieldsOf(unit);
        edit(fields);
        applyFields(unit, fields);
        if (unit == units.front()) return;
        change(*state, unit);
    };
    access.remove = [weakState, deviceID, selected, remove, clearSelection] {
        auto state = weakState.lock();
        if (!state) return;
        std::set<Uuid> ids;
        for (const auto& unit : selected()) ids.insert(unit.id);
        remove(*state, ids, deviceID);
        clearSelection(*state, deviceID);
    };
    return access;
}

}  // namespace

SpanUnitSidebarEditor::SpanUnitSidebarEditor(Kind kind, Access access, std::string rotationTitle,
                                             bool supportsOpeningEffect, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_access(std::move(access)), m_rotationTitle(std::move(rotationTitle)) {
    setObjectName("spanUnitEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_values = new QWidget(this);
    auto* values = new QVBoxLayout(m_values);
    values->setContentsMargins(0, 0, 0, 0);
    m_easing = new SingleEasingPickerView(
        {[this] {
             const auto unit = m_access.single();
             return Easing::named(unit ? unit->easingName : Easing::defaultName());
         },
         [this](const EasingRef& easing) {
             m_access.editSingle([&](SpanUnitFields& f) { f.easingName = easing->name; });
         }},
        nullptr, m_values);
    values->addWidget(m_easing);
    m_timing = new AnimationTimingControls(
        {[this] {
             const auto unit = m_access.single();
             return unit ? unit->duration : 0.3;
         },
         [this](const double& seconds) { m_access.editSingle([&](SpanUnitFields& f) { f.duration = seconds; }); }},
        {[this] {
             const auto unit = m_access.single();
             return unit && unit->isJumpcut;
         },
         [this](const bool& on) { m_access.editSingle([&](SpanUnitFields& f) { f.isJumpcut = on; }); }},
        nullptr, m_values);
    values->addWidget(m_timing);
    if (kind == Kind::lidRotation && supportsOpeningEffect) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Opening effect", m_values));
        m_openingEffect = new QComboBox(m_values);
        m_openingEffect->setObjectName("openingEffect");
        m_openingEffect->addItem("Use Device Setting", QVariant());
        m_openingEffect->addItem("On", true);
        m_openingEffect->addItem("Off", false);
        connect(m_openingEffect, &QComboBox::activated, this, [this](int index) {
            const QVariant value = m_openingEffect->itemData(index);
            m_access.editSingle([&](SpanUnitFields& f) {
                f.openingEffectEnabled = value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
            });
        });
        row->addWidget(m_openingEffect, 1);
        values->addLayout(row);
    }
    column->addWidget(m_values);
    m_delete = kind == Kind::lidRotation ? makeSidebarDeleteButton("Delete " + QString::fromStdString(m_rotationTitle), this)
                                         : new QPushButton(this);
    m_delete->setObjectName("deleteUnits");
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_access.remove) m_access.remove();
    });
    column->addWidget(m_delete);
    refresh();
}

void SpanUnitSidebarEditor::refresh() {
    const size_t count = m_access.selectedCount ? m_access.selectedCount() : 0;
    const auto single = m_access.single ? m_access.single() : std::nullopt;
    m_values->setVisible(count == 1 && single);
    if (single) {
        m_easing->refresh();
        m_timing->refresh();
        if (m_openingEffect) {
            const auto& effect = single->openingEffectEnabled;
            m_openingEffect->setCurrentIndex(!effect ? 0 : (*effect ? 1 : 2));
        }
    }
    QString title;
    switch (m_kind) {
    case Kind::levitation: title = count == 1 ? "Delete Levitation" : "Delete Levitations"; break;
    case Kind::screenScroll: title = count == 1 ? "Delete Screen Scroll" : "Delete Screen Scrolls"; break;
    case Kind::lidRotation:
        title = "Delete " + QString::fromStdString(m_rotationTitle) + (count == 1 ? "" : "s");
        break;
    }
    if (auto* action = qobject_cast<SidebarActionButton*>(m_delete)) action->setText(title + "    " + QString::fromStdString(readableShortcuts("⌫")));
    else m_delete->setText(title);
}

std::optional<SpanUnitSidebarEditor::Kind> SpanUnitSidebarEditor::kindFor(const PivoraState& state) {
    const auto& v = state.values();
    if (!v.selectedDevice) return std::nullopt;
    const std::string id = v.selectedDevice->id();
    auto any = [&id](const std::map<std::string, std::set<Uuid>>& ids) {
        const auto it = ids.find(id);
        return it != ids.end() && !it->second.empty();
    };
    if (any(v.selectedDeviceLidRotationUnitIDs)) return Kind::lidRotation;
    if (any(v.selectedDeviceScreenScrollUnitIDs)) return Kind::screenScroll;
    if (any(v.selectedDeviceLevitationUnitIDs)) return Kind::levitation;
    return std::nullopt;
}

SpanUnitSidebarEditor* SpanUnitSidebarEditor::make(const std::shared_ptr<PivoraState>& state, Kind kind,
                                                   QWidget* parent) {
    if (!state || !state->values().selectedDevice) return nullptr;
    const auto device = state->values().selectedDevice;
    const std::string id = device->id();
    std::weak_ptr<PivoraState> weak = state;
    switch (kind) {
    case Kind::lidRotation: {
        const auto& lid = device->metadata().lidConfig;
        const std::string title = lid ? lid->controlName.value_or("Lid") + " Rotation" : std::string("Rotation");
        return new SpanUnitSidebarEditor(
            kind,
            makeAccess<DeviceLidRotationUnit>(
                weak, id, [](const PivoraState& s, const std::string& d) { return s.lidRotationUnits(d); },
                &PivoraStateValues::selectedDeviceLidRotationUnitIDs,
                [](PivoraState& s, const DeviceLidRotationUnit& u) { s.changeLidRotationUnit(u); },
                [](PivoraState& s, const std::set<Uuid>& ids, const std::string& d) { s.removeLidRotationUnits(ids, d); },
                [](PivoraState& s, const std::string& d) {
                    auto ids = s.values().selectedDeviceLidRotationUnitIDs;
                    ids.erase(d);
                    s.setSelectedDeviceLidRotationUnitIDs(ids);
                    s.mutableValues().selectedDeviceLidRotationUnitEdgeSelections.erase(d);
                }),
            title, device->metadata().foldDisplayEffect.has_value(), parent);
    }
    case Kind::screenScroll:
        return new SpanUnitSidebarEditor(
            kind,
            makeAccess<DeviceScreenScrollUnit>(
                weak, id,
                [](const PivoraState& s, const std::string& d) { return s.screenScrollUnits(d, std::nullopt); },
                &PivoraStateValues::selectedDeviceScreenScrollUnitIDs,
                [](PivoraState& s, const DeviceScreenScrollUnit& u) { s.changeScreenScrollUnit(u); },
                [](PivoraState& s, const std::set<Uuid>& ids, const std::string& d) { s.removeScreenScrollUnits(ids, d); },
                [](PivoraState& s, const std::string& d) {
                    auto ids = s.values().selectedDeviceScreenScrollUnitIDs;
                    ids.erase(d);
                    s.setSelectedDeviceScreenScrollUnitIDs(ids);
                    s.mutableValues().selectedDeviceScreenScrollUnitEdgeSelections.erase(d);
                }),
            "Rotation", false, parent);
    case Kind::levitation:
        return new SpanUnitSidebarEditor(
            kind,
            makeAccess<DeviceLevitationUnit>(
                weak, id, [](const PivoraState& s, const std::string& d) { return s.levitationUnits(d); },
                &PivoraStateValues::selectedDeviceLevitationUnitIDs,
                [](PivoraState& s, const DeviceLevitationUnit& u) { s.changeLevitationUnit(u); },
                [](PivoraState& s, const std::set<Uuid>& ids, const std::string& d) { s.removeLevitationUnits(ids, d); },
                [](PivoraState& s, const std::string& d) {
                    auto ids = s.values().selectedDeviceLevitationUnitIDs;
                    ids.erase(d);
                    s.setSelectedDeviceLevitationUnitIDs(ids);
                    s.mutableValues().selectedDeviceLevitationUnitEdgeSelections.erase(d);
                }),
            "Rotation", false, parent);
    }
    return nullptr;
}

}  // namespace pivora
