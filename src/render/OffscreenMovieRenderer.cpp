#include "render/OffscreenMovieRenderer.h"

#include "document/Shared.h"
#include "export/MovieRenderPlan.h"
#include "export/RenderConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/gpu/RenderTypes.h"
#include "scene/devices/Device.h"
#include "scene/lighting/SceneFadeBackground.h"
#include "scene/lighting/SceneFadePass.h"
#include "platform/graphics/ImageIO.h"
#include "platform/media/VideoWriter.h"
#include "platform/scenegraph/ImageData.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "model/audio/AudioUnit.h"
#include "export/BodyMovinExport.h"
#include "platform/gpu/GLContext.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "export/StillRenderError.h"
#include "render/ExportScreenFrames.h"
#include "render/PathTracedStill.h"
#include "render/StillRenderScene.h"
#include "render/Supersampling.h"
#include "timeline/TimelineRecords.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace pivora {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// "Name-0000.png": four digits, five from 10000 on.
std::string sequenceFileName(const std::string& base, std::int64_t index, const std::string& extension) {
    char number[32];
    std::snprintf(number, sizeof number, "%04lld", static_cast<long long>(index));
    return base + "-" + number + "." + extension;
}

std::string sequenceExtension(ImageSequenceFormat format) {
    switch (format) {
    case ImageSequenceFormat::png: return "png";
    case ImageSequenceFormat::jpg: return "jpg";
    case ImageSequenceFormat::webp: return "webp";
    case ImageSequenceFormat::avif: return "avif";
    }
    return "png";
}

ImageFormat sequenceImageFormat(ImageSequenceFormat format) {
    switch (format) {
    case ImageSequenceFormat::png: return ImageFormat::png;
    case ImageSequenceFormat::jpg: return ImageFormat::jpeg;
    case ImageSequenceFormat::webp: return ImageFormat::webp;
    case ImageSequenceFormat::avif: return ImageFormat::avif;
    }
    return ImageFormat::png;
}

// The first free "Name.json", "Name 2.json", "Name 3.json", ... in the folder.
std::filesystem::path uniqueLottiePath(const std::filesystem::path& destination) {
    const auto folder = destination.parent_path();
    const std::string base = destination.stem().string();
    std::filesystem::path candidate = folder / (base + ".json");
    for (int n = 2; std::filesystem::exists(candidate); ++n) candidate = folder / (base + " " + std::to_string(n) + ".json");
    return candidate;
}

QImage toQImage(const ImageData& data) {
    QImage image(data.width, data.height, QImage::Format_RGBA8888);
    for (int y = 0; y < data.height; ++y)
        std::memcpy(image.scanLine(y), data.bytes.data() + std::size_t(y) * data.width * 4, std::size_t(data.width) * 4);
    return image;
}

std::shared_ptr<const ImageData> fromQImage(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> bytes(std::size_t(rgba.width()) * std::size_t(rgba.height()) * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(bytes.data() + std::size_t(y) * std::size_t(rgba.width()) * 4, rgba.constScanLine(y),
                    std::size_t(rgba.width()) * 4);
    return ImageData::rgba8(rgba.width(), rgba.height(), std::move(bytes));
}

// Straight-alpha RGBA over opaque black.
void flattenOnBlack(std::vector<std::uint8_t>& rgba) {
    for (std::size_t p = 0; p + 3 < rgba.size(); p += 4) {
        const unsigned a = rgba[p + 3];
        if (a == 255) continue;
        rgba[p] = std::uint8_t(rgba[p] * a / 255);
        rgba[p + 1] = std::uint8_t(rgba[p + 1] * a / 255);
        rgba[p + 2] = std::uint8_t(rgba[p + 2] * a / 255);
        rgba[p + 3] = 255;
    }
}

}  // namespace

