#include "render/ViewportRender.h"

#include "render/ViewportVideoFrames.h"

#include "export/StillRenderError.h"
#include "platform/raytrace/ProgressiveTracer.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "render/PathTracedStill.h"

#include <QPainter>

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace pivora {

namespace {

// FNV-1a over 64-bit words: stable within a process, fast over vertex data.
struct Hasher {
    std::uint64_t value = 1469598103934665603ULL;
    void word(std::uint64_t w) {
        value ^= w;
        value *= 1099511628211ULL;
    }
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        word(tail ^ size);
    }
    template <class T>
    void value_of(const T& v) {
        bytes(&v, sizeof(T));
    }
    void pointer(const void* p) { word(std::uint64_t(reinterpret_cast<std::uintptr_t>(p))); }
    void number(double d) {
        if (d == 0) d = 0;  // −0 counts as 0
        value_of(d);
    }
};

double uptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::uint64_t contentRevision(const StillRenderScene& s) {
    Hasher h;
    h.word(std::uint64_t(s.lightSource));
    for (size_t m = 0; m < s.meshes.size(); ++m) {
        const auto& mesh = s.meshes[m];
        h.word(mesh.vertices.size());
        h.bytes(mesh.vertices.data(), mesh.vertices.size() * sizeof(StillRenderScene::Vertex));
        h.bytes(mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
        h.word(std::uint64_t(mesh.material));
        h.word(std::uint64_t(m < s.meshGroups.size() ? s.meshGroups[m] + 1 : 0));
    }
    for (const auto& material : s.materials) h.value_of(material);
    for (const auto& texture : s.textures) h.pointer(texture.get());
    for (const auto& light : s.lights) h.value_of(light);
    h.value_of(s.customShadow);
    h.pointer(s.environment.get());
    h.value_of(s.environmentColor);
    h.value_of(s.environmentTransform);
    h.number(s.environmentIntensity);
    return h.value;
}

void charge(std::int64_t& counter, std::int64_t amount) {
    counter -= amount;
    if (counter < 0) throw ViewportPreparationError(ViewportPreparationError::Kind::budgetExceeded);
}

}  // namespace

// ---- snapshot ----------------------------------------------------------------------------------

std::shared_ptr<const ViewportSceneSnapshot> ViewportSceneSnapshot::capture(const Input& input) {
    if (!input.scene || !input.pointOfView)
        throw StillRenderError::unsupported("Could not freeze the viewport's screen textures.");
    Scene& scene = *input.scene;
    scene.updateAtTime(input.sceneTime, input.pointOfView);
    auto snapshot = std::make_shared<ViewportSceneSnapshot>();
    StillCaptureOptions options;
    options.sceneTime = input.sceneTime;
    options.allowsEmptyScene = true;
    options.imageCache = input.imageCache;
    options.screenLightMaterials = input.screenLightMaterials;
    options.groupRoots = input.roots;
    // Frames of the size the viewport shows them: the cache keeps one image per screen.
    options.maximumTextureDimension = 2048;
    // Screen videos: every player is asked for its frame (so all requests start together); a frame
    // that is not ready ends the capture as pending, and players no longer met are dropped either way.
    bool pending = false;
    if (input.videoFrames) {
        input.videoFrames->beginCapture();
        options.videoFrame = [&](const std::shared_ptr<VideoFrameSource>& source) {
            auto frame = input.videoFrames->frame(source, input.sceneTime);
            if (frame) return frame;
            pending = true;
            return ImageData::rgba8(1, 1, {0, 0, 0, 0});
        };
    }
    struct Prune {
        ViewportVideoFrames* frames;
        ~Prune() {
            if (frames) frames->pruneUnused();
        }
    } prune{input.videoFrames};
    snapshot->captured = captureStillRenderScene(scene, *input.pointOfView, options);
    if (pending) throw ViewportVideoFramePending();
    auto& captured = snapshot->captured;
    captured.meshGroups.resize(captured.meshes.size(), -1);

    snapshot->groups.push_back({scene.rootNode().get(), glm::mat4(1.0f), false});
    for (const Node* root : input.roots)
        snapshot->groups.push_back({root, root ? root->cachedPresentationWorldTransform() : glm::mat4(1.0f), false});
    for (size_t m = 0; m < captured.meshes.size(); ++m)
        if (!captured.meshes[m].contributesToFraming) snapshot->groups[size_t(captured.meshGroups[m] + 1)].containsFloor = true;

    const auto background = scene.background()->contents();
    snapshot->transparentBackground = !std::holds_alternative<std::shared_ptr<const ImageData>>(background);
    if (const auto* color = std::get_if<Color>(&background); color && color->alpha > 0)
        snapshot->backgroundColor = glm::vec4(float(color->red), float(color->green), float(color->blue), float(color->alpha));

    if (input.budget) {
        ViewportCaptureBudget budget = *input.budget;
        for (const auto& mesh : captured.meshes) {
            charge(budget.nodes, 1);
            charge(budget.objects, 3);
            const std::int64_t indexBytes = std::int64_t(mesh.indices.size() * sizeof(uint32_t));
            const std::int64_t sourceBytes = std::int64_t(mesh.vertices.size() * 3 * sizeof(glm::vec4));
            snapshot->preparationGeometryBytes += sourceBytes + indexBytes;
            charge(budget.geometryBytes, std::max(sourceBytes + indexBytes, std::int64_t(mesh.vertices.size()) * 80 + indexBytes));
        }
        for (size_t i = 0; i < captured.lights.size(); ++i) {
            charge(budget.nodes, 1);
            charge(budget.objects, 1);
        }
        for (const auto& texture : captured.textures)
            if (texture) charge(budget.textureBytes, std::int64_t(texture->width) * texture->height * 16);
    }
    snapshot->revision = contentRevision(captured);
    return snapshot;
}

std::uint64_t ViewportSceneSnapshot::renderRevision(const StillRenderScene&, const std::map<const void*, glm::mat4>&) const {
    // Floors are captured as quads around the captured framing, so the prepared scene depends on
    // the content alone; cameras and transforms are applied to it without a rebuild.
    return revision;
}

std::uint64_t ViewportSceneSnapshot::cameraHash(const StillRenderScene& camera) {
    Hasher h;
    h.value_of(camera.cameraTransform);
    h.value_of(camera.projection);
    h.word(camera.orthographic);
    h.number(camera.farDistance);
    h.number(camera.focusDistance);
    h.number(camera.apertureRadius);
    h.word(std::uint64_t(camera.apertureBladeCount));
    h.word(std::uint64_t(camera.width));
    h.word(std::uint64_t(camera.height));
    return h.value;
}

// ---- worker ------------------------------------------------------------------------------------

struct ViewportRenderWorker::Session {
    raytrace::ProgressiveTracer tracer;
    std::optional<std::uint64_t> sceneRevision;
    std::shared_ptr<const ViewportSceneSnapshot> snapshot;  // the snapshot `tracer` was prepared from
    bool empty = false;
    int geometryBuildCount = 0;
    int textureUploadCount = 0;
    int instanceBuildCount = 0;
    explicit Session(int threads) : tracer(threads) {}
};

ViewportRenderWorker::ViewportRenderWorker(Callbacks callbacks, int threads)
    : m_callbacks(std::move(callbacks)), m_threads(threads), m_thread([this] { loop(); }) {}

ViewportRenderWorker::~ViewportRenderWorker() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_pending.reset();
        m_activation.reset();
    }
    m_wake.notify_all();
    m_thread.join();
}

