#include "ui/timeline/CameraTimelineStrip.h"

#include "canvas/camera/CameraRetimePreviewSession.h"
#include "canvas/view/CanvasViewController.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "model/devices/DeviceMetadata.h"
#include "state/services/StateServices.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineState.h"
#include "timeline/camera/CameraSplitMutation.h"
#include "ui/filmstrip/ScreenFilmstripWidget.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr const char* kResizeCursor = "resizeLeftRight";
constexpr const char* kOpenHandCursor = "openHand";
constexpr const char* kClosedHandCursor = "closedHand";

Qt::CursorShape cursorShape(const std::string& name) {
    if (name == kResizeCursor) return Qt::SizeHorCursor;
    if (name == kOpenHandCursor) return Qt::OpenHandCursor;
    if (name == kClosedHandCursor) return Qt::ClosedHandCursor;
    return Qt::ArrowCursor;
}

QString speedLabelText(double speed) { return QString::fromStdString(retimeSpeedText(speed)) + QString::fromUtf8(" ▾"); }

// The draft that takes a move's section away: the move returns to its source length.
CameraRetimeDraft sectionRemoval(const CameraRetimeMap& map) {
    const double f = map.section.upper - map.section.lower;
    const double sourceLength = (map.span.end - map.span.start) / (1 - f + f * map.section.durationScale);
    return {map.span, {map.span.start, map.span.start + sourceLength}, map.section};
}

QFont captionFont(const QWidget& widget) {
    QFont font = widget.font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 2));
    return font;
}

}  // namespace

CameraTimelineStrip::CameraTimelineStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("timeline");
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    screenRow_ = new CollapsedScreenFilmstripRow(this);
    screenRow_->setObjectName("screenFilmstripRow");
    screenRow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    rollDrag_.playPosition = [this] { return playhead_; };
    rollDrag_.setSnapGuideTime = [this](std::optional<double> time) {
        snapGuide_ = time;
        update();
    };
    rollDrag_.changed = [this](std::optional<CameraRollDraft> draft) {
        liveRoll_ = draft;
        if (draft && session_) session_->preview(*draft);
        update();
    };
    sectionDrag_.beginDrag = [this] {
        CameraRetimeGesture gesture;
        if (pressed_ && pressed_->index < moves_.size()) {
            const auto& unit = units_[moves_[pressed_->index]];
            if (unit.map) gesture.map = *unit.map;
            if (unit.bounds) gesture.bounds = *unit.bounds;
        }
        return gesture;
    };
    sectionDrag_.changed = [this](const CameraRetimeDraft& draft, RetimeControl) {
        liveRetime_ = draft;
        if (session_) session_->preview(draft);
        update();
    };
    sectionDrag_.previewBoundaries = [this](std::optional<CameraRetimeDraft> draft) {
        if (session_) session_->previewBoundaries(draft);
    };
    sectionDrag_.ended = [this](const CameraRetimeDraft& draft) {
        liveRetime_.reset();
        commitRetime(draft, false);
    };
    sectionDrag_.cancelled = [this] {
        liveRetime_.reset();
        endSession(true);
        update();
    };
}

CameraTimelineStrip::~CameraTimelineStrip() { unbind(); }

void CameraTimelineStrip::bind(const std::shared_ptr<PivoraState>& state,
                               const std::shared_ptr<CanvasViewController>& canvas) {
    unbind();
    state_ = state;
    canvas_ = canvas;
    if (!state) return;
    if (auto center = state->notificationCenter()) {
        QPointer<CameraTimelineStrip> self = this;
        // Every change of the document may move a camera move, a clip or the movie's length; the
        // strip reloads once per turn of the event loop. The playhead alone only repaints.
        observers_.observe(center, "", [self](const Notification& note) {
            const bool timeOnly = note.name == "rs.sceneTimeChanged";
            QMetaObject::invokeMethod(
                qApp,
                [self, timeOnly] {
                    if (!self) return;
                    if (timeOnly) {
                        if (auto s = self->state_.lock()) self->playhead_ = s->sceneTime();
                        self->update();
                    } else {
                        self->scheduleReload();
                    }
                },
                Qt::QueuedConnection);
        });
    }
    reload();
}

