// The canvas camera controllers and the one table that maps pointer input to camera gestures.
//
// The canvas camera is a two-node rig: the camera node (the view's point of view) sits inside a
// rig node, and turning the rig orbits the camera around the rig's origin. `RotationCameraController`
// owns the rig and only turns it (with angle snapping to 0 while Alt is held);
// `PositionCameraController` owns the camera node and only moves it: pans, dollies toward the
// pointer and flies. `CameraMover` owns one of each, turns pointer input into gestures through
// `cameraGestureTable()` and tells its delegate (the canvas view) when a gesture begins and ends.
//
// Nothing here knows widgets: any view plugs in by feeding `CameraPointerInput` (see
// ui/camera/CameraViewInput.h for the Qt glue). Everything runs on the main thread.
#pragma once

#include <functional>

#include "document/Shared.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace pivora {

class Node;

// Where a finished camera change came from: the object of "rs.cameraSettingsChanged".
enum class CameraControlSource { dragWidget, orbit, sidebar, scrollWheelZoom };

struct CameraViewport {
    double width = 0;
    double height = 0;
};

// Snapping of a dragged value to 0 (a translation axis, an orbit angle): near the target the value
// is held there for a short further drag, and one tick marks each snap. Only `graceDistance` and
// `snapped` change.
struct SnapModel {
    double threshold = 0.2;
    double velocityThreshold = 200;
    double targetValue = 0;
    double graceDistance = 0;
    bool snapped = false;

    // The value to use for a drag from `current` to `proposed`. Inside the zone (strictly) the
    // movement accumulates; beyond `threshold` of it the value breaks free, else, when the caller's
    // speed condition holds, it is held at the target (`tick` runs on the first hold of a snap).
    // Outside the zone the accumulated movement resets.
    double step(double current, double proposed, bool speedAllows, const std::function<void()>& tick);
};

// What the canvas view hears from the controllers.
// The pointer input of one step of a camera move, with what the move has seen so far.
struct DragDeltas {
    double x = 0;  // this step's pointer movement (points)
    double y = 0;
    std::optional<double> velocity;  // pointer speed, points per second; none for scrolling
    double accumulatedWidth = 0;     // sums of the absolute x and y movements of the move
    double accumulatedHeight = 0;
    int samples = 0;                 // steps so far, this one included
    int dominanceThreshold = 10;     // steps before Shift's axis lock decides
};

class TranslationModel;

class CameraMoverDelegate {
public:
    virtual ~CameraMoverDelegate() = default;
    virtual void cameraInteractionDidBegin(CameraInteraction interaction) = 0;
    // `source` is what the finished gesture posts with "rs.cameraSettingsChanged".
    virtual void cameraInteractionDidEnd(CameraControlSource source) = 0;
    // Every camera move, so the canvas can write camera keyframes.
    virtual void cameraDidMove(std::optional<CameraControlSource> source) = 0;
    // One haptic alignment pulse (a snap); nothing where the hardware has none.
    virtual void performAlignmentFeedback() {}
};

enum class GestureState { possible, began, changed, ended, cancelled, failed };

class RotationCameraController {
public:
    explicit RotationCameraController(std::shared_ptr<Node> pointOfView);

    std::shared_ptr<Node> pointOfView() const { return m_pointOfView.lock(); }
    std::weak_ptr<CameraMoverDelegate> moverDelegate;
    bool isDragging = false;
    SnapModel snap;
    // The Alt (Option) key is held during the current step: snapping applies.
    bool optionHeld = false;

    // One event of the orbit drag.
    void handlePan(GestureState state, glm::dvec2 location, glm::dvec2 velocity, CameraViewport viewport);
    void beginInteraction(glm::dvec2 location, CameraViewport viewport);
    void continueInteraction(glm::dvec2 location, CameraViewport viewport, double sensitivity);
    void endInteraction(glm::dvec2 location, CameraViewport viewport, glm::dvec2 velocity);
    // The orbit step: x turns about the vertical axis, y about the horizontal one (degrees).
    void rotateBy(float x, float y);
    // The rig never moves: these only write their debug records.
    void translateInCameraSpace(float x, float y, float z);
    void dollyBy(float delta, glm::dvec2 onScreenPoint, CameraViewport viewport);
    void dollyToTarget(float delta);

private:
    double snapStep(double current, double proposed);
    std::weak_ptr<Node> m_pointOfView;
    glm::dvec2 m_lastLocation{0};
};

class PositionCameraController {
public:
    explicit PositionCameraController(std::shared_ptr<Node> pointOfView);

    std::shared_ptr<Node> pointOfView() const { return m_pointOfView.lock(); }
    std::weak_ptr<CameraMoverDelegate> moverDelegate;

