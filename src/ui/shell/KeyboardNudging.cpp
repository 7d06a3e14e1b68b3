#include "ui/shell/KeyboardNudging.h"

#include <algorithm>
#include <numbers>

#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

using EdgeList = std::vector<Text2DUnitKeyframeEdge>;

// Moves the keyframes the edges designate: the start edge the earliest keyframe, the end edge the
// latest, a custom edge its own keyframe. Each keyframe moves once even when two edges name it.
void moveDesignatedKeyframes(Text2DUnit& unit, const EdgeList& edges, double dx, double dy) {
    if (unit.keyframes.empty()) return;
    std::set<Uuid> ids;
    auto byTime = [](const Text2DUnitKeyframe& a, const Text2DUnitKeyframe& b) { return a.time < b.time; };
    for (const auto& edge : edges) {
        switch (edge.kind) {
        case Text2DUnitKeyframeEdge::Kind::start:
            ids.insert(std::min_element(unit.keyframes.begin(), unit.keyframes.end(), byTime)->id);
            break;
        case Text2DUnitKeyframeEdge::Kind::end:
            ids.insert(std::max_element(unit.keyframes.begin(), unit.keyframes.end(), byTime)->id);
            break;
        case Text2DUnitKeyframeEdge::Kind::custom: ids.insert(edge.keyframeID); break;
        }
    }
    for (auto& keyframe : unit.keyframes) {
        if (!ids.contains(keyframe.id)) continue;
        keyframe.x += dx;
        keyframe.y += dy;
    }
}

struct OverlaySnapshot {
    std::vector<Text2DUnit> units;
    std::set<Uuid> selection;
    std::map<Uuid, EdgeList> edges;
};

void restoreOverlays(PivoraState& state, const OverlaySnapshot& snapshot) {
    state.setSelectedText2DUnitIDs(snapshot.selection);
    state.setSelectedText2DUnitKeyframeEdges(snapshot.edges);
    state.setText2DUnits(snapshot.units);
}

}  // namespace

std::optional<NudgeDirection> arrowDirection(const MenuItemSender& sender) {
    if (sender.arrowKey) {
        switch (*sender.arrowKey) {
        case ArrowKey::left: return NudgeDirection::left;
        case ArrowKey::right: return NudgeDirection::right;
        case ArrowKey::up: return NudgeDirection::up;
        case ArrowKey::down: return NudgeDirection::down;
        }
    }
    const std::string& id = sender.identifier;
    if (id.empty()) return std::nullopt;
    // Rotation items name the arrow they sit on by the axis they turn about.
    if (startsWith(id, "y.up") || startsWith(id, "z.down")) return NudgeDirection::left;
    if (startsWith(id, "y.down") || startsWith(id, "z.up")) return NudgeDirection::right;
    if (startsWith(id, "x.up")) return NudgeDirection::up;
    if (startsWith(id, "x.down")) return NudgeDirection::down;
    if (contains(id, "left")) return NudgeDirection::left;
    if (contains(id, "right")) return NudgeDirection::right;
    if (contains(id, "up")) return NudgeDirection::up;
    if (contains(id, "down")) return NudgeDirection::down;
    return std::nullopt;
}

std::optional<NudgeDirection> panDirection(const std::string& identifier) {
    if (identifier.empty()) return std::nullopt;
    auto direction = NudgeDirection::up;
    if (contains(identifier, "right")) direction = NudgeDirection::right;
    if (contains(identifier, "left")) direction = NudgeDirection::left;
    if (contains(identifier, "up")) direction = NudgeDirection::up;
    if (contains(identifier, "down")) direction = NudgeDirection::down;
    return direction;
}

std::optional<RotationKind> rotationKind(const std::string& identifier) {
    static const std::pair<const char*, RotationKind> kinds[] = {
        {"x.up", RotationKind::xUp}, {"x.down", RotationKind::xDown}, {"y.up", RotationKind::yUp},
        {"y.down", RotationKind::yDown}, {"z.up", RotationKind::zUp}, {"z.down", RotationKind::zDown},
    };
    for (const auto& [name, kind] : kinds) {
        if (contains(identifier, name)) return kind;
    }
    return std::nullopt;
}

bool isSmallRotation(const std::string& identifier) { return contains(identifier, ".small"); }

