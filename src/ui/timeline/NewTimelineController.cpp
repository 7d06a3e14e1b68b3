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
#include "timeline/camera/CameraRetimeEditing.h"
#include "timeline/camera/CameraRolling.h"
#include "timeline/camera/CameraSplitMutation.h"
#include "ui/timeline/CameraTimelineStrip.h"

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

namespace {

template <class Edges>
void addEdgeUnitIDs(UuidSet& ids, const Edges& edges) {
    for (const auto& edge : edges) ids.insert(edge.unitID);
}

// The union of a per-device kind's four selections for one device.
template <class IDs, class EdgeMapA, class EdgeMapB>
UuidSet deviceUnitSelection(const ByDevice<UuidSet>& timelineIDs, const EdgeMapA& timelineEdges, const IDs& documentIDs,
                            const EdgeMapB& documentEdges, const std::string& deviceID) {
    UuidSet ids;
    if (auto it = timelineIDs.find(deviceID); it != timelineIDs.end()) ids.insert(it->second.begin(), it->second.end());
    if (auto it = documentIDs.find(deviceID); it != documentIDs.end()) ids.insert(it->second.begin(), it->second.end());
    if (auto it = timelineEdges.find(deviceID); it != timelineEdges.end()) addEdgeUnitIDs(ids, it->second);
    if (auto it = documentEdges.find(deviceID); it != documentEdges.end()) addEdgeUnitIDs(ids, it->second);
    return ids;
}

template <class Map>
void emptyEntry(Map& map, const std::string& deviceID) {
    if (auto it = map.find(deviceID); it != map.end()) it->second = {};
}

template <class Map>
void emptyEntry(Published<Map>& field, const std::string& deviceID) {
    if (!field.get().count(deviceID)) return;
    auto next = field.get();
    next[deviceID] = {};
    field.set(std::move(next));
}

}  // namespace

template <class Entry>
std::vector<std::shared_ptr<Entry>> deleteSelectedAnimations(
    const std::vector<std::shared_ptr<Entry>>& entries, const std::vector<TimelineAnimation>& removed,
    const std::function<std::shared_ptr<Entry>(const Entry&)>& copyPose) {
    // Touching spans make one run.
    auto spans = removed;
    std::sort(spans.begin(), spans.end());
    std::vector<TimelineAnimation> runs;
    for (const auto& span : spans) {
        if (!runs.empty() && span.start <= runs.back().end + kEdgeTolerance) runs.back().end = std::max(runs.back().end, span.end);
        else runs.push_back(span);
    }
    std::vector<std::shared_ptr<Entry>> result(entries.begin(), entries.end());
    // Later runs first, so the positions of earlier ones stay as they are.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        double time = 0;
        std::optional<std::size_t> first, last;
        for (std::size_t i = 0; i < result.size(); ++i) {
            if (!first && std::abs(time - run->start) <= kEdgeTolerance) first = i;
            if (!last && std::abs(time - run->end) <= kEdgeTolerance) last = i;
            time += result[i]->duration.get();
        }
        if (!first || (last && *last <= *first)) continue;
        const bool toTheEnd = !last || *last + 1 == result.size();
        std::vector<std::shared_ptr<Entry>> middle;
        if (toTheEnd) {
            // The run ends the list: its entries go, the one at its start stays as the last.
            middle.push_back(*first == 0 ? copyPose(*result.back()) : copyPose(*result[*first]));
            result.erase(result.begin() + std::ptrdiff_t(*first), result.end());
            result.push_back(middle.front());
            continue;
        }
        double length = 0;
        for (std::size_t i = *first; i < *last; ++i) length += result[i]->duration.get();
        if (*first == 0) {
            // From the very start: a new entry holds the pose the run arrived at.
            middle.push_back(copyPose(*result[*last]));
        } else {
            // Within the list: the pose at the run's start holds for its length, then a cut of
            // no length leads to the entry after it.
            middle.push_back(copyPose(*result[*first]));
            middle.push_back(copyPose(*result[*first]));
            middle.back()->duration.set(0);
            middle.back()->startsTimelineAnimationUnit = false;
        }
        middle.front()->duration.set(length);
        middle.front()->startsTimelineAnimationUnit = false;
        result.erase(result.begin() + std::ptrdiff_t(*first), result.begin() + std::ptrdiff_t(*last));
        result.insert(result.begin() + std::ptrdiff_t(*first), middle.begin(), middle.end());
    }
    if (result.size() < 2) result.clear();
    return result;
}