void ViewportRenderWorker::submit(JobKind kind, ViewportRenderRequest request) {
    {
        std::lock_guard lock(m_lock);
        m_activation = request.activation;
        m_pending = Job{kind, std::move(request)};
        m_running = true;
    }
    m_wake.notify_all();
}

void ViewportRenderWorker::cancel(bool purge) {
    {
        std::lock_guard lock(m_lock);
        m_pending.reset();
        m_activation.reset();
        if (purge) m_releaseRequested = true;
    }
    m_wake.notify_all();
}

std::optional<double> ViewportRenderWorker::secondsPerPixel() const {
    std::lock_guard lock(m_lock);
    return m_secondsPerPixel;
}

int ViewportRenderWorker::jobsRun() const {
    std::lock_guard lock(m_lock);
    return m_jobsRun;
}

bool ViewportRenderWorker::holdsScene() const {
    std::lock_guard lock(m_lock);
    return m_session && m_session->sceneRevision.has_value();
}

void ViewportRenderWorker::waitUntilIdle() {
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [&] { return !m_running && !m_pending && !m_releaseRequested; });
}

void ViewportRenderWorker::loop() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_pending || m_releaseRequested; });
        if (m_stop) break;
        if (m_pending) {
            Job job = std::move(*m_pending);
            m_pending.reset();
            m_running = true;
            lock.unlock();
            run(job);
            lock.lock();
            m_running = m_pending.has_value();
            if (m_pending) continue;
        }
        if (m_releaseRequested) {
            m_releaseRequested = false;
            // Only when no new activation began meanwhile.
            if (!m_activation && !m_pending) {
                lock.unlock();
                releaseResources();
                lock.lock();
            }
        }
        m_running = false;
        m_idle.notify_all();
    }
    m_running = false;
    m_idle.notify_all();
}