void CameraTimelineStrip::unbind() {
    if (rollDrag_.isActive()) rollDrag_.cancel();
    if (sectionDrag_.isActive()) sectionDrag_.cancel();
    endSession(true);
    observers_.removeAll();
    state_.reset();
    canvas_.reset();
}

// ---- model -------------------------------------------------------------------------------------

void CameraTimelineStrip::scheduleReload() {
    if (reloadPending_) return;
    reloadPending_ = true;
    QPointer<CameraTimelineStrip> self = this;
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->reloadPending_ = false;
            self->reload();
        },
        Qt::QueuedConnection);
}

void CameraTimelineStrip::reload() {
    auto state = state_.lock();
    if (!state) {
        keys_.clear();
        moves_.clear();
        units_.clear();
        boundaries_.clear();
        update();
        return;
    }
    // A drag keeps the seam and section it began with; the reload after its commit brings the new ones.
    keys_ = state->values().keyframes;
    moves_ = timelineAnimations(keys_);
    units_ = makeCameraRetimeUnits(keys_);
    boundaries_ = makeCameraRollBoundaries(keys_);
    totalDuration_ = state->totalDuration();
    playhead_ = state->sceneTime();
    reloadScreenRow();
    update();
}

void CameraTimelineStrip::reloadScreenRow() {
    auto state = state_.lock();
    std::vector<DeviceScreenContentUnit> units;
    screenDeviceName_.clear();
    if (state) {
        auto device = state->values().selectedDevice;
        if (!device && !state->values().shownDevices.empty()) device = state->values().shownDevices.front();
        if (device) {
            units = state->screenContentUnits(device->id(), std::nullopt);
            screenDeviceName_ = device->metadata().model.value_or("Screen");
        }
    }
    layoutChildren();
    screenRow_->setUnits(std::move(units), pointsPerSecond(), nullptr);
}

double CameraTimelineStrip::totalDuration() const {
    double total = totalDuration_;
    if (!moves_.empty()) total = std::max(total, moves_.back().end);
    if (liveRetime_) total = std::max(total, liveRetime_->span.end);
    return std::max(total, 0.01);
}

double CameraTimelineStrip::pointsPerSecond() const {
    const double width = std::max(1.0, double(this->width()) - headerWidth - trailingInset);
    return width / totalDuration();
}

double CameraTimelineStrip::xForTime(double time) const { return headerWidth + time * pointsPerSecond(); }

double CameraTimelineStrip::timeForX(double x) const { return (x - headerWidth) / pointsPerSecond(); }

std::vector<CameraRetimeMap> CameraTimelineStrip::shownRetimeMaps() const {
    std::vector<CameraRetimeMap> maps;
    for (const auto& move : moves_) {
        auto it = units_.find(move);
        if (it == units_.end() || !it->second.map) continue;
        CameraRetimeMap map = *it->second.map;
        if (liveRetime_ && liveRetime_->original == move) map = {liveRetime_->span, liveRetime_->section};
        maps.push_back(map);
    }
    return maps;
}

std::optional<TimelineAnimation> CameraTimelineStrip::moveAt(double time) const {
    for (const auto& move : moves_)
        if (move.start <= time && time <= move.end) return move;
    return std::nullopt;
}

std::vector<TimelineSnapEdge> CameraTimelineStrip::snapEdges() const {
    std::vector<TimelineSnapEdge> edges;
    for (const auto& move : moves_) {
        edges.push_back({move.start, move});
        edges.push_back({move.end, move});
    }
    edges.push_back({0, std::nullopt});
    edges.push_back({totalDuration_, std::nullopt});
    return edges;
}

// ---- geometry of the drag targets ---------------------------------------------------------------

