#include "ui/timeline/NewTimelineController.h"

#include "canvas/operations/CanvasSceneAppearance.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "model/devices/DeviceMetadata.h"
#include "model/screens/DeviceScreenContentPresentationMode.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "scene/devices/Device.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineSpans.h"
#include "timeline/TimelineTiming.h"
#include "timeline/camera/CameraRolling.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr double kEdgeTolerance = 1e-4;

bool sameTime(double a, double b) { return !(std::isnan(a) || std::isnan(b)) && a == b; }

// The entries of `list` that open one of the spans: the entry positioned at the span's start.
template <class Entry>
std::vector<std::shared_ptr<Entry>> entriesOpening(const std::vector<PositionedTimelineKeyframe<Entry>>& positioned,
                                                   const std::vector<TimelineAnimation>& spans) {
    std::vector<std::shared_ptr<Entry>> result;
    for (const auto& span : spans)
        for (const auto& entry : positioned)
            if (std::abs(entry.position - span.start) <= kEdgeTolerance) {
                if (std::find(result.begin(), result.end(), entry.keyframe) == result.end())
                    result.push_back(entry.keyframe);
                break;
            }
    return result;
}

// The entries at the selected edges: the entry that starts at a selected start, and the entry that
// starts at a selected end (the last entry when the span ends the list).
template <class Entry>
std::vector<std::shared_ptr<Entry>> entriesAtEdges(const std::vector<PositionedTimelineKeyframe<Entry>>& positioned,
                                                   const std::vector<TimelineAnimationEdgeSelection>& edges) {
    std::vector<std::shared_ptr<Entry>> result;
    auto add = [&](double time) {
        for (const auto& entry : positioned)
            if (std::abs(entry.position - time) <= kEdgeTolerance) {
                if (std::find(result.begin(), result.end(), entry.keyframe) == result.end())
                    result.push_back(entry.keyframe);
                return;
            }
    };
    for (const auto& edge : edges) {
        if (edge.start) add(edge.animation.start);
        if (edge.end) add(edge.animation.end);
    }
    return result;
}

std::vector<TimelineAnimation> movementSpans(const TransformUnitList& units) {
    return transformAnimationSpans(units, timelineAnimations(units), transformAnimatableProperties());
}

std::string trackDisplayName(const StateDevice& device, const std::vector<std::shared_ptr<StateDevice>>& shown) {
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& d : shown)
        if (auto concrete = std::dynamic_pointer_cast<Device>(d)) devices.push_back(concrete);
    if (const auto* concrete = dynamic_cast<const Device*>(&device)) return concrete->displayName(devices);
    return device.metadata().model.value_or("Device");
}

template <class Map, class Value>
void storeEntry(Published<Map>& field, const std::string& deviceID, const Value& value) {
    const auto& current = field.get();
    const auto it = current.find(deviceID);
    if (it != current.end() && it->second == value) return;
    auto next = current;
    next[deviceID] = value;
    field.set(std::move(next));
}

}  // namespace

std::shared_ptr<NewTimelineController> NewTimelineController::make() {
    auto controller = std::make_shared<NewTimelineController>(Token{});
    controller->timelineState_->delegate = controller;
    return controller;
}

NewTimelineController::NewTimelineController(Token) {}

NewTimelineController::~NewTimelineController() { documentNotificationObservers_.removeAll(); }

bool NewTimelineController::automaticWriting() const { return timelineState_->automaticKeyframeWriting.get(); }

// ---- lifecycle -------------------------------------------------------------------------------------

void NewTimelineController::connectToShared(const std::shared_ptr<Shared>& shared,
                                            const std::shared_ptr<CanvasViewController>& canvas) {
    shared_ = shared;
    canvas_ = canvas;
    if (!shared || !shared->pivoraState()) {
        rs_.reset();
        return;
    }
    rs_ = shared->pivoraState();
    timelineState_->cameraSession.set(shared->personalCamera);
    setUpSubscriptions();
    auto state = document();
    const double previous = state->sceneTime();
    state->storeSceneTime(0);
    state->sceneTimeDidChange(previous);
    timelineState_->totalDuration.set(state->totalDuration());
    timelineState_->text2DUnits.set(state->values().text2DUnits);
    timelineState_->audioUnits.set(state->values().audioUnits);
    refreshCameraAnimations();
    reloadTracks(false);
    refreshMarkerTimes();
}

