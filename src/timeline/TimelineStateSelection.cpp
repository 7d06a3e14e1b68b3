// Clicks, track commands, unit and edge selections, reveals, the keyframe writing hint and the
// levitation commands of the timeline state.
#include "timeline/TimelineState.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace pivora {

namespace {

using S = DeviceTimelineContentScope;

template <class T>
void removeDeviceEntry(Published<ByDevice<T>>& field, const std::string& id) {
    if (field->count(id)) field.modify([&](ByDevice<T>& m) { m.erase(id); });
}
template <class T>
void writeDeviceEntry(Published<ByDevice<T>>& field, const std::string& id, T value) {
    if (value.empty()) {
        removeDeviceEntry(field, id);
        return;
    }
    field.modify([&](ByDevice<T>& m) { m[id] = std::move(value); });
}
template <class T>
T deviceEntry(const ByDevice<T>& map, const std::string& id) {
    auto it = map.find(id);
    return it == map.end() ? T{} : it->second;
}
// The outcome of a click on a unit body: shift selects the range from the anchor; a removing click
// drops the unit and keeps the anchor while anything stays selected; any other click adds the unit
// (command) or makes it the only one, and makes it the anchor.
DeviceSecondaryBodySelection<Uuid> bodyClickOutcome(const UuidSet& current, const std::optional<Uuid>& anchor,
                                                    const std::vector<Uuid>& ordered, const Uuid& clicked,
                                                    bool shift, bool command, bool removing) {
    DeviceSecondaryBodySelection<Uuid> outcome;
    if (shift) {
        outcome = {unitRangeSelection(ordered, anchor, clicked), anchor, true};
    } else if (removing) {
        outcome.selections = current;
        outcome.selections.erase(clicked);
        outcome.anchor = outcome.selections.empty() ? std::nullopt : anchor;
        outcome.shouldClearCompeting = !outcome.selections.empty();
    } else {
        outcome.selections = command ? current : UuidSet{};
        outcome.selections.insert(clicked);
        outcome.anchor = clicked;
        outcome.shouldClearCompeting = true;
    }
    return outcome;
}
template <class Sel>
std::vector<Sel> toggledEdges(std::vector<Sel> current, const Sel& clicked, bool shift, bool isSelected) {
    if (shift) {
        for (auto it = current.begin(); it != current.end(); ++it) {
            if (!(it->unitID == clicked.unitID)) continue;
            if (clicked.start) it->start = !it->start;
            if (clicked.end) it->end = !it->end;
            if (!it->start && !it->end) current.erase(it);
            return current;
        }
        current.push_back(clicked);
        return current;
    }
    return isSelected ? current : std::vector<Sel>{clicked};
}
const char* kSeenManualHintKey() { return "hasSeenManualCameraKeyframeHint"; }
const char* kSeenSelectedHintKey() { return "hasSeenSelectedCameraKeyframeHint"; }

bool matchesSpan(const TimelineAnimationSelection& s, double start, double end) {
    return s.animation.start == start && s.animation.end == end;
}

}  // namespace

// ---- scene-wide clicks ----

void TimelineState::handleCameraAnimationClick(double start, double end, bool isSelected) {
    if (!automaticKeyframeWriting) setAnimationEdgeSelections({});
    if (isSelected) {
        auto list = animationSelections.get();
        std::erase_if(list, [&](const auto& s) { return matchesSpan(s, start, end); });
        setAnimationSelections(list);
        if (!list.empty()) clearCompetingSelections(TimelineSelectionOwner::camera());
        return;
    }
    std::vector<TimelineAnimationSelection> next;
    if (commandKeyActive || shiftKeyActive) next = animationSelections.get();
    next.push_back({{start, end}});
    clearCompetingSelections(TimelineSelectionOwner::camera());
    setAnimationSelections(next);
}

