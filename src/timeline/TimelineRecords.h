// The records the timeline state publishes to the timeline views: one device's rows
// (`DeviceTrackState`), the kinds of device content, requests to reveal content or zoom, the camera
// keyframe writing hint, the clipboard endpoint of transform copies and the selection owner used
// when competing selections are cleared. All are plain values.
#pragma once

#include "model/devices/DeviceMetadata.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "model/units/SpanUnits.h"
#include "timeline/TimelineSpans.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pivora {

enum class DeviceTimelineContentScope { movement, lidRotation, levitation, screenScroll, screenContent };

// The data of one device's rows on the timeline, rebuilt by the controller from the document.
struct DeviceTrackState {
    std::string id;
    std::string displayName;
    std::vector<TimelineAnimation> animations;
    std::vector<DeviceLidRotationUnit> lidRotationAnimationUnits;
    bool supportsLidRotation = false;
    std::vector<DeviceScreenScrollUnit> screenScrollAnimationUnits;  // primary screen first, then by screen id
    bool supportsScreenScroll = false;
    std::vector<DeviceScreenContentUnit> screenContentAnimationUnits;
    std::vector<DeviceLevitationUnit> levitationAnimationUnits;
    bool supportsLevitation = false;
    std::string articulationTitle = "Lid";
    std::vector<DeviceScreenMetadata> screenDefinitions;
    std::optional<std::string> screenID;  // set on the per-screen rows only
    bool hasScreenContent = true;

    // One copy per screen of the device holding that screen's scroll and content units; empty for
    // a scene prop.
    std::vector<DeviceTrackState> screenRows() const;
    // "Screen" with fewer than two screens, else the name of the row's screen (the first screen
    // when the row's id matches none).
    std::string screenDisplayName() const;

    friend bool operator==(const DeviceTrackState& a, const DeviceTrackState& b);
};

struct CameraKeyframeWritingHint {
    enum class Step { selectKeyframe, moveCamera };
    TimelineAnimationEdgeSelection target;
    Step step = Step::selectKeyframe;
    friend bool operator==(const CameraKeyframeWritingHint&, const CameraKeyframeWritingHint&) = default;
};
// What the hint bubble says for a step.
std::string cameraKeyframeWritingHintMessage(CameraKeyframeWritingHint::Step step);

// A request to scroll the timeline to some content of a device; every request has a fresh id, so
// two requests are never equal.
struct DeviceTimelineRevealRequest {
    Uuid id = Uuid::random();
    std::string deviceID;
    DeviceTimelineContentScope scope = DeviceTimelineContentScope::movement;
    std::optional<std::string> screenID;
    double time = 0;
    friend bool operator==(const DeviceTimelineRevealRequest&, const DeviceTimelineRevealRequest&) = default;
};

struct TimelineZoomRequest {
    enum class Action { zoomIn, zoomOut, fit };
    Action action = Action::fit;
    Uuid id = Uuid::random();
    friend bool operator==(const TimelineZoomRequest&, const TimelineZoomRequest&) = default;
};

// The track, movement and edge that the last timeline copy or paste of transform values addressed.
struct TimelineClipboardSelection {
    enum class Track { camera, movement };
    enum class Edge { start, end };
    Track track = Track::camera;
    std::optional<std::string> deviceID;  // for `movement`
    TimelineAnimation animation;
    std::optional<Uuid> unitID;
    Edge edge = Edge::start;
    friend bool operator==(const TimelineClipboardSelection&, const TimelineClipboardSelection&) = default;
};

// The one selection kept when competing selections are cleared.
struct TimelineSelectionOwner {
    enum class Kind { device, camera, focusBlur, text2D, audio };
    Kind kind = Kind::camera;
    std::string deviceID;                                                  // for `device`
    DeviceTimelineContentScope scope = DeviceTimelineContentScope::movement;  // for `device`

    static TimelineSelectionOwner device(std::string id, DeviceTimelineContentScope scope) {
        return {Kind::device, std::move(id), scope};
    }
    static TimelineSelectionOwner camera() { return {Kind::camera, {}, {}}; }
    static TimelineSelectionOwner focusBlur() { return {Kind::focusBlur, {}, {}}; }
    static TimelineSelectionOwner text2D() { return {Kind::text2D, {}, {}}; }
    static TimelineSelectionOwner audio() { return {Kind::audio, {}, {}}; }
};

// The outcome of a click on a unit body before it is applied.
template <class ID>
struct DeviceSecondaryBodySelection {
    std::set<ID> selections;
    std::optional<ID> anchor;
    bool shouldClearCompeting = false;
};

// The ids from the anchor (or the clicked id) to the clicked id in the given order; only the clicked
// id when either is not in the list.
std::set<Uuid> unitRangeSelection(const std::vector<Uuid>& orderedIDs, const std::optional<Uuid>& anchor,
                                  const Uuid& clicked);
// Unit ids by ascending start, equal starts by id text.
template <class Unit>
std::vector<Uuid> unitIDsInTimeOrder(const std::vector<Unit>& units) {
    std::vector<const Unit*> ordered;
    for (const auto& u : units) ordered.push_back(&u);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Unit* a, const Unit* b) {
        if (a->start != b->start) return a->start < b->start;
        return a->id.uuidString() < b->id.uuidString();
    });
    std::vector<Uuid> out;
    for (const Unit* u : ordered) out.push_back(u->id);
    return out;
}

// Movies are drawn larger and scaled down by this level; a user preference with a default that
// depends on the machine's memory.
enum class SuperSampleCategory : std::int64_t { off = 1, low = 2, medium = 3, high = 4 };
inline constexpr SuperSampleCategory allSuperSampleCategories[] = {SuperSampleCategory::off, SuperSampleCategory::low,
                                                                   SuperSampleCategory::medium, SuperSampleCategory::high};
std::optional<SuperSampleCategory> superSampleCategoryFromRawValue(std::int64_t raw);
std::string title(SuperSampleCategory category);
// The stored choice (user default "superSampleCountCategory") when it is 1...4, else `low` on
// machines with at least 9 GiB of memory and `off` on smaller ones.
SuperSampleCategory superSampleCategory(std::int64_t storedValue, std::uint64_t physicalMemoryBytes);
// The same from the standard user defaults and this machine's memory.
SuperSampleCategory currentSuperSampleCategory();

}  // namespace pivora