void NewTimelineController::setUpSubscriptions() {
    auto hub = shared_.lock();
    auto state = document();
    if (!hub || !state) return;
    std::weak_ptr<NewTimelineController> weak = weak_from_this();
    const auto& center = hub->notificationCenter();
    auto onMain = [weak](std::function<void(NewTimelineController&)> work) {
        return [weak, work = std::move(work)](const Notification&) {
            DispatchQueue::main().async([weak, work] {
                if (auto self = weak.lock(); self && !self->tornDown_) work(*self);
            });
        };
    };
    auto observe = [&](const std::string& name, NotificationCenter::Callback callback) {
        documentNotificationObservers_.observe(center, name, std::move(callback));
    };

    bin_.push_back(hub->windowSizePublisher.sink([weak](const Size& size) {
        if (auto self = weak.lock()) self->timelineState_->windowSize.set(size);
    }));
    // The shown and selected devices are plain fields of the state: any change of the state may have
    // moved them, so the check runs once per turn after a change.
    bin_.push_back(state->objectWillChange.sink([weak] {
        auto self = weak.lock();
        if (!self || self->deviceCheckPending_ || self->tornDown_) return;
        self->deviceCheckPending_ = true;
        DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) {
                self->deviceCheckPending_ = false;
                if (!self->tornDown_) self->deviceSelectionMayHaveChanged();
            }
        });
    }));

    auto reload = [](NewTimelineController& self) { self.reloadTracks(false); };
    observe(NotificationName::canvasChangedScene, onMain(reload));
    observe(NotificationName::keyframePropertiesChanged, onMain([](NewTimelineController& self) {
                self.refreshCameraAnimations();
                self.refreshMarkerTimes();
            }));
    observe(NotificationName::deviceTransformAnimationUnitPropertiesChanged, onMain([](NewTimelineController& self) {
                self.reloadTracks(false);
                self.syncCanvasToPlayhead();
            }));
    observe(NotificationName::keyframesChanged, onMain([](NewTimelineController& self) {
                logDebug("TIMELINE: Update keyframes");
                self.refreshCameraAnimations();
                self.refreshMarkerTimes();
                self.syncCanvasToPlayhead();
            }));
    observe(NotificationName::deviceTransformAnimationUnitsChanged, onMain([](NewTimelineController& self) {
                self.reloadTracks(false);
                self.syncCanvasToPlayhead();
            }));
    observe("screenVideoSourceBoundsChanged", onMain([](NewTimelineController& self) {
                self.timelineState_->objectWillChange.send();
            }));
    observe(NotificationName::screenVideoAudioChanged, [weak](const Notification& note) {
        const auto* id = note.objectAs<std::string>();
        if (!id) return;
        const std::string deviceID = *id;
        DispatchQueue::main().async([weak, deviceID] {
            auto self = weak.lock();
            auto state = self ? self->document() : nullptr;
            if (!state || self->tornDown_) return;
            for (const auto& device : state->values().shownDevices) {
                if (!device || device->id() != deviceID) continue;
                auto tracks = self->timelineState_->deviceTracks.get();
                for (auto& track : tracks)
                    if (track.id == deviceID) track = self->makeDeviceTrack(*device);
                self->timelineState_->deviceTracks.set(std::move(tracks));
                return;
            }
        });
    });
    auto reloadContents = [](NewTimelineController& self) {
        auto state = self.document();
        if (!state) return;
        self.reloadTracks(false);
        for (const auto& device : state->values().shownDevices)
            if (device) state->reloadScreenContentTimelines(device->id());
        self.applyDeviceContents(state->sceneTime());
    };
    observe(NotificationName::deviceScreenContentAnimationUnitsChanged, onMain(reloadContents));
    observe(NotificationName::totalDurationChanged, onMain([reloadContents](NewTimelineController& self) {
                auto state = self.document();
                if (!state) return;
                self.timelineState_->totalDuration.set(state->totalDuration());
                reloadContents(self);
                self.refreshMarkerTimes();
            }));
    observe(NotificationName::timelineFitRequested, onMain([](NewTimelineController& self) {
                self.timelineState_->timelineZoomRequest.set(
                    TimelineZoomRequest{TimelineZoomRequest::Action::fit, Uuid::random()});
            }));
    auto reloadAndApply = [](void (PivoraState::*apply)(double)) {
        return [apply](NewTimelineController& self) {
            self.reloadTracks(false);
            if (auto state = self.document()) ((*state).*apply)(state->sceneTime());
        };
    };
    observe(NotificationName::deviceScreenScrollAnimationUnitsChanged, onMain(reloadAndApply(&PivoraState::applyScreenScroll)));
    observe(NotificationName::deviceLidRotationAnimationUnitsChanged, onMain(reloadAndApply(&PivoraState::applyLidRotation)));
    observe(NotificationName::deviceLevitationAnimationUnitsChanged, onMain(reloadAndApply(&PivoraState::applyLevitation)));
    observe(NotificationName::text2DUnitsChanged, onMain([](NewTimelineController& self) {
                auto state = self.document();
                if (!state) return;
                const auto& items = state->values().text2DUnits;
                self.timelineState_->text2DUnits.set(items);
                self.refreshMarkerTimes();
                UuidSet ids;
                for (const auto& item : items) ids.insert(item.id);
                UuidSet kept;
                for (const auto& id : self.timelineState_->text2DUnitSelections.get())
                    if (ids.count(id)) kept.insert(id);
                self.timelineState_->setText2DUnitSelections(kept);
                std::vector<Text2DUnitEdgeSelection> edges;
                for (const auto& edge : self.timelineState_->text2DUnitEdgeSelections.get())
                    if (ids.count(edge.unitID)) edges.push_back(edge);
                self.timelineState_->setText2DUnitEdgeSelections(edges);
                self.mirrorText2DEdgeSelections(edges);
            }));
    observe(NotificationName::audioUnitsChanged, onMain([](NewTimelineController& self) {
                auto state = self.document();
                if (!state) return;
                self.timelineState_->audioUnits.set(state->values().audioUnits);
                self.refreshMarkerTimes();
                UuidSet ids;
                for (const auto& unit : state->values().audioUnits) ids.insert(unit.id);
                UuidSet kept;
                for (const auto& id : self.timelineState_->audioUnitSelections.get())
                    if (ids.count(id)) kept.insert(id);
                self.timelineState_->setAudioUnitSelections(kept);
            }));
    observe(NotificationName::selectedAudioUnitsChanged, onMain([](NewTimelineController& self) {
                if (auto state = self.document()) self.timelineState_->setAudioUnitSelections(state->values().selectedAudioUnitIDs);
            }));
    observe(NotificationName::focusBlurUnitsChanged, onMain([](NewTimelineController& self) {
                self.timelineState_->timelineModelRevision.set(self.timelineState_->timelineModelRevision.get() + 1);
                auto canvas = self.canvas();
                auto state = self.document();
                if (!canvas || !state) return;
                canvas->rebuildAnimationPlayers();
                applyFocusBlurAtTime(*state, canvas->currentPointOfView().get(), state->sceneTime());
            }));
    observe(NotificationName::selectedText2DUnitsChanged, onMain([](NewTimelineController& self) {
                if (auto state = self.document())
                    self.timelineState_->setText2DUnitSelections(state->values().selectedText2DUnitIDs);
            }));
    observe(NotificationName::animationStateChanged, [weak](const Notification& note) {
        const auto* value = note.objectAs<PivoraState::AnimationStates>();
        if (!value) return;
        const int raw = int(*value);
        DispatchQueue::main().async([weak, raw] {
            auto self = weak.lock();
            if (!self || self->tornDown_) return;
            logDebug("TIMELINE: Update play state");
            self->updatePlayState(raw);
            self->syncCanvasToPlayhead();
        });
    });
    observe(NotificationName::sceneTimeChanged, [weak](const Notification& note) {
        const auto* time = note.objectAs<double>();
        auto self = weak.lock();
        if (time && self && !self->tornDown_) self->sceneTimeChanged(*time);
    });
    observe(NotificationName::selectedKeyframesChanged, [weak](const Notification& note) {
        if (auto self = weak.lock(); self && !self->tornDown_) self->selectedKeyframesChanged(note.object);
    });
    observe(NotificationName::selectedAnimationKeyframesChanged, [weak](const Notification& note) {
        auto self = weak.lock();
        auto state = self ? self->document() : nullptr;
        const auto* keyframes = note.objectAs<KeyframeList>();
        if (!state || !keyframes || self->tornDown_) return;
        if (!keyframes->empty() && !state->values().selectedText2DUnitIDs.empty()) state->setSelectedText2DUnitIDs({});
        const auto spans = cameraAnimationEntries(state->values().keyframes);
        const auto positioned = positionedKeyframes(state->values().keyframes);
        std::vector<TimelineAnimationSelection> selections;
        for (const auto& span : spans)
            for (const auto& entry : positioned)
                if (std::abs(entry.position - span.start) <= kEdgeTolerance) {
                    if (std::find(keyframes->begin(), keyframes->end(), entry.keyframe) != keyframes->end())
                        selections.push_back({span});
                    break;
                }
        if (!(self->timelineState_->animationSelections.get() == selections)) {
            self->timelineState_->isApplyingSelectionUpdate = true;
            self->timelineState_->setAnimationSelections(selections);
            self->timelineState_->isApplyingSelectionUpdate = false;
        }
    });
}

