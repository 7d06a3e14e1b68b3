// The document window's menu commands: what each command does to the document and the window, and the
// menu validation that enables, disables, checks and retitles their items. The window controller owns
// one `WindowMenuCommands`, answers its `WindowCommandContext`, and routes every item of its menus
// through `validate` (before a menu shows) and `perform` (when an item fires).
//
// The commands reach the parts of the window that other areas build (the timeline controller, the
// canvas) through the small interfaces below, and operations of areas that are not part of every
// build (device removal, overlay duplication, the overlay opacity digits) through the process-wide
// `WindowEditingServices` slots. A command whose counterpart is missing is disabled with a tool tip
// that says why; it never acts as if it had succeeded. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Uuid.h"
#include "util/DuplicateMode.h"
#include "model/camera/CameraControlSettings.h"

namespace pivora {

class PivoraState;
class NotificationCenter;
class TimelineState;
class StateDevice;
class NudgeableDevice;
struct TimelineAnimation;
struct DeviceScreenContentUnit;
struct Text2DUnit;

// The nine built-in camera positions of the digit keys 1 to 9; none for any other digit.
std::optional<CameraControlSettings> cameraPositionPreset(int digit);

// Plays the document's scene from the playhead, or stops it where it is, when the window has no
// timeline controller to do it; false while the document renders or presents.
bool toggleScenePlayback(PivoraState& state);

// What the window needs from its timeline controller. The timeline area's controller implements it.
class WindowTimelineController {
public:
    virtual ~WindowTimelineController() = default;
    virtual TimelineState* timelineState() = 0;
    // Adds a camera keyframe at the playhead.
    virtual void addCameraKeyframeAtPlayhead() = 0;
    // Deletes everything selected on the timeline.
    virtual void deleteSelection() = 0;
    virtual void selectAll() = 0;
    // The clipboard's validation of its own copy and paste items (by action name, "copy:", "paste:");
    // none for any other item.
    virtual std::optional<bool> validateClipboardMenuItem(const std::string& action) = 0;
    // Closes the selected screen-content gap, or removes the single selected screen clip and closes
    // the space it leaves; whether it did.
    virtual bool rippleDelete() = 0;
    // Splits the camera move at time (undo "Split Camera Animation"); false when no split is possible.
    virtual bool splitCameraMove(const TimelineAnimation& span, double time) = 0;
    // Adds a retime section to the camera move at time (undo "Retime Section").
    virtual void addCameraRetimeSection(const TimelineAnimation& span, double time) = 0;
};

// The rotation steps of the keyboard, as menu identifiers name them.
enum class RotationKind { xUp, xDown, yUp, yDown, zUp, zDown };

// What the window needs from its canvas. The canvas area implements it.
class WindowCanvas {
public:
    virtual ~WindowCanvas() = default;
    virtual void toggleRenderedView() = 0;
    // Duplicates the device unless a duplication is still running (the canvas refuses it then).
    virtual void duplicateDeviceUnlessBusy(const std::shared_ptr<StateDevice>& device, DuplicateMode mode) = 0;
    // Ends a camera edit in progress (forced: also while the personal camera is active).
    virtual void endCameraEdit(bool force) = 0;
    // The position of the node the hub's translation model moves (the active camera node); none
    // without that model or node.
    virtual std::optional<std::array<double, 3>> translationNodePosition() const = 0;
    // Sets that node's position and hands it to the translation model.
    virtual void setTranslationNodePosition(const std::array<double, 3>& position) = 0;
    // Steps the hub's rotation model; false without one.
    virtual bool stepRotationModel(RotationKind kind, bool small) = 0;
    // Detaches the transform gizmo and attaches it to the device's root node again.
    virtual void reattachTransformGizmo(const std::shared_ptr<StateDevice>& device) = 0;
};

// Operations of other areas that the commands call; each slot stays empty until its area installs it
// at start-up.
struct WindowEditingServices {
    // The device removes itself from the scene, recording the location ("menu").
    std::function<void(const std::shared_ptr<StateDevice>& device, PivoraState& state, const std::string& location)>
        deleteDevice;
    // Duplicates the overlays with undo "Duplicate 2D Item".
    std::function<void(PivoraState& state, const std::set<Uuid>& ids)> duplicate2DItems;
    // The overlay opacity digit shortcut of the window: apply a digit, or reset the session (pending
    // digit and time cleared, its undo group closed). The session belongs to the window; the key is
    // the window's identity.
    std::function<void(const void* window, PivoraState& state, int digit)> applyText2DOpacityShortcut;
    std::function<void(const void* window)> resetText2DOpacityShortcut;
    // Retimes a video clip to the movie (undo "Retime Video").
    std::function<void(PivoraState& state, const DeviceScreenContentUnit& unit)> retimeScreenVideo;
    // The device as keyboard nudging moves it; null when it cannot be moved (no node or size).
    std::function<std::shared_ptr<NudgeableDevice>(const std::shared_ptr<StateDevice>& device, PivoraState& state)>
        nudgeableDevice;