void TimelineState::handleDeviceAnimationClick(const std::string& d, double start, double end, bool isSelected) {
    if (!automaticKeyframeWriting) removeDeviceEntry(deviceAnimationEdgeSelections, d);
    auto list = deviceEntry(deviceAnimationSelections.get(), d);
    if (isSelected) {
        std::erase_if(list, [&](const auto& s) { return matchesSpan(s, start, end); });
        if (!list.empty()) {
            writeDeviceEntry(deviceAnimationSelections, d, list);
            clearCompetingSelections(TimelineSelectionOwner::device(d, S::movement));
        } else {
            removeDeviceEntry(deviceAnimationSelections, d);
            storeScreenContentUnitSelection({}, d);
            removeDeviceEntry(deviceScreenContentEdgeSelections, d);
        }
        return;
    }
    if (!(commandKeyActive || shiftKeyActive)) list.clear();
    list.push_back({{start, end}});
    clearCompetingSelections(TimelineSelectionOwner::device(d, S::movement));
    writeDeviceEntry(deviceAnimationSelections, d, list);
}

void TimelineState::handleFocusBlurUnitClick(const Uuid& u, bool isSelected) {
    const auto current = focusBlurUnitSelections.get();
    const auto anchor = focusBlurUnitSelectionAnchor;
    auto* doc = document();
    const auto ordered = doc ? unitIDsInTimeOrder(doc->focusBlurUnits()) : std::vector<Uuid>{};
    const auto outcome = bodyClickOutcome(current, anchor, ordered, u, shiftKeyActive, commandKeyActive, isSelected);
    applySelectionUpdate(true, [&] {
        focusBlurUnitSelectionAnchor = outcome.anchor;
        if (outcome.shouldClearCompeting) clearCompetingSelections(TimelineSelectionOwner::focusBlur());
        storeFocusBlurUnitSelection(outcome.selections);
        focusBlurUnitEdgeSelections.set({});
    });
}

void TimelineState::selectFocusBlurUnitForDeletion(const Uuid& u) {
    UuidSet selection = focusBlurUnitSelections.get();
    if (selection.empty() || !selection.count(u)) {
        selection = {u};
        focusBlurUnitSelectionAnchor = u;
    }
    clearCompetingSelections(TimelineSelectionOwner::focusBlur());
    storeFocusBlurUnitSelection(selection);
    focusBlurUnitEdgeSelections.set({});
}

void TimelineState::selectFocusBlurEdge(const Uuid& u, bool start, bool end, bool isSelected) {
    auto next = toggledEdges(focusBlurUnitEdgeSelections.get(), FocusBlurUnitEdgeSelection{u, start, end}, shiftKeyActive,
                             isSelected);
    applySelectionUpdate(true, [&] {
        clearCompetingSelections(TimelineSelectionOwner::focusBlur());
        storeFocusBlurUnitSelection({u});
        focusBlurUnitEdgeSelections.set(next);
    });
}

void TimelineState::handleText2DUnitClick(const Uuid& i, bool isSelected) {
    if (isSelected) {
        auto set = text2DUnitSelections.get();
        set.erase(i);
        setText2DUnitSelections(set);
        if (!set.empty()) clearCompetingSelections(TimelineSelectionOwner::text2D());
    } else if (commandKeyActive || shiftKeyActive) {
        clearCompetingSelections(TimelineSelectionOwner::text2D());
        auto set = text2DUnitSelections.get();
        set.insert(i);
        setText2DUnitSelections(set);
    } else {
        clearCompetingSelections(TimelineSelectionOwner::text2D());
        setText2DUnitSelections({i});
    }
    setText2DUnitEdgeSelections({});
}

void TimelineState::selectText2DUnits(const UuidSet& ids, bool evenIfEmpty) {
    if (ids.empty() && !evenIfEmpty) {
        clearSelection();
        return;
    }
    clearCompetingSelections(TimelineSelectionOwner::text2D());
    setText2DUnitSelections(ids);
    setText2DUnitEdgeSelections({});
}

void TimelineState::selectText2DEdge(const Uuid& i, const Text2DUnitKeyframeEdge& edge, bool isSelected) {
    clearCompetingSelections(TimelineSelectionOwner::text2D());
    setText2DUnitSelections({i});
    const auto clicked = Text2DUnitEdgeSelection::fromKeyframeEdge(i, edge);
    if (shiftKeyActive) {
        auto list = text2DUnitEdgeSelections.get();
        auto it = std::find(list.begin(), list.end(), clicked);
        if (it != list.end())
            list.erase(it);
        else
            list.push_back(clicked);
        setText2DUnitEdgeSelections(list);
    } else if (!isSelected) {
        setText2DUnitEdgeSelections({clicked});
    }
}

