#include "timeline/TimelineState.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr double kText2DTolerance = 0.0001;

template <class T>
T entryOf(const ByDevice<T>& map, const std::string& id) {
    auto it = map.find(id);
    return it == map.end() ? T{} : it->second;
}
template <class T>
void removeEntry(Published<ByDevice<T>>& field, const std::string& id) {
    if (field->count(id)) field.modify([&](ByDevice<T>& m) { m.erase(id); });
}
template <class T>
bool anyNonEmpty(const ByDevice<T>& map) {
    return std::any_of(map.begin(), map.end(), [](const auto& e) { return !e.second.empty(); });
}
template <class T>
void addKeys(std::set<std::string>& out, const ByDevice<T>& map) {
    for (const auto& [k, v] : map) out.insert(k);
}
}  // namespace

// ---- records ----

std::vector<DeviceTrackState> DeviceTrackState::screenRows() const {
    if (!hasScreenContent) return {};
    std::vector<std::optional<std::string>> ids{std::nullopt};
    for (size_t i = 1; i < screenDefinitions.size(); ++i) ids.push_back(screenDefinitions[i].id);
    std::vector<DeviceTrackState> rows;
    for (const auto& id : ids) {
        DeviceTrackState row = *this;
        row.screenScrollAnimationUnits.clear();
        for (const auto& u : screenScrollAnimationUnits)
            if (u.screenID == id) row.screenScrollAnimationUnits.push_back(u);
        row.screenContentAnimationUnits.clear();
        for (const auto& u : screenContentAnimationUnits)
            if (u.screenID == id) row.screenContentAnimationUnits.push_back(u);
        row.levitationAnimationUnits.clear();
        row.supportsLevitation = false;
        row.screenID = id;
        row.hasScreenContent = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string DeviceTrackState::screenDisplayName() const {
    if (screenDefinitions.size() < 2) return "Screen";
    if (screenID)
        for (const auto& s : screenDefinitions)
            if (s.id == *screenID) return s.name;
    return screenDefinitions.front().name;
}

bool operator==(const DeviceTrackState& a, const DeviceTrackState& b) {
    // Screen definitions have no equality of their own; a row is the same screen by id and name.
    auto sameScreens = [](const std::vector<DeviceScreenMetadata>& x, const std::vector<DeviceScreenMetadata>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i].id != y[i].id || x[i].name != y[i].name) return false;
        return true;
    };
    return a.id == b.id && a.displayName == b.displayName && a.animations == b.animations &&
           a.lidRotationAnimationUnits == b.lidRotationAnimationUnits && a.supportsLidRotation == b.supportsLidRotation &&
           a.screenScrollAnimationUnits == b.screenScrollAnimationUnits &&
           a.supportsScreenScroll == b.supportsScreenScroll &&
           a.screenContentAnimationUnits == b.screenContentAnimationUnits &&
           a.levitationAnimationUnits == b.levitationAnimationUnits && a.supportsLevitation == b.supportsLevitation &&
           a.articulationTitle == b.articulationTitle && sameScreens(a.screenDefinitions, b.screenDefinitions) &&
           a.screenID == b.screenID && a.hasScreenContent == b.hasScreenContent;
}

std::string cameraKeyframeWritingHintMessage(CameraKeyframeWritingHint::Step step) {
    return step == CameraKeyframeWritingHint::Step::selectKeyframe ? "Click this keyframe to change\nthe camera animation."
                                                                    : "You can now move the camera\nto change this keyframe.";
}

std::set<Uuid> unitRangeSelection(const std::vector<Uuid>& ordered, const std::optional<Uuid>& anchor, const Uuid& clicked) {
    auto j = std::find(ordered.begin(), ordered.end(), clicked);
    if (j == ordered.end()) return {clicked};
    const Uuid a = anchor.value_or(clicked);
    auto i = std::find(ordered.begin(), ordered.end(), a);
    if (i == ordered.end()) return {clicked};
    auto lo = std::min(i, j), hi = std::max(i, j);
    return std::set<Uuid>(lo, hi + 1);
}

std::set<std::string> TimelineSelectionSnapshot::deviceIDs() const {
    std::set<std::string> out;
    addKeys(out, deviceAnimationSelections);
    addKeys(out, deviceAnimationEdgeSelections);
    addKeys(out, deviceLidRotationUnitSelections);
    addKeys(out, deviceLevitationUnitSelections);
    addKeys(out, deviceLidRotationUnitEdgeSelections);
    addKeys(out, deviceLevitationUnitEdgeSelections);
    addKeys(out, deviceScreenScrollUnitSelections);
    addKeys(out, deviceScreenScrollUnitEdgeSelections);
    addKeys(out, deviceScreenContentSelections);
    addKeys(out, deviceScreenContentEdgeSelections);
    return out;
}

