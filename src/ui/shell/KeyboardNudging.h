// Keyboard nudging of the document window: the arrow-key, camera move and rotation commands move
// selected overlays in the overlay plane, else the selected device in the scene, else the canvas
// camera, by fixed steps. The direction and the rotation come from the menu item that sent the
// command; Shift (and Command for devices) choose the step. Device changes are undoable as
// "Move Device" or "Rotate Device", overlay nudges as "Move 2D Item".
//
// The functions are stateless; they act through the window's `WindowCommandContext` and, for a device,
// through `NudgeableDevice`, which the devices area (or the window, until it does) provides.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Uuid.h"
#include "ui/shell/WindowMenuCommands.h"

namespace pivora {

class PivoraState;

enum class NudgeDirection { left, right, up, down };

// A device's placement as the user edits it: position, Euler angles (radians), uniform scale.
struct NudgeTransform {
    std::array<double, 3> position{0, 0, 0};
    std::array<double, 3> eulerAngles{0, 0, 0};
    double scale = 1;
    friend bool operator==(const NudgeTransform&, const NudgeTransform&) = default;
};

// A shown device as keyboard nudging moves it.
class NudgeableDevice {
public:
    virtual ~NudgeableDevice() = default;
    virtual std::string id() const = 0;
    // The device's measured width and height; none when it cannot be measured.
    virtual std::optional<std::array<double, 2>> measuredSize() = 0;
    // The transform against which a user edit is recorded; none without a root node.
    virtual std::optional<NudgeTransform> transformUnitEditBaseline() = 0;
    // Conversions between the root node's parent space and the world (identity without a parent).
    virtual std::array<double, 3> convertToWorld(const std::array<double, 3>& position) const = 0;
    virtual std::array<double, 3> convertFromWorld(const std::array<double, 3>& position) const = 0;
    virtual void removeTransformAnimations() = 0;
    // Sets the root node's transform at once (no animation), keeping everything else.
    virtual void setRootTransformImmediately(const NudgeTransform& transform) = 0;
    virtual void applyTransform(const NudgeTransform& transform) = 0;
    // Registers the undo step of the change against the baseline under the action name.
    virtual void recordUserTransformChange(const NudgeTransform& baseline, const std::string& actionName) = 0;
};

// The direction of an overlay nudge: from an arrow key equivalent, else from the identifier.
std::optional<NudgeDirection> arrowDirection(const MenuItemSender& sender);
// The direction of a device move or camera pan, from the identifier only; none without one.
std::optional<NudgeDirection> panDirection(const std::string& identifier);
// The rotation an identifier names; none when it names none.
std::optional<RotationKind> rotationKind(const std::string& identifier);
bool isSmallRotation(const std::string& identifier);

// Steps of the table: overlays 20 (Shift 2), camera pan 1.0 (Shift 0.05), camera in/out 1.0 (Shift 0.1).
double overlayNudgeStep(bool shift);
double cameraPanStep(bool shift);
double cameraMoveStep(bool shift);
// The signed world delta of a device move: ±1, or with Shift ±(f × width or height + 1) where f is
// 1.0, or 0.5 with Command as well.
double deviceMoveDelta(NudgeDirection direction, CommandModifiers modifiers, double width, double height);
// The rotation step: π/40 for small steps, else π/8.
double deviceRotationStep(bool small);

// Moves the window's selected overlays; whether it handled the command (false when nothing is
// selected or there is no state).
bool nudgeSelectedOverlays(PivoraState& state, const std::set<Uuid>& selection, NudgeDirection direction,
                           bool shift);
// Moves or rotates a device one step; nothing when it has no baseline or size.
void moveDevice(PivoraState& state, NudgeableDevice& device, NudgeDirection direction, CommandModifiers modifiers,
                WindowCanvas* canvas, const std::shared_ptr<StateDevice>& stateDevice);
void rotateDevice(PivoraState& state, NudgeableDevice& device, RotationKind kind, bool small, WindowCanvas* canvas,
                  const std::shared_ptr<StateDevice>& stateDevice);

// The three commands.
void panWithKeyboard(WindowCommandContext& context, const std::set<Uuid>& overlaySelection,
                     const MenuItemSender& sender, CommandModifiers modifiers);
void keyboardMoveCamera(WindowCommandContext& context, const std::set<Uuid>& overlaySelection,
                        const MenuItemSender& sender, CommandModifiers modifiers);
void keyboardRotate(WindowCommandContext& context, const std::set<Uuid>& overlaySelection,
                    const MenuItemSender& sender, CommandModifiers modifiers);

}  // namespace pivora