std::vector<CameraTimelineStrip::Region> CameraTimelineStrip::regions() const {
    std::vector<Region> out;
    const double pps = pointsPerSecond();
    const double barTop = cameraBarTop();
    const double barHeight = std::max(1.0, cameraBarBottom() - barTop - 4);
    // Speed-section controls: body first (lowest), then the label, the walls and the handles.
    for (std::size_t i = 0; i < moves_.size(); ++i) {
        auto it = units_.find(moves_[i]);
        if (it == units_.end() || !it->second.map) continue;
        const CameraRetimeMap shown = liveRetime_ && liveRetime_->original == moves_[i]
                                            ? CameraRetimeMap{liveRetime_->span, liveRetime_->section}
                                            : *it->second.map;
        // Sections are fractions of their move, so a rolled seam stretches them with it.
        CameraRetimeMap display = shown;
        if (liveRoll_ && liveRoll_->boundary.left == moves_[i]) display.span.end = liveRoll_->time;
        if (liveRoll_ && liveRoll_->boundary.right == moves_[i]) display.span.start = liveRoll_->time;
        const auto layout = RetimeSectionLayout::make(display, pps);
        const double origin = xForTime(display.span.start);
        const double barWidth = (display.span.end - display.span.start) * pps;
        const double left = origin + layout.left, right = origin + layout.right;
        out.push_back({QRectF(left, barTop, std::max(0.0, right - left), barHeight), Target::section,
                       RetimeControl::sectionBody, i, kOpenHandCursor, 0});
        const QFontMetricsF metrics(captionFont(*this));
        const double labelWidth = std::ceil(metrics.horizontalAdvance(speedLabelText(layout.speed))) + 20;
        if (right - left >= labelWidth)
            out.push_back({QRectF(left + 6, barTop, std::max(0.0, right - left - 12), barHeight), Target::speedLabel,
                           RetimeControl::sectionBody, i, kOpenHandCursor, 0, layout.speed});
        out.push_back({QRectF(left - 6, barTop, 12, barHeight), Target::section, RetimeControl::leftWall, i,
                       kResizeCursor, 0});
        out.push_back({QRectF(right - 6, barTop, 12, barHeight), Target::section, RetimeControl::rightWall, i,
                       kResizeCursor, 0});
        const double lx = origin + RetimeSectionLayout::handleX(layout.left, barWidth);
        const double rx = origin + RetimeSectionLayout::handleX(layout.right, barWidth);
        out.push_back({QRectF(lx - 12, rulerHeight, 24, handleBand), Target::section, RetimeControl::leftSpeedHandle,
                       i, kResizeCursor, 0});
        out.push_back({QRectF(rx - 12, rulerHeight, 24, handleBand), Target::section,
                       RetimeControl::rightSpeedHandle, i, kResizeCursor, 0});
    }
    // Roll handles sit over everything on the bar (priority 1).
    for (std::size_t i = 0; i < boundaries_.size(); ++i) {
        const double w = CameraRollHandleDrag::hitWidth(boundaries_[i], pps);
        double seam = boundaries_[i].left.end;
        if (liveRoll_ && liveRoll_->boundary == boundaries_[i]) seam = liveRoll_->time;
        const double centreY = barTop + barHeight / 2;
        out.push_back({QRectF(xForTime(seam) - w / 2, centreY - 10, w, 20), Target::roll, RetimeControl::sectionBody,
                       i, kResizeCursor, 1});
    }
    return out;
}

std::optional<CameraTimelineStrip::Region> CameraTimelineStrip::regionAt(const QPointF& point) const {
    const auto all = regions();
    // The last region drawn is on top; among overlapping ones the higher priority wins.
    std::optional<Region> best;
    for (const auto& region : all) {
        if (!region.rect.contains(point)) continue;
        if (!best || region.priority >= best->priority) best = region;
    }
    if (best) return best;
    if (point.x() >= headerWidth && point.y() < rulerHeight) return Region{{}, Target::scrub, RetimeControl::sectionBody, 0, {}, 0};
    return std::nullopt;
}

void CameraTimelineStrip::updateHover(const QPointF& point) {
    // Every region under the pointer claims its cursor; the arbiter picks one.
    for (const auto& region : hovered_) cursors_.release(&region);
    hovered_.clear();
    for (const auto& region : regions())
        if (region.rect.contains(point) && !region.cursor.empty()) hovered_.push_back(region);
    for (const auto& region : hovered_) cursors_.claim(&region, {region.cursor, false, region.priority});
    applyCursor();
}

void CameraTimelineStrip::applyCursor() {
    const auto cursor = cursors_.cursor();
    setCursor(cursorShape(cursor.value_or("")));
}