void ViewportRenderWorker::releaseResources() {
    std::unique_ptr<Session> released;
    {
        std::lock_guard lock(m_lock);
        released = std::move(m_session);
    }
}

bool ViewportRenderWorker::isCurrent(int activation) const {
    std::lock_guard lock(m_lock);
    return m_activation && *m_activation == activation;
}

bool ViewportRenderWorker::hasPending() const {
    std::lock_guard lock(m_lock);
    return m_pending.has_value();
}

bool ViewportRenderWorker::shouldInterrupt(const ViewportRenderRequest& request) const {
    std::lock_guard lock(m_lock);
    if (!m_activation || *m_activation != request.activation) return true;
    if (request.navigating) return false;
    return m_pending.has_value();
}

bool ViewportRenderWorker::takeNewerRequest(ViewportRenderRequest& request) {
    std::lock_guard lock(m_lock);
    if (!m_pending || m_pending->kind != JobKind::render) return false;
    ViewportRenderRequest& newer = m_pending->request;
    if (newer.activation != request.activation || !newer.snapshot || !request.snapshot) return false;
    if (newer.snapshot->renderRevision(newer.camera, newer.transforms) !=
        request.snapshot->renderRevision(request.camera, request.transforms))
        return false;
    request = std::move(newer);
    m_pending.reset();
    return true;
}

void ViewportRenderWorker::run(const Job& job) {
    {
        std::lock_guard lock(m_lock);
        ++m_jobsRun;
    }
    if (job.kind == JobKind::preparation) {
        try {
            prepare(job.request);
        } catch (...) {
            // Preparation only warms the worker; its failures are not reported.
        }
        return;
    }
    try {
        renderSamples(job.request);
    } catch (const std::exception& error) {
        if (isCurrent(job.request.activation) && m_callbacks.fail) m_callbacks.fail(job.request.activation, error.what());
    }
}

namespace {

// The snapshot in the tracer's terms, with each group's meshes as instances that move with it.
raytrace::RenderScene tracerSceneOf(const ViewportSceneSnapshot& snapshot) {
    try {
        return pathTracerScene(snapshot.captured);
    } catch (const raytrace::RenderError& error) {
        throw StillRenderError::unsupported(error.what());
    }
}

// One transform per instance of the tracer's scene: captured meshes move with their group; what the
// conversion added after them (studio lights) stays where it is.
std::vector<glm::mat4> instanceTransforms(const ViewportSceneSnapshot& snapshot, const std::map<const void*, glm::mat4>& transforms,
                                          size_t instanceCount) {
    std::vector<glm::mat4> moves(snapshot.groups.size(), glm::mat4(1.0f));
    for (size_t g = 1; g < snapshot.groups.size(); ++g) {
        const auto& group = snapshot.groups[g];
        const auto found = transforms.find(group.id);
        if (found != transforms.end()) moves[g] = found->second * glm::inverse(group.worldTransform);
    }
    std::vector<glm::mat4> out;
    out.reserve(snapshot.captured.meshes.size());
    for (size_t m = 0; m < snapshot.captured.meshes.size(); ++m) {
        const int group = m < snapshot.captured.meshGroups.size() ? snapshot.captured.meshGroups[m] : -1;
        out.push_back(moves[size_t(group + 1)]);
    }
    out.resize(std::max(out.size(), instanceCount), glm::mat4(1.0f));
    out.resize(instanceCount);
    return out;
}

QImage displayImage(const raytrace::RenderResult& result, bool denoise, const ViewportSceneSnapshot& snapshot) {
    QImage traced = makeStillImage(result, denoise ? StillDenoisingQuality::medium : StillDenoisingQuality::off);
    QImage shown(traced.size(), QImage::Format_ARGB32_Premultiplied);
    if (snapshot.backgroundColor) {
        const glm::vec4 c = *snapshot.backgroundColor;
        shown.fill(QColor::fromRgbF(c.r, c.g, c.b, c.a));
    } else {
        shown.fill(Qt::transparent);
    }
    QPainter painter(&shown);
    painter.drawImage(0, 0, traced);
    painter.end();
    return shown;
}

}  // namespace