void NewTimelineController::deviceSelectionMayHaveChanged() {
    auto state = document();
    if (!state) return;
    std::vector<std::string> shown;
    for (const auto& device : state->values().shownDevices)
        if (device) shown.push_back(device->id());
    const auto& selected = state->values().selectedDevice;
    const std::optional<std::string> selectedID = selected ? std::optional(selected->id()) : std::nullopt;
    const bool selectionMoved = selectedID != trackedSelectedDeviceID_;
    if (!selectionMoved && shown == trackedDeviceIDs_) return;
    bool refresh = selectionMoved;
    if (selectionMoved && selectedID && pendingDeviceSelectionID_ == selectedID) refresh = false;
    if (selectionMoved) pendingDeviceSelectionID_.reset();
    reloadTracks(refresh);
}

void NewTimelineController::tearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    bin_.clear();
    documentNotificationObservers_.removeAll();
    timelineState_->enterEditMode();
    timelineState_->delegate.reset();
}

// ---- track reload ------------------------------------------------------------------------------------

DeviceTrackState NewTimelineController::makeDeviceTrack(const StateDevice& device) const {
    DeviceTrackState track;
    track.id = device.id();
    auto state = document();
    if (!state) return track;
    const auto& metadata = device.metadata();
    track.displayName = trackDisplayName(device, state->values().shownDevices);
    track.animations = movementSpans(state->transformAnimationUnits(track.id));
    track.lidRotationAnimationUnits = state->lidRotationUnits(track.id);
    track.supportsLidRotation = device.hasHingeNode() && device.resolvedDisplays().has_value() &&
                                metadata.lidConfig.has_value();
    const auto stored = state->values().deviceStates.find(track.id);
    if (stored != state->values().deviceStates.end()) {
        for (const auto& screenID : stored->second.allScreenIDs()) {
            for (auto& unit : state->screenScrollUnits(track.id, screenID))
                track.screenScrollAnimationUnits.push_back(std::move(unit));
            for (auto& unit : stored->second.screenContentUnits(screenID))
                track.screenContentAnimationUnits.push_back(std::move(unit));
        }
    }
    track.supportsScreenScroll = metadata.supportsScreenScroll;
    track.levitationAnimationUnits = state->levitationUnits(track.id);
    track.supportsLevitation = shownDeviceHasArtboard(track.id);
    track.articulationTitle =
        metadata.lidConfig && metadata.lidConfig->controlName ? *metadata.lidConfig->controlName : "Lid";
    track.screenDefinitions = metadata.screens.value_or(std::vector<DeviceScreenMetadata>{});
    track.hasScreenContent = !metadata.propKind.has_value();
    return track;
}

void NewTimelineController::reloadTracks(bool selectionRefresh) {
    auto state = document();
    if (!state) return;
    std::vector<DeviceTrackState> tracks;
    trackedDeviceIDs_.clear();
    for (const auto& device : state->values().shownDevices) {
        if (!device) continue;
        tracks.push_back(makeDeviceTrack(*device));
        trackedDeviceIDs_.push_back(device->id());
    }
    timelineState_->deviceTracks.set(std::move(tracks));
    const auto selected = state->values().selectedDevice;
    trackedSelectedDeviceID_ = selected ? std::optional(selected->id()) : std::nullopt;
    auto bumpRevision = [this] {
        timelineState_->timelineModelRevision.set(timelineState_->timelineModelRevision.get() + 1);
    };
    if (!selected) {
        timelineState_->setSelectedDeviceTrack(std::nullopt);
        bumpRevision();
        if (state->values().selectedDeviceTransformAnimationUnits) state->setSelectedDeviceTransformAnimationUnits(std::nullopt);
        if (!state->values().selectedDeviceAnimationUnits.empty()) state->setSelectedDeviceAnimationUnits({});
        refreshMarkerTimes();
        if (!sameTime(timelineState_->playPosition(), state->sceneTime())) {
            timelineState_->setPlayPosition(state->sceneTime());
            timelineState_->clearEdgeSelections();
        } else {
            timelineState_->syncEdgeSelectionsToPlayPosition(false);
        }
        return;
    }
    const std::string deviceID = selected->id();
    if (selectionRefresh) {
        auto hasEdges = [&](const auto& field) {
            const auto it = field.get().find(deviceID);
            return it != field.get().end() && !it->second.empty();
        };
        const bool edges = hasEdges(timelineState_->deviceAnimationEdgeSelections) ||
                           hasEdges(timelineState_->deviceLidRotationUnitEdgeSelections) ||
                           hasEdges(timelineState_->deviceScreenScrollUnitEdgeSelections);
        if (!edges || automaticWriting())
            clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::movement));
    }
    timelineState_->setSelectedDeviceTrack(makeDeviceTrack(*selected));
    bumpRevision();
    refreshMarkerTimes();
    const auto& edges = timelineState_->deviceAnimationEdgeSelections.get();
    const auto it = edges.find(deviceID);
    mirrorDeviceAnimationEdgeSelections(deviceID, it == edges.end() ? std::vector<TimelineAnimationEdgeSelection>{}
                                                                     : it->second);
    selectDeviceAnimationEdges(deviceID, state->sceneTime());
    applyDeviceContents(state->sceneTime());
    syncCanvasToPlayhead();
}

void NewTimelineController::refreshCameraAnimations() {
    auto state = document();
    if (!state) return;
    if (state->values().keyframes.empty()) {
        // A document without camera moves gets its first keyframe from the current point of view.
        auto canvas = this->canvas();
        auto keyframe = canvas ? canvas->makeCameraKeyframe() : nullptr;
        if (!keyframe) return;
        keyframe->duration = timelineState_->totalDuration.get();
        auto keyframes = state->values().keyframes;
        keyframes.push_back(keyframe);
        state->setKeyframes(std::move(keyframes));
        return;  // the announcement of the new keyframe refreshes again
    }
    const auto& keyframes = state->values().keyframes;
    timelineState_->setAnimations(cameraAnimationEntries(keyframes));
    timelineState_->timelineModelRevision.set(timelineState_->timelineModelRevision.get() + 1);
    mirrorCameraAnimationSelections(timelineState_->animationSelections.get());
    mirrorCameraEdgeSelections(timelineState_->animationEdgeSelections.get());
}