std::vector<AudioMixSource> movieAudioSources(const std::vector<AudioUnit>& units) {
    std::vector<AudioMixSource> sources;
    for (const auto& unit : units) {
        const float volume = unit.volume.value_or(1.f);
        if (!unit.sourceTiming) {
            sources.push_back({unit.fileURL, unit.start, unit.duration, unit.inOffset, volume});
            continue;
        }
        // The stretch of the file the picture shows: from its source start, each retimed section at
        // the section's speed.
        for (const auto& piece : unit.sourceTiming->segments()) {
            const double end = std::min(piece.outputStart + piece.outputDuration, unit.duration);
            if (!(end > piece.outputStart)) continue;
            sources.push_back({unit.fileURL, unit.start + piece.outputStart, end - piece.outputStart, piece.sourceStart,
                               volume, piece.rate()});
        }
    }
    return sources;
}

MovieRenderJob movieRenderJob(const RenderConfig& config, const MovieRenderPlan& plan,
                              const std::shared_ptr<Shared>& shared, std::filesystem::path destination,
                              std::function<MovieScene()> scene, bool transparentBackground) {
    MovieRenderJob job;
    job.shared = shared;
    job.mode = config.mode.get();
    const auto [num, den] = exactFrameRate(config.fps.get());
    job.video.frameRateNumerator = num;
    job.video.frameRateDenominator = den;
    job.video.duration = plan.duration;
    job.video.width = int(std::floor(plan.size.width));
    job.video.height = int(std::floor(plan.size.height));
    job.video.codec = config.codec.get();
    // ProRes 4444 is only written in QuickTime movies.
    job.video.container = job.video.codec == VideoCodecType::proRes4444 ? VideoContainer::mov : config.container.get();
    job.video.preferredBitrateFraction = config.preferredBitrateFraction.get();
    job.video.addSilentAudio = plan.appStoreAudio;
    if (auto state = shared ? shared->pivoraState() : nullptr) job.fade = state->values().sceneFade;
    if (auto state = shared ? shared->pivoraState() : nullptr; state && job.mode == RenderMode::mov)
        job.video.audio = movieAudioSources(state->audioTimelineSources());
    job.imageFormat = config.imageSequenceFormat.get();
    job.compression = config.compression.get();
    job.transparentBackground = transparentBackground;
    job.destination = std::move(destination);
    job.scene = std::move(scene);
    if (auto state = shared ? shared->pivoraState() : nullptr) job.overlays = overlayFrameContent(*state);
    job.timing.engine = config.movieEngine.get();
    job.timing.mode = job.mode;
    job.timing.container = job.video.container;
    job.timing.imageSequenceFormat = job.imageFormat;
    job.timing.codec = job.video.codec;
    job.timing.compression = job.compression;
    job.timing.fps = config.fps.get();
    job.timing.jittering = config.jittering.get();
    if (plan.kind == MovieRendererKind::realtime && job.mode == RenderMode::mov)
        job.supersampleBase = config.isTemplatePreview ? 1 : baseSupersampleFactor(currentSuperSampleCategory());
    return job;
}

struct OffscreenMovieRenderer::Impl : std::enable_shared_from_this<Impl> {
    MovieRenderJob job;
    MovieScene scene;
    std::shared_ptr<ExportScreenFrames> screenFrames;  // exact screen video frames, made at the start
    // The shown devices whose foldable displays follow the fold at each frame's time.
    std::vector<std::weak_ptr<Device>> foldDevices;
    QImage tracedAlone;  // a traced frame before its background colour, when behind-overlays need it
    // Traced frames get the fade afterwards, over this background (the canvas's, taken at the start).
    std::optional<SceneFadeBackgroundProjection> fadeBackground;
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> running{false};
    std::thread thread;
    ObserverToken cancelObserver{};
    std::shared_ptr<NotificationCenter> center;
    mutable std::mutex mutex;
    std::optional<TarnwickExportOutcome> outcome;
    MovieRenderStatistics statistics;
    std::atomic<std::int64_t> step{0};
    RenderTimer timer;