// ---- construction ----

TimelineState::TimelineState() {
    auto& defaults = UserDefaults::standard();
    automaticKeyframeWriting.set(defaults.stringForKey("keyframeWritingMode").value_or("manual") == "automatic");
    std::map<std::string, double> heights;
    if (auto stored = defaults.object("timelineRowHeights"); stored && stored->is_object())
        for (const auto& [kind, value] : stored->items())
            if (value.is_number()) heights[kind] = std::clamp(value.get<double>(), 24.0, 160.0);
    rowHeights.set(std::move(heights));
    std::weak_ptr<bool> alive = alive_;
    writingModeSubscription = defaults.observe("keyframeWritingMode", [this, alive](const std::optional<nlohmann::json>& value) {
        auto live = alive.lock();
        if (!live || !*live) return;
        keyframeWritingModeDidChange(value && value->is_string() && value->get<std::string>() == "automatic");
    });
}

TimelineState::~TimelineState() { *alive_ = false; }

void TimelineState::updateModifierFlags(std::uint64_t flags) {
    commandKeyActive = (flags & 0x100000) != 0;
    shiftKeyActive = (flags & 0x20000) != 0;
    optionKeyActive = (flags & 0x80000) != 0;
}

void TimelineState::keyframeWritingModeDidChange(bool automatic) {
    if (automatic == automaticKeyframeWriting.get()) return;
    automaticKeyframeWriting.set(automatic);
    applySelectionUpdate(true, [this] { clearSelection(); });
    syncEdgeSelectionsToPlayPosition(true);
}

TimelineDocument* TimelineState::document() const {
    auto d = liveDelegate();
    return d ? d->timelineDocument() : nullptr;
}

void TimelineState::clearWritingHint() {
    if (cameraKeyframeWritingHint->has_value()) cameraKeyframeWritingHint.set(std::nullopt);
}

double TimelineState::clampedPlayPosition() const {
    const double p = playbackClock->position.get();
    if (std::isnan(p)) return 0;
    return std::max(0.0, std::min(p, totalDuration.get()));
}

// ---- play position, edge context, lookups, transaction ----

void TimelineState::setPlayPosition(double t) {
    if (t == playbackClock->position.get()) return;
    if (playheadEdgeContext(t) != playheadEdgeContext(playbackClock->position.get())) objectWillChange.send();
    clearWritingHint();
    playbackClock->position.set(t);
    if (!suppressEdgeSelectionSyncForPlayPosition) syncEdgeSelectionsToPlayPosition(false);
}

PlayheadEdgeContext TimelineState::playheadEdgeContext(double t) const {
    PlayheadEdgeContext c;
    c.camera = nearestAnimationEdgeSelection(animations.get(), t);
    for (const auto& track : deviceTracks.get()) {
        c.deviceMovements.push_back(nearestAnimationEdgeSelection(track.animations, t));
        c.lidRotations.push_back(
            spanUnitEdgeSelectionsAt<DeviceLidRotationUnitEdgeSelection>(track.lidRotationAnimationUnits, t));
        c.levitations.push_back(
            spanUnitEdgeSelectionsAt<DeviceLevitationUnitEdgeSelection>(track.levitationAnimationUnits, t));
    }
    for (const auto& track : deviceTracks.get())
        for (const auto& row : track.screenRows())
            c.screenScrolls.push_back(
                spanUnitEdgeSelectionsAt<DeviceScreenScrollUnitEdgeSelection>(row.screenScrollAnimationUnits, t));
    UuidSet selected = text2DUnitSelections.get();
    for (const auto& e : text2DUnitEdgeSelections.get()) selected.erase(e.unitID);
    c.text2D = text2DPlayheadEdgeSelections(text2DUnits.get(), selected, t, kText2DTolerance);
    return c;
}

std::optional<DeviceTrackState> TimelineState::deviceTrack(const std::string& deviceID) const {
    for (const auto& t : deviceTracks.get())
        if (t.id == deviceID) return t;
    return std::nullopt;
}

std::set<std::string> TimelineState::knownDeviceIDs() const {
    auto out = makeSelectionSnapshot().deviceIDs();
    for (const auto& t : deviceTracks.get()) out.insert(t.id);
    if (selectedDeviceTrack->has_value()) out.insert((*selectedDeviceTrack.get()).id);
    return out;
}