std::vector<double> NewTimelineController::timelineEdgeTimes() const {
    std::vector<double> times;
    auto state = document();
    if (!state) return times;
    std::set<std::string> shown;
    for (const auto& device : state->values().shownDevices)
        if (device) shown.insert(device->id());
    for (const auto& span : cameraAnimationEntries(state->values().keyframes)) {
        times.push_back(span.start);
        times.push_back(span.end);
    }
    for (const auto& [deviceID, units] : state->transformAnimationUnitsByDevice()) {
        if (!shown.count(deviceID)) continue;
        for (const auto& span : movementSpans(units)) {
            times.push_back(span.start);
            times.push_back(span.end);
        }
    }
    for (const auto& list : {state->lidRotationUnitEdgeTimes(shown), state->levitationUnitEdgeTimes(shown),
                             state->screenScrollUnitEdgeTimes(shown), state->screenContentEdgeTimes(shown)})
        times.insert(times.end(), list.begin(), list.end());
    for (const auto& item : state->values().text2DUnits) {
        times.push_back(item.start);
        times.push_back(item.start + item.duration);
        for (const auto& keyframe : sortedText2DKeyframes(item))
            times.push_back(item.start + std::clamp(keyframe.time, 0.0, std::max(item.duration, 0.0)));
    }
    for (const auto& unit : state->values().audioUnits) {
        times.push_back(unit.start);
        times.push_back(unit.start + unit.duration);
    }
    return times;
}

std::vector<double> NewTimelineController::normalizedMarkerTimes(std::vector<double> times) {
    std::erase_if(times, [](double t) { return !std::isfinite(t) || t < 0; });
    std::sort(times.begin(), times.end());
    std::vector<double> result;
    for (double t : times)
        if (result.empty() || std::abs(t - result.back()) > kEdgeTolerance) result.push_back(t);
    return result;
}

void NewTimelineController::refreshMarkerTimes() {
    timelineState_->alignmentMarkerTimes.set(normalizedMarkerTimes(timelineEdgeTimes()));
}

void NewTimelineController::applyDeviceContents(double time) {
    auto state = document();
    if (!state) return;
    const bool playing =
        state->values().animSubState.sceneShouldPlay && state->animationState() == PivoraState::AnimationStates::playback;
    state->applyLevitation(time);
    state->applyLidRotation(time);
    state->applyScreenContents(state->values().shownDevices, time,
                               playing ? DeviceScreenContentPresentationMode::previewPlaying
                                       : DeviceScreenContentPresentationMode::previewScrubbing);
}

void NewTimelineController::updatePlayState(int animationState) {
    using S = PivoraState::AnimationStates;
    switch (S(animationState)) {
    case S::playback: timelineState_->isPlaying.set(true); break;
    case S::paused:
    case S::editable:
    case S::rendering: timelineState_->isPlaying.set(false); break;
    case S::presenting: break;
    }
}

// ---- document notifications ------------------------------------------------------------------------

void NewTimelineController::sceneTimeChanged(double time) {
    auto state = document();
    if (!state) return;
    state->endManualPreview();
    if (!sameTime(time, timelineState_->playPosition())) {
        timelineState_->setPlayPosition(time);
        // While playing the edges stay as they are; they follow the playhead once editing resumes.
        if (state->animationState() == PivoraState::AnimationStates::editable) timelineState_->clearEdgeSelections();
    } else {
        timelineState_->syncEdgeSelectionsToPlayPosition(false);
    }
    // During playback the canvas already shows the frame it advanced to.
    if (state->animationState() == PivoraState::AnimationStates::playback) return;
    applyDeviceContents(time);
    state->applyScreenScroll(time);
    if (auto canvas = this->canvas())
        applyFocusBlurAtTime(*state, canvas->currentPointOfView().get(), time);
}

void NewTimelineController::selectedKeyframesChanged(const std::any& object) {
    if (isMirroringEdgeSelection_) return;
    auto state = document();
    if (!state) return;
    KeyframeList selected;
    if (object.has_value()) {
        if (const auto* list = std::any_cast<KeyframeList>(&object)) selected = *list;
        else if (const auto* optional = std::any_cast<std::optional<KeyframeList>>(&object)) selected = optional->value_or(KeyframeList{});
        else return;
    }
    const auto positioned = positionedKeyframes(state->values().keyframes);
    std::vector<PositionedTimelineKeyframe<Keyframe>> found;
    for (const auto& keyframe : selected)
        for (const auto& entry : positioned)
            if (keyframe && entry.keyframe->id == keyframe->id) {
                found.push_back(entry);
                break;
            }
    logDebug("TIMELINE: SEL-EDGE-CHANGED:", found.size());
    const auto& spans = timelineState_->animations.get();
    std::vector<TimelineAnimationEdgeSelection> merged;
    auto merge = [&](const TimelineAnimation& span, bool start, bool end) {
        for (auto& edge : merged)
            if (edge.animation == span) {
                edge.start = edge.start || start;
                edge.end = edge.end || end;
                return;
            }
        merged.push_back({span, start, end});
    };
    for (const auto& entry : found) {
        const double p = entry.position;
        const double d = entry.keyframe->duration;
        const auto exact = std::find_if(spans.begin(), spans.end(),
                                        [&](const TimelineAnimation& s) { return s.start == p && s.end == p + d; });
        if (exact != spans.end()) {
            merge(*exact, true, false);
            continue;
        }
        const auto ending = std::find_if(spans.begin(), spans.end(), [&](const TimelineAnimation& s) { return s.end == p; });
        if (ending != spans.end()) merge(*ending, false, true);
    }
    timelineState_->setAnimationEdgeSelections(merged);
    syncCanvasToPlayhead();
}

// ---- mirrors ---------------------------------------------------------------------------------------

void NewTimelineController::mirrorCameraAnimationSelections(const std::vector<TimelineAnimationSelection>& selections) {
    auto state = document();
    if (!state) return;
    std::vector<TimelineAnimation> spans;
    for (const auto& selection : selections) spans.push_back(selection.animation);
    auto keyframes = entriesOpening(positionedKeyframes(state->values().keyframes), spans);
    if (keyframes != state->values().selectedAnimationKeyframes) state->setSelectedAnimationKeyframes(std::move(keyframes));
}