void TimelineState::selectText2DKeyframe(const Text2DUnit& item, const Uuid& keyframeID, bool isSelected) {
    for (const auto& k : sortedText2DKeyframes(item)) {
        if (!(k.id == keyframeID)) continue;
        movePlayhead(item.start + k.time, false, true);
        applySelectionUpdate(true, [&] { selectText2DEdge(item.id, Text2DUnitKeyframeEdge::custom(keyframeID), isSelected); });
        return;
    }
}

void TimelineState::handleAudioUnitClick(const Uuid& a, bool isSelected) {
    if (isSelected) {
        auto set = audioUnitSelections.get();
        set.erase(a);
        setAudioUnitSelections(set);
        if (!set.empty()) clearCompetingSelections(TimelineSelectionOwner::audio());
    } else if (commandKeyActive || shiftKeyActive) {
        clearCompetingSelections(TimelineSelectionOwner::audio());
        auto set = audioUnitSelections.get();
        set.insert(a);
        setAudioUnitSelections(set);
    } else {
        clearCompetingSelections(TimelineSelectionOwner::audio());
        setAudioUnitSelections({a});
    }
}

void TimelineState::selectAudioUnit(const Uuid& a) {
    applySelectionUpdate(false, [&] { selectOnlyAudioUnit(a); });
}
void TimelineState::selectOnlyAudioUnit(const Uuid& a) {
    clearCompetingSelections(TimelineSelectionOwner::audio());
    setAudioUnitSelections({a});
}
void TimelineState::selectOnlyText2DUnit(const Uuid& i) {
    clearCompetingSelections(TimelineSelectionOwner::text2D());
    setText2DUnitSelections({i});
    setText2DUnitEdgeSelections({});
}
void TimelineState::selectAllCameraAnimations() {
    clearCompetingSelections(TimelineSelectionOwner::camera());
    std::vector<TimelineAnimationSelection> all;
    for (const auto& a : animations.get()) all.push_back({a});
    setAnimationSelections(all);
}

void TimelineState::removeAllUnits(const std::string& d, DeviceTimelineContentScope scope,
                                   const std::optional<std::string>& screenID) {
    const auto track = deviceTrack(d);
    if (!track) return;
    UuidSet ids;
    switch (scope) {
        case S::lidRotation:
            for (const auto& u : track->lidRotationAnimationUnits) ids.insert(u.id);
            if (ids.empty()) return;
            selectLidRotationUnit(ids, d, false);
            break;
        case S::levitation:
            for (const auto& u : track->levitationAnimationUnits) ids.insert(u.id);
            if (ids.empty()) return;
            selectLevitationUnit(ids, d, false);
            break;
        case S::screenScroll:
            for (const auto& u : track->screenScrollAnimationUnits)
                if (u.screenID == screenID) ids.insert(u.id);
            if (ids.empty()) return;
            selectScreenScrollUnit(ids, d, false);
            break;
        case S::screenContent:
            for (const auto& u : track->screenContentAnimationUnits)
                if (u.screenID == screenID) ids.insert(u.id);
            if (ids.empty()) return;
            selectScreenContentUnit(ids, d, false);
            break;
        case S::movement: {
            if (track->animations.empty()) return;
            applySelectionUpdate(true, [&] {
                clearCompetingSelections(TimelineSelectionOwner::device(d, S::movement));
                std::vector<TimelineAnimationSelection> all;
                for (const auto& a : track->animations) all.push_back({a});
                writeDeviceEntry(deviceAnimationSelections, d, all);
            });
            break;
        }
    }
    if (auto del = liveDelegate()) del->deleteSelection();
}

void TimelineState::removeAllFocusBlurUnits() {
    auto* doc = document();
    UuidSet ids;
    if (doc)
        for (const auto& u : doc->focusBlurUnits()) ids.insert(u.id);
    if (ids.empty()) return;
    applySelectionUpdate(true, [&] {
        clearCompetingSelections(TimelineSelectionOwner::focusBlur());
        storeFocusBlurUnitSelection(ids);
        focusBlurUnitEdgeSelections.set({});
    });
    if (auto del = liveDelegate()) del->deleteSelection();
}