    void post(const std::string& name, std::any object = {}) {
        if (center) center->post(name, std::move(object));
    }
    void postStep() { post("rendererCompletedRenderStep", std::int64_t(step.fetch_add(1))); }
    void run();
    std::filesystem::path render(std::int64_t frames);
    // `fadeDrawer` draws the background of the fade, on the render thread.
    std::shared_ptr<const ImageData> traceFrame(std::int64_t index, std::int64_t frames, OffscreenRenderer* fadeDrawer);
    void end(TarnwickExportOutcome result);
};

void OffscreenMovieRenderer::Impl::run() {
    const auto started = Clock::now();
    const std::int64_t frames = job.video.frameCount();
    TarnwickExportOutcome result = TarnwickExportOutcome::cancelled();
    try {
        if (frames <= 0)
            throw Error("The timeline is too short to export: it is shorter than one frame at " +
                        std::to_string(int(std::round(job.video.frameRate()))) +
                        " frames per second. Make the timeline longer and try again.");
        const bool oneStepAFrame = (job.supersampleBase > 0 && job.mode == RenderMode::mov) || job.pathTraced;
        post("rendererCalculatedFrameCount", std::int64_t(oneStepAFrame ? frames : frames * 2));
        auto url = render(frames);
        if (!cancelRequested) result = TarnwickExportOutcome::completed(url);
    } catch (const Error& error) {
        result = cancelRequested ? TarnwickExportOutcome::cancelled() : TarnwickExportOutcome::failed(error.message());
    } catch (const std::exception& error) {
        result = TarnwickExportOutcome::failed(std::string("The export failed: ") + error.what());
    }
    {
        std::lock_guard lock(mutex);
        statistics.wallSeconds = secondsSince(started);
    }
    logDebug("movie: render ended after " + std::to_string(secondsSince(started)) + " s");
    end(std::move(result));
}