void TimelineState::applySelectionUpdate(bool applyScene, const std::function<void()>& mutation) {
    if (isApplyingSelectionUpdate) {
        mutation();
        return;
    }
    clearWritingHint();
    if (applyScene)
        if (auto* doc = document()) doc->endManualPreview();
    const auto snapshot = makeSelectionSnapshot();
    if (selectedScreenContentGap.get()) selectedScreenContentGap.set(nullptr);
    isApplyingSelectionUpdate = true;
    mutation();
    isApplyingSelectionUpdate = false;
    publishSelectionChanges(snapshot);
}

// ---- observed setters ----

void TimelineState::setAnimations(std::vector<TimelineAnimation> value) {
    if (value == animations.get()) {
        animations.set(std::move(value));
        return;
    }
    animations.set(std::move(value));
    clearWritingHint();
    if (automaticKeyframeWriting) syncCameraEdgeSelections(true, false, clampedPlayPosition());
}

void TimelineState::setSelectedDeviceTrack(std::optional<DeviceTrackState> value) {
    const bool same = value == selectedDeviceTrack.get();
    selectedDeviceTrack.set(std::move(value));
    if (same) return;
    syncDeviceEdges();
}

void TimelineState::syncDeviceEdges() {
    const double t = clampedPlayPosition();
    syncDeviceAnimationEdgeSelections(true, false, t);
    syncLidRotationEdgeSelections(true, false, t);
    syncLevitationEdgeSelections(true, false, t);
    syncScreenScrollEdgeSelections(true, false, t);
}

namespace {
template <class T, class Call>
void setAndForward(TimelineState& state, Published<T>& field, T value, Call call) {
    const T old = field.get();
    field.set(std::move(value));
    if (state.isApplyingSelectionUpdate || old == field.get()) return;
    if (auto d = state.delegate.lock()) call(*d, field.get());
}
}  // namespace

void TimelineState::setAnimationSelections(std::vector<TimelineAnimationSelection> value) {
    setAndForward(*this, animationSelections, std::move(value),
                  [](TimelineStateDelegate& d, const auto& v) { d.setAnimationSelections(v); });
}
void TimelineState::setAnimationEdgeSelections(std::vector<TimelineAnimationEdgeSelection> value) {
    setAndForward(*this, animationEdgeSelections, std::move(value),
                  [](TimelineStateDelegate& d, const auto& v) { d.setAnimationEdgeSelections(v); });
}
void TimelineState::setText2DUnitSelections(UuidSet value) {
    setAndForward(*this, text2DUnitSelections, std::move(value),
                  [](TimelineStateDelegate& d, const auto& v) { d.setSelectedText2DUnits(v); });
}
void TimelineState::setText2DUnitEdgeSelections(std::vector<Text2DUnitEdgeSelection> value) {
    setAndForward(*this, text2DUnitEdgeSelections, std::move(value),
                  [](TimelineStateDelegate& d, const auto& v) { d.setText2DUnitEdgeSelections(v); });
}
void TimelineState::setAudioUnitSelections(UuidSet value) {
    setAndForward(*this, audioUnitSelections, std::move(value),
                  [](TimelineStateDelegate& d, const auto& v) { d.setAudioUnitSelections(v); });
}

// ---- snapshot and publishing ----

TimelineSelectionSnapshot TimelineState::makeSelectionSnapshot() const {
    return {animationSelections.get(),
            animationEdgeSelections.get(),
            deviceAnimationSelections.get(),
            deviceAnimationEdgeSelections.get(),
            deviceLidRotationUnitSelections.get(),
            deviceLevitationUnitSelections.get(),
            deviceLidRotationUnitEdgeSelections.get(),
            deviceLevitationUnitEdgeSelections.get(),
            deviceScreenScrollUnitSelections.get(),
            deviceScreenScrollUnitEdgeSelections.get(),
            deviceScreenContentSelections.get(),
            deviceScreenContentEdgeSelections.get(),
            focusBlurUnitSelections.get(),
            focusBlurUnitEdgeSelections.get(),
            text2DUnitSelections.get(),
            text2DUnitEdgeSelections.get(),
            audioUnitSelections.get()};
}