void TimelineState::removeAudioUnit(const Uuid& a) {
    applySelectionUpdate(true, [&] { selectOnlyAudioUnit(a); });
    if (auto del = liveDelegate()) del->deleteSelection();
}

// ---- unit bodies ----

namespace {
struct KindFields {
    Published<ByDevice<UuidSet>>* selections;
    ByDevice<Uuid>* anchors;
    std::function<void(const std::string&)> removeEdges;
    std::function<void(const UuidSet&, const std::string&)> store;
};
}  // namespace

namespace {
template <class State>
KindFields fieldsFor(State* self, DeviceTimelineContentScope scope);
}

template <class Sel>
void TimelineState::applyBodyClick(DeviceTimelineContentScope scope, const std::string& d, const Uuid& clicked,
                                   const std::vector<Uuid>& ordered, bool shift, bool command, bool isSelected) {
    KindFields f = fieldsFor(this, scope);
    const auto current = deviceEntry(f.selections->get(), d);
    std::optional<Uuid> anchor;
    if (auto it = f.anchors->find(d); it != f.anchors->end()) anchor = it->second;
    const bool removing = scope == S::screenContent ? (isSelected && command) : isSelected;
    const auto outcome = bodyClickOutcome(current, anchor, ordered, clicked, shift, command, removing);
    applySelectionUpdate(true, [&] {
        if (outcome.anchor)
            (*f.anchors)[d] = *outcome.anchor;
        else
            f.anchors->erase(d);
        if (outcome.shouldClearCompeting) clearCompetingSelections(TimelineSelectionOwner::device(d, scope));
        f.store(outcome.selections, d);
        f.removeEdges(d);
    });
}

namespace {
template <class State>
KindFields fieldsFor(State* s, DeviceTimelineContentScope scope) {
    switch (scope) {
        case S::lidRotation:
            return {&s->deviceLidRotationUnitSelections, &s->deviceLidRotationUnitSelectionAnchor,
                    [s](const std::string& d) { removeDeviceEntry(s->deviceLidRotationUnitEdgeSelections, d); },
                    [s](const UuidSet& ids, const std::string& d) { s->storeLidRotationUnitSelection(ids, d); }};
        case S::levitation:
            return {&s->deviceLevitationUnitSelections, &s->deviceLevitationUnitSelectionAnchor,
                    [s](const std::string& d) { removeDeviceEntry(s->deviceLevitationUnitEdgeSelections, d); },
                    [s](const UuidSet& ids, const std::string& d) { s->storeLevitationUnitSelection(ids, d); }};
        case S::screenScroll:
            return {&s->deviceScreenScrollUnitSelections, &s->deviceScreenScrollUnitSelectionAnchor,
                    [s](const std::string& d) { removeDeviceEntry(s->deviceScreenScrollUnitEdgeSelections, d); },
                    [s](const UuidSet& ids, const std::string& d) { s->storeScreenScrollUnitSelection(ids, d); }};
        default:
            return {&s->deviceScreenContentSelections, &s->deviceScreenContentSelectionAnchor,
                    [s](const std::string& d) { removeDeviceEntry(s->deviceScreenContentEdgeSelections, d); },
                    [s](const UuidSet& ids, const std::string& d) { s->storeScreenContentUnitSelection(ids, d); }};
    }
}

template <class State>
void selectUnits(State* s, DeviceTimelineContentScope scope, const UuidSet& ids, const std::string& d, bool extend) {
    KindFields f = fieldsFor(s, scope);
    UuidSet next = extend ? deviceEntry(f.selections->get(), d) : UuidSet{};
    next.insert(ids.begin(), ids.end());
    s->applySelectionUpdate(true, [&] {
        if (!next.empty() || extend) {
            s->clearCompetingSelections(TimelineSelectionOwner::device(d, scope));
            f.store(next, d);
            f.removeEdges(d);
        } else {
            s->clearSelection();
        }
    });
}

template <class State>
void selectForDeletion(State* s, DeviceTimelineContentScope scope, const std::string& d, const Uuid& u) {
    KindFields f = fieldsFor(s, scope);
    UuidSet selection = deviceEntry(f.selections->get(), d);
    if (selection.empty() || !selection.count(u)) {
        selection = {u};
        (*f.anchors)[d] = u;
    }
    s->clearCompetingSelections(TimelineSelectionOwner::device(d, scope));
    f.store(selection, d);
    f.removeEdges(d);
}
}  // namespace