void ViewportRenderWorker::prepare(const ViewportRenderRequest& request) {
    if (!isCurrent(request.activation) || hasPending()) throw StillRenderCancelled();
    if (!request.snapshot) return;
    // Converting the snapshot warms the texture conversions; the result is not kept.
    (void)tracerSceneOf(*request.snapshot);
    if (!isCurrent(request.activation) || hasPending()) throw StillRenderCancelled();
    if (m_callbacks.didPrepare) {
        ViewportPreparation preparation{request.activation, request.sequence, 0, 0, 0};
        if (m_session) {
            preparation.geometryBuildCount = m_session->geometryBuildCount;
            preparation.textureUploadCount = m_session->textureUploadCount;
            preparation.instanceBuildCount = m_session->instanceBuildCount;
        }
        m_callbacks.didPrepare(preparation);
    }
}

int ViewportRenderWorker::resolutionScale(int width, int height, bool navigating, std::optional<double> secondsPerPixel) {
    const double budget = !secondsPerPixel || *secondsPerPixel <= 0 ? 65536.0
                                                                    : (navigating ? 1.0 / 30 : 1.0 / 15) / *secondsPerPixel;
    const double pixels = double(width) * double(height);
    int scale = 1;
    if (pixels > budget)
        while (std::max(width, height) / (2 * scale) >= 96) {
            scale *= 2;
            if (!(pixels / (double(scale) * scale) > budget)) break;
        }
    return scale;
}

int ViewportRenderWorker::rowsPerBand(int width, int height, std::optional<double> secondsPerPixel) {
    double perDispatch = 16384;
    if (secondsPerPixel && *secondsPerPixel > 0) perDispatch = std::clamp((1.0 / 60) / *secondsPerPixel, 1024.0, 65536.0);
    const int rows = int(std::int64_t(perDispatch) / std::max(width, 1));
    return std::clamp(rows, 1, std::max(height, 1));
}

double ViewportRenderWorker::updatedEstimate(std::optional<double> estimate, double cost) {
    if (!estimate) return cost;
    return std::max(cost, 0.2 * cost + 0.8 * *estimate);
}

