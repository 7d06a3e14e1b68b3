#include "ui/export/RenderingModalModel.h"

#include "document/Shared.h"
#include "export/MovieExportOutcome.h"
#include "export/OutputPixelSize.h"
#include "export/RenderConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <chrono>
#include <cmath>

namespace pivora {

double systemUptimeSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RenderingModalModel::Workspace& RenderingModalModel::Workspace::shared() {
    static Workspace workspace{
        [](const std::filesystem::path& path) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        },
        [](const std::filesystem::path& path) {
            // File managers that speak the freedesktop interface select the file; otherwise its
            // folder is opened.
            const QString file = QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
            const bool asked = QProcess::startDetached(
                "dbus-send", {"--session", "--dest=org.freedesktop.FileManager1", "--type=method_call",
                              "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                              "array:string:" + file, "string:"});
            if (!asked)
                QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.parent_path().string())));
        }};
    return workspace;
}

double& RenderingModalModel::previewThrottleSeconds() {
    static double seconds = 0.1;
    return seconds;
}

namespace {

std::optional<std::int64_t> integerObject(const Notification& n) {
    if (auto v = n.objectAs<int>()) return *v;
    if (auto v = n.objectAs<std::int64_t>()) return *v;
    if (auto v = n.objectAs<long long>()) return static_cast<std::int64_t>(*v);
    if (auto v = n.objectAs<double>(); v && std::isfinite(*v)) return static_cast<std::int64_t>(*v);
    return std::nullopt;
}

std::optional<std::filesystem::path> pathObject(const Notification& n) {
    if (auto v = n.objectAs<std::filesystem::path>()) return *v;
    if (auto v = n.objectAs<std::string>()) return std::filesystem::path(*v);
    return std::nullopt;
}

// Runs on the main queue unless already on the main thread.
void onMain(std::function<void()> block) {
    if (DispatchQueue::isMainThread())
        block();
    else
        DispatchQueue::main().async(std::move(block));
}

}  // namespace

std::shared_ptr<RenderingModalModel> RenderingModalModel::make(const std::shared_ptr<RenderConfig>& renderConfig,
                                                               std::function<void()> dismiss,
                                                               const std::shared_ptr<Shared>& shared) {
    std::shared_ptr<RenderingModalModel> model(new RenderingModalModel());
    model->renderConfig = renderConfig;
    model->dismiss = std::move(dismiss);
    model->shared_ = shared;
    auto state = shared ? shared->pivoraState() : nullptr;
    if (renderConfig && renderConfig->mode.get() == RenderMode::mov && state) {
        const PixelSize size = pixelSize(renderConfig->size.get(), state->values().aspectRatio.get());
        const double frames = std::max(0.0, std::floor(state->totalDuration() * renderConfig->fps.get()));
        model->totalOutputPixels_ = std::floor(size.height) * std::floor(size.width) * frames;
    }
    model->startObserving();
    return model;
}

RenderingModalModel::~RenderingModalModel() { tearDown(); }

void RenderingModalModel::tearDown() {
    bin_.clear();
    notificationObservers_.removeAll();
    if (framePreview.get()) framePreview = std::nullopt;
}

void RenderingModalModel::startObserving() {
    auto hub = shared_.lock();
    if (!hub || !hub->notificationCenter()) return;
    const auto& center = hub->notificationCenter();
    std::weak_ptr<RenderingModalModel> weak = weak_from_this();
    auto onMainWithSelf = [weak](std::function<void(RenderingModalModel&)> work) {
        onMain([weak, work = std::move(work)] {
            if (auto self = weak.lock()) work(*self);
        });
    };
    notificationObservers_.observe(center, "rendererCalculatedFrameCount", [onMainWithSelf](const Notification& n) {
        auto count = integerObject(n);
        if (!count) return;
        logDebug("modal: got max: " + std::to_string(*count));
        onMainWithSelf([count](RenderingModalModel& self) { self.startProgress(*count); });
    });
    notificationObservers_.observe(center, "rendererCompletedRenderStep", [onMainWithSelf](const Notification&) {
        const double stamp = systemUptimeSeconds();
        onMainWithSelf([stamp](RenderingModalModel& self) { self.countStep(stamp); });
    });
    for (const char* name : {"previewframeReady", "rendererRenderedAnImage"}) {
        notificationObservers_.observe(center, name, [onMainWithSelf](const Notification& n) {
            const QImage* image = n.objectAs<QImage>();
            if (!image || image->isNull()) return;
            onMainWithSelf([copy = *image](RenderingModalModel& self) { self.receivePreview(copy); });
        });
    }
    notificationObservers_.observe(center, "experimentalMovieStatus", [onMainWithSelf](const Notification& n) {
        std::optional<std::string> text;
        if (auto s = n.objectAs<std::string>()) text = *s;
        onMainWithSelf([text](RenderingModalModel& self) {
            if (self.finishedRendering || self.isCancelling.get()) return;
            self.statusText = text;
        });
    });
    notificationObservers_.observe(center, "rendererFinishedWithURL", [onMainWithSelf](const Notification& n) {
        auto url = pathObject(n);
        if (!url) return;
        onMainWithSelf([url](RenderingModalModel& self) { self.finishRendering(*url); });
    });
    notificationObservers_.observe(center, "tarnwickExportEnded", [onMainWithSelf](const Notification& n) {
        const auto* outcome = n.objectAs<TarnwickExportOutcome>();
        if (!outcome) return;
        onMainWithSelf([o = *outcome](RenderingModalModel& self) { self.exportEnded(o); });
    });
    notificationObservers_.observe(center, "userwantstocancelrendering", [onMainWithSelf](const Notification&) {
        onMainWithSelf([](RenderingModalModel& self) { self.isCancelling = true; });
    });
    notificationObservers_.observe(center, "rs.animationStateChanged", [onMainWithSelf](const Notification& n) {
        const auto* stateValue = n.objectAs<PivoraState::AnimationStates>();
        if (!stateValue) return;
        onMainWithSelf([s = *stateValue](RenderingModalModel& self) {
            if (self.isCancelling.get() && s != PivoraState::AnimationStates::rendering) self.closeAfterCancel();
        });
    });
}

