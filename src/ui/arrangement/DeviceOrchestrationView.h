// The "Layout" row of the format sidebar's Devices & Shadows panel: four small buttons that align
// the shown devices' vertical or horizontal centres or lay them out in a grid or on a circle. The
// grid and circle buttons also open their editor below the row; its values re-arrange the devices
// live. The document's `DeviceLayoutController` does every placement and its undo; this view
// decides which operation runs and closes each drag of a layout value as one undo step. Disabled
// with fewer than two devices or without an undo manager. Main thread only.
#pragma once

#include "canvas/layout/DeviceLayoutSettings.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace pivora {

class Device;
class DeviceLayoutController;
class GridLayoutView;
class InspectorField;
class UndoManager;

enum class LayoutOption { vertical, horizontal, grid, circle };

// The circle editor: "Radius", "Fullness", the rotation and the position offset, and "Reset".
class CircleLayoutView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> update;
        std::function<void()> didStartDragging;
        std::function<void()> didEndDragging;
    };
    CircleLayoutView(std::function<CircleLayoutSettings()> get, std::function<void(const CircleLayoutSettings&)> set,
                     Callbacks callbacks, QWidget* parent = nullptr);
    void refresh();
    // In order: "Radius", "Fullness", rotation x, y, z, position offset x, y, z.
    const std::vector<InspectorField*>& fields() const { return m_fields; }
    void reset();

private:
    void change(const std::function<void(CircleLayoutSettings&)>& edit);
    std::function<CircleLayoutSettings()> m_get;
    std::function<void(const CircleLayoutSettings&)> m_set;
    Callbacks m_callbacks;
    std::vector<InspectorField*> m_fields;
    std::vector<std::function<double&(CircleLayoutSettings&)>> m_components;
};

class DeviceOrchestrationView : public QWidget {
    Q_OBJECT
public:
    DeviceOrchestrationView(std::shared_ptr<DeviceLayoutController> controller, std::weak_ptr<UndoManager> undoManager,
                            QWidget* parent = nullptr);
    void setShownDevices(std::vector<std::shared_ptr<Device>> devices);

    void select(LayoutOption option);
    // Ends a drag of a grid or circle value: one undo step back to the settings at its start.
    void endLayoutDrag();

    std::optional<LayoutOption> activeOption() const { return m_active; }
    QToolButton* button(LayoutOption option) const { return m_buttons[size_t(option)]; }
    GridLayoutView* gridEditor() const { return m_grid; }
    CircleLayoutView* circleEditor() const { return m_circle; }

private:
    void showEditor();
    void refreshEnabled();
    std::shared_ptr<DeviceLayoutController> m_controller;
    std::weak_ptr<UndoManager> m_undoManager;
    std::vector<std::shared_ptr<Device>> m_devices;
    std::optional<LayoutOption> m_active;
    std::array<QToolButton*, 4> m_buttons{};
    QVBoxLayout* m_editorArea = nullptr;
    GridLayoutView* m_grid = nullptr;
    CircleLayoutView* m_circle = nullptr;
};

}  // namespace pivora
