// The "Position & Scale" block of the selected device: position x, y, z, rotation x, y, z in
// degrees and one uniform "Scale", plus the overflow menu (Reset, Copy All, Paste All). The editor
// keeps no values: it reads the device's editable transform afresh and writes through the device's
// own operations, which apply the change at once and register the undo step. A typed value is one
// undo step; a drag on a field label is one step for the whole drag ("Move Device", "Rotate
// Device", "Scale Device"). Typed text may be arithmetic: "10+5", or for positions the device's
// own measures ("W2" is twice its width, "ww" half its width plus one unit).
//
// The editor holds its device weakly. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "scene/devices/Device.h"

class QToolButton;

namespace pivora {

class InspectorField;

// The "…" menu of a transform block: Reset, a divider, Copy All, Paste All. Never disabled.
QToolButton* makeTransformValuesOverflowMenu(std::function<void()> reset, std::function<void()> copyAll,
                                             std::function<void()> pasteAll, QWidget* parent = nullptr);

// The names a position field's expressions may use, for a device of width W, height H and depth D.
std::string positionExpressionContext(double width, double height, double depth);
// The names of rotation expressions: f, h and q (a full, half and quarter turn in degrees).
const std::string& rotationExpressionContext();

class SelectedDeviceEditor : public QWidget {
    Q_OBJECT
public:
    enum class Component { positionX, positionY, positionZ, rotationX, rotationY, rotationZ, scale };

    explicit SelectedDeviceEditor(const std::shared_ptr<Device>& device, QWidget* parent = nullptr);

    // Shows the device's current transform.
    void refresh();

    // A value written through one of the seven fields (rotation in degrees).
    void applyTransformChange(Component component, double value);
    void beginDrag();
    void endDrag(const std::string& actionName);
    void resetTransform();
    void copyAllTransformValues();
    void pasteAllTransformValues();

    InspectorField* field(Component component) const { return m_fields[int(component)]; }
    QToolButton* overflowMenu() const { return m_menu; }
    bool isDragging() const { return m_transformAtStartOfDrag.has_value(); }

private:
    void applyTransform(const Device::DeviceNodeTransform& next, const Device::DeviceNodeTransform& previous,
                        const std::string& actionName);
    std::weak_ptr<Device> m_device;
    std::optional<Device::DeviceNodeTransform> m_transformAtStartOfDrag;
    InspectorField* m_fields[7] = {};
    QToolButton* m_menu = nullptr;
};

}  // namespace pivora