void RenderingModalModel::startProgress(std::int64_t total) {
    progressTotal = total;
    framesDone = 0;
    speedSampleStart_.reset();
    realtimeSpeed = std::nullopt;
    // A sliver of the bar shows before the first step.
    progressFraction = 0.01;
}

void RenderingModalModel::countStep(double time) {
    framesDone += 1;
    updateRealtimeSpeed(time);
    if (progressTotal && *progressTotal > 0)
        progressFraction = std::min(1.0, double(framesDone) / double(*progressTotal));
}

void RenderingModalModel::updateRealtimeSpeed(double time) {
    auto config = renderConfig.lock();
    if (!config || !(config->fps.get() > 0)) return;
    if (!speedSampleStart_) {
        speedSampleStart_ = std::make_pair(time, framesDone);
        return;
    }
    const double elapsed = time - speedSampleStart_->first;
    if (elapsed < 1) return;
    realtimeSpeed = double(framesDone - speedSampleStart_->second) / config->fps.get() / elapsed;
    speedSampleStart_ = std::make_pair(time, framesDone);
}

void RenderingModalModel::receivePreview(const QImage& image) {
    if (finishedRendering || isCancelling.get()) return;
    pendingPreview_ = image;
    const double now = systemUptimeSeconds();
    const double wait = lastPreviewTime_ + previewThrottleSeconds() - now;
    if (wait <= 0) {
        publishPendingPreview();
        return;
    }
    if (previewScheduled_) return;
    previewScheduled_ = true;
    std::weak_ptr<RenderingModalModel> weak = weak_from_this();
    DispatchQueue::main().asyncAfter(wait, [weak] {
        if (auto self = weak.lock()) {
            self->previewScheduled_ = false;
            self->publishPendingPreview();
        }
    });
}

void RenderingModalModel::publishPendingPreview() {
    if (!pendingPreview_ || finishedRendering || isCancelling.get()) {
        pendingPreview_.reset();
        return;
    }
    lastPreviewTime_ = systemUptimeSeconds();
    framePreview = std::move(pendingPreview_);
    pendingPreview_.reset();
}

void RenderingModalModel::exportEnded(const TarnwickExportOutcome& outcome) {
    auto hub = shared_.lock();
    if (!hub) return;
    switch (outcome.kind) {
    case TarnwickExportOutcome::Kind::completed:
    case TarnwickExportOutcome::Kind::stopped: finishRendering(outcome.url); return;
    case TarnwickExportOutcome::Kind::failed:
        finishedRendering = true;
        progressTotal.reset();
        exportError = outcome.error;
        tearDown();
        return;
    case TarnwickExportOutcome::Kind::cancelled: {
        isCancelling = true;
        auto state = hub->pivoraState();
        if (!state || state->animationState() != PivoraState::AnimationStates::rendering) closeAfterCancel();
        return;
    }
    }
}

void RenderingModalModel::closeAfterCancel() {
    finishedRendering = true;
    tearDown();
    if (dismiss) dismiss();
}

void RenderingModalModel::finishRendering(const std::filesystem::path& url) {
    finishedRendering = true;
    isCancelling = false;
    progressTotal.reset();
    renderedProductUrl = url;
    tearDown();
}

void RenderingModalModel::reveal() {
    auto config = renderConfig.lock();
    if (!config || !renderedProductUrl.get()) return;
    if (config->mode.get() == RenderMode::pngSequence)
        Workspace::shared().open(*renderedProductUrl.get());
    else
        Workspace::shared().revealSelecting(*renderedProductUrl.get());
}

void RenderingModalModel::openFile() {
    auto config = renderConfig.lock();
    if (!config || config->mode.get() != RenderMode::mov || !renderedProductUrl.get()) return;
    Workspace::shared().open(*renderedProductUrl.get());
}

void RenderingModalModel::cancel() {
    auto hub = shared_.lock();
    auto state = hub ? hub->pivoraState() : nullptr;
    if (!state || state->animationState() != PivoraState::AnimationStates::rendering || renderedProductUrl.get() ||
        isCancelling.get())
        return;
    isCancelling = true;
    state->mutableValues().userWantsToCancelRender = true;
    if (hub->notificationCenter()) hub->notificationCenter()->post("userwantstocancelrendering");
}

}  // namespace pivora
