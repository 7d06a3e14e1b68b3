#include "state/StateOrderings.h"

#include <cmath>
#include <limits>

#include <QString>

#include "model/overlays/Text2DUnit.h"
#include "timeline/Easing.h"

namespace pivora {

std::optional<std::pair<double, double>> overlayMoveRange(const std::vector<Text2DUnit>& units,
                                                          const std::set<Uuid>& selectedIDs, double limit) {
    std::vector<const Text2DUnit*> moved;
    for (const auto& unit : units)
        if (selectedIDs.count(unit.id)) moved.push_back(&unit);
    if (moved.empty()) return std::nullopt;
    double lower = -std::numeric_limits<double>::max();
    double upper = std::numeric_limits<double>::max();
    for (const auto* m : moved) {
        const double s = m->start;
        const double e = m->start + m->duration;
        std::vector<Text2DUnit> others;
        for (const auto& unit : units)
            if (unit.trackID == m->trackID && !selectedIDs.count(unit.id)) others.push_back(unit);
        sortByStartThenID(others);
        double previousEnd = 0;
        for (auto it = others.rbegin(); it != others.rend(); ++it) {
            if (it->start + it->duration <= s) {
                previousEnd = it->start + it->duration;
                break;
            }
        }
        lower = std::max({lower, previousEnd - s, -s});
        double nextStart = limit;
        for (const auto& other : others) {
            if (other.start >= e) {
                nextStart = other.start;
                break;
            }
        }
        upper = std::min({upper, nextStart - e, limit - e});
    }
    if (std::isnan(lower) || std::isnan(upper) || !(lower <= upper)) return std::nullopt;
    return std::make_pair(lower, upper);
}

std::vector<std::string> text2DWords(const std::string& text) {
    // Qt's notion of white space covers the Unicode separators as well as ASCII blanks.
    std::vector<std::string> words;
    QString current;
    for (QChar ch : QString::fromUtf8(text)) {
        if (ch.isSpace()) {
            if (!current.isEmpty()) words.push_back(current.toStdString());
            current.clear();
        } else {
            current.append(ch);
        }
    }
    if (!current.isEmpty()) words.push_back(current.toStdString());
    return words;
}

double easedProgress(const std::string& easingName, double time, double start, double duration) {
    if (!(duration > 0)) return time >= start ? 1.0 : 0.0;
    double progress = (time - start) / duration;
    if (std::isnan(progress)) progress = 0;
    progress = std::clamp(progress, 0.0, 1.0);
    if (easingName == "Linear") return progress;
    for (const auto& easing : Easing::all())
        if (easing->name == easingName) return timingFunctionValue(progress, easing->function);
    return progress;
}

}  // namespace pivora