void NewTimelineController::mirrorCameraEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>& edges) {
    auto state = document();
    if (!state) return;
    auto keyframes = entriesAtEdges(positionedKeyframes(state->values().keyframes), edges);
    const auto& current = state->values().selectedKeyframes;
    if (current && *current == keyframes) return;
    if (!current && keyframes.empty()) return;
    isMirroringEdgeSelection_ = true;
    state->setSelectedKeyframes(std::move(keyframes));
    isMirroringEdgeSelection_ = false;
}

void NewTimelineController::mirrorDeviceAnimationSelections(const std::string& deviceID,
                                                            const std::vector<TimelineAnimationSelection>& selections) {
    auto state = document();
    if (!state) return;
    std::vector<TimelineAnimation> spans;
    for (const auto& selection : selections) spans.push_back(selection.animation);
    auto units = entriesOpening(positionedTransformUnits(state->transformAnimationUnits(deviceID)), spans);
    auto all = state->values().selectedDeviceAnimationUnits;
    if (units.empty()) all.erase(deviceID);
    else all[deviceID] = units;
    if (all != state->values().selectedDeviceAnimationUnits) state->setSelectedDeviceAnimationUnits(std::move(all));
}

void NewTimelineController::mirrorDeviceAnimationEdgeSelections(const std::string& deviceID,
                                                                const std::vector<TimelineAnimationEdgeSelection>& edges) {
    auto state = document();
    if (!state) return;
    auto units = entriesAtEdges(positionedTransformUnits(state->transformAnimationUnits(deviceID)), edges);
    auto all = state->values().selectedDeviceTransformAnimationUnits.value_or(TransformUnitsByDevice{});
    if (units.empty()) all.erase(deviceID);
    else all[deviceID] = units;
    std::optional<TransformUnitsByDevice> next = all.empty() ? std::nullopt : std::optional(all);
    if (next != state->values().selectedDeviceTransformAnimationUnits)
        state->setSelectedDeviceTransformAnimationUnits(std::move(next));
}

void NewTimelineController::mirrorText2DEdgeSelections(const std::vector<Text2DUnitEdgeSelection>& edges) {
    auto state = document();
    if (!state) return;
    std::map<Uuid, std::vector<Text2DUnitKeyframeEdge>> byItem;
    auto insert = [&](const Uuid& id, const Text2DUnitKeyframeEdge& edge) {
        auto& list = byItem[id];
        if (std::find(list.begin(), list.end(), edge) == list.end()) list.push_back(edge);
    };
    for (const auto& edge : edges) {
        if (edge.start) insert(edge.unitID, Text2DUnitKeyframeEdge::start());
        if (edge.end) insert(edge.unitID, Text2DUnitKeyframeEdge::end());
        if (edge.customKeyframeID) insert(edge.unitID, Text2DUnitKeyframeEdge::custom(*edge.customKeyframeID));
    }
    state->setSelectedText2DUnitKeyframeEdges(std::move(byItem));
}

void NewTimelineController::clearCompeting(const TimelineSelectionOwner& owner) {
    timelineState_->clearCompetingSelections(owner);
}

std::vector<TimelineAnimation> NewTimelineController::deviceMovementSpans(const std::string& deviceID) const {
    auto state = document();
    return state ? movementSpans(state->transformAnimationUnits(deviceID)) : std::vector<TimelineAnimation>{};
}

// ---- Select All and the playhead -------------------------------------------------------------------

void NewTimelineController::selectAllTimelineItems() {
    logDebug("TIMELINE: SEL: all");
    auto state = document();
    if (!state) return;
    const auto& track = timelineState_->selectedDeviceTrack.get();
    if (!track) {
        std::vector<TimelineAnimationSelection> all;
        for (const auto& span : timelineState_->animations.get()) all.push_back({span});
        setAnimationSelections(all);
        return;
    }
    const std::string deviceID = track->id;
    const auto contents = timelineState_->deviceScreenContentSelections.get().find(deviceID);
    const auto contentEdges = timelineState_->deviceScreenContentEdgeSelections.get().find(deviceID);
    if ((contents != timelineState_->deviceScreenContentSelections.get().end() && !contents->second.empty()) ||
        (contentEdges != timelineState_->deviceScreenContentEdgeSelections.get().end() && !contentEdges->second.empty())) {
        UuidSet ids;
        for (const auto& unit : track->screenContentAnimationUnits) ids.insert(unit.id);
        timelineState_->selectScreenContentUnit(ids, deviceID, false);
        return;
    }
    std::vector<TimelineAnimationSelection> animations;
    for (const auto& span : track->animations) animations.push_back({span});
    UuidSet lids, levitations, scrolls;
    for (const auto& unit : track->lidRotationAnimationUnits) lids.insert(unit.id);
    for (const auto& unit : track->levitationAnimationUnits) levitations.insert(unit.id);
    for (const auto& unit : track->screenScrollAnimationUnits) scrolls.insert(unit.id);
    if (!animations.empty() || !lids.empty() || !levitations.empty() || !scrolls.empty())
        clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::movement));
    storeEntry(timelineState_->deviceAnimationSelections, deviceID, animations);
    mirrorDeviceAnimationSelections(deviceID, animations);
    storeEntry(timelineState_->deviceLidRotationUnitSelections, deviceID, lids);
    auto lidIDs = state->values().selectedDeviceLidRotationUnitIDs;
    lidIDs[deviceID] = lids;
    state->setSelectedDeviceLidRotationUnitIDs(std::move(lidIDs));
    storeEntry(timelineState_->deviceScreenScrollUnitSelections, deviceID, scrolls);
    auto scrollIDs = state->values().selectedDeviceScreenScrollUnitIDs;
    scrollIDs[deviceID] = scrolls;
    state->setSelectedDeviceScreenScrollUnitIDs(std::move(scrollIDs));
    auto levitationSelections = timelineState_->deviceLevitationUnitSelections.get();
    levitationSelections[deviceID] = levitations;
    timelineState_->deviceLevitationUnitSelections.set(std::move(levitationSelections));
    auto levitationIDs = state->values().selectedDeviceLevitationUnitIDs;
    levitationIDs[deviceID] = levitations;
    state->setSelectedDeviceLevitationUnitIDs(std::move(levitationIDs));
}

void NewTimelineController::syncCanvasToPlayhead() {
    auto state = document();
    if (!state || state->animationState() != PivoraState::AnimationStates::editable) return;
    auto canvas = this->canvas();
    auto view = canvas ? canvas->view() : nullptr;
    if (!view) return;
    view->setSceneTime(state->sceneTime());
    canvas->setNeedsDisplay();
}

double NewTimelineController::canvasPlayheadTime() const {
    auto canvas = this->canvas();
    auto view = canvas ? canvas->view() : nullptr;
    const double time = view ? view->sceneTime() : timelineState_->playPosition();
    return std::max(0.0, std::min(time, timelineState_->totalDuration.get()));
}

