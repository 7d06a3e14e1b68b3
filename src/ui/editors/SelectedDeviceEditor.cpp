#include "ui/editors/SelectedDeviceEditor.h"

#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"
#include "ui/editors/TransformValues.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace pivora {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The shortest text that reads back to the same double; whole numbers keep ".0".
std::string shortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

const char* actionNameOf(SelectedDeviceEditor::Component component) {
    using C = SelectedDeviceEditor::Component;
    switch (component) {
    case C::positionX:
    case C::positionY:
    case C::positionZ: return "Move Device";
    case C::rotationX:
    case C::rotationY:
    case C::rotationZ: return "Rotate Device";
    case C::scale: return "Scale Device";
    }
    return "Move Device";
}

// The transform the fields edit. A device whose published placement has not caught up with its node
// yet (the canvas syncs it on its first frame) is read from the node first, so that an edit of one
// component never writes stale values of the others back into the scene.
Device::DeviceNodeTransform editableTransform(Device& device) {
    if (device.deviceNode() && !device.isNodeTransformInSync()) device.syncNodeTransformFromScene();
    return device.transformUnitEditBaseline();
}

}  // namespace

QToolButton* makeTransformValuesOverflowMenu(std::function<void()> reset, std::function<void()> copyAll,
                                             std::function<void()> pasteAll, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName("transformOptions");
    button->setText("…");
    button->setIcon(sidebarSymbol("ellipsis"));
    button->setFixedSize(20, 20);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet("QToolButton::menu-indicator{image:none;}");
    button->setToolTip("Transform options");
    auto* menu = new QMenu(button);
    menu->addAction("Reset", button, [reset] { reset(); });
    menu->addSeparator();
    menu->addAction("Copy All", button, [copyAll] { copyAll(); });
    menu->addAction("Paste All", button, [pasteAll] { pasteAll(); });
    button->setMenu(menu);
    return button;
}

std::string positionExpressionContext(double W, double H, double D) {
    const double w = W + 1, h = H + 1, d = D + 1;
    std::string text = "const cos = Math.cos;\nconst abs = Math.abs;\nconst sin = Math.sin;\nconst tan = Math.tan;\n";
    text += "const W = " + shortestDecimal(W) + ";\nconst H = " + shortestDecimal(H) + ";\nconst D = " +
            shortestDecimal(D) + ";\nconst w = " + shortestDecimal(w) + ";\nconst h = " + shortestDecimal(h) +
            ";\nconst d = " + shortestDecimal(d) + ";";
    for (int i = 0; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        for (const char* name : {"w", "h", "d", "W", "H", "D"})
            text += std::string("const ") + name + n + " = " + name + " * " + n + ";";
    }
    text += "const ww = w * 0.5;const hh = h * 0.5;const dd = d * 0.5;const WW = W * 0.5;const HH = H * 0.5;"
            "const DD = D * 0.5;";
    return text;
}

const std::string& rotationExpressionContext() {
    static const std::string text = "const cos = Math.cos;\nconst abs = Math.abs;\nconst sin = Math.sin;\nconst "
                                    "tan = Math.tan;\nconst f = 360;\nconst h = 360*0.5;\nconst q = 360*0.25;";
    return text;
}

SelectedDeviceEditor::SelectedDeviceEditor(const std::shared_ptr<Device>& device, QWidget* parent)
    : QWidget(parent), m_device(device) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* menuRow = new QHBoxLayout;
    menuRow->addStretch(1);
    m_menu = makeTransformValuesOverflowMenu([this] { resetTransform(); }, [this] { copyAllTransformValues(); },
                                             [this] { pasteAllTransformValues(); }, this);
    menuRow->addWidget(m_menu);
    column->addLayout(menuRow);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    const char* names[] = {"posX", "posY", "posZ", "rotX", "rotY", "rotZ", "scale"};
    for (int i = 0; i < 7; ++i) {
        const auto component = static_cast<Component>(i);
        InspectorField::Options options;
        if (component == Component::scale) {
            options.dragMultiplier = 0.01;
            options.keyMultiplier = 0.1;
        } else if (i >= 3) {
            options.dragMultiplier = 1;
            options.keyMultiplier = 1;
        } else {
            options.dragMultiplier = 0.01;
            options.keyMultiplier = 0.1;
        }
        options.fractionDigits = 2;
        const QString label = component == Component::scale ? "Scale" : QString("XYZ"[i % 3]);
        auto* field = new InspectorField(label, options, this);
        field->setObjectName(names[i]);
        m_fields[i] = field;
        connect(field, &InspectorField::valueEdited, this,
                [this, component](double value) { applyTransformChange(component, value); });
        connect(field, &InspectorField::dragStarted, this, [this] { beginDrag(); });
        connect(field, &InspectorField::dragEnded, this, [this, component] { endDrag(actionNameOf(component)); });
    }
    grid->addWidget(new QLabel("Position", this), 0, 0, 1, 3);
    for (int i = 0; i < 3; ++i) grid->addWidget(m_fields[i], 1, i);
    grid->addWidget(new QLabel("Rotation", this), 2, 0, 1, 3);
    for (int i = 3; i < 6; ++i) grid->addWidget(m_fields[i], 3, i - 3);
    column->addLayout(grid);
    auto* scaleGrid = new InspectorGridView(this);
    scaleGrid->addItem(m_fields[6]);
    m_fields[6]->label()->setToolTip("Scale");
    column->addWidget(scaleGrid);

    for (int i = 3; i < 6; ++i) m_fields[i]->setExpressionContext(rotationExpressionContext());
    if (auto measures = device ? device->measures() : std::nullopt) {
        const auto context = positionExpressionContext(measures->width, measures->height, measures->depth);
        for (int i = 0; i < 3; ++i) m_fields[i]->setExpressionContext(context);
    }
    refresh();
}