void TimelineState::publishSelectionChanges(const TimelineSelectionSnapshot& s) {
    auto forward = [this](bool changed, const auto& call) {
        if (!changed) return;
        if (auto d = liveDelegate()) call(*d);
    };
    forward(s.animationSelections != animationSelections.get(),
            [this](TimelineStateDelegate& d) { d.setAnimationSelections(animationSelections.get()); });
    forward(s.animationEdgeSelections != animationEdgeSelections.get(),
            [this](TimelineStateDelegate& d) { d.setAnimationEdgeSelections(animationEdgeSelections.get()); });
    forward(s.text2DUnitSelections != text2DUnitSelections.get(),
            [this](TimelineStateDelegate& d) { d.setSelectedText2DUnits(text2DUnitSelections.get()); });
    forward(s.text2DUnitEdgeSelections != text2DUnitEdgeSelections.get(),
            [this](TimelineStateDelegate& d) { d.setText2DUnitEdgeSelections(text2DUnitEdgeSelections.get()); });
    forward(s.audioUnitSelections != audioUnitSelections.get(),
            [this](TimelineStateDelegate& d) { d.setAudioUnitSelections(audioUnitSelections.get()); });
    forward(s.focusBlurUnitSelections != focusBlurUnitSelections.get(),
            [this](TimelineStateDelegate& d) { d.setFocusBlurUnitSelections(focusBlurUnitSelections.get()); });
    forward(s.focusBlurUnitEdgeSelections != focusBlurUnitEdgeSelections.get(),
            [this](TimelineStateDelegate& d) { d.setFocusBlurUnitEdgeSelections(focusBlurUnitEdgeSelections.get()); });

    auto ids = s.deviceIDs();
    for (const auto& id : knownDeviceIDs()) ids.insert(id);
    for (const auto& id : ids) {
#define PIVORA_PUBLISH_ROW(field, Call)                                              \
    {                                                                                \
        auto now = entryOf(field.get(), id);                                         \
        forward(entryOf(s.field, id) != now, [&](TimelineStateDelegate& d) { d.Call(now, id); }); \
    }
        PIVORA_PUBLISH_ROW(deviceAnimationSelections, setDeviceAnimationSelections)
        PIVORA_PUBLISH_ROW(deviceAnimationEdgeSelections, setDeviceAnimationEdgeSelections)
        PIVORA_PUBLISH_ROW(deviceLidRotationUnitSelections, setDeviceLidRotationUnitSelections)
        PIVORA_PUBLISH_ROW(deviceLidRotationUnitEdgeSelections, setDeviceLidRotationUnitEdgeSelections)
        PIVORA_PUBLISH_ROW(deviceLevitationUnitSelections, setDeviceLevitationUnitSelections)
        PIVORA_PUBLISH_ROW(deviceLevitationUnitEdgeSelections, setDeviceLevitationUnitEdgeSelections)
        PIVORA_PUBLISH_ROW(deviceScreenScrollUnitSelections, setDeviceScreenScrollUnitSelections)
        PIVORA_PUBLISH_ROW(deviceScreenScrollUnitEdgeSelections, setDeviceScreenScrollUnitEdgeSelections)
        PIVORA_PUBLISH_ROW(deviceScreenContentSelections, setDeviceScreenContentSelections)
        PIVORA_PUBLISH_ROW(deviceScreenContentEdgeSelections, setDeviceScreenContentEdgeSelections)
#undef PIVORA_PUBLISH_ROW
    }
}

// ---- clearing and stores ----

void TimelineState::clearCompetingSelections(const TimelineSelectionOwner& owner) {
    using K = TimelineSelectionOwner::Kind;
    if (owner.kind != K::camera) {
        setAnimationSelections({});
        setAnimationEdgeSelections({});
    }
    if (owner.kind != K::text2D) {
        setText2DUnitSelections({});
        setText2DUnitEdgeSelections({});
    }
    if (owner.kind != K::audio) setAudioUnitSelections({});
    if (owner.kind != K::focusBlur) {
        storeFocusBlurUnitSelection({});
        if (!focusBlurUnitEdgeSelections->empty()) focusBlurUnitEdgeSelections.set({});
    }
    using S = DeviceTimelineContentScope;
    for (const auto& d : knownDeviceIDs()) {
        auto keeps = [&](S scope) { return owner.kind == K::device && owner.deviceID == d && owner.scope == scope; };
        if (!keeps(S::movement)) {
            removeEntry(deviceAnimationSelections, d);
            removeEntry(deviceAnimationEdgeSelections, d);
        }
        if (!keeps(S::lidRotation)) {
            removeEntry(deviceLidRotationUnitSelections, d);
            deviceLidRotationUnitSelectionAnchor.erase(d);
            removeEntry(deviceLidRotationUnitEdgeSelections, d);
        }
        if (!keeps(S::levitation)) {
            removeEntry(deviceLevitationUnitSelections, d);
            deviceLevitationUnitSelectionAnchor.erase(d);
            removeEntry(deviceLevitationUnitEdgeSelections, d);
        }
        if (!keeps(S::screenScroll)) {
            removeEntry(deviceScreenScrollUnitSelections, d);
            deviceScreenScrollUnitSelectionAnchor.erase(d);
            removeEntry(deviceScreenScrollUnitEdgeSelections, d);
        }
        if (!keeps(S::screenContent)) {
            removeEntry(deviceScreenContentSelections, d);
            deviceScreenContentSelectionAnchor.erase(d);
            removeEntry(deviceScreenContentEdgeSelections, d);
        }
    }
}

