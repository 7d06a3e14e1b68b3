#include "timeline/camera/CameraSplitMutation.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "platform/scenegraph/Node.h"
#include "timeline/TimelineArchiving.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

struct Channel {
    const char* id;
    double (*read)(const Keyframe&);
    void (*write)(Keyframe&, double);
};

const std::array<Channel, 9>& channels() {
    static const std::array<Channel, 9> table{{
        {"position.x", [](const Keyframe& k) { return k.position.x; }, [](Keyframe& k, double v) { k.position.x = v; }},
        {"position.y", [](const Keyframe& k) { return k.position.y; }, [](Keyframe& k, double v) { k.position.y = v; }},
        {"position.z", [](const Keyframe& k) { return k.position.z; }, [](Keyframe& k, double v) { k.position.z = v; }},
        {"rotation.x", [](const Keyframe& k) { return k.rigEulerAngles.x; }, [](Keyframe& k, double v) { k.rigEulerAngles.x = v; }},
        {"rotation.y", [](const Keyframe& k) { return k.rigEulerAngles.y; }, [](Keyframe& k, double v) { k.rigEulerAngles.y = v; }},
        {"rotation.z", [](const Keyframe& k) { return k.rigEulerAngles.z; }, [](Keyframe& k, double v) { k.rigEulerAngles.z = v; }},
        {"camera.euler.x", [](const Keyframe& k) { return k.eulerAngles.x; }, [](Keyframe& k, double v) { k.eulerAngles.x = v; }},
        {"camera.euler.y", [](const Keyframe& k) { return k.eulerAngles.y; }, [](Keyframe& k, double v) { k.eulerAngles.y = v; }},
        {"camera.euler.z", [](const Keyframe& k) { return k.eulerAngles.z; }, [](Keyframe& k, double v) { k.eulerAngles.z = v; }},
    }};
    return table;
}

TimingFunction easingFunctionOf(const Keyframe& k) { return k.easing ? k.easing->function : Easing::defaultEasing()->function; }
EasingGroup easingGroupOf(const Keyframe& k) { return k.easing ? k.easing->group : EasingGroup::standard; }

std::optional<size_t> indexOf(const KeyframeList& keyframes, const KeyframeRef& k) {
    for (size_t i = 0; i < keyframes.size(); ++i)
        if (keyframes[i] == k) return i;
    return std::nullopt;
}

std::vector<double> asVector(const std::array<double, 4>& a) { return {a.begin(), a.end()}; }

CameraSplitEasing splitEasingOf(const Keyframe& k) {
    CameraSplitEasing e;
    e.name = k.easing ? k.easing->friendlyName : Easing::defaultEasing()->friendlyName;
    e.group = static_cast<std::int64_t>(easingGroupOf(k));
    e.controlPoints = asVector(controlPoints(easingFunctionOf(k)));
    for (const auto& t : TimelinePropertyTiming::indexedCopies(k.propertyTimings))
        if (t->easingControlPoints) e.propertyCurves[t->propertyID] = *t->easingControlPoints;
    return e;
}

std::map<std::string, std::vector<double>> envelopesOf(const Keyframe& k, double pieceStart) {
    std::map<std::string, std::vector<double>> envelopes;
    const double d = k.duration.get();
    for (const auto& t : TimelinePropertyTiming::indexedCopies(k.propertyTimings))
        envelopes[t->propertyID] = {(t->start - pieceStart) / d, t->duration / d};
    return envelopes;
}