template std::vector<KeyframeRef> deleteSelectedAnimations(const std::vector<KeyframeRef>&,
                                                           const std::vector<TimelineAnimation>&,
                                                           const std::function<KeyframeRef(const Keyframe&)>&);
template std::vector<DeviceTransformAnimationUnitRef> deleteSelectedAnimations(
    const std::vector<DeviceTransformAnimationUnitRef>&, const std::vector<TimelineAnimation>&,
    const std::function<DeviceTransformAnimationUnitRef(const DeviceTransformAnimationUnit&)>&);

void NewTimelineController::deleteSelection() {
    auto state = document();
    if (!state) return;
    auto& ts = *timelineState_;
    const auto& v = state->values();
    // 1. A selected gap closes up.
    if (ts.selectedScreenContentGap.get()) {
        rippleDelete();
        return;
    }
    // 2. Focus blur units.
    UuidSet blur = ts.focusBlurUnitSelections.get();
    blur.insert(v.selectedFocusBlurUnitIDs.begin(), v.selectedFocusBlurUnitIDs.end());
    addEdgeUnitIDs(blur, ts.focusBlurUnitEdgeSelections.get());
    addEdgeUnitIDs(blur, v.selectedFocusBlurUnitEdgeSelections);
    if (!blur.empty()) {
        state->removeFocusBlurUnits(blur);
        const bool was = ts.isApplyingSelectionUpdate;
        ts.isApplyingSelectionUpdate = true;
        ts.focusBlurUnitSelections.set({});
        ts.focusBlurUnitSelectionAnchor.reset();
        ts.focusBlurUnitEdgeSelections.set({});
        ts.isApplyingSelectionUpdate = was;
        state->setSelectedFocusBlurUnitIDs({});
        state->mutableValues().selectedFocusBlurUnitEdgeSelections.clear();
        return;
    }
    // 3. Per-device units, device by device in id order, one kind at a time.
    std::set<std::string> devices;
    auto keys = [&](const auto& map) {
        for (const auto& [id, value] : map) devices.insert(id);
    };
    keys(ts.deviceAnimationSelections.get());
    keys(ts.deviceLevitationUnitSelections.get());
    keys(ts.deviceLevitationUnitEdgeSelections.get());
    keys(ts.deviceLidRotationUnitSelections.get());
    keys(ts.deviceLidRotationUnitEdgeSelections.get());
    keys(ts.deviceScreenScrollUnitSelections.get());
    keys(ts.deviceScreenScrollUnitEdgeSelections.get());
    keys(ts.deviceScreenContentSelections.get());
    keys(v.selectedDeviceLevitationUnitIDs);
    keys(v.selectedDeviceLevitationUnitEdgeSelections);
    keys(v.selectedDeviceLidRotationUnitIDs);
    keys(v.selectedDeviceLidRotationUnitEdgeSelections);
    keys(v.selectedDeviceScreenScrollUnitIDs);
    keys(v.selectedDeviceScreenScrollUnitEdgeSelections);
    for (const auto& deviceID : devices) {
        const auto lids = deviceUnitSelection(ts.deviceLidRotationUnitSelections.get(),
                                              ts.deviceLidRotationUnitEdgeSelections.get(),
                                              v.selectedDeviceLidRotationUnitIDs,
                                              v.selectedDeviceLidRotationUnitEdgeSelections, deviceID);
        if (!lids.empty()) {
            state->removeLidRotationUnits(lids, deviceID);
            emptyEntry(ts.deviceLidRotationUnitSelections, deviceID);
            emptyEntry(ts.deviceLidRotationUnitEdgeSelections, deviceID);
            auto ids = state->values().selectedDeviceLidRotationUnitIDs;
            emptyEntry(ids, deviceID);
            state->setSelectedDeviceLidRotationUnitIDs(std::move(ids));
            emptyEntry(state->mutableValues().selectedDeviceLidRotationUnitEdgeSelections, deviceID);
            reloadTracks(false);
            return;
        }
        const auto levitations = deviceUnitSelection(ts.deviceLevitationUnitSelections.get(),
                                                     ts.deviceLevitationUnitEdgeSelections.get(),
                                                     v.selectedDeviceLevitationUnitIDs,
                                                     v.selectedDeviceLevitationUnitEdgeSelections, deviceID);
        if (!levitations.empty()) {
            state->removeLevitationUnits(levitations, deviceID);
            emptyEntry(ts.deviceLevitationUnitSelections, deviceID);
            emptyEntry(ts.deviceLevitationUnitEdgeSelections, deviceID);
            auto ids = state->values().selectedDeviceLevitationUnitIDs;
            emptyEntry(ids, deviceID);
            state->setSelectedDeviceLevitationUnitIDs(std::move(ids));
            emptyEntry(state->mutableValues().selectedDeviceLevitationUnitEdgeSelections, deviceID);
            reloadTracks(false);
            return;
        }
        const auto scrolls = deviceUnitSelection(ts.deviceScreenScrollUnitSelections.get(),
                                                 ts.deviceScreenScrollUnitEdgeSelections.get(),
                                                 v.selectedDeviceScreenScrollUnitIDs,
                                                 v.selectedDeviceScreenScrollUnitEdgeSelections, deviceID);
        if (!scrolls.empty()) {
            state->removeScreenScrollUnits(scrolls, deviceID);
            emptyEntry(ts.deviceScreenScrollUnitSelections, deviceID);
            emptyEntry(ts.deviceScreenScrollUnitEdgeSelections, deviceID);
            auto ids = state->values().selectedDeviceScreenScrollUnitIDs;
            emptyEntry(ids, deviceID);
            state->setSelectedDeviceScreenScrollUnitIDs(std::move(ids));
            emptyEntry(state->mutableValues().selectedDeviceScreenScrollUnitEdgeSelections, deviceID);
            reloadTracks(false);
            return;
        }
        const auto clips = ts.deviceScreenContentSelections.get().find(deviceID);
        if (clips != ts.deviceScreenContentSelections.get().end() && !clips->second.empty()) {
            state->removeScreenContentUnits(clips->second, deviceID);
            emptyEntry(ts.deviceScreenContentSelections, deviceID);
            emptyEntry(ts.deviceScreenContentEdgeSelections, deviceID);
            reloadTracks(false);
            return;
        }
        if (deleteSelectedDeviceAnimations(deviceID)) return;
    }
    // 4. Audio clips.
    UuidSet audio = ts.audioUnitSelections.get();
    audio.insert(v.selectedAudioUnitIDs.begin(), v.selectedAudioUnitIDs.end());
    if (!audio.empty()) {
        const auto before = v.audioUnits;
        auto after = before;
        std::erase_if(after, [&](const AudioUnit& unit) { return audio.count(unit.id) > 0; });
        state->setAudioUnits(after);
        if (after.size() != before.size())
            state->registerUndo(
                "Delete Audio", [before](PivoraState& s) { s.setAudioUnits(before); },
                [after](PivoraState& s) { s.setAudioUnits(after); });
        ts.setAudioUnitSelections({});
        state->setSelectedAudioUnitIDs({});
        return;
    }
    // 5. 2D items.
    UuidSet items = ts.text2DUnitSelections.get();
    items.insert(v.selectedText2DUnitIDs.begin(), v.selectedText2DUnitIDs.end());
    if (!items.empty()) {
        const auto before = v.text2DUnits;
        const auto beforeIDs = v.selectedText2DUnitIDs;
        const auto beforeEdges = v.selectedText2DUnitKeyframeEdges;
        auto after = before;
        std::erase_if(after, [&](const Text2DUnit& item) { return items.count(item.id) > 0; });
        state->setText2DUnits(after);
        const bool was = ts.isApplyingSelectionUpdate;
        ts.isApplyingSelectionUpdate = true;
        ts.setText2DUnitSelections({});
        ts.isApplyingSelectionUpdate = was;
        state->setSelectedText2DUnitIDs({});
        if (after.size() != before.size() || !beforeIDs.empty() || !beforeEdges.empty())
            state->registerUndo(
                "Delete 2D Item",
                [before, beforeIDs, beforeEdges](PivoraState& s) {
                    s.setText2DUnits(before);
                    s.setSelectedText2DUnitIDs(beforeIDs);
                    s.setSelectedText2DUnitKeyframeEdges(beforeEdges);
                },
                [after](PivoraState& s) {
                    s.setText2DUnits(after);
                    s.setSelectedText2DUnitIDs({});
                    s.setSelectedText2DUnitKeyframeEdges({});
                });
        return;
    }
    // 6. Camera moves.
    if (ts.animationSelections.get().empty()) return;
    std::vector<TimelineAnimation> spans;
    for (const auto& selection : ts.animationSelections.get()) spans.push_back(selection.animation);
    const KeyframeList before = duplicateKeyframes(v.keyframes);
    const KeyframeList after = deleteSelectedAnimations<Keyframe>(
        v.keyframes, spans, [](const Keyframe& source) { return Keyframe::duplicate(source); });
    const KeyframeList stored = duplicateKeyframes(after);
    state->setKeyframes(after);
    const bool was = ts.isApplyingSelectionUpdate;
    ts.isApplyingSelectionUpdate = true;
    ts.setAnimationSelections({});
    ts.setAnimationEdgeSelections({});
    ts.isApplyingSelectionUpdate = was;
    state->registerUndo(
        "Delete animation", [before](PivoraState& s) { s.setKeyframes(duplicateKeyframes(before)); },
        [stored](PivoraState& s) { s.setKeyframes(duplicateKeyframes(stored)); });
}