void TimelineState::selectLidRotationUnit(const UuidSet& ids, const std::string& d, bool extend) {
    selectUnits(this, S::lidRotation, ids, d, extend);
}
void TimelineState::selectLevitationUnit(const UuidSet& ids, const std::string& d, bool extend) {
    selectUnits(this, S::levitation, ids, d, extend);
}
void TimelineState::selectScreenScrollUnit(const UuidSet& ids, const std::string& d, bool extend) {
    selectUnits(this, S::screenScroll, ids, d, extend);
}
void TimelineState::selectScreenContentUnit(const UuidSet& ids, const std::string& d, bool extend) {
    selectUnits(this, S::screenContent, ids, d, extend);
}

void TimelineState::handleLidRotationUnitClick(const DeviceLidRotationUnit& unit, bool isSelected) {
    const auto track = deviceTrack(unit.deviceID);
    applyBodyClick<DeviceLidRotationUnitEdgeSelection>(
        S::lidRotation, unit.deviceID, unit.id, track ? unitIDsInTimeOrder(track->lidRotationAnimationUnits) : std::vector<Uuid>{},
        shiftKeyActive, commandKeyActive, isSelected);
}
void TimelineState::handleLevitationUnitClick(const DeviceLevitationUnit& unit, bool isSelected) {
    const auto track = deviceTrack(unit.deviceID);
    applyBodyClick<DeviceLevitationUnitEdgeSelection>(
        S::levitation, unit.deviceID, unit.id, track ? unitIDsInTimeOrder(track->levitationAnimationUnits) : std::vector<Uuid>{},
        shiftKeyActive, commandKeyActive, isSelected);
}
void TimelineState::handleScreenScrollUnitClick(const DeviceScreenScrollUnit& unit, bool isSelected) {
    const auto track = deviceTrack(unit.deviceID);
    applyBodyClick<DeviceScreenScrollUnitEdgeSelection>(
        S::screenScroll, unit.deviceID, unit.id,
        track ? unitIDsInTimeOrder(track->screenScrollAnimationUnits) : std::vector<Uuid>{}, shiftKeyActive,
        commandKeyActive, isSelected);
}
void TimelineState::handleScreenContentUnitClick(const DeviceScreenContentUnit& unit, bool isSelected, bool shift,
                                                 bool command) {
    const auto track = deviceTrack(unit.deviceID);
    applyBodyClick<DeviceScreenContentUnitEdgeSelection>(
        S::screenContent, unit.deviceID, unit.id,
        track ? unitIDsInTimeOrder(track->screenContentAnimationUnits) : std::vector<Uuid>{}, shift, command, isSelected);
    if (auto del = liveDelegate()) del->selectDeviceScreen(unit.deviceID, unit.screenID);
}

void TimelineState::selectLidRotationUnitForDeletion(const std::string& d, const Uuid& u) {
    selectForDeletion(this, S::lidRotation, d, u);
}
void TimelineState::selectLevitationUnitForDeletion(const std::string& d, const Uuid& u) {
    selectForDeletion(this, S::levitation, d, u);
}
void TimelineState::selectScreenScrollUnitForDeletion(const std::string& d, const Uuid& u) {
    selectForDeletion(this, S::screenScroll, d, u);
}
void TimelineState::selectScreenContentUnitForDeletion(const std::string& d, const Uuid& u) {
    selectForDeletion(this, S::screenContent, d, u);
}

void TimelineState::addSpeedSectionAndSelect(bool fast, const DeviceScreenContentUnit& unit, double time) {
    auto* doc = document();
    if (!doc) return;
    if (auto changed = doc->addRetimeSection(fast, unit.id, time)) selectScreenContentUnit({changed->id}, changed->deviceID, false);
}

bool TimelineState::splitScreenContentUnitAndSelect(const DeviceScreenContentUnit& unit, double time) {
    auto* doc = document();
    if (!doc) return false;
    const bool split = doc->splitScreenContentUnit(unit, time);
    if (split) selectScreenContentUnit({unit.id}, unit.deviceID, false);
    return split;
}

// ---- edges and reveals ----