    // Moves the camera node along its own axes.
    void translateInCameraSpace(float x, float y, float z);
    // The camera node never turns through this controller.
    void rotateBy(float x, float y);
    // Pans so that the scene under the pointer follows it (at the rig's origin's depth).
    void pan(glm::dvec2 delta, CameraViewport viewport);
    // Moves the camera along the ray under the pointer; positive `amount` moves closer. The move
    // stops short of passing the rig's origin plane.
    void dollyTowardPointer(double amount, glm::dvec2 location, CameraViewport viewport);
    // Moves forward along the view (vertical drag) and sideways (horizontal drag).
    void fly(glm::dvec2 delta, CameraViewport viewport);

private:
    std::weak_ptr<Node> m_pointOfView;
};

// Pointer input as the mover needs it, from any view.
struct CameraPointerInput {
    enum class Kind { press, move, release, wheel };
    enum Button : unsigned { noButton = 0, left = 1, right = 2, middle = 4 };
    enum Modifier : unsigned { noModifier = 0, shift = 1, alt = 2, control = 4 };
    Kind kind = Kind::move;
    glm::dvec2 position{0};  // view points, y down
    unsigned buttons = noButton;     // held (for press: the pressed button)
    unsigned modifiers = noModifier;
    double wheelSteps = 0;   // wheel notches (120 units of angle = 1), positive away from the user
    double wheelStepsX = 0;  // notches of a sideways wheel
    glm::dvec2 pixelScroll{0};  // trackpad scrolling in points, when the device gives them
};

enum class CameraGesture { none, orbit, pan, dolly, fly };

// One row of the input table: the button (none for the wheel) and modifiers that select a gesture.
struct CameraGestureRow {
    CameraPointerInput::Kind trigger;  // press (a drag) or wheel
    unsigned buttons;                  // any of these buttons
    unsigned modifiers;                // exactly these of shift / alt / control
    CameraGesture gesture;
    CameraInteraction interaction;
    const char* description;
};
// The mouse and trackpad mapping, first matching row wins.
const std::vector<CameraGestureRow>& cameraGestureTable();
// The row for an input, none when the input starts no camera gesture.
std::optional<CameraGestureRow> cameraGestureFor(CameraPointerInput::Kind trigger, unsigned buttons, unsigned modifiers);

class CameraMover {
public:
    // Orbits `rig` and moves `camera` (the rig's child that carries the point of view).
    CameraMover(std::shared_ptr<Node> rig, std::shared_ptr<Node> camera, std::weak_ptr<CameraMoverDelegate> delegate);

    RotationCameraController& rotation() { return m_rotation; }
    PositionCameraController& position() { return m_position; }
    CameraGesture activeGesture() const { return m_gesture; }

    // Feeds one input; returns whether the mover used it.
    bool handle(const CameraPointerInput& input, CameraViewport viewport);
    // The window's translation model. While it is there, the pan gestures (the Shift-drag and the
    // Alt-wheel) move the camera through it: 0.02 units per point dragged and 0.25 per wheel notch,
    // held on the rig's centre lines, one camera edit per gesture, committed when it ends.
    std::weak_ptr<TranslationModel> translationModel;
    // A wheel gesture ends (its phase ended, or no wheel event came for a moment).
    void endWheelGesture();
    bool wheelGestureRunning() const { return m_wheelInteraction.has_value(); }

    // Points per degree of orbit: a drag across the view's height turns 180 degrees.
    static double orbitDegreesPerPoint(CameraViewport viewport) { return viewport.height > 0 ? 180 / viewport.height : 0; }
    // Scene units a dolly moves per wheel notch, as a fraction of the camera's distance to the rig.
    static constexpr double dollyFractionPerStep = 0.1;

private:
    RotationCameraController m_rotation;
    PositionCameraController m_position;
    std::weak_ptr<CameraMoverDelegate> m_delegate;
    CameraGesture m_gesture = CameraGesture::none;
    std::optional<CameraInteraction> m_dragInteraction;
    std::optional<CameraInteraction> m_wheelInteraction;
    glm::dvec2 m_last{0};
    // The running pan through the translation model: its steps so far and the last step's time.
    bool m_panThroughModel = false;
    bool m_wheelThroughModel = false;
    DragDeltas m_panDeltas;
    std::optional<double> m_panTime;
};

// The mover delegate of a document window: keeps the hub's `userIsMovingCamera` and posts
// "rs.cameraSettingsChanged" with the source when a gesture ends.
class SharedCameraMoverDelegate : public CameraMoverDelegate {
public:
    explicit SharedCameraMoverDelegate(std::weak_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    void cameraInteractionDidBegin(CameraInteraction interaction) override;
    void cameraInteractionDidEnd(CameraControlSource source) override;
    void cameraDidMove(std::optional<CameraControlSource> source) override;
    // Called with every camera move (the canvas writes its keyframes from it).
    std::function<void(std::optional<CameraControlSource>)> onCameraMove;

private:
    std::weak_ptr<Shared> m_shared;
};

}  // namespace pivora
