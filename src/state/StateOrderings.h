// The orderings the state's list operations use, and two pure helpers of the overlay operations:
// the time-shift range of moved overlays and the splitting of overlay text into words.
// Identifiers compare by their upper-case text, as plain strings.
#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Uuid.h"

namespace pivora {

struct Text2DUnit;

// By `start` ascending, equal starts by the text of `id`.
template <class Unit>
void sortByStartThenID(std::vector<Unit>& units) {
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.id.uuidString() < b.id.uuidString();
    });
}

// By the text of `id`.
template <class Unit>
void sortByIDText(std::vector<Unit>& units) {
    std::stable_sort(units.begin(), units.end(),
                     [](const Unit& a, const Unit& b) { return a.id.uuidString() < b.id.uuidString(); });
}

// By `time`, equal times by the text of `id` (overlay keyframes).
template <class Keyframe>
void sortByTimeThenID(std::vector<Keyframe>& keyframes) {
    std::stable_sort(keyframes.begin(), keyframes.end(), [](const Keyframe& a, const Keyframe& b) {
        if (a.time != b.time) return a.time < b.time;
        return a.id.uuidString() < b.id.uuidString();
    });
}

// The range of time shifts (lower, upper) that keeps every selected overlay inside 0...limit and
// clear of the unselected overlays of its track; nullopt when nothing is selected or no shift fits.
std::optional<std::pair<double, double>> overlayMoveRange(const std::vector<Text2DUnit>& units,
                                                          const std::set<Uuid>& selectedIDs, double limit);

// The words of a text: split at every white-space character, empty pieces dropped.
std::vector<std::string> text2DWords(const std::string& text);

// The eased progress of time through [start, start + duration] under the named keyframe easing;
// "Linear" and unknown names give the plain progress.
double easedProgress(const std::string& easingName, double time, double start, double duration);

}  // namespace pivora
