#include "ui/arrangement/GridLayoutView.h"

#include "platform/foundation/Log.h"
#include "ui/camera/SidebarLayoutHelpers.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pivora {

GridLayoutView::GridLayoutView(int deviceCount, Binding settings, Actions actions, QWidget* parent)
    : QWidget(parent), m_deviceCount(deviceCount), m_binding(std::move(settings)), m_actions(std::move(actions)) {
    auto* stack = new QVBoxLayout(this);
    stack->setAlignment(Qt::AlignHCenter);

    // The mode picker: a segmented row of three exclusive buttons.
    auto* modes = new QWidget(this);
    modes->setAccessibleName("mode");
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    auto* group = new QButtonGroup(modes);
    const std::pair<const char*, GridLayoutSettings::LayoutMode> options[] = {
        {"Grid", GridLayoutSettings::LayoutMode::grid},
        {"Across", GridLayoutSettings::LayoutMode::row},
        {"Down", GridLayoutSettings::LayoutMode::column}};
    for (const auto& [title, mode] : options) {
        auto* button = new QToolButton(modes);
        button->setText(title);
        button->setCheckable(true);
        button->setAutoRaise(false);
        group->addButton(button);
        modeRow->addWidget(button);
        m_modeButtons.push_back(button);
        const auto chosen = mode;
        connect(button, &QToolButton::clicked, this, [this, chosen] {
            auto next = m_binding.get();
            next.layoutMode = chosen;
            commit(next);
        });
    }
    stack->addWidget(modes);

    auto addGrid = [&](std::initializer_list<InspectorField*> fields) {
        auto* grid = new InspectorGridView(this);
        for (auto* field : fields) grid->addItem(field);
        stack->addWidget(grid);
    };
    using S = GridLayoutSettings;
    addGrid({addField("Spacing", std::make_pair(-50.0, 50.0), 0.001, [](S& s) -> double& { return s.spacing; })});
    addGrid({addField("x rot", std::make_pair(-5.0, 5.0), 0.001, [](S& s) -> double& { return s.rotation.x; }),
             addField("y rot", std::make_pair(-5.0, 5.0), 0.001, [](S& s) -> double& { return s.rotation.y; }),
             addField("z rot", std::make_pair(-5.0, 5.0), 0.001, [](S& s) -> double& { return s.rotation.z; })});
    addGrid({addField("xr o", std::make_pair(-15.0, 15.0), 0.001, [](S& s) -> double& { return s.rotationOffset.x; }),
             addField("yr o", std::make_pair(-15.0, 15.0), 0.001, [](S& s) -> double& { return s.rotationOffset.y; }),
             addField("zr o", std::make_pair(-15.0, 15.0), 0.001, [](S& s) -> double& { return s.rotationOffset.z; })});
    addGrid({addField("PosO x", std::nullopt, 0.1, [](S& s) -> double& { return s.positionOffset.x; }),
             addField("PosO y", std::nullopt, 0.1, [](S& s) -> double& { return s.positionOffset.y; }),
             addField("PosO z", std::nullopt, 0.1, [](S& s) -> double& { return s.positionOffset.z; })});

    m_reset = new QPushButton("Reset", this);
    connect(m_reset, &QPushButton::clicked, this, [this] { commit(GridLayoutSettings::defaultSettings()); });
    stack->addWidget(m_reset, 0, Qt::AlignHCenter);
    refresh();
}

InspectorField* GridLayoutView::addField(const QString& label, std::optional<std::pair<double, double>> range,
                                         double multiplier, Component component) {
    InspectorField::Options options;
    options.range = range;
    options.dragMultiplier = multiplier;
    options.keyMultiplier = multiplier;
    options.fractionDigits = 2;
    auto* field = new InspectorField(label, options, this);
    const size_t index = m_components.size();
    m_fields.push_back(field);
    m_components.push_back(std::move(component));
    connect(field, &InspectorField::valueEdited, this, [this, index](double value) {
        auto next = m_binding.get();
        m_components[index](next) = value;
        commit(next);
    });
    connect(field, &InspectorField::dragStarted, this, [this] {
        if (m_actions.didStartDragging) m_actions.didStartDragging();
    });
    connect(field, &InspectorField::dragEnded, this, [this] {
        if (m_actions.didEndDragging) m_actions.didEndDragging();
    });
    return field;
}

QAbstractButton* GridLayoutView::modeButton(GridLayoutSettings::LayoutMode mode) const {
    return m_modeButtons[size_t(mode)];
}

void GridLayoutView::refresh() {
    auto current = m_binding.get();
    for (size_t i = 0; i < m_fields.size(); ++i) m_fields[i]->setValue(m_components[i](current));
    for (size_t i = 0; i < m_modeButtons.size(); ++i) m_modeButtons[i]->setChecked(size_t(current.layoutMode) == i);
}

void GridLayoutView::commit(const GridLayoutSettings& next) {
    if (next == m_binding.get()) {
        refresh();
        return;
    }
    m_binding.set(next);
    refresh();
    logDebug("Change");
    if (m_actions.change) m_actions.change();
}

}  // namespace pivora
