// DeviceLayoutController: arranges several devices of a document at once — in a grid, a row or a
// column, on a circle, or centred along x and/or y — by moving the parent (transform) node of each
// device's node. It keeps the current grid and circle settings for the arrangement editors, records
// the devices' transforms so that an arrangement can be undone, and knows when a slider drag is in
// progress (placements are then immediate and leave no undo step). One per document window, made by
// the window's hub; main thread only. Undo actions that target it leave its undo manager with it.
#pragma once

#include "platform/foundation/Published.h"
#include "canvas/layout/DeviceLayoutSettings.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pivora {

class Device;
class UndoManager;

class DeviceLayoutController : public ObservableObject, public std::enable_shared_from_this<DeviceLayoutController> {
public:
    // The drag in progress with the settings at its start.
    using LayoutOperation = std::variant<GridLayoutSettings, CircleLayoutSettings>;
    // A device and its parent node's transform when recorded (none without node or parent).
    struct DeviceTransform {
        std::shared_ptr<Device> device;
        std::optional<glm::mat4> transform;
    };

    DeviceLayoutController();
    ~DeviceLayoutController();

    Published<GridLayoutSettings> gridSettings{this, GridLayoutSettings::defaultSettings()};
    Published<CircleLayoutSettings> circleSettings{this, CircleLayoutSettings{}};
    std::weak_ptr<UndoManager> undoManager;
    std::optional<GridLayoutSettings> settingsAtStartOfDrag;
    std::optional<LayoutOperation> currentOperation;

    void applyGridLayout(const std::vector<std::shared_ptr<Device>>& devices, const GridLayoutSettings& settings,
                         bool markUserTransformed, bool recordUndo, bool animate);
    void applyCircleLayout(const std::vector<std::shared_ptr<Device>>& devices, const CircleLayoutSettings& settings,
                           bool markUserTransformed);
    void centerDevices(const std::vector<std::shared_ptr<Device>>& devices, bool alongX, bool alongY,
                       bool markUserTransformed);
    void restoreTransforms(const std::vector<DeviceTransform>& transforms);
    // The undo action of a finished grid drag: back to the settings at the drag's start.
    void undoGridDrag(const std::vector<std::shared_ptr<Device>>& devices, const GridLayoutSettings& settings);

    // The drag protocol of the arrangement editors.
    void beginGridDrag() { currentOperation = LayoutOperation(gridSettings.get()); }
    void beginCircleDrag() { currentOperation = LayoutOperation(circleSettings.get()); }
    // Ends a drag; a grid or circle drag leaves one undo step back to its starting settings.
    void endDrag(const std::vector<std::shared_ptr<Device>>& devices);
    bool isDragging() const { return currentOperation.has_value(); }

private:
    void recordTransforms(const std::vector<std::shared_ptr<Device>>& devices);
};

}  // namespace pivora