double overlayNudgeStep(bool shift) { return shift ? 2 : 20; }
double cameraPanStep(bool shift) { return shift ? 0.05 : 1.0; }
double cameraMoveStep(bool shift) { return shift ? 0.1 : 1.0; }
double deviceRotationStep(bool small) { return small ? std::numbers::pi / 40 : std::numbers::pi / 8; }

double deviceMoveDelta(NudgeDirection direction, CommandModifiers modifiers, double width, double height) {
    const bool horizontal = direction == NudgeDirection::left || direction == NudgeDirection::right;
    const double sign = (direction == NudgeDirection::right || direction == NudgeDirection::up) ? 1 : -1;
    if (!modifiers.shift) return sign;
    const double f = modifiers.command ? 0.5 : 1.0;
    return sign * (f * (horizontal ? width : height) + 1);
}

bool nudgeSelectedOverlays(PivoraState& state, const std::set<Uuid>& selection, NudgeDirection direction,
                           bool shift) {
    if (selection.empty()) return false;
    const double step = overlayNudgeStep(shift);
    double dx = 0, dy = 0;
    switch (direction) {
    case NudgeDirection::left: dx = -step; break;
    case NudgeDirection::right: dx = step; break;
    case NudgeDirection::up: dy = step; break;
    case NudgeDirection::down: dy = -step; break;
    }

    const auto& values = state.values();
    OverlaySnapshot before{values.text2DUnits, values.selectedText2DUnitIDs, values.selectedText2DUnitKeyframeEdges};
    std::vector<Text2DUnit> edited = before.units;
    for (auto& unit : edited) {
        if (!selection.contains(unit.id)) continue;
        const auto found = before.edges.find(unit.id);
        const EdgeList edges = found != before.edges.end() ? found->second : EdgeList{};
        if (!unit.keyframes.empty()) {
            moveDesignatedKeyframes(unit, edges, dx, dy);
            continue;
        }
        const EdgeList moved = edges.empty() ? EdgeList{Text2DUnitKeyframeEdge::start(), Text2DUnitKeyframeEdge::end()}
                                             : edges;
        const bool start = std::find(moved.begin(), moved.end(), Text2DUnitKeyframeEdge::start()) != moved.end();
        const bool end = std::find(moved.begin(), moved.end(), Text2DUnitKeyframeEdge::end()) != moved.end();
        if (start) {
            unit.x += dx;
            unit.y += dy;
        }
        if (end) {
            unit.xEnd += dx;
            unit.yEnd += dy;
        }
    }

    std::vector<Text2DUnit> result = state.replaceText2DUnits(edited, nullptr);
    if (result == before.units) return true;
    state.setText2DUnits(result);
    OverlaySnapshot after{state.values().text2DUnits, state.values().selectedText2DUnitIDs,
                          state.values().selectedText2DUnitKeyframeEdges};
    if (after.units == before.units && after.selection == before.selection && after.edges == before.edges) return true;
    state.registerUndo(
        "Move 2D Item", [before](PivoraState& s) { restoreOverlays(s, before); },
        [after](PivoraState& s) { restoreOverlays(s, after); });
    return true;
}

namespace {
// A keyboard edit of a device whose transform units are being edited in automatic mode starts from
// the baseline, not from wherever the running animation left the node.
void prepareForKeyboardEdit(PivoraState& state, NudgeableDevice& device, const NudgeTransform& baseline) {
    const auto& values = state.values();
    if (state.animationState() != PivoraState::AnimationStates::editable || !values.autoAnimationMode) return;
    const auto& targets = values.selectedDeviceTransformAnimationUnitEditTargets;
    if (!targets || !targets->contains(device.id())) return;
    device.removeTransformAnimations();
    device.setRootTransformImmediately(baseline);
}
}  // namespace

void moveDevice(PivoraState& state, NudgeableDevice& device, NudgeDirection direction, CommandModifiers modifiers,
                WindowCanvas* canvas, const std::shared_ptr<StateDevice>& stateDevice) {
    const auto baseline = device.transformUnitEditBaseline();
    const auto size = device.measuredSize();
    if (!baseline || !size) return;
    const double delta = deviceMoveDelta(direction, modifiers, (*size)[0], (*size)[1]);
    auto world = device.convertToWorld(baseline->position);
    const bool horizontal = direction == NudgeDirection::left || direction == NudgeDirection::right;
    world[horizontal ? 0 : 1] += delta;
    NudgeTransform moved = *baseline;
    moved.position = device.convertFromWorld(world);
    prepareForKeyboardEdit(state, device, *baseline);
    device.applyTransform(moved);
    device.recordUserTransformChange(*baseline, "Move Device");
    if (canvas) canvas->reattachTransformGizmo(stateDevice);
}