void TimelineState::clearSelection() {
    clipboardTransformEndpoint.reset();
    if (selectedScreenContentGap.get()) selectedScreenContentGap.set(nullptr);
    setAnimationSelections({});
    setAnimationEdgeSelections({});
    setText2DUnitSelections({});
    setText2DUnitEdgeSelections({});
    setAudioUnitSelections({});
    storeFocusBlurUnitSelection({});
    if (!focusBlurUnitEdgeSelections->empty()) focusBlurUnitEdgeSelections.set({});
    for (const auto& d : knownDeviceIDs()) {
        removeEntry(deviceAnimationSelections, d);
        removeEntry(deviceAnimationEdgeSelections, d);
        storeLidRotationUnitSelection({}, d);
        removeEntry(deviceLidRotationUnitEdgeSelections, d);
        storeLevitationUnitSelection({}, d);
        removeEntry(deviceLevitationUnitEdgeSelections, d);
        storeScreenScrollUnitSelection({}, d);
        removeEntry(deviceScreenScrollUnitEdgeSelections, d);
        storeScreenContentUnitSelection({}, d);
        removeEntry(deviceScreenContentEdgeSelections, d);
    }
}

void TimelineState::clearEdgeSelections() {
    if (automaticKeyframeWriting) return;
    const bool nothing = animationEdgeSelections->empty() && text2DUnitEdgeSelections->empty() &&
                         focusBlurUnitEdgeSelections->empty() && !anyNonEmpty(deviceAnimationEdgeSelections.get()) &&
                         !anyNonEmpty(deviceLidRotationUnitEdgeSelections.get()) &&
                         !anyNonEmpty(deviceLevitationUnitEdgeSelections.get()) &&
                         !anyNonEmpty(deviceScreenScrollUnitEdgeSelections.get()) &&
                         !anyNonEmpty(deviceScreenContentEdgeSelections.get());
    if (nothing) return;
    applySelectionUpdate(true, [this] {
        animationEdgeSelections.set({});
        text2DUnitEdgeSelections.set({});
        focusBlurUnitEdgeSelections.set({});
        deviceAnimationEdgeSelections.set({});
        deviceLidRotationUnitEdgeSelections.set({});
        deviceLevitationUnitEdgeSelections.set({});
        deviceScreenScrollUnitEdgeSelections.set({});
        deviceScreenContentEdgeSelections.set({});
    });
}

namespace {
void storeUnits(Published<ByDevice<UuidSet>>& field, ByDevice<Uuid>& anchors, const UuidSet& ids, const std::string& d) {
    if (ids.empty()) {
        removeEntry(field, d);
        anchors.erase(d);
    } else {
        field.modify([&](ByDevice<UuidSet>& m) { m[d] = ids; });
    }
}
}  // namespace

void TimelineState::storeLidRotationUnitSelection(const UuidSet& ids, const std::string& d) {
    storeUnits(deviceLidRotationUnitSelections, deviceLidRotationUnitSelectionAnchor, ids, d);
}
void TimelineState::storeLevitationUnitSelection(const UuidSet& ids, const std::string& d) {
    storeUnits(deviceLevitationUnitSelections, deviceLevitationUnitSelectionAnchor, ids, d);
}
void TimelineState::storeScreenScrollUnitSelection(const UuidSet& ids, const std::string& d) {
    storeUnits(deviceScreenScrollUnitSelections, deviceScreenScrollUnitSelectionAnchor, ids, d);
}
void TimelineState::storeScreenContentUnitSelection(const UuidSet& ids, const std::string& d) {
    storeUnits(deviceScreenContentSelections, deviceScreenContentSelectionAnchor, ids, d);
}
void TimelineState::storeFocusBlurUnitSelection(const UuidSet& ids) {
    if (focusBlurUnitSelections.get() != ids) focusBlurUnitSelections.set(ids);
    if (ids.empty()) focusBlurUnitSelectionAnchor.reset();
}

}  // namespace pivora