std::filesystem::path OffscreenMovieRenderer::Impl::render(std::int64_t frames) {
    const auto& video = job.video;
    const bool traced = job.pathTraced.has_value();
    std::optional<OffscreenRenderer> renderer;  // throws without a GPU context
    if (!traced) {
        renderer.emplace();
        applySceneFadePass(renderer->renderer(), job.fade);
    }
    // Traced frames are faded afterwards over their background, drawn by a renderer of this thread.
    std::optional<OffscreenRenderer> fadeDrawer;
    if (traced && job.fade.isEnabled) fadeDrawer.emplace();
    std::unique_ptr<VideoWriter> writer;
    const bool movie = job.mode == RenderMode::mov;
    const bool keepAlpha = movie && video.codec == VideoCodecType::proRes4444;
    const bool realtime = movie && job.supersampleBase > 0 && !traced;
    const bool oneStepAFrame = realtime || traced;
    int factor = 1;
    if (job.log) timer.log = job.log;
    timer.start(job.timing, realtime || (traced && movie) ? &video : nullptr,
                renderer ? renderer->capabilities().rendererName : std::string("CPU path tracer"));
    if (realtime) {
        const GpuCapabilities& gpu = renderer->capabilities();
        factor = chooseSupersampleFactor(job.supersampleBase, gpu.maxTextureSize, video.width, video.height);
        // The drawn picture must also fit the GPU's actual limit.
        while (factor > 1 && std::max(video.width, video.height) * factor > gpu.maxTextureSize) factor /= 2;
        logDebug("quorin: super: ss: determined: " + std::to_string(factor) +
                 " largest: " + std::to_string(factor * std::max(video.width, video.height)));
    }
    {
        std::lock_guard lock(mutex);
        statistics.supersampleFactor = factor;
    }
    const int samples = factor > 1 ? 1 : job.sampleCount;
    if (movie) {
        auto settings = video.writerSettings();
        settings.frameEncoded = [this](std::int64_t) { postStep(); };
        writer = std::make_unique<VideoWriter>(job.destination, settings);
    }
    std::filesystem::path folder = job.destination.parent_path();
    const std::string base = job.destination.stem().string();
    if (job.mode == RenderMode::pngSequence) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw Error("The image sequence folder “" + folder.string() + "” could not be made: " + ec.message() + ".");
    }
    std::vector<std::string> lottieFrames;
    auto lastPreview = Clock::now() - std::chrono::seconds(1);
    struct ScreenFramesScope {
        ExportScreenFrames* frames;
        ~ScreenFramesScope() {
            if (frames) frames->finish();
        }
    } screenFramesScope{screenFrames.get()};
    for (std::int64_t i = 0; i < frames; ++i) {
        if (cancelRequested) {
            if (writer) writer->cancel();
            throw Error("The render was cancelled.");
        }
        const auto drawStart = Clock::now();
        if (screenFrames) screenFrames->prepare(video.frameTime(i));
        // Each foldable's display effect at the frame's time, held while the frame is drawn so the
        // canvas (which never waits for it) cannot move it meanwhile.
        std::vector<std::unique_lock<std::recursive_mutex>> foldLocks;
        for (const auto& weakDevice : foldDevices)
            if (auto device = weakDevice.lock()) {
                foldLocks.emplace_back(device->foldDisplayEffectLock);
                device->updateFoldDisplayEffect(video.frameTime(i), false);
            }
        const auto drawn = traced ? traceFrame(i, frames, fadeDrawer ? &*fadeDrawer : nullptr)
                                  : renderer->snapshot(scene.scene, scene.pointOfView, video.frameTime(i),
                                                       video.width * factor, video.height * factor, samples);
        if (!drawn || !drawn->isValid() || drawn->format != ImageData::Format::RGBA8)
            throw Error("Frame " + std::to_string(i) + " could not be drawn. Try again with a smaller size.");
        auto image = factor > 1 ? ImageData::rgba8(video.width, video.height,
                                                   downsampleRGBA(drawn->bytes, drawn->width, drawn->height, factor))
                                : drawn;
        if (!job.overlays.empty()) {
            // Overlays behind the devices go between the scene and its background: the scene is drawn
            // once more without it.
            QImage alone = traced ? std::exchange(tracedAlone, QImage()) : QImage();
            if (!traced && hasBehindOverlaysAt(job.overlays, video.frameTime(i))) {
                FrameRequest request;
                request.scene = scene.scene;
                request.pointOfView = scene.pointOfView;
                request.sceneTime = video.frameTime(i);
                request.width = video.width * factor;
                request.height = video.height * factor;
                request.sampleCount = samples;
                request.drawsBackground = false;
                if (auto drawnAlone = renderer->render(request); drawnAlone && drawnAlone->isValid())
                    alone = toQImage(factor > 1 ? *ImageData::rgba8(video.width, video.height,
                                                                    downsampleRGBA(drawnAlone->bytes, drawnAlone->width,
                                                                                   drawnAlone->height, factor))
                                                : *drawnAlone);
            }
            QImage composed = toQImage(*image);
            if (compositeOverlays(composed, job.overlays, video.frameTime(i), {}, {}, alone.isNull() ? nullptr : &alone))
                image = fromQImage(composed);
        }
        {
            std::lock_guard lock(mutex);
            statistics.drawSeconds += secondsSince(drawStart);
        }
        if (!oneStepAFrame) postStep();
        // Path-traced frames are slow enough that each one is shown.
        const bool wantPreview = center && (traced || Clock::now() - lastPreview > std::chrono::milliseconds(100));
        if (wantPreview || !movie) {
            QImage picture = toQImage(*image);
            if (wantPreview) {
                lastPreview = Clock::now();
                post(oneStepAFrame ? "previewframeReady" : "rendererRenderedAnImage", picture);
            }
            if (job.mode == RenderMode::pngSequence) {
                const auto file = folder / sequenceFileName(base, i, sequenceExtension(job.imageFormat));
                if (!writeImage(picture, file.string(), sequenceImageFormat(job.imageFormat), job.compression))
                    throw Error("Frame " + std::to_string(i) + " could not be written to “" + file.string() +
                                "”. Check that the disk has room and the folder can be written to.");
                postStep();
            } else if (job.mode == RenderMode::lottieFile) {
                auto url = base64DataURL(picture, job.compression,
                                         job.transparentBackground ? ImageFormat::png : ImageFormat::jpeg);
                if (!url) throw Error("Frame " + std::to_string(i) + " could not be encoded for the Lottie file.");
                lottieFrames.push_back(std::move(*url));
            }
        }
        if (writer) {
            std::vector<std::uint8_t> bytes = image->bytes;
            if (!keepAlpha) flattenOnBlack(bytes);
            writer->append(std::move(bytes));
        }
    }
    if (writer) {
        auto url = writer->finish();
        std::lock_guard lock(mutex);
        statistics.encoderWaitSeconds = writer->encoderWaitSeconds();
        statistics.encoderBusySeconds = writer->encoderBusySeconds();
        statistics.frames = frames;
        return url;
    }
    {
        std::lock_guard lock(mutex);
        statistics.frames = frames;
    }
    if (job.mode == RenderMode::lottieFile) {
        const auto file = uniqueLottiePath(job.destination);
        BodyMovinExport::makeFromFrames(std::int64_t(video.frameRate()), lottieFrames, video.width, video.height)
            .write(file);
        for (std::size_t j = 0; j < lottieFrames.size(); ++j) postStep();
        return file;
    }
    return folder;
}