// ---- preview and commits -----------------------------------------------------------------------

bool CameraTimelineStrip::ensureSession() {
    if (session_) return true;
    if (auto canvas = canvas_.lock()) session_ = CameraRetimePreviewSession::start(canvas);
    return session_ != nullptr;
}

void CameraTimelineStrip::endSession(bool restore) {
    if (!session_) return;
    auto session = std::move(session_);
    session->finish(restore);
}

void commitCameraKeyframeEdit(PivoraState& state, const KeyframeList& keyframes, const std::string& actionName,
                              double minimumTotal, std::function<void(PivoraState&)> alsoOnUndo) {
    const KeyframeList before = duplicateKeyframes(state.values().keyframes);
    const double totalBefore = state.totalDuration();
    const KeyframeList after = duplicateKeyframes(keyframes);
    const double totalAfter = std::max(totalBefore, minimumTotal);
    auto put = [](KeyframeList keys, double total) {
        return [keys, total](PivoraState& s) {
            s.setKeyframes(duplicateKeyframes(keys));
            s.setTotalDuration(total, std::nullopt);
        };
    };
    put(after, totalAfter)(state);
    auto undo = put(before, totalBefore);
    state.registerUndo(
        actionName,
        [undo, alsoOnUndo](PivoraState& s) {
            undo(s);
            if (alsoOnUndo) alsoOnUndo(s);
        },
        put(after, totalAfter));
}

void CameraTimelineStrip::commit(const std::optional<KeyframeList>& keyframes, const std::string& actionName,
                                 double minimumTotal) {
    auto state = state_.lock();
    if (!state || !keyframes) return;
    commitCameraKeyframeEdit(*state, *keyframes, actionName, minimumTotal);
    reload();
}

void CameraTimelineStrip::commitRetime(const CameraRetimeDraft& draft, bool removingSection) {
    auto state = state_.lock();
    std::optional<KeyframeList> result;
    if (state)
        result = applyCameraRetimeDraft(draft, state->values().keyframes, removingSection, state->totalDuration());
    // The session leaves the previewed pose only for an edit that was stored.
    endSession(!result);
    commit(result, "Retime Section", draft.span.end);
    update();
}

void CameraTimelineStrip::scrubTo(double x) {
    auto state = state_.lock();
    if (!state) return;
    const double time = std::clamp(timeForX(x), 0.0, state->totalDuration());
    playhead_ = time;
    if (auto timeline = timeline_.lock()) timeline->movePlayhead(time, false, false);
    else state->setSceneTime(time);
    update();
}

void CameraTimelineStrip::attachTimeline(const std::shared_ptr<TimelineState>& timeline) {
    timeline_ = timeline;
    playheadSubscription_ = AnyCancellable();
    if (!timeline) return;
    QPointer<CameraTimelineStrip> self = this;
    playheadSubscription_ = timeline->playbackClock->position.sinkChanges([self](double position) {
        if (!self) return;
        self->playhead_ = position;
        self->update();
    });
    playhead_ = timeline->playPosition();
    update();
}

// ---- menus -------------------------------------------------------------------------------------