namespace {
template <class State, class Sel>
void unitEdgeClick(State* s, DeviceTimelineContentScope scope, Published<ByDevice<std::vector<Sel>>>& edges,
                   const std::string& d, const Uuid& unitID, bool start, bool end, bool isSelected, bool selectsDevice,
                   bool storesBody) {
    if (selectsDevice && !s->automaticKeyframeWriting.get())
        if (auto del = s->delegate.lock()) del->selectDeviceFromTimeline(d);
    auto next = toggledEdges(deviceEntry(edges.get(), d), Sel{unitID, start, end}, s->shiftKeyActive, isSelected);
    KindFields f = fieldsFor(s, scope);
    s->applySelectionUpdate(true, [&] {
        s->clearCompetingSelections(TimelineSelectionOwner::device(d, scope));
        f.store(storesBody ? UuidSet{unitID} : UuidSet{}, d);
        writeDeviceEntry(edges, d, next);
    });
}
}  // namespace

void TimelineState::selectLidRotationEdge(const DeviceLidRotationUnit& u, bool start, bool end, bool isSelected) {
    unitEdgeClick(this, S::lidRotation, deviceLidRotationUnitEdgeSelections, u.deviceID, u.id, start, end, isSelected, true, false);
}
void TimelineState::selectLevitationEdge(const DeviceLevitationUnit& u, bool start, bool end, bool isSelected) {
    unitEdgeClick(this, S::levitation, deviceLevitationUnitEdgeSelections, u.deviceID, u.id, start, end, isSelected, true, false);
}
void TimelineState::selectScreenScrollEdge(const DeviceScreenScrollUnit& u, bool start, bool end, bool isSelected) {
    unitEdgeClick(this, S::screenScroll, deviceScreenScrollUnitEdgeSelections, u.deviceID, u.id, start, end, isSelected, true, true);
}
void TimelineState::selectScreenContentEdge(const DeviceScreenContentUnit& u, bool start, bool end, bool isSelected) {
    unitEdgeClick(this, S::screenContent, deviceScreenContentEdgeSelections, u.deviceID, u.id, start, end, isSelected, false,
                  true);
}

void TimelineState::selectAnimationEdge(const std::optional<std::string>& deviceID, bool isStart, double start, double end) {
    movePlayhead(isStart ? start : end, false, true);
    const TimelineAnimation animation{start, end};
    std::vector<TimelineAnimationEdgeSelection> current;
    if (deviceID) {
        if (auto del = liveDelegate()) del->selectDeviceFromTimeline(*deviceID);
        current = deviceEntry(deviceAnimationEdgeSelections.get(), *deviceID);
    } else {
        current = animationEdgeSelections.get();
    }
    auto flagOf = [isStart](const TimelineAnimationEdgeSelection& e) { return isStart ? e.start : e.end; };
    const bool selected = std::any_of(current.begin(), current.end(),
                                      [&](const auto& e) { return e.animation == animation && flagOf(e); });
    std::vector<TimelineAnimationEdgeSelection> next = current;
    if (shiftKeyActive) {
        auto it = std::find_if(next.begin(), next.end(), [&](const auto& e) { return e.animation == animation; });
        if (it != next.end()) {
            (isStart ? it->start : it->end) = !(isStart ? it->start : it->end);
            if (!it->start && !it->end) next.erase(it);
        } else {
            next.push_back({animation, isStart, !isStart});
        }
    } else if (!selected) {
        next = {{animation, isStart, !isStart}};
    }
    applySelectionUpdate(true, [&] {
        if (deviceID) {
            clearCompetingSelections(TimelineSelectionOwner::device(*deviceID, S::movement));
            removeDeviceEntry(deviceAnimationSelections, *deviceID);
            writeDeviceEntry(deviceAnimationEdgeSelections, *deviceID, next);
        } else {
            clearCompetingSelections(TimelineSelectionOwner::camera());
            setAnimationSelections({});
            setAnimationEdgeSelections(next);
        }
    });
    if (!deviceID)
        for (const auto& e : next)
            if (e.animation == animation && flagOf(e)) {
                offerSelectedCameraKeyframeHint({animation, isStart, !isStart});
                break;
            }
}