std::optional<KeyframeList> unarchivePair(const std::vector<std::uint8_t>& data) {
    try {
        KeyedUnarchiver unarchiver(data);
        auto list = keyframesFromArchiveValue(decodeTimelineValue(unarchiver, "root"));
        if (list.size() != 2 || !list[0] || !list[1]) return std::nullopt;
        return list;
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace

namespace CameraSplitMutation {

std::optional<CurveSplit> splitCurve(double x, double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x) || !(x > 0 && x < 1)) return std::nullopt;
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    auto xAt = [&](double t) {
        const double q0 = lerp(0, x1, t), q1 = lerp(x1, x2, t), q2 = lerp(x2, 1, t);
        return lerp(lerp(q0, q1, t), lerp(q1, q2, t), t);
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 56; ++i) {
        const double mid = (lo + hi) / 2;
        if (xAt(mid) < x)
            lo = mid;
        else
            hi = mid;
    }
    const double t = (lo + hi) / 2;
    const double q0x = lerp(0, x1, t), q0y = lerp(0, y1, t);
    const double q1x = lerp(x1, x2, t), q1y = lerp(y1, y2, t);
    const double q2x = lerp(x2, 1, t), q2y = lerp(y2, 1, t);
    const double r0x = lerp(q0x, q1x, t), r0y = lerp(q0y, q1y, t);
    const double r1x = lerp(q1x, q2x, t), r1y = lerp(q1y, q2y, t);
    const double sx = lerp(r0x, r1x, t), sy = lerp(r0y, r1y, t);
    if (!(sx > 1e-12) || !(1 - sx > 1e-12) || !(std::abs(sy) > 1e-12) || !(std::abs(1 - sy) > 1e-12)) return std::nullopt;
    CurveSplit split;
    split.progress = sy;
    split.left = {q0x / sx, q0y / sy, r0x / sx, r0y / sy};
    split.right = {(r1x - sx) / (1 - sx), (r1y - sy) / (1 - sy), (q2x - sx) / (1 - sx), (q2y - sy) / (1 - sy)};
    for (double v : split.left)
        if (!std::isfinite(v)) return std::nullopt;
    for (double v : split.right)
        if (!std::isfinite(v)) return std::nullopt;
    return split;
}

std::optional<KeyframeList> splitCameraMove(const KeyframeList& keyframes, double start, double end, double time) {
    if (!std::isfinite(time) || !(start + 1e-6 < time && time < end - 1e-6)) return std::nullopt;
    KeyframeRef moveKeyframe;
    for (const auto& [span, k] : cameraMoveEntries(keyframes)) {
        if (span.start == start && span.end == end) {
            moveKeyframe = k;
            break;
        }
    }
    if (!moveKeyframe) return std::nullopt;
    const auto found = indexOf(keyframes, moveKeyframe);
    if (!found || *found + 1 >= keyframes.size()) return std::nullopt;
    const size_t k = *found;
    const Keyframe& A = *keyframes[k];
    const Keyframe& B = *keyframes[k + 1];
    const double position = positionedKeyframes(keyframes)[k].position;
    if (!(std::abs(position - start) < 1e-6) || !(std::abs(position + A.duration.get() - end) < 1e-6)) return std::nullopt;

    const double X = A.retimeSection ? CameraRetimeMap{{start, end}, *A.retimeSection}.sourceProgress(time)
                                     : (time - start) / (end - start);
    if (!(X > 1e-9 && X < 0.999999999)) return std::nullopt;

    const bool jumpCut = A.isJumpcut.get();
    const TimingFunction moveCurve = easingFunctionOf(A);
    const auto moveControl = controlPoints(moveCurve);
    const EasingGroup group = easingGroupOf(A);

    auto E = Keyframe::make(), S = Keyframe::make();
    E->copyCameraPose(A);
    S->copyCameraPose(A);
    E->duration = 0.0;
    S->duration = end - time;
    S->startsTimelineAnimationUnit = true;
    S->easing = A.easing;
    S->isJumpcut = jumpCut;

    std::optional<CurveSplit> easingSplit;
    if (!jumpCut) {
        easingSplit = splitCurve(X, moveControl[0], moveControl[1], moveControl[2], moveControl[3]);
        if (!easingSplit) return std::nullopt;
        S->easing = std::make_shared<const Easing>("Split Right", timingFunctionFromControlPoints(asVector(easingSplit->right)), group);
        const double p = easingSplit->progress;
        for (auto* piece : {E.get(), S.get()}) {
            piece->labelsPosition = A.labelsPosition + (B.labelsPosition - A.labelsPosition) * p;
            piece->focusDistance = A.focusDistance + (B.focusDistance - A.focusDistance) * p;
            piece->fStop = A.fStop + (B.fStop - A.fStop) * p;
            if (A.artboardItemLevitation && B.artboardItemLevitation)
                piece->artboardItemLevitation = *A.artboardItemLevitation + (*B.artboardItemLevitation - *A.artboardItemLevitation) * p;
        }
    }

    const auto timings = TimelinePropertyTiming::indexedCopies(A.propertyTimings);
    TimelinePropertyTimings leftTimings, rightTimings;
    auto newID = [] { return Uuid::random().uuidString(); };
    for (const auto& channel : channels()) {
        const double va = channel.read(A), vb = channel.read(B);
        TimelinePropertyTimingRef T;
        for (const auto& t : timings)
            if (t->propertyID == channel.id) {
                T = t;
                break;
            }
        if (jumpCut) {
            channel.write(*E, va);
            channel.write(*S, va);
            if (std::abs(vb - va) > 1e-4) {
                const double Z = T ? T->start + T->duration : end;
                if (!(Z - 1e-6 > time)) return std::nullopt;
                rightTimings.push_back(TimelinePropertyTiming::make(newID(), channel.id, time, Z - time));
            }
            continue;
        }
        const double cutSource = start + X * (end - start);
        const bool changes = std::abs(vb - va) > 1e-4;
        const bool takesPart = T ? (changes || T->easingControlPoints.has_value()) : changes;
        if (!takesPart) continue;
        const double h = T ? T->start : start;
        const double o = T ? T->start + T->duration : end;
        if (!std::isfinite(h) || !std::isfinite(o) || !(h >= start - 1e-6) || !(o <= end + 1e-6) || !(o > h + 1e-6))
            return std::nullopt;
        const auto c = controlPoints(T ? T->timingFunction(moveCurve) : moveCurve);
        double u;
        std::vector<double> leftCurve = asVector(c), rightCurve = asVector(c);
        if (h >= cutSource) {
            u = va;
        } else if (cutSource >= o) {
            u = vb;
        } else {
            const auto split = splitCurve((cutSource - h) / (o - h), c[0], c[1], c[2], c[3]);
            if (!split) return std::nullopt;
            u = va + (vb - va) * split->progress;
            leftCurve = asVector(split->left);
            rightCurve = asVector(split->right);
        }
        channel.write(*E, u);
        channel.write(*S, u);
        if (cutSource > h + 1e-6) {
            const double f = (time - start) / (cutSource - start);
            leftTimings.push_back(TimelinePropertyTiming::make(newID(), channel.id, start + (h - start) * f,
                                                               (std::min(cutSource, o) - h) * f, leftCurve));
        }
        if (o - 1e-6 > cutSource) {
            const double m = std::max(h, cutSource);
            const double f = (end - time) / (end - cutSource);
            rightTimings.push_back(TimelinePropertyTiming::make(newID(), channel.id, time + (m - cutSource) * f,
                                                                (o - m) * f, rightCurve));
        }
    }

    std::optional<CameraRetimeSection> leftSection, rightSection;
    if (const auto& section = A.retimeSection) {
        const double l = section->lower, u = section->upper, s = section->durationScale;
        std::optional<std::pair<double, double>> leftPart;
        if (l <= 0) {
            if (X < u)
                leftPart = {0, X};
            else if (u > 0)
                leftPart = {0, u};
        } else {
            const double w = std::min(X, u);
            if (l < w) leftPart = {l, w};
        }
        if (leftPart && (leftPart->second - leftPart->first) / X >= 0.001)
            leftSection = CameraRetimeSection::make(leftPart->first / X, leftPart->second / X, s);
        const double m = std::max(l, X);
        const double top = (u > 1 && m < 1) ? 1 : u;
        if (top > m && (top - m) / (1 - X) >= 0.001)
            rightSection = CameraRetimeSection::make((m - X) / (1 - X), (top - X) / (1 - X), s);
        if ((l < X && u > 0 && !leftSection) || (l < 1 && X < u && !rightSection)) return std::nullopt;
    }

    KeyframeList list = duplicateKeyframes(keyframes);
    Keyframe& left = *list[k];
    left.duration = time - start;
    left.startsTimelineAnimationUnit = true;
    left.isJumpcut = false;
    if (!jumpCut && easingSplit)
        left.easing = std::make_shared<const Easing>("Split Left", timingFunctionFromControlPoints(asVector(easingSplit->left)), group);
    left.retimeSection = leftSection;
    left.propertyTimings = std::move(leftTimings);
    left.usesStoredCameraSpan = true;
    S->retimeSection = rightSection;
    S->propertyTimings = std::move(rightTimings);
    S->usesStoredCameraSpan = true;

    if (!jumpCut) {
        left.splitEasing = splitEasingOf(left);
        S->splitEasing = splitEasingOf(*S);
        std::optional<CameraSplitOrigin> parent = A.splitOrigin;
        if (!parent) parent = makeRootSplitOrigin(A, B, start);
        if (parent) {
            const double cut = parent->lower + X * (parent->upper - parent->lower);
            left.splitOrigin = CameraSplitOrigin{parent->familyID, parent->source, parent->lower, cut, envelopesOf(left, start)};
            S->splitOrigin = CameraSplitOrigin{parent->familyID, parent->source, cut, parent->upper, envelopesOf(*S, time)};
        }
    }
    list.insert(list.begin() + static_cast<ptrdiff_t>(k + 1), {E, S});
    return list;
}

}  // namespace CameraSplitMutation