void ViewportRenderWorker::renderSamples(ViewportRenderRequest request) {
    if (!m_session) {
        if (!raytrace::pathTracerAvailable())
            throw StillRenderError::unsupported("Pivora Cinema could not start its path tracer on this computer.");
        auto session = std::make_unique<Session>(m_threads);
        std::lock_guard lock(m_lock);
        m_session = std::move(session);
    }
    Session& session = *m_session;
    if (!isCurrent(request.activation) || !request.snapshot) return;

    const std::uint64_t revision = request.snapshot->renderRevision(request.camera, request.transforms);
    if (session.sceneRevision != revision) {
        raytrace::RenderScene scene = tracerSceneOf(*request.snapshot);
        takeNewerRequest(request);
        if (!isCurrent(request.activation)) return;
        session.empty = scene.meshes.empty();
        {
            std::lock_guard lock(m_lock);
            session.sceneRevision.reset();
        }
        if (!session.empty) {
            try {
                session.tracer.setScene(std::move(scene));
            } catch (const raytrace::RenderError& error) {
                throw StillRenderError::unsupported(error.what());
            }
            session.geometryBuildCount += int(request.snapshot->captured.meshes.size());
            session.textureUploadCount += int(request.snapshot->captured.textures.size());
        }
        session.snapshot = request.snapshot;
        std::lock_guard lock(m_lock);
        session.sceneRevision = revision;
    }
    takeNewerRequest(request);
    if (!isCurrent(request.activation)) return;
    const ViewportSceneSnapshot& snapshot = *session.snapshot;
    if (!session.empty) {
        session.tracer.setInstanceTransforms(
            instanceTransforms(*request.snapshot, request.transforms, session.tracer.scene()->instances.size()));
        session.tracer.setCamera(pathTracerCamera(request.camera));
        ++session.instanceBuildCount;
    }

    const int fullWidth = std::max(1, request.camera.width), fullHeight = std::max(1, request.camera.height);
    int scale = resolutionScale(fullWidth, fullHeight, request.navigating, secondsPerPixel());
    double levelStart = uptime();
    double lastDisplay = -std::numeric_limits<double>::infinity();
    for (;;) {  // levels
        const int w = std::max(fullWidth / scale, 1), h = std::max(fullHeight / scale, 1);
        int samplesBefore = 0;
        for (;;) {  // passes
            const double passStart = uptime();
            raytrace::RenderSettings settings;
            settings.width = w;
            settings.height = h;
            settings.transparentBackground = snapshot.transparentBackground;
            settings.maxBounces = 8;
            if (session.empty) {
                session.tracer.clear(w, h);
            } else {
                const int rows = rowsPerBand(w, h, secondsPerPixel());
                for (int row = 0; row < h; row += rows) {
                    if (shouldInterrupt(request)) return;
                    try {
                        session.tracer.tracePass(settings, uint32_t(samplesBefore), row, std::min(h, row + rows));
                    } catch (const raytrace::RenderError& error) {
                        throw StillRenderError::unsupported(error.what());
                    }
                }
            }
            const int sampleCount = samplesBefore + 1;
            const double passEnd = uptime();
            bool display;
            if (samplesBefore == 0) display = true;
            else if (request.navigating) display = passEnd - lastDisplay >= 1.0 / 30;
            else display = passEnd - lastDisplay >= 0.1 || sampleCount == maximumSamples;
            if (display) {
                const bool affordable = m_noiseSecondsPerPixel ? double(w) * h * *m_noiseSecondsPerPixel < 0.04
                                                               : double(w) * h <= 262144;
                const bool denoise = !session.empty && samplesBefore >= 3 && !request.navigating && affordable && !hasPending();
                const double denoiseStart = uptime();
                raytrace::RenderResult result;
                if (session.empty) {
                    result.width = w;
                    result.height = h;
                    result.color.assign(size_t(w) * size_t(h), glm::vec4(0));
                } else {
                    result = session.tracer.resolve();
                }
                QImage image = displayImage(result, denoise, snapshot);
                if (denoise) m_noiseSecondsPerPixel = (uptime() - denoiseStart) / (double(w) * h);
                if (isCurrent(request.activation) && m_callbacks.publish)
                    m_callbacks.publish(ViewportFrame{request, std::move(image), sampleCount, fullWidth, fullHeight, denoise});
                lastDisplay = uptime();
            }
            const double passTime = uptime() - passStart;
            if (passTime > 0) {
                std::lock_guard lock(m_lock);
                m_secondsPerPixel = updatedEstimate(m_secondsPerPixel, passTime / (double(w) * h));
            }
            if (hasPending() || session.empty) return;
            if (scale >= 2 && !request.navigating && passEnd - levelStart >= 0.15) {
                if (!isCurrent(request.activation)) return;
                scale /= 2;
                levelStart = passEnd;
                break;  // the next level starts at sample 0
            }
            if (samplesBefore == maximumSamples - 1) return;
            if (!isCurrent(request.activation)) return;
            samplesBefore = sampleCount;
        }
    }
}

}  // namespace pivora