namespace {
template <class State>
void barEndClick(State* s, const std::optional<std::string>& deviceID, bool isStart, double start, double end) {
    if (s->automaticKeyframeWriting.get())
        s->movePlayhead(isStart ? start : end, false, true);
    else
        s->selectAnimationEdge(deviceID, isStart, start, end);
    TimelineClipboardSelection endpoint;
    endpoint.track = deviceID ? TimelineClipboardSelection::Track::movement : TimelineClipboardSelection::Track::camera;
    endpoint.deviceID = deviceID;
    endpoint.animation = {start, end};
    endpoint.edge = isStart ? TimelineClipboardSelection::Edge::start : TimelineClipboardSelection::Edge::end;
    s->clipboardTransformEndpoint = endpoint;
}
}  // namespace

void TimelineState::selectCameraAnimationStartEdge(double start, double end) { barEndClick(this, std::nullopt, true, start, end); }
void TimelineState::selectCameraAnimationEndEdge(double start, double end) { barEndClick(this, std::nullopt, false, start, end); }
void TimelineState::selectDeviceAnimationStartEdge(const std::string& d, double start, double end) {
    barEndClick(this, d, true, start, end);
}
void TimelineState::selectDeviceAnimationEndEdge(const std::string& d, double start, double end) {
    barEndClick(this, d, false, start, end);
}

void TimelineState::selectAndRevealDeviceMovement(const std::optional<std::string>& deviceID, double start, double end) {
    movePlayhead(end, false, true);
    if (deviceID)
        if (auto del = liveDelegate()) del->selectDeviceFromTimeline(*deviceID);
    applySelectionUpdate(true, [&] {
        clearSelection();
        const std::vector<TimelineAnimationEdgeSelection> edge{{{start, end}, false, true}};
        if (deviceID)
            writeDeviceEntry(deviceAnimationEdgeSelections, *deviceID, edge);
        else
            setAnimationEdgeSelections(edge);
    });
    if (deviceID) deviceContentToReveal.set(DeviceTimelineRevealRequest{Uuid::random(), *deviceID, S::movement, std::nullopt, end});
}

namespace {
template <class State, class Sel>
void revealUnit(State* s, DeviceTimelineContentScope scope, Published<ByDevice<std::vector<Sel>>>& edges,
                const std::string& d, const Uuid& id, double t, const std::string* screenID) {
    s->movePlayhead(t, false, true);
    if (auto del = s->delegate.lock()) del->selectDeviceFromTimeline(d);
    s->applySelectionUpdate(true, [&] {
        s->clearSelection();
        writeDeviceEntry(edges, d, std::vector<Sel>{Sel{id, false, true}});
        if (scope == S::screenScroll) s->storeScreenScrollUnitSelection({id}, d);
    });
    DeviceTimelineRevealRequest request{Uuid::random(), d, scope, std::nullopt, t};
    if (screenID) request.screenID = *screenID;
    s->deviceContentToReveal.set(std::move(request));
}
}  // namespace

void TimelineState::selectAndRevealLidRotationUnit(const DeviceLidRotationUnit& u) {
    revealUnit(this, S::lidRotation, deviceLidRotationUnitEdgeSelections, u.deviceID, u.id, u.start + u.duration, nullptr);
}
void TimelineState::selectAndRevealLevitationUnit(const DeviceLevitationUnit& u) {
    revealUnit(this, S::levitation, deviceLevitationUnitEdgeSelections, u.deviceID, u.id, u.start + u.duration, nullptr);
}
void TimelineState::selectAndRevealScreenScrollUnit(const DeviceScreenScrollUnit& u) {
    revealUnit(this, S::screenScroll, deviceScreenScrollUnitEdgeSelections, u.deviceID, u.id, u.start + u.duration,
               u.screenID ? &*u.screenID : nullptr);
}

// ---- the camera keyframe writing hint ----

bool TimelineState::shouldOfferManualCameraKeyframeHint() const {
    if (automaticKeyframeWriting) return false;
    if (UserDefaults::standard().boolForKey(kSeenManualHintKey())) return false;
    if (!animationEdgeSelections->empty()) return false;
    if (auto* doc = document(); doc && doc->hasSelectedKeyframes()) return false;
    return !animations->empty();
}