void NewTimelineController::syncSceneTimeToPlayhead() {
    auto state = document();
    if (!state || state->animationState() != PivoraState::AnimationStates::editable || !automaticWriting()) return;
    const double t = canvasPlayheadTime();
    if (!sameTime(state->sceneTime(), t)) {
        const double previous = state->sceneTime();
        state->storeSceneTime(t);
        state->sceneTimeDidChange(previous);
    }
    if (timelineState_->selectedDeviceTrack.get()) {
        selectCameraEdges(t);
        return;
    }
    if (!sameTime(timelineState_->playPosition(), t)) {
        timelineState_->setPlayPosition(t);
        timelineState_->clearEdgeSelections();
    } else {
        timelineState_->syncEdgeSelectionsToPlayPosition(false);
    }
}

void NewTimelineController::selectCameraEdges(double time) {
    auto state = document();
    if (!state) return;
    const auto edges = nearestAnimationEdgeSelection(cameraAnimationEntries(state->values().keyframes), time);
    if (edges.empty()) {
        state->mutableValues().selectedKeyframeEditTargets.reset();
        state->mutableValues().cameraKeyframeEditBaseline.reset();
        state->mutableValues().cameraKeyframeEditRequiresDelta = false;
        if (state->values().selectedKeyframes && !state->values().selectedKeyframes->empty())
            state->setSelectedKeyframes(KeyframeList{});
        return;
    }
    mirrorCameraEdgeSelections(edges);
}

void NewTimelineController::selectDeviceAnimationEdges(const std::string& deviceID, double time) {
    auto state = document();
    if (!state || state->animationState() != PivoraState::AnimationStates::editable || !automaticWriting()) return;
    const auto units = state->transformAnimationUnits(deviceID);
    if (units.empty()) {
        state->setSelectedDeviceTransformAnimationUnits(std::nullopt);
        return;
    }
    const auto spans = movementSpans(units);
    if (!spans.empty()) {
        const auto edges = nearestAnimationEdgeSelection(spans, time);
        auto all = timelineState_->deviceAnimationEdgeSelections.get();
        all[deviceID] = edges;
        timelineState_->deviceAnimationEdgeSelections.set(std::move(all));
        mirrorDeviceAnimationEdgeSelections(deviceID, edges);
        return;
    }
    state->setSelectedDeviceTransformAnimationUnits(TransformUnitsByDevice{{deviceID, {units.front()}}});
    state->mutableValues().selectedDeviceTransformAnimationUnitEditTargets.reset();
}

// ---- TimelineDocument ------------------------------------------------------------------------------

void NewTimelineController::endManualPreview() {
    if (auto state = document()) state->endManualPreview();
}

TimelineDocument::ChromeVisibility NewTimelineController::sceneEditChromeVisibility() const {
    auto state = document();
    return state && state->values().sceneEditChromeVisibility == PivoraState::SceneEditChromeVisibility::hiddenForPreview
               ? ChromeVisibility::hiddenForPreview
               : ChromeVisibility::visible;
}

void NewTimelineController::setSceneEditChromeVisibility(ChromeVisibility visibility) {
    if (auto state = document())
        state->setSceneEditChromeVisibility(visibility == ChromeVisibility::hiddenForPreview
                                                ? PivoraState::SceneEditChromeVisibility::hiddenForPreview
                                                : PivoraState::SceneEditChromeVisibility::visible);
}

void NewTimelineController::setAnimationState(PlayMode mode) {
    auto state = document();
    if (!state) return;
    const auto next =
        mode == PlayMode::playback ? PivoraState::AnimationStates::playback : PivoraState::AnimationStates::editable;
    // Playing from the end of the movie starts again from its beginning.
    if (next == PivoraState::AnimationStates::playback && state->sceneTime() >= state->totalDuration()) {
        const double previous = state->sceneTime();
        state->storeSceneTime(0);
        state->sceneTimeDidChange(previous);
    }
    state->setAnimationState(next);
    updatePlayState(int(next));
}

void NewTimelineController::refreshPlayersForAnimationSubState(bool keepActive) {
    if (auto state = document()) state->refreshPlayersForAnimationSubState(keepActive);
}

std::vector<FocusBlurUnit> NewTimelineController::focusBlurUnits() const {
    auto state = document();
    return state ? state->values().focusBlurUnits : std::vector<FocusBlurUnit>{};
}

bool NewTimelineController::hasSelectedKeyframes() const {
    auto state = document();
    return state && state->values().selectedKeyframes && !state->values().selectedKeyframes->empty();
}

std::optional<DeviceScreenContentUnit> NewTimelineController::addRetimeSection(bool fast, const Uuid& unitID,
                                                                              double time) {
    auto state = document();
    if (!state) return std::nullopt;
    for (const auto& unit : state->allScreenContentUnits())
        if (unit.id == unitID)
            return state->addRetimeSection(fast ? TimelineSpeedSection::fast : TimelineSpeedSection::slow, unit, time);
    return std::nullopt;
}

bool NewTimelineController::splitScreenContentUnit(const DeviceScreenContentUnit& unit, double time) {
    auto state = document();
    return state && state->splitScreenContentUnit(unit, time);
}

bool NewTimelineController::shownDeviceHasArtboard(const std::string& deviceID) const {
    auto state = document();
    auto device = state ? std::dynamic_pointer_cast<Device>(state->shownDevice(deviceID)) : nullptr;
    return device && device->artboard.get() != nullptr;
}

double NewTimelineController::levitation(const std::string& deviceID, double time) const {
    auto state = document();
    return state ? state->levitation(deviceID, time) : 0;
}

std::optional<DeviceLevitationUnit> NewTimelineController::addLevitationUnit(const std::string& deviceID, double start,
                                                                            double duration, double startValue,
                                                                            double endValue) {
    auto state = document();
    if (!state) return std::nullopt;
    return state->addLevitationUnit(deviceID, start, startValue, endValue, duration);
}

void NewTimelineController::commitLevitationUnitTiming(const DeviceLevitationUnit& unit,
                                                       std::optional<double> startDelta,
                                                       std::optional<double> endDelta) {
    auto state = document();
    if (!state) return;
    auto units = state->levitationUnitsRetiming(unit, startDelta, endDelta);
    for (const auto& changed : units)
        if (changed.id == unit.id) state->changeLevitationUnit(changed);
}

// ---- TimelineStateDelegate -------------------------------------------------------------------------

TimelineDocument* NewTimelineController::timelineDocument() { return document() ? this : nullptr; }