// Frame `index` captured at its time and path traced; the status texts say how far it is.
std::shared_ptr<const ImageData> OffscreenMovieRenderer::Impl::traceFrame(std::int64_t index, std::int64_t frames,
                                                                          OffscreenRenderer* fadeDrawer) {
    const auto& traced = *job.pathTraced;
    if (!scene.scene || !scene.pointOfView) throw StillRenderError::unsupported("The scene has no render camera.");
    const std::string counted = std::to_string(index + 1) + " of " + std::to_string(frames);
    post("experimentalMovieStatus", std::string("Preparing frame " + counted + "\u2026"));
    SceneTraceRequest request;
    request.sceneTime = job.video.frameTime(index);
    request.width = job.video.width;
    request.height = job.video.height;
    request.quality = {traced.samples, traced.denoising};
    request.screensLit = traced.screensLit;
    request.allowsEmptyScene = true;
    // Nodes in category 2 are the editor's own helpers and never appear in a movie.
    scene.scene->rootNode()->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
        if (node->categoryBitMask() == 2) request.excludedNodes.insert(node.get());
        return true;
    });
    request.cancel = &cancelRequested;
    request.progress = [&](double fraction) {
        const auto done = std::llround(double(traced.samples) * fraction);
        post("experimentalMovieStatus",
             fraction != 1.0 || traced.denoising == StillDenoisingQuality::off
                     ? std::string("Frame " + counted + " \u00B7 " + std::to_string(done) + " of " +
                                   std::to_string(traced.samples) + " samples")
                     : std::string("Denoising frame " + counted + "\u2026"));
    };
    if (!job.overlays.empty() && hasBehindOverlaysAt(job.overlays, request.sceneTime)) {
        tracedAlone = QImage();
        request.sceneAlone = &tracedAlone;
    }
    QImage image;
    try {
        image = traceSceneImage(*scene.scene, *scene.pointOfView, request);
    } catch (const StillRenderCancelled&) {
        throw Error("The render was cancelled.");
    }
    if (job.fade.isEnabled)
        image = fadeRenderedFrame(image, job.fade, *scene.scene, *scene.pointOfView, request.sceneTime, fadeBackground,
                                  request.sceneAlone, fadeDrawer);
    return fromQImage(image);
}