QMenu* CameraTimelineStrip::makeSpeedMenu(const TimelineAnimation& move) {
    auto* menu = new QMenu(this);
    menu->setObjectName("cameraSpeedMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto it = units_.find(move);
    if (it == units_.end() || !it->second.map || !it->second.bounds) return menu;
    const CameraRetimeGesture gesture{*it->second.map, *it->second.bounds};
    QPointer<CameraTimelineStrip> self = this;
    auto addPreset = [&](double percent) {
        auto* action = menu->addAction(QString::asprintf("%g%%", percent));
        const auto draft = cameraRetimePreset(gesture, percent);
        action->setEnabled(draft.has_value());
        if (draft)
            connect(action, &QAction::triggered, this, [self, d = *draft] {
                if (self) self->commitRetime(d, false);
            });
    };
    auto header = [&](const char* title) {
        auto* action = menu->addAction(title);
        action->setEnabled(false);
        QFont font = captionFont(*this);
        action->setFont(font);
    };
    header("Slower");
    for (double p : retimeSpeedPresets())
        if (p < 100) addPreset(p);
    menu->addSeparator();
    addPreset(100);
    menu->addSeparator();
    header("Faster");
    for (double p : retimeSpeedPresets())
        if (p > 100) addPreset(p);
    menu->addSeparator();
    auto* remove = menu->addAction("Remove");
    const CameraRetimeMap map = *it->second.map;
    connect(remove, &QAction::triggered, this, [self, map] {
        if (self) self->commitRetime(sectionRemoval(map), true);
    });
    return menu;
}

QMenu* CameraTimelineStrip::makeMoveMenu(const TimelineAnimation& move, double time) {
    auto* menu = new QMenu(this);
    menu->setObjectName("cameraMoveMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CameraTimelineStrip> self = this;
    const KeyframeList keys = keys_;

    auto* split = menu->addAction("Split at Playhead");
    split->setToolTip("Split the camera animation at the playhead.");
    auto splitResult = CameraSplitMutation::splitCameraMove(keys, move.start, move.end, time);
    if (splitResult && timelineAnimations(*splitResult).size() != moves_.size() + 1) splitResult.reset();
    split->setEnabled(splitResult.has_value());
    if (splitResult)
        connect(split, &QAction::triggered, this, [self, result = *splitResult] {
            if (self) self->commit(result, "Split Camera Animation");
        });

    for (auto kind : allTimelineSpeedSections) {
        const bool fast = kind == TimelineSpeedSection::fast;
        auto* action = menu->addAction(fast ? "Add Fast Section" : "Add Slow Section");
        action->setToolTip(fast ? "Cut out a piece here and play it twice as fast"
                                : "Cut out a piece here and play it half as fast");
        auto result = addCameraSpeedSection(kind, keys, move, time);
        action->setEnabled(result.has_value());
        if (result)
            connect(action, &QAction::triggered, this, [self, fast, r = *result] {
                if (!self) return;
                double end = 0;
                for (const auto& m : timelineAnimations(r.keyframes)) end = std::max(end, m.end);
                self->commit(r.keyframes, fast ? "Add Fast Section" : "Add Slow Section", end);
            });
    }

    auto it = units_.find(move);
    const bool hasSection = it != units_.end() && it->second.map;
    if (!hasSection) {
        auto* retime = menu->addAction("Retime at Playhead");
        retime->setToolTip("Start a retime section at the playhead.");
        const auto section = proposedCameraRetimeSection(time, move);
        retime->setEnabled(section.has_value());
        if (section)
            connect(retime, &QAction::triggered, this, [self, move, s = *section] {
                if (self) self->commitRetime({move, move, s}, false);
            });
    } else {
        auto* remove = menu->addAction("Remove Retime Section");
        const CameraRetimeMap map = *it->second.map;
        connect(remove, &QAction::triggered, this, [self, map] {
            if (self) self->commitRetime(sectionRemoval(map), true);
        });
    }
    return menu;
}

// ---- events ------------------------------------------------------------------------------------

void CameraTimelineStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reloadScreenRow();
}

void CameraTimelineStrip::layoutChildren() {
    const double top = rulerHeight + cameraRowHeight + 4;
    const int width = std::max(1, int(this->width() - headerWidth - trailingInset));
    screenRow_->setGeometry(int(headerWidth), int(top), width, int(screenRowHeight));
}

QSize CameraTimelineStrip::sizeHint() const {
    return QSize(800, int(rulerHeight + cameraRowHeight + screenRowHeight + 16));
}

QSize CameraTimelineStrip::minimumSizeHint() const {
    return QSize(int(headerWidth + 120), int(rulerHeight + cameraRowHeight + screenRowHeight + 8));
}

void CameraTimelineStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressPoint_ = event->position();
    dragStarted_ = false;
    pressed_ = regionAt(pressPoint_);
    if (!pressed_) {
        // A click on an empty stretch of a row moves the playhead there too.
        if (pressPoint_.x() >= headerWidth) {
            pressed_ = Region{{}, Target::scrub, RetimeControl::sectionBody, 0, {}, 0};
        } else {
            return;
        }
    }
    if (pressed_->target == Target::scrub) scrubTo(pressPoint_.x());
    if (!pressed_->cursor.empty()) {
        cursors_.claim(this, {pressed_->target == Target::section && pressed_->control == RetimeControl::sectionBody
                                  ? kClosedHandCursor
                                  : pressed_->cursor,
                              true, pressed_->priority});
        applyCursor();
    }
    setFocus(Qt::MouseFocusReason);
}