bool NewTimelineController::deleteSelectedDeviceAnimations(const std::string& deviceID) {
    auto state = document();
    if (!state) return false;
    const auto selected = timelineState_->deviceAnimationSelections.get().find(deviceID);
    if (selected == timelineState_->deviceAnimationSelections.get().end() || selected->second.empty()) return false;
    std::vector<TimelineAnimation> spans;
    for (const auto& selection : selected->second) spans.push_back(selection.animation);
    const auto before = copyDeviceTransformUnits(state->transformAnimationUnits(deviceID));
    const auto after = deleteSelectedAnimations<DeviceTransformAnimationUnit>(
        copyDeviceTransformUnits(before), spans,
        [](const DeviceTransformAnimationUnit& source) { return source.copy(Uuid::random().uuidString()); });
    state->setTransformAnimationUnits(after, deviceID);
    const auto stored = copyDeviceTransformUnits(after);
    emptyEntry(timelineState_->deviceAnimationSelections, deviceID);
    emptyEntry(timelineState_->deviceAnimationEdgeSelections, deviceID);
    state->setSelectedDeviceTransformAnimationUnits(std::nullopt);
    state->setSelectedDeviceAnimationUnits({});
    reloadTracks(false);
    state->registerUndo(
        "Delete Device Animation",
        [before, deviceID](PivoraState& s) { s.setTransformAnimationUnits(copyDeviceTransformUnits(before), deviceID); },
        [stored, deviceID](PivoraState& s) { s.setTransformAnimationUnits(copyDeviceTransformUnits(stored), deviceID); });
    return true;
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

namespace {

// The camera keyframes with the move [start, end] split at time, the moves around it kept as moves;
// none when the split is not possible. Both pieces of a split are marked as moves of their own, and
// a marked pair makes its neighbour pairs read as holds, so a move that met the split one at a seam
// gets a hold keyframe of no length with the pose at that seam.
std::optional<KeyframeList> splitKeepingNeighbours(const KeyframeList& keyframes, const TimelineAnimation& span,
                                                   double time) {
    auto split = CameraSplitMutation::splitCameraMove(keyframes, span.start, span.end, time);
    if (!split) return std::nullopt;
    auto expected = timelineAnimations(keyframes);
    const auto it = std::find(expected.begin(), expected.end(), span);
    if (it == expected.end()) return std::nullopt;
    const std::size_t at = std::size_t(it - expected.begin());
    expected[at] = {span.start, time};
    expected.insert(expected.begin() + std::ptrdiff_t(at) + 1, TimelineAnimation{time, span.end});
    if (timelineAnimations(*split) == expected) return split;
    auto list = *split;
    auto indexAt = [&](double position) -> std::optional<std::size_t> {
        const auto positioned = positionedKeyframes(list);
        for (std::size_t i = 0; i < positioned.size(); ++i)
            if (std::abs(positioned[i].position - position) < 1e-6 && positioned[i].keyframe->startsTimelineAnimationUnit)
                return i;
        return std::nullopt;
    };
    auto holdWithPoseOf = [](const Keyframe& pose) {
        auto hold = Keyframe::make();
        hold->copyCameraPose(pose);
        hold->duration = 0.0;
        return hold;
    };
    const bool nextMeets = at + 1 < expected.size() - 1 && expected[at + 2].start == span.end;
    const bool previousMeets = at > 0 && expected[at - 1].end == span.start;
    if (nextMeets)
        if (auto right = indexAt(time); right && *right + 1 < list.size())
            list.insert(list.begin() + std::ptrdiff_t(*right + 1), holdWithPoseOf(*list[*right + 1]));
    if (previousMeets)
        if (auto left = indexAt(span.start)) list.insert(list.begin() + std::ptrdiff_t(*left), holdWithPoseOf(*list[*left]));
    if (timelineAnimations(list) != expected) return std::nullopt;
    return list;
}

}  // namespace

void NewTimelineController::addCameraKeyframeAtPlayhead() {
    // A keyframe at the playhead: the camera move under it is split there (one undo step "Add
    // Animation" that also puts the scene time back); outside every move nothing changes.
    auto state = document();
    if (!state) return;
    const double time = state->sceneTime();
    for (const auto& span : cameraAnimationEntries(state->values().keyframes)) {
        if (!(span.start < time && time < span.end)) continue;
        auto split = splitKeepingNeighbours(state->values().keyframes, span, time);
        if (!split) return;
        const double sceneTime = state->sceneTime();
        commitCameraKeyframeEdit(*state, *split, "Add Animation", 0,
                                 [sceneTime](PivoraState& s) {
                                     const double previous = s.sceneTime();
                                     s.storeSceneTime(sceneTime);
                                     s.sceneTimeDidChange(previous);
                                 });
        return;
    }
}

std::optional<bool> NewTimelineController::validateClipboardMenuItem(const std::string&) {
    // The timeline keeps no clipboard of its own: copy and paste stay with the window.
    return std::nullopt;
}

bool NewTimelineController::rippleDelete() {
    auto state = document();
    if (!state) return false;
    if (auto gap = timelineState_->selectedScreenContentGap.get()) {
        const bool changed = state->deleteScreenContent(gap->deviceID, {}, *gap);
        timelineState_->selectedScreenContentGap.set(nullptr);
        if (changed) reloadTracks(false);
        return changed;
    }
    std::optional<std::pair<std::string, UuidSet>> only;
    for (const auto& [deviceID, ids] : timelineState_->deviceScreenContentSelections.get()) {
        if (ids.empty()) continue;
        if (only) return false;
        only.emplace(deviceID, ids);
    }
    if (!only) return false;
    const bool changed = state->deleteScreenContent(only->first, only->second, std::nullopt);
    if (changed) {
        emptyEntry(timelineState_->deviceScreenContentSelections, only->first);
        emptyEntry(timelineState_->deviceScreenContentEdgeSelections, only->first);
        reloadTracks(false);
    }
    return changed;
}

bool NewTimelineController::splitCameraMove(const TimelineAnimation& span, double time) {
    auto state = document();
    if (!state) return false;
    auto split = splitKeepingNeighbours(state->values().keyframes, span, time);
    if (!split) return false;
    commitCameraKeyframeEdit(*state, *split, "Split Camera Animation", 0);
    return true;
}

void NewTimelineController::addCameraRetimeSection(const TimelineAnimation& span, double time) {
    auto state = document();
    if (!state) return;
    const auto section = proposedCameraRetimeSection(time, span);
    if (!section) return;
    auto result = applyCameraRetimeDraft({span, span, *section}, state->values().keyframes, false, state->totalDuration());
    if (result) commitCameraKeyframeEdit(*state, *result, "Retime Section", span.end);
}

}  // namespace pivora