void OffscreenMovieRenderer::Impl::end(TarnwickExportOutcome result) {
    timer.finish(result);
    {
        std::lock_guard lock(mutex);
        outcome = result;
    }
    running = false;
    auto hub = job.shared.lock();
    if (!hub) return;
    std::weak_ptr<Shared> weakHub = hub;
    // The document leaves the rendering state before the outcome is announced, so that a cancelled
    // render's modal can close.
    DispatchQueue::main().async([weakHub, result] {
        auto hub = weakHub.lock();
        if (!hub) return;
        if (auto state = hub->pivoraState()) {
            state->mutableValues().userWantsToCancelRender = false;
            if (state->animationState() == PivoraState::AnimationStates::rendering)
                state->setAnimationState(PivoraState::AnimationStates::editable);
        }
        if (!hub->notificationCenter()) return;
        if (result.kind == TarnwickExportOutcome::Kind::completed)
            hub->notificationCenter()->post("rendererFinishedWithURL", result.url);
        hub->notificationCenter()->post("tarnwickExportEnded", result);
    });
}

OffscreenMovieRenderer::OffscreenMovieRenderer(MovieRenderJob job) : m_impl(std::make_shared<Impl>()) {
    m_impl->job = std::move(job);
}

OffscreenMovieRenderer::~OffscreenMovieRenderer() {
    cancel();
    if (m_impl->thread.joinable()) m_impl->thread.join();
    if (m_impl->center && m_impl->cancelObserver) m_impl->center->removeObserver(m_impl->cancelObserver);
}

void OffscreenMovieRenderer::start() {
    if (m_impl->running || m_impl->thread.joinable()) return;
    if (m_impl->job.scene) m_impl->scene = m_impl->job.scene();
    if (auto hub = m_impl->job.shared.lock()) {
        if (auto state = hub->pivoraState(); state && m_impl->scene.scene)
            m_impl->screenFrames = ExportScreenFrames::make(*state, *m_impl->scene.scene);
        if (auto state = hub->pivoraState())
            for (const auto& shown : state->values().shownDevices) {
                auto device = std::dynamic_pointer_cast<Device>(shown);
                if (!device) continue;
                // A website capture's preview never reaches a movie.
                device->endWebCapturePreview(std::nullopt, false);
                if (device->metadata().foldDisplayEffect) m_impl->foldDevices.push_back(device);
            }
        if (auto state = hub->pivoraState(); state && m_impl->job.pathTraced && m_impl->job.fade.isEnabled)
            m_impl->fadeBackground =
                SceneFadeBackgroundProjection::fromCanvas(m_impl->scene.pointOfView.get(), *state);
        m_impl->center = hub->notificationCenter();
        if (auto state = hub->pivoraState(); state && state->values().userWantsToCancelRender)
            m_impl->cancelRequested = true;
    }
    if (m_impl->center) {
        std::weak_ptr<Impl> weak = m_impl;
        m_impl->cancelObserver = m_impl->center->addObserver("userwantstocancelrendering", [weak](const Notification&) {
            if (auto impl = weak.lock()) impl->cancelRequested = true;
        });
    }
    logDebug("movie: offscreen render of " + std::to_string(m_impl->job.video.frameCount()) + " frames to " +
             m_impl->job.destination.string());
    m_impl->running = true;
    if (!m_impl->scene.scene) {
        m_impl->thread = std::thread([impl = m_impl.get()] {
            impl->end(TarnwickExportOutcome::failed("There is no scene to render. Open a document and try again."));
        });
        return;
    }
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

void OffscreenMovieRenderer::cancel() { m_impl->cancelRequested = true; }

void OffscreenMovieRenderer::wait() {
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

bool OffscreenMovieRenderer::isRunning() const { return m_impl->running; }

std::optional<TarnwickExportOutcome> OffscreenMovieRenderer::outcome() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->outcome;
}

MovieRenderStatistics OffscreenMovieRenderer::statistics() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->statistics;
}

}  // namespace pivora