void CameraTimelineStrip::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    if (!pressed_) {
        updateHover(point);
        return;
    }
    const double dx = point.x() - pressPoint_.x();
    if (!dragStarted_) {
        if (std::abs(dx) < 1 && std::abs(point.y() - pressPoint_.y()) < 1) return;
        dragStarted_ = true;
    }
    const double pps = pointsPerSecond();
    const bool option = event->modifiers().testFlag(Qt::AltModifier);
    switch (pressed_->target) {
    case Target::scrub:
        scrubTo(point.x());
        break;
    case Target::roll:
        if (pressed_->index < boundaries_.size()) {
            ensureSession();
            rollDrag_.step(boundaries_[pressed_->index], pps, dx, snapEdges(), option);
        }
        break;
    case Target::section:
    case Target::speedLabel:
        ensureSession();
        sectionDrag_.step(pressed_->control, dx, pps);
        break;
    case Target::none:
        break;
    }
}

void CameraTimelineStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    const Region region = *pressed_;
    const double dx = event->position().x() - pressPoint_.x();
    const bool option = event->modifiers().testFlag(Qt::AltModifier);
    pressed_.reset();
    cursors_.release(this);
    if (region.target == Target::roll && rollDrag_.isActive()) {
        const auto draft = rollDrag_.end(dx, snapEdges(), option);
        liveRoll_.reset();
        std::optional<KeyframeList> result;
        if (draft)
            if (auto state = state_.lock()) result = applyCameraRollDraft(*draft, state->values().keyframes);
        endSession(!result);
        commit(result, "Roll Camera Boundary");
    } else if ((region.target == Target::section || region.target == Target::speedLabel) && sectionDrag_.isActive()) {
        sectionDrag_.end(region.control, dx);
    } else if (region.target == Target::speedLabel && !dragStarted_ && region.index < moves_.size()) {
        auto* menu = makeSpeedMenu(moves_[region.index]);
        // Opens above the label, its bottom edge 4 points over the label's top.
        const QPoint anchor = mapToGlobal(region.rect.topLeft().toPoint());
        menu->popup(anchor - QPoint(0, 4 + menu->sizeHint().height()));
    } else {
        // A cancelled drag still owns its session until the button comes up.
        endSession(true);
    }
    liveRoll_.reset();
    liveRetime_.reset();
    updateHover(event->position());
    update();
}