void rotateDevice(PivoraState& state, NudgeableDevice& device, RotationKind kind, bool small, WindowCanvas* canvas,
                  const std::shared_ptr<StateDevice>& stateDevice) {
    const auto baseline = device.transformUnitEditBaseline();
    if (!baseline) return;
    const double s = deviceRotationStep(small);
    NudgeTransform turned = *baseline;
    auto& e = turned.eulerAngles;
    switch (kind) {
    case RotationKind::xUp: e[0] -= s; break;
    case RotationKind::yUp: e[1] -= s; break;
    case RotationKind::xDown: e[0] += s; break;
    case RotationKind::yDown: e[1] += s; break;
    case RotationKind::zUp: e[2] -= s; break;
    case RotationKind::zDown: e[2] += s; break;
    }
    prepareForKeyboardEdit(state, device, *baseline);
    device.applyTransform(turned);
    device.recordUserTransformChange(*baseline, "Rotate Device");
    if (canvas) canvas->reattachTransformGizmo(stateDevice);
}

namespace {
std::shared_ptr<NudgeableDevice> nudgeable(const std::shared_ptr<StateDevice>& device, PivoraState& state) {
    const auto& make = WindowEditingServices::shared().nudgeableDevice;
    return make ? make(device, state) : nullptr;
}

void moveCamera(WindowCanvas* canvas, int axis, double delta) {
    if (!canvas) return;
    auto position = canvas->translationNodePosition();
    if (!position) return;
    canvas->endCameraEdit(true);
    (*position)[axis] += delta;
    canvas->setTranslationNodePosition(*position);
}
}  // namespace

void panWithKeyboard(WindowCommandContext& context, const std::set<Uuid>& overlaySelection,
                     const MenuItemSender& sender, CommandModifiers modifiers) {
    auto state = context.documentState();
    if (!state || !context.canHandleEditingShortcut()) return;
    if (auto arrow = arrowDirection(sender)) {
        if (nudgeSelectedOverlays(*state, overlaySelection, *arrow, modifiers.shift)) return;
    }
    if (!overlaySelection.empty()) return;
    const auto direction = panDirection(sender.identifier);
    if (!direction) return;
    if (auto selected = state->values().selectedDevice) {
        if (auto device = nudgeable(selected, *state)) {
            moveDevice(*state, *device, *direction, modifiers, context.canvas(), selected);
        }
        return;
    }
    const double step = cameraPanStep(modifiers.shift);
    switch (*direction) {
    case NudgeDirection::left: moveCamera(context.canvas(), 0, step); break;
    case NudgeDirection::right: moveCamera(context.canvas(), 0, -step); break;
    case NudgeDirection::up: moveCamera(context.canvas(), 1, -step); break;
    case NudgeDirection::down: moveCamera(context.canvas(), 1, step); break;
    }
}

void keyboardMoveCamera(WindowCommandContext& context, const std::set<Uuid>& overlaySelection,
                        const MenuItemSender& sender, CommandModifiers modifiers) {
    if (sender.identifier.empty()) return;
    auto state = context.documentState();
    if (!state || !context.canHandleEditingShortcut() || !overlaySelection.empty()) return;
    if (state->values().selectedDevice) return;
    const double step = cameraMoveStep(modifiers.shift);
    moveCamera(context.canvas(), 2, sender.identifier == "in" ? -step : step);
}

void keyboardRotate(WindowCommandContext& context, const std::set<Uuid>& overlaySelection,
                    const MenuItemSender& sender, CommandModifiers modifiers) {
    if (sender.identifier.empty()) return;
    auto state = context.documentState();
    if (!state || !context.canHandleEditingShortcut()) return;
    if (auto arrow = arrowDirection(sender)) {
        if (nudgeSelectedOverlays(*state, overlaySelection, *arrow, modifiers.shift)) return;
    }
    if (!overlaySelection.empty()) return;
    const auto kind = rotationKind(sender.identifier);
    if (!kind) return;
    const bool small = isSmallRotation(sender.identifier);
    if (auto selected = state->values().selectedDevice) {
        if (auto device = nudgeable(selected, *state)) {
            rotateDevice(*state, *device, *kind, small, context.canvas(), selected);
        }
        return;
    }
    if (auto* canvas = context.canvas()) canvas->stepRotationModel(*kind, small);
}

}  // namespace pivora