void NewTimelineController::setAnimationSelections(const std::vector<TimelineAnimationSelection>& selections) {
    if (!(timelineState_->animationSelections.get() == selections)) {
        const bool was = timelineState_->isApplyingSelectionUpdate;
        timelineState_->isApplyingSelectionUpdate = true;
        timelineState_->setAnimationSelections(selections);
        timelineState_->isApplyingSelectionUpdate = was;
    }
    if (!selections.empty()) clearCompeting(TimelineSelectionOwner::camera());
    mirrorCameraAnimationSelections(selections);
}

void NewTimelineController::setAnimationEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>& edges) {
    if (!(timelineState_->animationEdgeSelections.get() == edges)) {
        const bool was = timelineState_->isApplyingSelectionUpdate;
        timelineState_->isApplyingSelectionUpdate = true;
        timelineState_->setAnimationEdgeSelections(edges);
        timelineState_->isApplyingSelectionUpdate = was;
    }
    auto state = document();
    if (!edges.empty()) {
        clearCompeting(TimelineSelectionOwner::camera());
        // In manual writing a camera edge takes the selection away from the device.
        if (state && !automaticWriting() && state->values().selectedDevice) state->setSelectedDevice(nullptr);
    }
    mirrorCameraEdgeSelections(edges);
    syncCanvasToPlayhead();
}

void NewTimelineController::setSelectedText2DUnits(const UuidSet& ids) {
    if (!(timelineState_->text2DUnitSelections.get() == ids)) {
        const bool was = timelineState_->isApplyingSelectionUpdate;
        timelineState_->isApplyingSelectionUpdate = true;
        timelineState_->setText2DUnitSelections(ids);
        timelineState_->isApplyingSelectionUpdate = was;
    }
    auto state = document();
    if (!state) return;
    if (!ids.empty()) clearCompeting(TimelineSelectionOwner::text2D());
    if (state->values().selectedText2DUnitIDs != ids) state->setSelectedText2DUnitIDs(ids);
}

void NewTimelineController::setText2DUnitEdgeSelections(const std::vector<Text2DUnitEdgeSelection>& edges) {
    if (!(timelineState_->text2DUnitEdgeSelections.get() == edges)) {
        const bool was = timelineState_->isApplyingSelectionUpdate;
        timelineState_->isApplyingSelectionUpdate = true;
        timelineState_->setText2DUnitEdgeSelections(edges);
        timelineState_->isApplyingSelectionUpdate = was;
    }
    if (!edges.empty()) clearCompeting(TimelineSelectionOwner::text2D());
    mirrorText2DEdgeSelections(edges);
}

void NewTimelineController::setAudioUnitSelections(const UuidSet& ids) {
    if (!(timelineState_->audioUnitSelections.get() == ids)) {
        const bool was = timelineState_->isApplyingSelectionUpdate;
        timelineState_->isApplyingSelectionUpdate = true;
        timelineState_->setAudioUnitSelections(ids);
        timelineState_->isApplyingSelectionUpdate = was;
    }
    auto state = document();
    if (!state) return;
    if (!ids.empty()) clearCompeting(TimelineSelectionOwner::audio());
    if (state->values().selectedAudioUnitIDs != ids) state->setSelectedAudioUnitIDs(ids);
}

void NewTimelineController::setFocusBlurUnitSelections(const UuidSet& ids) {
    if (!(timelineState_->focusBlurUnitSelections.get() == ids)) timelineState_->focusBlurUnitSelections.set(ids);
    if (auto state = document()) state->setSelectedFocusBlurUnitIDs(ids);
    if (!ids.empty()) clearCompeting(TimelineSelectionOwner::focusBlur());
}

void NewTimelineController::setFocusBlurUnitEdgeSelections(const std::vector<FocusBlurUnitEdgeSelection>& edges) {
    if (!(timelineState_->focusBlurUnitEdgeSelections.get() == edges)) timelineState_->focusBlurUnitEdgeSelections.set(edges);
    auto state = document();
    if (!state || state->values().selectedFocusBlurUnitEdgeSelections == edges) return;
    if (!timelineState_->focusBlurUnitSelections.get().empty()) clearCompeting(TimelineSelectionOwner::focusBlur());
    state->mutableValues().selectedFocusBlurUnitEdgeSelections = edges;
}

void NewTimelineController::setDeviceAnimationSelections(const std::vector<TimelineAnimationSelection>& selections,
                                                         const std::string& deviceID) {
    storeEntry(timelineState_->deviceAnimationSelections, deviceID, selections);
    if (!selections.empty())
        clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::movement));
    mirrorDeviceAnimationSelections(deviceID, selections);
}

void NewTimelineController::setDeviceAnimationEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>& edges,
                                                             const std::string& deviceID) {
    storeEntry(timelineState_->deviceAnimationEdgeSelections, deviceID, edges);
    if (!edges.empty()) clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::movement));
    mirrorDeviceAnimationEdgeSelections(deviceID, edges);
    syncCanvasToPlayhead();
}

void NewTimelineController::setDeviceLidRotationUnitSelections(const UuidSet& ids, const std::string& deviceID) {
    storeEntry(timelineState_->deviceLidRotationUnitSelections, deviceID, ids);
    if (auto state = document()) {
        auto all = state->values().selectedDeviceLidRotationUnitIDs;
        all[deviceID] = ids;
        state->setSelectedDeviceLidRotationUnitIDs(std::move(all));
    }
    if (!ids.empty()) clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::lidRotation));
}

void NewTimelineController::setDeviceLevitationUnitSelections(const UuidSet& ids, const std::string& deviceID) {
    storeEntry(timelineState_->deviceLevitationUnitSelections, deviceID, ids);
    if (auto state = document()) {
        auto all = state->values().selectedDeviceLevitationUnitIDs;
        all[deviceID] = ids;
        state->setSelectedDeviceLevitationUnitIDs(std::move(all));
    }
    if (!ids.empty()) clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::levitation));
    selectDeviceFromTimeline(deviceID);
}

void NewTimelineController::setDeviceScreenScrollUnitSelections(const UuidSet& ids, const std::string& deviceID) {
    storeEntry(timelineState_->deviceScreenScrollUnitSelections, deviceID, ids);
    if (auto state = document()) {
        auto all = state->values().selectedDeviceScreenScrollUnitIDs;
        all[deviceID] = ids;
        state->setSelectedDeviceScreenScrollUnitIDs(std::move(all));
    }
    if (!ids.empty()) clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::screenScroll));
}