void CameraTimelineStrip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (rollDrag_.isActive() || sectionDrag_.isActive())) {
        if (rollDrag_.isActive()) rollDrag_.cancel();
        if (sectionDrag_.isActive()) sectionDrag_.cancel();
        liveRoll_.reset();
        liveRetime_.reset();
        endSession(true);
        setCursor(Qt::ArrowCursor);
        update();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CameraTimelineStrip::leaveEvent(QEvent* event) {
    for (const auto& region : hovered_) cursors_.release(&region);
    hovered_.clear();
    if (!pressed_) setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void CameraTimelineStrip::contextMenuEvent(QContextMenuEvent* event) {
    const QPointF point = event->pos();
    if (point.y() < rulerHeight || point.y() > cameraBarBottom()) return;
    const double time = timeForX(point.x());
    const auto move = moveAt(time);
    if (!move) return;
    makeMoveMenu(*move, time)->popup(event->globalPos());
}

// ---- drawing -----------------------------------------------------------------------------------

void CameraTimelineStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QColor accent = pal.color(QPalette::Highlight);
    const QColor text = pal.color(QPalette::WindowText);
    const double pps = pointsPerSecond();
    const double total = totalDuration();

    // Ruler: a tick every second (or every 5 / 10 s when seconds would crowd), labels as seconds.
    p.fillRect(QRectF(0, 0, width(), rulerHeight), pal.color(QPalette::AlternateBase));
    double step = 1;
    while (step * pps < 40) step *= step < 5 ? 5 : 2;
    p.setFont(captionFont(*this));
    p.setPen(pal.color(QPalette::Mid));
    for (double t = 0; t <= total + 1e-9; t += step) {
        const double x = xForTime(t);
        p.drawLine(QPointF(x, rulerHeight - 6), QPointF(x, rulerHeight));
        p.drawText(QPointF(x + 3, rulerHeight - 8), QString::number(t, 'g', 4) + "s");
    }

    // Row headers.
    p.setPen(text);
    p.drawText(QRectF(8, rulerHeight, headerWidth - 12, cameraRowHeight), Qt::AlignVCenter | Qt::AlignLeft, "Camera");
    p.drawText(QRectF(8, rulerHeight + cameraRowHeight + 4, headerWidth - 12, screenRowHeight),
               Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font()).elidedText(QString::fromStdString(screenDeviceName_), Qt::ElideRight,
                                                headerWidth - 12));

    // Camera moves, with a live roll or retime shown in place of the stored spans.
    const double barTop = cameraBarTop();
    const double barHeight = std::max(1.0, cameraBarBottom() - barTop - 4);
    for (const auto& move : moves_) {
        TimelineAnimation shown = move;
        if (liveRetime_ && liveRetime_->original == move) shown = liveRetime_->span;
        if (liveRoll_) {
            if (liveRoll_->boundary.left == move) shown.end = liveRoll_->time;
            if (liveRoll_->boundary.right == move) shown.start = liveRoll_->time;
        }
        const QRectF bar(xForTime(shown.start), barTop, std::max(1.0, (shown.end - shown.start) * pps), barHeight);
        QPainterPath path;
        path.addRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        QColor fill = accent;
        fill.setAlphaF(0.28);
        p.fillPath(path, fill);
        p.setPen(QPen(accent, 1));
        p.drawPath(path);
    }

    // Speed-section controls.
    for (const auto& region : regions()) {
        const QRectF r = region.rect;
        if (region.target == Target::section && region.control == RetimeControl::sectionBody) {
            QColor body = text;
            body.setAlphaF(0.08);
            p.fillRect(r, body);
        } else if (region.target == Target::speedLabel) {
            p.setPen(text);
            p.setFont(captionFont(*this));
            p.drawText(r, Qt::AlignCenter, speedLabelText(region.speed));
        } else if (region.target == Target::section &&
                   (region.control == RetimeControl::leftWall || region.control == RetimeControl::rightWall)) {
            p.fillRect(QRectF(r.center().x() - 1, r.top(), 2, r.height()), text);
        } else if (region.target == Target::section) {
            QPainterPath handle;
            handle.addRoundedRect(QRectF(r.center().x() - 3, r.bottom() - 11, 6, 11), 2, 2);
            p.fillPath(handle, accent);
        }
    }

    // Roll handles: a thin capsule, shown while hovered or dragged.
    for (const auto& region : regions()) {
        if (region.target != Target::roll) continue;
        const bool hovered = std::any_of(hovered_.begin(), hovered_.end(), [&](const Region& h) {
            return h.target == Target::roll && h.index == region.index;
        });
        const bool dragging = liveRoll_ && region.index < boundaries_.size() && liveRoll_->boundary == boundaries_[region.index];
        if (!hovered && !dragging) continue;
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(region.rect.center().x() - 1, region.rect.center().y() - 6.5, 2, 13), 1, 1);
        p.fillPath(capsule, accent);
    }

    if (snapGuide_) {
        p.setPen(QPen(QColor(255, 200, 0), 1, Qt::DashLine));
        p.drawLine(QPointF(xForTime(*snapGuide_), rulerHeight), QPointF(xForTime(*snapGuide_), height()));
    }

    // Playhead across every row.
    const double x = xForTime(std::clamp(playhead_, 0.0, total));
    p.setPen(QPen(QColor(230, 60, 50), 1.5));
    p.drawLine(QPointF(x, 0), QPointF(x, height()));
    QPainterPath knob;
    knob.moveTo(x - 5, 0);
    knob.lineTo(x + 5, 0);
    knob.lineTo(x, 7);
    knob.closeSubpath();
    p.fillPath(knob, QColor(230, 60, 50));
}

}  // namespace pivora