void SelectedDeviceEditor::refresh() {
    auto device = m_device.lock();
    if (!device) return;
    const auto t = editableTransform(*device);
    const double values[7] = {t.position.x, t.position.y, t.position.z,
                              t.rotation.x * kDegreesPerRadian, t.rotation.y * kDegreesPerRadian,
                              t.rotation.z * kDegreesPerRadian, t.scale};
    for (int i = 0; i < 7; ++i) {
        // A field being typed into keeps what the user typed.
        const auto* box = m_fields[i]->spinBox();
        if (box->hasFocus() && box->text() != box->textFromValue(box->value())) continue;
        m_fields[i]->setValue(values[i]);
    }
}

void SelectedDeviceEditor::applyTransform(const Device::DeviceNodeTransform& next,
                                          const Device::DeviceNodeTransform& previous, const std::string& actionName) {
    auto device = m_device.lock();
    if (!device) return;
    device->setEulerAngles(next);
    // While a drag runs, its end registers the one step for the whole gesture.
    if (!m_transformAtStartOfDrag) device->recordUserTransformChange(previous, actionName);
    refresh();
}

void SelectedDeviceEditor::applyTransformChange(Component component, double value) {
    auto device = m_device.lock();
    if (!device || !std::isfinite(value)) return;
    const auto before = editableTransform(*device);
    auto next = before;
    switch (component) {
    case Component::positionX: next.position.x = value; break;
    case Component::positionY: next.position.y = value; break;
    case Component::positionZ: next.position.z = value; break;
    case Component::rotationX: next.rotation.x = value * kRadiansPerDegree; break;
    case Component::rotationY: next.rotation.y = value * kRadiansPerDegree; break;
    case Component::rotationZ: next.rotation.z = value * kRadiansPerDegree; break;
    case Component::scale: next.scale = value == 0 ? 0.1 : value; break;
    }
    applyTransform(next, before, actionNameOf(component));
}

void SelectedDeviceEditor::beginDrag() {
    auto device = m_device.lock();
    if (device && !m_transformAtStartOfDrag) m_transformAtStartOfDrag = editableTransform(*device);
}

void SelectedDeviceEditor::endDrag(const std::string& actionName) {
    if (!m_transformAtStartOfDrag) return;
    const auto start = *m_transformAtStartOfDrag;
    m_transformAtStartOfDrag.reset();
    if (auto device = m_device.lock()) device->recordUserTransformChange(start, actionName);
}

void SelectedDeviceEditor::resetTransform() {
    auto device = m_device.lock();
    if (!device) return;
    const auto before = editableTransform(*device);
    Device::DeviceNodeTransform home;
    home.position = {0, 0, 0};
    home.rotation = {0, 0, 0};
    home.scale = 1;
    applyTransform(home, before, "Reset Device Transform");
}

void SelectedDeviceEditor::copyAllTransformValues() {
    auto device = m_device.lock();
    if (!device) return;
    const auto t = editableTransform(*device);
    TransformValues values;
    values.position = {t.position.x, t.position.y, t.position.z};
    values.rotation = {t.rotation.x * kDegreesPerRadian, t.rotation.y * kDegreesPerRadian,
                       t.rotation.z * kDegreesPerRadian};
    values.scale = t.scale;
    values.writeToPasteboard();
}

void SelectedDeviceEditor::pasteAllTransformValues() {
    auto device = m_device.lock();
    if (!device) return;
    const auto pasted = TransformValues::fromPasteboard();
    if (!pasted) {
        QApplication::beep();
        return;
    }
    const auto before = editableTransform(*device);
    auto next = before;
    next.position = {pasted->position[0], pasted->position[1], pasted->position[2]};
    next.rotation = {pasted->rotation[0] * kRadiansPerDegree, pasted->rotation[1] * kRadiansPerDegree,
                     pasted->rotation[2] * kRadiansPerDegree};
    next.scale = pasted->scale.value_or(before.scale);
    applyTransform(next, before, "Paste Device Transform");
}

}  // namespace pivora
