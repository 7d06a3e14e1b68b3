#include "ui/arrangement/DeviceOrchestrationView.h"

#include "canvas/layout/DeviceLayoutController.h"
#include "platform/foundation/UndoManager.h"
#include "ui/arrangement/GridLayoutView.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pivora {

// ---- circle editor -----------------------------------------------------------------------------

CircleLayoutView::CircleLayoutView(std::function<CircleLayoutSettings()> get,
                                   std::function<void(const CircleLayoutSettings&)> set, Callbacks callbacks,
                                   QWidget* parent)
    : QWidget(parent), m_get(std::move(get)), m_set(std::move(set)), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("circleLayout"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto addField = [this](QWidget* parent, QLayout* layout, const QString& label, double multiplier,
                           std::function<double&(CircleLayoutSettings&)> component) {
        auto* field = new InspectorField(label, {std::nullopt, multiplier, multiplier, 2}, parent);
        layout->addWidget(field);
        m_fields.push_back(field);
        m_components.push_back(component);
        connect(field, &InspectorField::valueEdited, this,
                [this, component](double value) { change([&](CircleLayoutSettings& s) { component(s) = value; }); });
        connect(field, &InspectorField::dragStarted, this, [this] {
            if (m_callbacks.didStartDragging) m_callbacks.didStartDragging();
        });
        connect(field, &InspectorField::dragEnded, this, [this] {
            if (m_callbacks.didEndDragging) m_callbacks.didEndDragging();
        });
    };
    auto* radiusRow = new QHBoxLayout;
    column->addLayout(radiusRow);
    addField(this, radiusRow, QStringLiteral("Radius"), 0.1, [](CircleLayoutSettings& s) -> double& { return s.radius; });
    addField(this, radiusRow, QStringLiteral("Fullness"), 0.1,
             [](CircleLayoutSettings& s) -> double& { return s.circleFullness; });
    for (const auto& [heading, offset] : {std::pair{QStringLiteral("Rotation"), false}, {QStringLiteral("Position offset"), true}}) {
        column->addWidget(new QLabel(heading, this));
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        const bool isOffset = offset;
        addField(this, row, QStringLiteral("x"), 0.01, [isOffset](CircleLayoutSettings& s) -> double& {
            return isOffset ? s.positionOffset.x : s.rotation.x;
        });
        addField(this, row, QStringLiteral("y"), 0.01, [isOffset](CircleLayoutSettings& s) -> double& {
            return isOffset ? s.positionOffset.y : s.rotation.y;
        });
        addField(this, row, QStringLiteral("z"), 0.01, [isOffset](CircleLayoutSettings& s) -> double& {
            return isOffset ? s.positionOffset.z : s.rotation.z;
        });
    }
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("circleReset"));
    connect(reset, &QPushButton::clicked, this, [this] { this->reset(); });
    column->addWidget(reset, 0, Qt::AlignHCenter);
    refresh();
}

void CircleLayoutView::refresh() {
    CircleLayoutSettings settings = m_get();
    for (size_t i = 0; i < m_fields.size(); ++i) m_fields[i]->setValue(m_components[i](settings));
}

void CircleLayoutView::change(const std::function<void(CircleLayoutSettings&)>& edit) {
    CircleLayoutSettings settings = m_get();
    edit(settings);
    m_set(settings);
    refresh();
    if (m_callbacks.update) m_callbacks.update();
}

// The controller's initial circle: radius 10, a full turn, half-turn individual rotation, (0, 50, 0).
void CircleLayoutView::reset() {
    change([](CircleLayoutSettings& s) { s = CircleLayoutSettings{}; });
}

// ---- the row of options --------------------------------------------------------------------------

DeviceOrchestrationView::DeviceOrchestrationView(std::shared_ptr<DeviceLayoutController> controller,
                                                 std::weak_ptr<UndoManager> undoManager, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_undoManager(std::move(undoManager)) {
    setObjectName(QStringLiteral("deviceOrchestration"));
    if (m_controller) m_controller->undoManager = m_undoManager;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    struct Option {
        LayoutOption option;
        const char* symbol;
        const char* name;
        const char* tip;
    } options[] = {{LayoutOption::vertical, "align.vertical.center", "vertical", "Align vertical centres"},
                   {LayoutOption::horizontal, "align.horizontal.center", "horizontal", "Align horizontal centres"},
                   {LayoutOption::grid, "circle.grid.2x2", "grid", "Grid layout"},
                   {LayoutOption::circle, "circle.hexagonpath", "circle", "Circle layout"}};
    for (const auto& o : options) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(o.name));
        button->setIcon(sidebarSymbol(QString::fromLatin1(o.symbol)));
        button->setToolTip(QString::fromLatin1(o.tip));
        button->setAutoRaise(true);
        button->setCheckable(true);
        const LayoutOption option = o.option;
        connect(button, &QToolButton::clicked, this, [this, option] { select(option); });
        row->addWidget(button);
        m_buttons[size_t(o.option)] = button;
    }
    row->addStretch(1);
    column->addLayout(row);
    m_editorArea = new QVBoxLayout;
    column->addLayout(m_editorArea);
    refreshEnabled();
}

void DeviceOrchestrationView::setShownDevices(std::vector<std::shared_ptr<Device>> devices) {
    const size_t before = m_devices.size();
    m_devices = std::move(devices);
    refreshEnabled();
    if (m_grid && before != m_devices.size()) showEditor();
}

void DeviceOrchestrationView::refreshEnabled() {
    setEnabled(m_controller && m_devices.size() >= 2 && !m_undoManager.expired());
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setChecked(m_active && size_t(*m_active) == i);
}

void DeviceOrchestrationView::select(LayoutOption option) {
    if (!isEnabled() || !m_controller) return;
    m_active = option;
    switch (option) {
    case LayoutOption::vertical: m_controller->centerDevices(m_devices, false, true, true); break;
    case LayoutOption::horizontal: m_controller->centerDevices(m_devices, true, false, true); break;
    case LayoutOption::grid: m_controller->applyGridLayout(m_devices, m_controller->gridSettings.get(), true, true, true); break;
    case LayoutOption::circle: m_controller->applyCircleLayout(m_devices, m_controller->circleSettings.get(), true); break;
    }
    refreshEnabled();
    showEditor();
}

void DeviceOrchestrationView::showEditor() {
    while (auto* item = m_editorArea->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_grid = nullptr;
    m_circle = nullptr;
    auto controller = m_controller;
    if (!controller || !m_active) return;
    if (*m_active == LayoutOption::grid) {
        m_grid = new GridLayoutView(
            int(m_devices.size()),
            {[controller] { return controller->gridSettings.get(); },
             [controller](const GridLayoutSettings& s) { controller->gridSettings.set(s); }},
            {[this] { m_controller->applyGridLayout(m_devices, m_controller->gridSettings.get(), true, true, true); },
             [this] { m_controller->beginGridDrag(); }, [this] { endLayoutDrag(); }},
            this);
        m_editorArea->addWidget(m_grid);
    } else if (*m_active == LayoutOption::circle) {
        m_circle = new CircleLayoutView(
            [controller] { return controller->circleSettings.get(); },
            [controller](const CircleLayoutSettings& s) { controller->circleSettings.set(s); },
            {[this] { m_controller->applyCircleLayout(m_devices, m_controller->circleSettings.get(), true); },
             [this] { m_controller->beginCircleDrag(); }, [this] { endLayoutDrag(); }},
            this);
        m_editorArea->addWidget(m_circle);
    }
}

void DeviceOrchestrationView::endLayoutDrag() {
    if (m_controller) m_controller->endDrag(m_devices);
}

}  // namespace pivora