std::optional<CameraSplitOrigin> makeRootSplitOrigin(const Keyframe& start, const Keyframe& end, double moveStart) {
    auto a = Keyframe::duplicate(start), b = Keyframe::duplicate(end);
    for (auto* k : {a.get(), b.get()}) {
        k->splitOrigin.reset();
        k->splitEasing.reset();
        k->thumbnail = {};
        k->retimeSection.reset();
    }
    for (auto& t : a->propertyTimings) t->start -= moveStart;
    a->startsTimelineAnimationUnit = true;
    a->usesStoredCameraSpan = true;
    b->duration = 0.0;
    try {
        CameraSplitOrigin origin;
        origin.familyID = Uuid::random();
        origin.source = KeyedArchiver::archivedDataWithRootObject(archiveValue(KeyframeList{a, b}));
        return origin;
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool matchesPropertyEnvelopes(const CameraSplitOrigin& origin, const Keyframe& k, double moveStart) {
    const auto timings = TimelinePropertyTiming::indexedCopies(k.propertyTimings);
    if (timings.size() != origin.propertyEnvelopes.size()) return false;
    const double d = k.duration.get();
    for (const auto& t : timings) {
        const auto it = origin.propertyEnvelopes.find(t->propertyID);
        if (it == origin.propertyEnvelopes.end() || it->second.size() != 2) return false;
        if (!(std::abs((t->start - moveStart) / d - it->second[0]) < 1e-7)) return false;
        if (!(std::abs(t->duration / d - it->second[1]) < 1e-7)) return false;
    }
    return true;
}

bool matchesCameraPath(const Keyframe& k, const CameraMotionCurves& curves, double time) {
    auto camera = Node::make(), rig = Node::make();
    curves.apply(time, *camera, *rig);
    const glm::dvec3 position(camera->position()), euler(camera->eulerAngles()), rigEuler(rig->eulerAngles());
    for (int i = 0; i < 3; ++i) {
        if (!(std::abs(k.position[i] - position[i]) < 1e-4)) return false;
        if (!(std::abs(k.eulerAngles[i] - euler[i]) < 1e-4)) return false;
        if (!(std::abs(k.rigEulerAngles[i] - rigEuler[i]) < 1e-4)) return false;
    }
    return true;
}

void restoreOriginalSplitEasing(Keyframe& keyframe, const EasingRef& picked) {
    const auto resolved = keyframe.resolvedSplitEasing();
    keyframe.splitEasing = resolved;
    if (picked && picked->name == restoreOriginalSplitEasingName && resolved) {
        const auto group = easingGroupFromRawValue(resolved->group).value_or(EasingGroup::standard);
        keyframe.easing = std::make_shared<const Easing>(resolved->name, timingFunctionFromControlPoints(resolved->controlPoints), group);
        for (auto& t : keyframe.propertyTimings) {
            if (!t) continue;
            const auto it = resolved->propertyCurves.find(canonicalTimelinePropertyID(t->propertyID));
            t->easingControlPoints = it == resolved->propertyCurves.end() ? std::nullopt : std::optional(it->second);
        }
        return;
    }
    keyframe.easing = picked;
    for (auto& t : keyframe.propertyTimings)
        if (t) t->easingControlPoints.reset();
}

bool allPropertiesUseEasing(const Keyframe& keyframe, const std::vector<double>& points,
                            const std::map<std::string, std::vector<double>>& curves) {
    if (asVector(controlPoints(easingFunctionOf(keyframe))) != points) return false;
    for (const auto& t : keyframe.propertyTimings) {
        if (!t) continue;
        const auto it = curves.find(canonicalTimelinePropertyID(t->propertyID));
        const bool hasCurve = it != curves.end();
        if (t->easingControlPoints.has_value() != hasCurve) return false;
        if (hasCurve && *t->easingControlPoints != it->second) return false;
    }
    return true;
}

std::optional<SplitFamilyPlan> makeSplitFamilyPlan(const std::vector<TimelineAnimation>& selected, const KeyframeList& keyframes) {
    auto spans = selected;
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    if (spans.size() < 2) return std::nullopt;
    for (size_t i = 0; i + 1 < spans.size(); ++i) {
        if (spans[i] == spans[i + 1]) return std::nullopt;
        if (!(std::abs(spans[i].end - spans[i + 1].start) < 1e-8)) return std::nullopt;
    }
    const auto entries = cameraMoveEntries(keyframes);
    std::vector<size_t> indices;
    for (const auto& span : spans) {
        std::optional<size_t> index;
        for (const auto& [entrySpan, k] : entries)
            if (entrySpan == span) {
                index = indexOf(keyframes, k);
                break;
            }
        if (!index) return std::nullopt;
        indices.push_back(*index);
    }
    const auto& first = keyframes[indices.front()]->splitOrigin;
    const auto& last = keyframes[indices.back()]->splitOrigin;
    if (!first || !(std::abs(first->lower) < 1e-8) || !last || !(std::abs(last->upper - 1) < 1e-8)) return std::nullopt;
    auto source = unarchivePair(first->source);
    if (!source) return std::nullopt;
    const double D = (*source)[0]->duration.get();
    const auto curves = CameraMotionCurves::make(*source, D);
    double expected = 0;
    for (size_t n = 0; n < spans.size(); ++n) {
        const size_t i = indices[n];
        if (i + 1 >= keyframes.size()) return std::nullopt;
        const Keyframe& k = *keyframes[i];
        if (k.isJumpcut.get() || !k.splitOrigin) return std::nullopt;
        const auto& o = *k.splitOrigin;
        if (o.familyID != first->familyID || o.source != first->source) return std::nullopt;
        if (!(std::abs(o.lower - expected) < 1e-8)) return std::nullopt;
        if (!matchesPropertyEnvelopes(o, k, spans[n].start)) return std::nullopt;
        if (!matchesCameraPath(k, curves, o.lower * D) || !matchesCameraPath(*keyframes[i + 1], curves, o.upper * D))
            return std::nullopt;
        expected = o.upper;
    }
    return SplitFamilyPlan{spans, indices, *source};
}

std::optional<KeyframeList> applyEasingAcrossSplitFamily(const EasingRef& easing, const std::vector<TimelineAnimation>& selected,
                                                         const KeyframeList& keyframes) {
    const auto plan = makeSplitFamilyPlan(selected, keyframes);
    if (!plan) return std::nullopt;
    const double a = plan->spans.front().start, b = plan->spans.back().end;
    KeyframeList source = duplicateKeyframes(plan->source);
    Keyframe& move = *source[0];
    const double f = (b - a) / move.duration.get();
    move.duration = b - a;
    move.easing = easing;
    for (auto& t : move.propertyTimings) {
        t->start = t->start * f + a;
        t->duration = t->duration * f;
        t->easingControlPoints.reset();
    }
    auto lead = Keyframe::duplicate(move);
    lead->duration = a;
    lead->propertyTimings.clear();
    lead->startsTimelineAnimationUnit = false;
    lead->usesStoredCameraSpan = false;
    KeyframeList work{lead, source[0], source[1]};
    for (size_t n = 0; n + 1 < plan->spans.size(); ++n) {
        const auto moves = cameraMoveEntries(work);
        if (moves.empty()) return std::nullopt;
        const auto& span = moves.back().first;
        auto split = CameraSplitMutation::splitCameraMove(work, span.start, span.end, plan->spans[n].end);
        if (!split) return std::nullopt;
        work = std::move(*split);
    }
    const auto pieces = cameraMoveEntries(work);
    if (pieces.size() != plan->spans.size()) return std::nullopt;
    for (size_t n = 0; n < pieces.size(); ++n) {
        Keyframe& piece = *pieces[n].second;
        piece.splitEasing = piece.resolvedSplitEasing();
        piece.retimeSection = keyframes[plan->indices[n]]->retimeSection;
    }
    KeyframeList result;
    for (size_t i = 0; i < plan->indices.front(); ++i) result.push_back(Keyframe::duplicate(*keyframes[i]));
    for (size_t i = 1; i + 1 < work.size(); ++i) result.push_back(work[i]);
    for (size_t i = plan->indices.back() + 1; i < keyframes.size(); ++i) result.push_back(Keyframe::duplicate(*keyframes[i]));
    return result;
}

}  // namespace pivora
