#include "ui/shell/EditingShortcuts.h"

#include <algorithm>

#include <Qt>

#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/TimelineState.h"
#include "timeline/TimelineTiming.h"
#include "ui/shell/WindowMenuCommands.h"

namespace pivora {

EditingKeyModifiers editingKeyModifiersFromQt(int modifiers) {
    EditingKeyModifiers result;
    result.shift = modifiers & Qt::ShiftModifier;
    result.command = modifiers & Qt::ControlModifier;
    result.option = modifiers & Qt::AltModifier;
    result.control = modifiers & Qt::MetaModifier;
    return result;
}

EditingKey editingKeyFromQt(int key) {
    switch (key) {
    case Qt::Key_Backspace: return EditingKey::deleteBackward;
    case Qt::Key_B: return EditingKey::b;
    case Qt::Key_R: return EditingKey::r;
    default: return EditingKey::other;
    }
}

namespace {
const EditingKeyModifiers kNone{};
const EditingKeyModifiers kShift{true, false, false, false};
const EditingKeyModifiers kCommand{false, false, false, true};
const EditingKeyModifiers kCommandShift{true, false, false, true};

bool isVideo(const DeviceScreenContentUnit& unit) { return unit.content.asVideo() != nullptr; }

// Command-B and Command-R on the one selected screen clip.
bool handleScreenClipKey(PivoraState& state, TimelineState& timeline, const EditingKeyEvent& event) {
    std::set<Uuid> ids;
    for (const auto& [device, units] : timeline.deviceScreenContentSelections.get()) ids.insert(units.begin(), units.end());
    for (const auto& [device, edges] : timeline.deviceScreenContentEdgeSelections.get()) {
        for (const auto& edge : edges) {
            if (edge.start || edge.end) ids.insert(edge.unitID);
        }
    }
    if (ids.size() != 1) return false;
    const auto units = state.allScreenContentUnits();
    const DeviceScreenContentUnit* selected = nullptr;
    for (const auto& unit : units) {
        if (unit.id == *ids.begin()) {
            selected = &unit;
            break;
        }
    }
    if (!selected || !isVideo(*selected)) return false;

    const double time = state.sceneTime();
    if (event.key == EditingKey::b) {
        // The clip under the playhead on the selected clip's screen, which need not be the selected one.
        for (const auto& unit : units) {
            if (unit.deviceID != selected->deviceID || unit.screenID != selected->screenID || !isVideo(unit)) continue;
            if (unit.start <= time && time <= unit.start + unit.duration) {
                timeline.splitScreenContentUnitAndSelect(unit, time);
                return true;
            }
        }
        return false;
    }
    if (event.modifiers == kCommand) {
        const auto& retime = WindowEditingServices::shared().retimeScreenVideo;
        if (!retime) return false;
        retime(state, *selected);
        return true;
    }
    return true;  // Command-Shift-R on a clip changes nothing but is still the window's key.
}
}  // namespace

bool handleEditingShortcut(WindowCommandContext& context, const EditingKeyEvent& event, bool mouseButtonDown) {
    if (mouseButtonDown || !context.canHandleEditingShortcut()) return false;
    auto state = context.documentState();
    auto* controller = context.timelineController();
    TimelineState* timeline = controller ? controller->timelineState() : nullptr;
    if (!state || !timeline) return false;
    const auto animation = state->animationState();
    if (animation == PivoraState::AnimationStates::rendering || animation == PivoraState::AnimationStates::presenting)
        return false;
    if (!event.keyDown) return false;

    if (event.key == EditingKey::deleteBackward) {
        if (event.modifiers == kShift) return controller->rippleDelete();
        if (event.modifiers == kNone && timeline->selectedScreenContentGap.get()) return controller->rippleDelete();
        return false;
    }
    const bool split = event.key == EditingKey::b && event.modifiers == kCommand;
    const bool retime =
        event.key == EditingKey::r && (event.modifiers == kCommand || event.modifiers == kCommandShift);
    if (!split && !retime) return false;

    const double time = state->sceneTime();
    const auto spans = cameraAnimationEntries(state->values().keyframes);
    const auto& selections = timeline->animationSelections.get();
    if (selections.size() == 1) {
        const TimelineAnimation selected = selections.front().animation;
        const bool matches = std::any_of(spans.begin(), spans.end(), [&](const TimelineAnimation& span) {
            return span.start == selected.start && span.end == selected.end;
        });
        if (matches) {
            if (split) {
                // The move under the playhead is split, whichever move is selected.
                for (const auto& span : spans) {
                    if (span.start < time && time < span.end) return controller->splitCameraMove(span, time);
                }
                return false;
            }
            if (event.modifiers != kCommandShift) return false;
            if (selected.start <= time && time < selected.end) controller->addCameraRetimeSection(selected, time);
            return true;
        }
    }
    return handleScreenClipKey(*state, *timeline, event);
}

}  // namespace pivora