namespace {
// The per-device edge selections of the span kinds: compared with the document first; an equal
// value changes nothing further, a different one clears the competing selections, then is stored.
template <class Edge, class Field>
void mirrorSpanEdges(PivoraState* state, Field PivoraStateValues::*field, const std::string& deviceID,
                     const std::vector<Edge>& edges, const std::function<void()>& clearCompeting) {
    if (!state) return;
    auto& all = state->mutableValues().*field;
    const auto it = all.find(deviceID);
    if (it != all.end() ? it->second == edges : edges.empty()) return;
    clearCompeting();
    (state->mutableValues().*field)[deviceID] = edges;
}
}  // namespace

void NewTimelineController::setDeviceLidRotationUnitEdgeSelections(
    const std::vector<DeviceLidRotationUnitEdgeSelection>& edges, const std::string& deviceID) {
    storeEntry(timelineState_->deviceLidRotationUnitEdgeSelections, deviceID, edges);
    mirrorSpanEdges(document().get(), &PivoraStateValues::selectedDeviceLidRotationUnitEdgeSelections, deviceID, edges,
                    [&] { clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::movement)); });
}

void NewTimelineController::setDeviceLevitationUnitEdgeSelections(
    const std::vector<DeviceLevitationUnitEdgeSelection>& edges, const std::string& deviceID) {
    storeEntry(timelineState_->deviceLevitationUnitEdgeSelections, deviceID, edges);
    mirrorSpanEdges(document().get(), &PivoraStateValues::selectedDeviceLevitationUnitEdgeSelections, deviceID, edges,
                    [&] { clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::movement)); });
}

void NewTimelineController::setDeviceScreenScrollUnitEdgeSelections(
    const std::vector<DeviceScreenScrollUnitEdgeSelection>& edges, const std::string& deviceID) {
    storeEntry(timelineState_->deviceScreenScrollUnitEdgeSelections, deviceID, edges);
    mirrorSpanEdges(document().get(), &PivoraStateValues::selectedDeviceScreenScrollUnitEdgeSelections, deviceID,
                    edges,
                    [&] { clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::movement)); });
}

void NewTimelineController::setDeviceScreenContentSelections(const UuidSet& ids, const std::string& deviceID) {
    storeEntry(timelineState_->deviceScreenContentSelections, deviceID, ids);
    if (!ids.empty())
        clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::screenContent));
}

void NewTimelineController::setDeviceScreenContentEdgeSelections(
    const std::vector<DeviceScreenContentUnitEdgeSelection>& edges, const std::string& deviceID) {
    storeEntry(timelineState_->deviceScreenContentEdgeSelections, deviceID, edges);
    if (!edges.empty())
        clearCompeting(TimelineSelectionOwner::device(deviceID, DeviceTimelineContentScope::screenContent));
}

void NewTimelineController::selectDeviceFromTimeline(const std::string& deviceID) {
    auto state = document();
    if (!state) return;
    if (const auto& selected = state->values().selectedDevice; selected && selected->id() == deviceID) return;
    auto device = state->shownDevice(deviceID);
    if (!device) return;
    pendingDeviceSelectionID_ = deviceID;
    std::weak_ptr<NewTimelineController> weak = weak_from_this();
    DispatchQueue::main().async([weak, device] {
        auto self = weak.lock();
        auto canvas = self ? self->canvas() : nullptr;
        if (canvas) canvas->selectDevice(device, DeviceSelectionSource::timeline);
    });
}

void NewTimelineController::selectDeviceScreen(const std::string& deviceID, const std::optional<std::string>&) {
    // The screen picker of a device is not part of this build; the device itself is selected.
    selectDeviceFromTimeline(deviceID);
}

void NewTimelineController::deleteSelection() {
    // Deleting from the timeline is not part of this build; the window's Delete item stays off.
}

void NewTimelineController::scrubScene(double time) {
    auto state = document();
    if (!state) return;
    state->endManualPreview();
    state->refreshPlayersForAnimationSubState(true);
    auto canvas = this->canvas();
    auto view = canvas ? canvas->view() : nullptr;
    if (!view) return;
    view->setSceneTime(time);
    state->applyLidRotation(time);
    state->applyLevitation(time);
    state->applyScreenScroll(time);
    state->applyScreenContents(state->values().shownDevices, time, DeviceScreenContentPresentationMode::previewScrubbing);
    applyFocusBlurAtTime(*state, canvas->currentPointOfView().get(), time);
    canvas->setNeedsDisplay();
}

void NewTimelineController::updatePlayState(TimelineDocument::PlayMode mode, double time) {
    auto state = document();
    if (!state) return;
    state->endManualPreview();
    const double old = state->sceneTime();
    const auto next =
        mode == PlayMode::playback ? PivoraState::AnimationStates::playback : PivoraState::AnimationStates::editable;
    if (next == PivoraState::AnimationStates::editable) state->refreshPlayersForAnimationSubState(true);
    if (state->animationState() != next) {
        logDebug("TIMELINE: Updating animationState " + std::to_string(int(state->animationState())) + " -> " +
                 std::to_string(int(next)));
        state->applyAnimationState(next);
        state->setAnimationState(next);
    }
    if (!sameTime(time, old)) {
        logDebug("TIMELINE: Updating sceneTime " + std::to_string(old) + " -> " + std::to_string(time) + " = " +
                 std::to_string(std::abs(time - old)));
        state->storeSceneTime(time);
        state->sceneTimeDidChange(old);
    }
    if (const auto& track = timelineState_->selectedDeviceTrack.get()) selectDeviceAnimationEdges(track->id, time);
    if (next == PivoraState::AnimationStates::editable && sameTime(time, old)) syncCanvasToPlayhead();
}

bool NewTimelineController::moveSelectedLevitationUnits(const std::string& deviceID, const DeviceLevitationUnit& unit,
                                                        double by) {
    auto state = document();
    if (!state) return false;
    const auto it = timelineState_->deviceLevitationUnitSelections.get().find(deviceID);
    if (it == timelineState_->deviceLevitationUnitSelections.get().end() || it->second.size() < 2 ||
        !it->second.count(unit.id))
        return false;
    return state->changeLevitationUnitsTime(deviceID, it->second, by);
}

// ---- WindowTimelineController ----------------------------------------------------------------------

void NewTimelineController::addCameraKeyframeAtPlayhead() {}

std::optional<bool> NewTimelineController::validateClipboardMenuItem(const std::string&) { return std::nullopt; }

bool NewTimelineController::rippleDelete() { return false; }

bool NewTimelineController::splitCameraMove(const TimelineAnimation&, double) { return false; }

void NewTimelineController::addCameraRetimeSection(const TimelineAnimation&, double) {}

}  // namespace pivora