    static WindowEditingServices& shared();
};

// The window as the commands see it; the window controller answers it.
class WindowCommandContext {
public:
    virtual ~WindowCommandContext() = default;
    // The hub's document state and centre; null without a hub.
    virtual std::shared_ptr<PivoraState> documentState() const = 0;
    virtual std::shared_ptr<NotificationCenter> documentNotificationCenter() const = 0;
    // The document is still being opened (its loading window is up).
    virtual bool documentIsOpening() const = 0;
    // The document is not opening, the window is the active one with no sheet, no text is being
    // edited and no file panel is open.
    virtual bool canHandleEditingShortcut() const = 0;
    virtual WindowTimelineController* timelineController() const = 0;
    virtual WindowCanvas* canvas() const = 0;
    // The window's identity for per-window sessions.
    virtual const void* windowIdentity() const = 0;
};

// The commands, by the action names the menu items send.
enum class WindowCommand {
    toggleRenderedViewport,
    zoomInTimeline,
    zoomOutTimeline,
    fitTimeline,
    menuAddKeyframe,
    deleteDevice,
    duplicateDevice,
    menuPlayPause,
    deleteSelection,  // "delete:"
    menuAnimationDelete,
    selectAll,
    preset,
    panWithKeyboard,
    keyboardMoveCamera,
    keyboardRotate,
    copy,
    paste,
    other,
};
std::string actionName(WindowCommand command);

// The arrow keys a menu item may carry as its key equivalent.
enum class ArrowKey { left, right, up, down };

// What a command reads from the menu item that sent it.
struct MenuItemSender {
    std::string identifier{};            // empty: no identifier
    int tag = 0;
    std::optional<ArrowKey> arrowKey{};  // the item's key equivalent when it is an arrow key
};

// The modifier keys held when a command runs, in the platform's terms (Command is Ctrl here).
struct CommandModifiers {
    bool shift = false;
    bool command = false;
};

// The answer of menu validation for one item.
struct MenuItemValidation {
    bool enabled = true;
    std::optional<bool> checked;       // set for items that carry a check mark
    std::optional<std::string> title;  // set for items that are retitled
    std::string toolTip;               // why the item is off when a part of the window is missing
};

// The selections the Delete item is titled from.
struct DeleteSelectionCounts {
    bool keyframes = false;            // K
    bool transformUnits = false;       // T
    std::vector<const Text2DUnit*> overlays{};  // O, in document order
    int overlayKeyframeEdges = 0;      // E
    int screenContentUnits = 0;        // S
    int lidRotationUnits = 0;          // R
    int screenScrollUnits = 0;         // C
    int levitationUnits = 0;           // L
};
// Whether the Delete item is enabled and its title, for the item that sends `delete:`
// (animationDelete false) or `menuAnimationDelete:` (true).
std::pair<bool, std::string> deleteItemState(const DeleteSelectionCounts& counts, bool animationDelete);

enum class SelectedUnitKind { screenContent, lidRotation, levitation, screenScroll };

class WindowMenuCommands {
public:
    explicit WindowMenuCommands(WindowCommandContext& context) : context_(context) {}

    MenuItemValidation validate(WindowCommand command, const MenuItemSender& sender) const;
    void perform(WindowCommand command, const MenuItemSender& sender, CommandModifiers modifiers);

    // The window's overlay selection: the state's selected overlays and the timeline's.
    std::set<Uuid> selectedText2DUnitIDs() const;
    // Distinct ids of units of a kind selected on the timeline or in the state, as whole units or
    // through one of their edges.
    int selectedUnitCount(SelectedUnitKind kind) const;
    DeleteSelectionCounts deleteSelectionCounts() const;
    // Posts the camera position of a digit, unless a device is selected; false without a hub.
    bool applyCameraPositionPreset(int digit);

private:
    bool selectAllEnabled(const PivoraState& state) const;

    WindowCommandContext& context_;
    // Work started for later turns of the main queue checks that the commands still exist.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pivora
