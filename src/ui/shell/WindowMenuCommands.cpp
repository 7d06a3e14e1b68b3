#include "ui/shell/WindowMenuCommands.h"
#include "ui/canvas/RenderedView.h"

#include <numbers>

#include "document/NotificationNames.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "timeline/TimelineState.h"
#include "ui/shell/KeyboardNudging.h"

namespace pivora {

namespace {
constexpr const char* kNeedsTimeline = "Needs the timeline panel, which this version of Pivora does not have yet.";
constexpr const char* kNeedsCanvas = "Needs the canvas, which this version of Pivora does not have yet.";
constexpr const char* kNeedsDeviceRemoval = "Deleting devices is not available in this version of Pivora yet.";
constexpr const char* kNeedsOverlayDuplication = "Duplicating 2D items is not available in this version of Pivora yet.";
constexpr const char* kNeedsOpacityShortcut =
    "Setting the opacity of 2D items with the digit keys is not available in this version of Pivora yet.";

template <class Selections, class EdgeSelections>
void collectUnitIDs(std::set<Uuid>& ids, const Selections& whole, const EdgeSelections& edges) {
    for (const auto& [device, units] : whole) ids.insert(units.begin(), units.end());
    for (const auto& [device, list] : edges) {
        for (const auto& edge : list) {
            if (edge.start || edge.end) ids.insert(edge.unitID);
        }
    }
}

MenuItemValidation disabled(std::string toolTip = {}) {
    MenuItemValidation result;
    result.enabled = false;
    result.toolTip = std::move(toolTip);
    return result;
}
}  // namespace


bool toggleScenePlayback(PivoraState& state) {
    using S = PivoraState::AnimationStates;
    switch (state.animationState()) {
    case S::playback: state.setAnimationState(S::editable); return true;
    case S::paused:
    case S::editable: state.setAnimationState(S::playback); return true;
    case S::rendering:
    case S::presenting: return false;
    }
    return false;
}

std::optional<CameraControlSettings> cameraPositionPreset(int digit) {
    constexpr double pi = std::numbers::pi;
    auto make = [](double y, double z, double rx, double ry) {
        return CameraControlSettings{0.0, y, z, rx, ry, 0.0};
    };
    switch (digit) {
    case 1: return make(0, 30, 0, pi);
    case 2: return make(0, 30, 0, -pi / 2);
    case 3: return make(0, 30, 0, pi / 2);
    case 4: return make(0, 30, pi / 2, 0);
    case 5: return make(0, 30, -pi / 2, 0);
    case 6: return make(0, 30, 0, -pi / 4);
    case 7: return make(0, 30, 0, pi / 4);
    case 8: return make(4, 15, 0, 0);
    case 9: return make(-4, 15, 0, 0);
    default: return std::nullopt;
    }
}

WindowEditingServices& WindowEditingServices::shared() {
    static WindowEditingServices services;
    return services;
}

std::string actionName(WindowCommand command) {
    switch (command) {
    case WindowCommand::toggleRenderedViewport: return "toggleRenderedViewport:";
    case WindowCommand::zoomInTimeline: return "zoomInTimeline:";
    case WindowCommand::zoomOutTimeline: return "zoomOutTimeline:";
    case WindowCommand::fitTimeline: return "fitTimeline:";
    case WindowCommand::menuAddKeyframe: return "menuAddKeyframe:";
    case WindowCommand::deleteDevice: return "deleteDevice:";
    case WindowCommand::duplicateDevice: return "duplicateDevice:";
    case WindowCommand::menuPlayPause: return "menuPlayPause:";
    case WindowCommand::deleteSelection: return "delete:";
    case WindowCommand::menuAnimationDelete: return "menuAnimationDelete:";
    case WindowCommand::selectAll: return "selectAll:";
    case WindowCommand::preset: return "preset:";
    case WindowCommand::panWithKeyboard: return "panWithKeyboard:";
    case WindowCommand::keyboardMoveCamera: return "keyboardMoveCamera:";
    case WindowCommand::keyboardRotate: return "keyboardRotate:";
    case WindowCommand::copy: return "copy:";
    case WindowCommand::paste: return "paste:";
    case WindowCommand::other: return "";
    }
    return "";
}

std::pair<bool, std::string> deleteItemState(const DeleteSelectionCounts& c, bool animationDelete) {
    const bool anything = c.keyframes || c.transformUnits || c.screenContentUnits > 0 || c.lidRotationUnits > 0 ||
                          c.levitationUnits > 0 || c.screenScrollUnits > 0 || !c.overlays.empty();
    if (!anything) return {false, animationDelete ? "Delete Animation" : "Delete"};
    if (c.overlayKeyframeEdges == 1) return {true, "Delete 2D Keyframe"};
    if (c.levitationUnits >= 1) return {true, "Delete Levitation"};
    if (c.lidRotationUnits >= 1) return {true, c.lidRotationUnits == 1 ? "Delete Rotation" : "Delete Rotations"};
    if (c.screenScrollUnits >= 1)
        return {true, c.screenScrollUnits == 1 ? "Delete Screen Scroll" : "Delete Screen Scrolls"};
    if (c.screenContentUnits >= 1)
        return {true, c.screenContentUnits == 1 ? "Delete Screen Content" : "Delete Screen Contents"};
    if (c.overlays.size() == 1) {
        const bool image = c.overlays.front()->contentKind == Text2DContentKind::image;
        return {true, std::string("Delete ") + (image ? "Media Overlay" : "Text")};
    }
    if (c.overlays.size() >= 2) return {true, "Delete 2D Items"};
    if (c.transformUnits) return {true, "Delete Device Animation"};
    return {true, "Delete Animation"};
}

std::set<Uuid> WindowMenuCommands::selectedText2DUnitIDs() const {
    std::set<Uuid> ids;
    if (auto state = context_.documentState()) ids = state->values().selectedText2DUnitIDs;
    if (auto* timeline = context_.timelineController()) {
        if (auto* ts = timeline->timelineState()) {
            const auto& selected = ts->text2DUnitSelections.get();
            ids.insert(selected.begin(), selected.end());
        }
    }
    return ids;
}

int WindowMenuCommands::selectedUnitCount(SelectedUnitKind kind) const {
    std::set<Uuid> ids;
    TimelineState* ts = nullptr;
    if (auto* timeline = context_.timelineController()) ts = timeline->timelineState();
    auto state = context_.documentState();
    switch (kind) {
    case SelectedUnitKind::screenContent:
        if (ts) collectUnitIDs(ids, ts->deviceScreenContentSelections.get(), ts->deviceScreenContentEdgeSelections.get());
        break;
    case SelectedUnitKind::lidRotation:
        if (ts) collectUnitIDs(ids, ts->deviceLidRotationUnitSelections.get(), ts->deviceLidRotationUnitEdgeSelections.get());
        if (state)
            collectUnitIDs(ids, state->values().selectedDeviceLidRotationUnitIDs,
                           state->values().selectedDeviceLidRotationUnitEdgeSelections);
        break;
    case SelectedUnitKind::levitation:
        if (ts) collectUnitIDs(ids, ts->deviceLevitationUnitSelections.get(), ts->deviceLevitationUnitEdgeSelections.get());
        if (state)
            collectUnitIDs(ids, state->values().selectedDeviceLevitationUnitIDs,
                           state->values().selectedDeviceLevitationUnitEdgeSelections);
        break;
    case SelectedUnitKind::screenScroll:
        if (ts)
            collectUnitIDs(ids, ts->deviceScreenScrollUnitSelections.get(), ts->deviceScreenScrollUnitEdgeSelections.get());
        if (state)
            collectUnitIDs(ids, state->values().selectedDeviceScreenScrollUnitIDs,
                           state->values().selectedDeviceScreenScrollUnitEdgeSelections);
        break;
    }
    return int(ids.size());
}

DeleteSelectionCounts WindowMenuCommands::deleteSelectionCounts() const {
    DeleteSelectionCounts counts;
    auto state = context_.documentState();
    if (state) {
        const auto& v = state->values();
        counts.keyframes = !v.selectedAnimationKeyframes.empty();
        size_t units = 0;
        if (v.selectedDeviceTransformAnimationUnits) {
            for (const auto& [device, list] : *v.selectedDeviceTransformAnimationUnits) units += list.size();
        }
        counts.transformUnits = units >= 1;
        const auto selected = selectedText2DUnitIDs();
        for (const auto& unit : v.text2DUnits) {
            if (selected.contains(unit.id)) counts.overlays.push_back(&unit);
        }
        for (const auto& [id, edges] : v.selectedText2DUnitKeyframeEdges) {
            for (const auto& edge : edges) {
                if (edge.kind == Text2DUnitKeyframeEdge::Kind::custom) ++counts.overlayKeyframeEdges;
            }
        }
    }
    counts.screenContentUnits = selectedUnitCount(SelectedUnitKind::screenContent);
    counts.lidRotationUnits = selectedUnitCount(SelectedUnitKind::lidRotation);
    counts.screenScrollUnits = selectedUnitCount(SelectedUnitKind::screenScroll);
    counts.levitationUnits = selectedUnitCount(SelectedUnitKind::levitation);
    return counts;
}

bool WindowMenuCommands::selectAllEnabled(const PivoraState& state) const {
    const auto& v = state.values();
    if (const auto& device = v.selectedDevice) {
        const std::string id = device->id();
        if (state.transformAnimationUnits(id).size() >= 2) return true;
        if (!state.lidRotationUnits(id).empty()) return true;
        if (!state.screenScrollUnits(id, std::nullopt).empty()) return true;
        const auto byDevice = state.screenContentUnitsByDevice();
        if (auto found = byDevice.find(id); found != byDevice.end()) {
            for (const auto& unit : found->second) {
                if (!unit.screenID) return true;
            }
        }
        return false;
    }
    return v.keyframes.size() > 1;
}

MenuItemValidation WindowMenuCommands::validate(WindowCommand command, const MenuItemSender&) const {
    auto* timeline = context_.timelineController();
    if (timeline && (command == WindowCommand::copy || command == WindowCommand::paste)) {
        if (auto answer = timeline->validateClipboardMenuItem(actionName(command))) {
            MenuItemValidation result;
            result.enabled = *answer;
            return result;
        }
    }
    if (context_.documentIsOpening()) return disabled();

    auto state = context_.documentState();
    auto* canvas = context_.canvas();
    const bool canHandle = context_.canHandleEditingShortcut();
    switch (command) {
    case WindowCommand::zoomInTimeline:
    case WindowCommand::zoomOutTimeline:
    case WindowCommand::fitTimeline:
        if (!timeline) return disabled(kNeedsTimeline);
        return canHandle ? MenuItemValidation{} : disabled();
    case WindowCommand::toggleRenderedViewport: {
        MenuItemValidation result;
        result.checked = state && state->values().renderedViewEnabled;
        const auto animation = state ? state->animationState() : PivoraState::AnimationStates::editable;
        result.enabled = (*result.checked || (state && renderedViewCanStart())) && canvas &&
                         animation != PivoraState::AnimationStates::rendering &&
                         animation != PivoraState::AnimationStates::presenting;
        if (!canvas) result.toolTip = kNeedsCanvas;
        return result;
    }
    case WindowCommand::menuAnimationDelete:
    case WindowCommand::deleteSelection: {
        const auto [enabled, title] =
            deleteItemState(deleteSelectionCounts(), command == WindowCommand::menuAnimationDelete);
        MenuItemValidation result;
        result.title = title;
        result.enabled = enabled && timeline;
        if (enabled && !timeline) result.toolTip = kNeedsTimeline;
        return result;
    }
    case WindowCommand::selectAll: {
        if (!state || !selectAllEnabled(*state)) return disabled();
        return timeline ? MenuItemValidation{} : disabled(kNeedsTimeline);
    }
    case WindowCommand::panWithKeyboard:
    case WindowCommand::keyboardRotate: {
        if (!canHandle) return disabled();
        // Something must be there to move: selected overlays, the selected device, or the camera,
        // which moves through the canvas.
        const bool overlays = !selectedText2DUnitIDs().empty();
        const bool deviceSelected = state && state->values().selectedDevice;
        if (overlays || deviceSelected) return {};
        return canvas ? MenuItemValidation{} : disabled(kNeedsCanvas);
    }
    case WindowCommand::keyboardMoveCamera: {
        const bool deviceSelected = state && state->values().selectedDevice;
        if (!canHandle || deviceSelected || !selectedText2DUnitIDs().empty()) return disabled();
        return canvas ? MenuItemValidation{} : disabled(kNeedsCanvas);
    }
    case WindowCommand::preset: {
        const bool overlays = !selectedText2DUnitIDs().empty();
        const bool deviceSelected = state && state->values().selectedDevice;
        if (!canHandle || !(overlays || !deviceSelected)) return disabled();
        if (overlays && !WindowEditingServices::shared().applyText2DOpacityShortcut) return disabled(kNeedsOpacityShortcut);
        return {};
    }
    case WindowCommand::menuAddKeyframe: return timeline ? MenuItemValidation{} : disabled(kNeedsTimeline);
    case WindowCommand::menuPlayPause: {
        // With a timeline it plays the movie, without one the document's own scene; neither while
        // the document renders or presents.
        using S = PivoraState::AnimationStates;
        const bool busy = state && (state->animationState() == S::rendering || state->animationState() == S::presenting);
        if (timeline) return busy ? disabled() : MenuItemValidation{};
        return state && !busy ? MenuItemValidation{} : disabled();
    }
    case WindowCommand::deleteDevice:
        return WindowEditingServices::shared().deleteDevice ? MenuItemValidation{} : disabled(kNeedsDeviceRemoval);
    case WindowCommand::duplicateDevice:
        if (state && !state->values().selectedText2DUnitIDs.empty()) {
            return WindowEditingServices::shared().duplicate2DItems ? MenuItemValidation{}
                                                                    : disabled(kNeedsOverlayDuplication);
        }
        return canvas ? MenuItemValidation{} : disabled(kNeedsCanvas);
    case WindowCommand::copy:
    case WindowCommand::paste:
    case WindowCommand::other: return {};
    }
    return {};
}

bool WindowMenuCommands::applyCameraPositionPreset(int digit) {
    auto state = context_.documentState();
    if (!state) return false;
    if (state->values().selectedDevice) return true;
    if (auto settings = cameraPositionPreset(digit)) {
        state->postDirect(NotificationName::keyboardPositionPresetSelected, *settings);
    } else {
        state->postDirect(NotificationName::keyboardPositionPresetSelected);
    }
    return true;
}

void WindowMenuCommands::perform(WindowCommand command, const MenuItemSender& sender, CommandModifiers modifiers) {
    auto state = context_.documentState();
    auto* timeline = context_.timelineController();
    auto* canvas = context_.canvas();
    auto zoom = [&](TimelineZoomRequest::Action action) {
        if (!context_.canHandleEditingShortcut() || !timeline) return;
        if (auto* ts = timeline->timelineState()) ts->timelineZoomRequest.set(TimelineZoomRequest{action, Uuid::random()});
    };
    switch (command) {
    case WindowCommand::toggleRenderedViewport:
        if (canvas) canvas->toggleRenderedView();
        return;
    case WindowCommand::zoomInTimeline: zoom(TimelineZoomRequest::Action::zoomIn); return;
    case WindowCommand::zoomOutTimeline: zoom(TimelineZoomRequest::Action::zoomOut); return;
    case WindowCommand::fitTimeline: zoom(TimelineZoomRequest::Action::fit); return;
    case WindowCommand::menuAddKeyframe:
        logDebug("akfc: wc");
        if (timeline) timeline->addCameraKeyframeAtPlayhead();
        return;
    case WindowCommand::deleteDevice: {
        if (!state) return;
        auto device = state->values().selectedDevice;
        const auto& remove = WindowEditingServices::shared().deleteDevice;
        if (!device || !remove) return;
        std::weak_ptr<PivoraState> weakState = state;
        DispatchQueue::main().async([remove, device, weakState] {
            if (auto s = weakState.lock()) remove(device, *s, "menu");
        });
        return;
    }
    case WindowCommand::duplicateDevice: {
        if (!state) return;
        const auto& overlayIDs = state->values().selectedText2DUnitIDs;
        if (!overlayIDs.empty()) {
            if (const auto& duplicate = WindowEditingServices::shared().duplicate2DItems) duplicate(*state, overlayIDs);
            return;
        }
        if (sender.identifier.empty() || !canvas) return;
        auto device = state->values().selectedDevice;
        if (!device && !state->values().shownDevices.empty()) device = state->values().shownDevices.front();
        if (!device) return;
        const DuplicateMode mode = duplicateModeFromIdentifier(sender.identifier);
        std::weak_ptr<bool> alive = alive_;
        WindowCommandContext* context = &context_;
        DispatchQueue::main().async([alive, context, device, mode] {
            if (alive.expired()) return;
            if (auto* target = context->canvas()) target->duplicateDeviceUnlessBusy(device, mode);
            logDebug("analytics: multiscene_duplicate_device", "location", "menu");
        });
        return;
    }
    case WindowCommand::menuPlayPause: {
        TimelineState* ts = timeline ? timeline->timelineState() : nullptr;
        if (!ts) {
            if (state) toggleScenePlayback(*state);
            return;
        }
        if (ts->isPlaying.get()) ts->enterEditMode();
        else ts->startPlayback();
        return;
    }
    case WindowCommand::deleteSelection:
    case WindowCommand::menuAnimationDelete:
        if (timeline) timeline->deleteSelection();
        return;
    case WindowCommand::selectAll:
        if (timeline) timeline->selectAll();
        return;
    case WindowCommand::preset: {
        const int digit = sender.tag;
        if (digit < 0 || digit > 9) return;
        const auto& services = WindowEditingServices::shared();
        if (!selectedText2DUnitIDs().empty()) {
            if (state && services.applyText2DOpacityShortcut)
                services.applyText2DOpacityShortcut(context_.windowIdentity(), *state, digit);
            return;
        }
        if (services.resetText2DOpacityShortcut) services.resetText2DOpacityShortcut(context_.windowIdentity());
        applyCameraPositionPreset(digit);
        return;
    }
    case WindowCommand::panWithKeyboard: panWithKeyboard(context_, selectedText2DUnitIDs(), sender, modifiers); return;
    case WindowCommand::keyboardMoveCamera:
        keyboardMoveCamera(context_, selectedText2DUnitIDs(), sender, modifiers);
        return;
    case WindowCommand::keyboardRotate: keyboardRotate(context_, selectedText2DUnitIDs(), sender, modifiers); return;
    case WindowCommand::copy:
    case WindowCommand::paste:
    case WindowCommand::other: return;
    }
}

}  // namespace pivora