void TimelineState::offerManualCameraKeyframeHintIfNeeded() {
    if (!shouldOfferManualCameraKeyframeHint()) return;
    if (auto edge = nearestCameraAnimationEdge(playbackClock->position.get()))
        cameraKeyframeWritingHint.set(CameraKeyframeWritingHint{*edge, CameraKeyframeWritingHint::Step::selectKeyframe});
}

std::optional<TimelineAnimationEdgeSelection> TimelineState::nearestCameraAnimationEdge(double t) const {
    std::optional<TimelineAnimationEdgeSelection> best;
    double bestTime = 0;
    for (const auto& a : animations.get()) {
        for (bool isStart : {true, false}) {
            const double time = isStart ? a.start : a.end;
            if (!best || std::abs(time - t) < std::abs(bestTime - t) ||
                (std::abs(time - t) == std::abs(bestTime - t) && time < bestTime)) {
                best = TimelineAnimationEdgeSelection{a, isStart, !isStart};
                bestTime = time;
            }
        }
    }
    return best;
}

void TimelineState::offerSelectedCameraKeyframeHint(const TimelineAnimationEdgeSelection& edge) {
    if (automaticKeyframeWriting || UserDefaults::standard().boolForKey(kSeenSelectedHintKey())) return;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main().async([this, alive, edge] {
        auto live = alive.lock();
        if (!live || !*live) return;
        if (automaticKeyframeWriting || UserDefaults::standard().boolForKey(kSeenSelectedHintKey())) return;
        for (const auto& e : animationEdgeSelections.get())
            if (e.animation == edge.animation && (edge.start ? e.start : e.end)) {
                cameraKeyframeWritingHint.set(CameraKeyframeWritingHint{edge, CameraKeyframeWritingHint::Step::moveCamera});
                return;
            }
    });
}

void TimelineState::keyframeWritingHintDidAppear() {
    if (!cameraKeyframeWritingHint->has_value()) return;
    const bool moveCamera = cameraKeyframeWritingHint.get()->step == CameraKeyframeWritingHint::Step::moveCamera;
    UserDefaults::standard().setBool(moveCamera ? kSeenSelectedHintKey() : kSeenManualHintKey(), true);
}

// ---- levitation ----

void TimelineState::addLevitationUnit(const std::string& d, double t) {
    const auto track = deviceTrack(d);
    if (!track || !track->supportsLevitation) return;
    auto del = liveDelegate();
    auto* doc = document();
    if (!del || !doc || !doc->shownDeviceHasArtboard(d)) return;
    const double v = doc->levitation(d, t);
    auto added = doc->addLevitationUnit(d, t, 3.0, v, v);
    if (!added) return;
    del->reloadTracks();
    selectAndRevealLevitationUnit(*added);
}

void TimelineState::commitLevitationUnitDrag(const DeviceLevitationUnit& unit, std::optional<double> startDelta,
                                             std::optional<double> endDelta) {
    auto del = liveDelegate();
    if (!del) return;
    bool moved = false;
    if (startDelta && endDelta && std::abs(*startDelta - *endDelta) < 0.0001)
        moved = del->moveSelectedLevitationUnits(unit.deviceID, unit, *startDelta);
    if (!moved)
        if (auto* doc = del->timelineDocument()) doc->commitLevitationUnitTiming(unit, startDelta, endDelta);
    del->reloadTracks();
}

// ---- super-sampling ----

std::optional<SuperSampleCategory> superSampleCategoryFromRawValue(std::int64_t raw) {
    if (raw < 1 || raw > 4) return std::nullopt;
    return static_cast<SuperSampleCategory>(raw);
}
std::string title(SuperSampleCategory c) {
    switch (c) {
        case SuperSampleCategory::off: return "Off";
        case SuperSampleCategory::low: return "Low";
        case SuperSampleCategory::medium: return "Medium";
        case SuperSampleCategory::high: return "High";
    }
    return "Off";
}
SuperSampleCategory superSampleCategory(std::int64_t stored, std::uint64_t memory) {
    if (auto c = superSampleCategoryFromRawValue(stored)) return *c;
    return (memory >> 30) >= 9 ? SuperSampleCategory::low : SuperSampleCategory::off;
}

SuperSampleCategory currentSuperSampleCategory() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t memory = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
    return superSampleCategory(UserDefaults::standard().integerForKey("superSampleCountCategory"), memory);
}

}  // namespace pivora
