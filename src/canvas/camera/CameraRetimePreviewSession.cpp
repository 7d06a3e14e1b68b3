#include "canvas/camera/CameraRetimePreviewSession.h"

#include "canvas/camera/CameraRetimeBoundaryRenderer.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <chrono>

namespace pivora {

// ---- boundary requests and the canvas preview ----------------------------------------------------

CameraRetimeBoundaryRequest::Frame CameraRetimeBoundaryRequest::startFrame() const {
    const auto [in, out] = cameraRetimeBoundaryTimes(span.start, span.end, section.lower, section.upper, section.durationScale);
    (void)out;
    return {in, original.start + section.lower * (original.end - original.start)};
}

CameraRetimeBoundaryRequest::Frame CameraRetimeBoundaryRequest::endFrame() const {
    const auto [in, out] = cameraRetimeBoundaryTimes(span.start, span.end, section.lower, section.upper, section.durationScale);
    (void)in;
    return {out, original.start + section.upper * (original.end - original.start)};
}

RetimeBoundaryOverlay::Factory& RetimeBoundaryOverlay::factory() {
    static Factory factory;
    return factory;
}

RetimeBoundaryCanvasPreview::RetimeBoundaryCanvasPreview(std::unique_ptr<RetimeBoundaryOverlay> overlay,
                                                         std::shared_ptr<CameraRetimeBoundaryModel> model)
    : m_overlay(std::move(overlay)), m_model(std::move(model)) {}

void RetimeBoundaryCanvasPreview::submit(const CameraRetimeBoundaryRequest& request) {
    std::weak_ptr<RetimeBoundaryOverlay> overlay = m_overlay;
    m_model->request(request, [overlay](const std::optional<CameraRetimeBoundaryModel::Presentation>& presentation) {
        auto shown = overlay.lock();
        if (!shown) return;
        if (presentation) shown->present(*presentation);
        else shown->clear();
    });
}

void RetimeBoundaryCanvasPreview::dismiss() {
    m_model->reset();
    if (m_overlay) {
        m_overlay->clear();
        m_overlay->detach();
    }
}

// ---- the session -------------------------------------------------------------------------------

namespace {
// A side of a roll without a speed section maps its time linearly.
constexpr CameraRetimeSection neutralSection{0.25, 0.75, 1.0};

double mappedSourceTime(const TimelineAnimation& onScreen, const TimelineAnimation& source,
                        const CameraRetimeSection& section, double t) {
    const double progress = CameraRetimeMap{onScreen, section}.sourceProgress(t);
    return source.start + progress * (source.end - source.start);
}
}  // namespace

const std::set<std::string>& CameraRetimePreviewSession::cameraPlayerNames() {
    static const std::set<std::string> names(PivoraState::cameraPlayerKeys().begin(), PivoraState::cameraPlayerKeys().end());
    return names;
}

std::unique_ptr<CameraRetimePreviewSession> CameraRetimePreviewSession::start(const std::shared_ptr<CanvasViewController>& canvas) {
    auto hub = canvas ? canvas->shared() : nullptr;
    auto state = hub ? hub->pivoraState() : nullptr;
    if (!state || state->animationState() != PivoraState::AnimationStates::editable) return nullptr;
    std::unique_ptr<CameraRetimePreviewSession> session(new CameraRetimePreviewSession);
    session->m_canvas = canvas;
    session->m_keys = state->values().keyframes;
    session->m_plan.curves = CameraMotionCurves::make(session->m_keys, state->totalDuration());
    session->m_plan.maps = cameraRetimeMaps(session->m_keys);
    auto view = canvas->view();
    const double time = view ? view->sceneTime() : state->sceneTime();
    if (auto camera = canvas->cameraNode()) {
        const auto shown = camera->presentation(time);
        session->m_originalPosition = shown.position;
        session->m_originalEuler = shown.eulerAngles;
    }
    session->m_originalRig = canvas->rigNode()->presentation(time).eulerAngles;
    // Neither the players nor the movie plan may move the camera while the preview owns it.
    state->setPlayersActive(false, cameraPlayerNames());
    return session;
}

CameraRetimePreviewSession::~CameraRetimePreviewSession() { finish(true); }

std::shared_ptr<CanvasViewController> CameraRetimePreviewSession::liveCanvas() const {
    auto canvas = m_canvas.lock();
    auto hub = canvas ? canvas->shared() : nullptr;
    return hub && hub->pivoraState() ? canvas : nullptr;
}

bool CameraRetimePreviewSession::keysUnchanged() const {
    auto canvas = liveCanvas();
    if (!canvas) return false;
    const auto& keyframes = canvas->pivoraState()->values().keyframes;
    if (keyframes.size() != m_keys.size()) return false;
    for (size_t i = 0; i < keyframes.size(); ++i)
        if (keyframes[i] != m_keys[i]) return false;
    return true;
}

void CameraRetimePreviewSession::pose(double sourceTime) {
    auto canvas = liveCanvas();
    auto camera = canvas ? canvas->cameraNode() : nullptr;
    if (!camera) return;
    m_lastSourceTime = sourceTime;
    m_plan.curves.apply(sourceTime, *camera, *canvas->rigNode());
    canvas->setNeedsDisplay();
}

void CameraRetimePreviewSession::preview(const CameraRetimeDraft& draft) {
    if (m_finished || !keysUnchanged()) return;
    const auto began = std::chrono::steady_clock::now();
    const double t = liveCanvas()->pivoraState()->sceneTime();
    const double windowStart = std::min(draft.original.start, draft.span.start);
    const double windowEnd = std::max(draft.original.end, draft.span.end);
    // Inside the window the dragged span is what shows; the keyframes still lie on the original span.
    const double source = windowStart <= t && t <= windowEnd ? mappedSourceTime(draft.span, draft.original, draft.section, t)
                                                             : m_plan.sourceTime(t);
    pose(source);
    ++m_previewIntervals;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    logDebug("Retime: Retime preview (µs)", micros.count());
}

void CameraRetimePreviewSession::preview(const CameraRollDraft& draft) {
    if (m_finished || !keysUnchanged()) return;
    const double t = liveCanvas()->pivoraState()->sceneTime();
    const auto& boundary = draft.boundary;
    double source = 0;
    if (boundary.left.start <= t && t <= boundary.right.end) {
        // The playhead on the seam itself belongs to the left move.
        if (t <= draft.time)
            source = mappedSourceTime({boundary.left.start, draft.time}, boundary.left,
                                      boundary.leftSection.value_or(neutralSection), t);
        else
            source = mappedSourceTime({draft.time, boundary.right.end}, boundary.right,
                                      boundary.rightSection.value_or(neutralSection), t);
    } else {
        source = m_plan.sourceTime(t);
    }
    pose(source);
}

void CameraRetimePreviewSession::previewBoundaries(const std::optional<CameraRetimeDraft>& draft) {
    auto canvas = liveCanvas();
    if (!m_finished && draft && keysUnchanged() && canvas && canvas->view()) {
        if (!m_boundaryPreview) {
            m_renderer = std::make_shared<CameraRetimeBoundaryRenderer>(canvas, m_plan.curves);
            std::weak_ptr<CameraRetimeBoundaryRenderer> renderer = m_renderer;
            auto model = std::make_shared<CameraRetimeBoundaryModel>(
                [renderer](const CameraRetimeBoundaryRequest& request, std::function<void(ScreenVideoBoundaryResult)> done) {
                    if (auto r = renderer.lock()) r->render(request, std::move(done));
                    else done(Error(CameraRetimeBoundaryRenderer::unavailable));
                },
                [renderer] {
                    if (auto r = renderer.lock()) r->cancel();
                });
            auto& factory = RetimeBoundaryOverlay::factory();
            m_boundaryPreview = std::make_unique<RetimeBoundaryCanvasPreview>(factory ? factory(*canvas) : nullptr, model);
        }
        if (auto* overlay = m_boundaryPreview->overlay(); overlay && !overlay->isAttached()) overlay->attach();
        m_boundaryPreview->submit(CameraRetimeBoundaryRequest{draft->original, draft->span, draft->section});
        return;
    }
    if (m_boundaryPreview) m_boundaryPreview->dismiss();
}

void CameraRetimePreviewSession::finish(bool restore) {
    if (m_finished) return;
    m_finished = true;
    if (m_boundaryPreview) {
        m_boundaryPreview->dismiss();
        m_boundaryPreview.reset();
        m_renderer.reset();
    }
    auto canvas = liveCanvas();
    if (!canvas) return;
    auto state = canvas->pivoraState();
    if (restore && keysUnchanged()) {
        if (auto camera = canvas->cameraNode()) {
            ScopedTransaction transaction(0);
            camera->setPosition(m_originalPosition);
            camera->setEulerAngles(m_originalEuler);
            canvas->rigNode()->setEulerAngles(m_originalRig);
        }
    }
    state->setPlayersActive(state->values().animSubState.animationsShouldBeActive, cameraPlayerNames());
    canvas->setNeedsDisplay();
}

}  // namespace pivora
