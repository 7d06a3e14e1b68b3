#include "canvas/camera/CameraRetimeBoundaryRenderer.h"

#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Shared.h"
#include "export/OutputRatio.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoFrameGenerator.h"
#include "platform/media/VideoPlayer.h"
#include "model/materials/MaterialContentsApplying.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/contact/DetachedAnimationScene.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "scene/lighting/SceneEnvironment.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

namespace pivora {

namespace {

// A video picture of the copied scene, bound to its file: at movie time m it shows the file's
// frame at `offset` + m (the live player's lead over the document's clock when the copy was made).
struct PlayerBinding {
    std::shared_ptr<MaterialProperty> target;
    std::shared_ptr<const MediaAsset> asset;
    double offset = 0;
    std::optional<Size> fill;  // crop the frame to fill this size (the backdrop), else show it whole
    // A device screen's picture: the screen's clips choose the file and the time in it at each
    // movie time (retimed sections, trimmed starts and held frames included).
    std::optional<DeviceScreenContentTimeline::VideoSampler> screen;
};

// The video pictures of a detached scene and the decoders that fill them; touched on the queue only
// once the capture exists.
class BoundaryMedia {
public:
    BoundaryMedia(double movieTime, std::vector<DeviceScreenContentTimeline::VideoSampler> screens)
        : m_movieTime(movieTime), m_screens(std::move(screens)) {}

    // The copy of a live material for the detached scene: no animations, and every video picture
    // bound to its file (black until a frame is prepared).
    std::shared_ptr<Material> copyMaterial(const std::shared_ptr<Material>& live) {
        if (!live) return live;
        if (auto it = m_copies.find(live.get()); it != m_copies.end()) return it->second;
        auto copy = live->copy();
        for (const auto& [name, property] : copy->properties()) {
            (void)name;
            if (!property) continue;
            property->removeAllAnimations();
            bindPlayer(property, std::nullopt);
        }
        m_copies[live.get()] = copy;
        return copy;
    }

    void bindPlayer(const std::shared_ptr<MaterialProperty>& property, std::optional<Size> fill) {
        const auto contents = property->contents();
        const auto* source = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents);
        auto player = source ? std::dynamic_pointer_cast<PlayerFrameSource>(*source) : nullptr;
        if (!player || !player->player()) return;
        // A screen's own player, or its composition (which has no single item), is sampled through
        // the screen's clips.
        auto asset = player->player()->currentItem();
        for (const auto& screen : m_screens)
            if (!fill && screen.plays(player->player().get())) {
                m_players.push_back({property, std::move(asset), 0, fill, screen});
                property->setContents(Color::srgb(0, 0, 0));
                return;
            }
        if (!asset) return;
        double offset = 0;
        if (!fill) {
            offset = player->player()->currentTime().seconds() - m_movieTime;
            if (!std::isfinite(offset)) offset = 0;
        }
        m_players.push_back({property, std::move(asset), offset, fill, std::nullopt});
        property->setContents(Color::srgb(0, 0, 0));
    }

    // Fills every bound picture for a movie time; throws the decoder's error.
    void prepare(double movieTime) {
        for (const auto& binding : m_players) {
            if (m_cancelled.load()) throw Error("The frames were cancelled.");
            if (binding.screen) {
                // Where the screen shows no video then, the copy keeps what it showed last.
                const auto sample = binding.screen->sample(movieTime);
                if (!sample) continue;
                ImageRef image = frame(sample->asset, sample->fileTime);
                if (!image) throw Error(CameraRetimeBoundaryRenderer::unavailable);
                binding.target->setContents(imageDataFromImage(*image, "boundary frame"));
                continue;
            }
            ImageRef image = frame(binding.asset, binding.offset + movieTime);
            if (!image) throw Error(CameraRetimeBoundaryRenderer::unavailable);
            if (binding.fill) image = filled(image, *binding.fill);
            binding.target->setContents(imageDataFromImage(*image, "boundary frame"));
        }
    }

    void cancel() { m_cancelled = true; }
    bool hasBindings() const { return !m_players.empty(); }

private:
    // The frame of a file at a time: the first frame before 0, the last frame (one tick before the
    // end) at or after the end.
    ImageRef frame(const std::shared_ptr<const MediaAsset>& asset, double time) {
        auto& generator = m_generators[asset.get()];
        if (!generator) {
            generator = std::make_unique<VideoFrameGenerator>(asset);
            generator->setMaximumSize(Size{1024, 1024});
            generator->setAppliesPreferredTrackTransform(true);
            generator->setTolerance(VideoFrameGenerator::Tolerance::exact);
        }
        constexpr double tick = 1.0 / 600000;
        const double duration = asset->duration().seconds();
        double requested = std::max(time, 0.0);
        if (std::isfinite(duration) && duration > 0) requested = std::min(std::max(duration - tick, 0.0), requested);
        return generator->imageAt(MediaTime::fromSeconds(requested, 600000));
    }

    // The centred crop of an image that fills a size.
    static ImageRef filled(const ImageRef& image, Size size);

    double m_movieTime = 0;
    std::map<const Material*, std::shared_ptr<Material>> m_copies;
    std::vector<DeviceScreenContentTimeline::VideoSampler> m_screens;
    std::vector<PlayerBinding> m_players;
    std::map<const MediaAsset*, std::unique_ptr<VideoFrameGenerator>> m_generators;
    std::atomic<bool> m_cancelled{false};
};

}  // namespace

struct CameraRetimeBoundaryRenderer::Capture {
    std::unique_ptr<DetachedAnimationScene> graph;
    std::shared_ptr<Node> rig;
    CameraMotionCurves curves;
    Size size;
    std::optional<Color> backdrop;
    std::shared_ptr<BoundaryMedia> media;
    std::unique_ptr<OffscreenRenderer> renderer;  // made on the queue at the first frame

    static std::shared_ptr<Capture> make(const std::shared_ptr<CanvasViewController>& canvas, const CameraMotionCurves& curves);
    ImageRef renderFrame(double movieTime, double sourceTime);
};

Size CameraRetimeBoundaryRenderer::captureSize(const AspectRatio* aspectRatio) {
    double ratio = 0;
    if (aspectRatio && aspectRatio->width > 0 && aspectRatio->height > 0)
        ratio = aspectRatio->flipped ? aspectRatio->height / aspectRatio->width : aspectRatio->width / aspectRatio->height;
    if (!std::isfinite(ratio) || ratio <= 0) return {960, 540};
    const double width = std::min(640 * ratio, 960.0);
    return {width, width / ratio};
}

std::shared_ptr<CameraRetimeBoundaryRenderer::Capture> CameraRetimeBoundaryRenderer::Capture::make(
    const std::shared_ptr<CanvasViewController>& canvas, const CameraMotionCurves& curves) {
    auto hub = canvas ? canvas->shared() : nullptr;
    auto state = hub ? hub->pivoraState() : nullptr;
    auto view = canvas ? canvas->view() : nullptr;
    auto scene = view ? view->scene() : nullptr;
    auto pointOfView = canvas ? canvas->currentPointOfView() : nullptr;
    if (!state || !scene || !pointOfView) return nullptr;
    auto capture = std::make_shared<Capture>();
    capture->curves = curves;
    std::vector<DeviceScreenContentTimeline::VideoSampler> screens;
    const double movieDuration = state->totalDuration();
    for (const auto& shown : state->values().shownDevices) {
        auto device = std::dynamic_pointer_cast<Device>(shown);
        if (!device) continue;
        screens.push_back(device->primaryScreenContentTimeline()->videoSampler(movieDuration));
        for (const auto& screen : device->deviceScreens())
            if (screen && screen->timeline()) screens.push_back(screen->timeline()->videoSampler(movieDuration));
    }
    capture->media = std::make_shared<BoundaryMedia>(state->sceneTime(), std::move(screens));
    capture->size = captureSize(state->values().aspectRatio.get());
    std::weak_ptr<BoundaryMedia> media = capture->media;
    capture->graph = DetachedAnimationScene::cloneScene(
        *scene, pointOfView, nullptr,
        [media](const std::shared_ptr<Material>& live) {
            auto m = media.lock();
            return m ? m->copyMaterial(live) : live;
        },
        capture->size.width, capture->size.height);
    if (!capture->graph) return nullptr;
    capture->rig = capture->graph->copyOf(canvas->rigNode().get());
    if (!capture->rig) return nullptr;
    auto copy = capture->graph->scene();
    if (state->values().lightSource == SceneLightSource::screens) {
        // Lit by the screens alone: the scene stands on black.
        capture->backdrop = Color::srgb(0, 0, 0);
        copy->background()->setContents(Color::srgb(0, 0, 0, 0));
    }
    capture->media->bindPlayer(copy->background(), capture->size);
    capture->media->bindPlayer(copy->lightingEnvironment(), std::nullopt);
    // The curves alone move the camera and the rig of the copy.
    capture->graph->pointOfView()->removeAllAnimations();
    capture->rig->removeAllAnimations();
    return capture;
}

ImageRef CameraRetimeBoundaryRenderer::Capture::renderFrame(double movieTime, double sourceTime) {
    media->prepare(movieTime);
    graph->renderSnapshot(movieTime);
    curves.apply(sourceTime, *graph->pointOfView(), *rig);
    if (!renderer) renderer = std::make_unique<OffscreenRenderer>();
    renderer->makeCurrent();
    const int width = std::max(1, int(std::lround(size.width)));
    const int height = std::max(1, int(std::lround(size.height)));
    auto pixels = renderer->snapshot(graph->scene(), graph->pointOfView(), movieTime, width, height, 2);
    if (!pixels) throw Error(unavailable);
    ImageRef picture = imageRefFromImageData(*pixels);
    if (!picture || !backdrop) return picture;
    // The snapshot over the backdrop colour.
    QImage composed(picture->size(), QImage::Format_RGBA8888);
    composed.fill(QColor::fromRgbF(float(backdrop->red), float(backdrop->green), float(backdrop->blue), float(backdrop->alpha)));
    {
        QPainter painter(&composed);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, *picture);
    }
    return makeImageRef(composed);
}

CameraRetimeBoundaryRenderer::CameraRetimeBoundaryRenderer(const std::shared_ptr<CanvasViewController>& canvas,
                                                           CameraMotionCurves curves)
    : m_queue(DispatchQueue::makeSerial("app.pivora.camera-boundaries")) {
    std::weak_ptr<CanvasViewController> weak = canvas;
    m_makeCapture = [weak, curves = std::move(curves)] { return Capture::make(weak.lock(), curves); };
}

CameraRetimeBoundaryRenderer::~CameraRetimeBoundaryRenderer() {
    // The capture's renderer belongs to the queue's thread: it is released there, after the jobs.
    if (m_captured) {
        if (m_captured->media) m_captured->media->cancel();
        m_queue->async([capture = std::move(m_captured)] {});
    }
}

void CameraRetimeBoundaryRenderer::render(const CameraRetimeBoundaryRequest& request,
                                          std::function<void(ScreenVideoBoundaryResult)> completion) {
    // The scene is copied once, at the first request, from the canvas as it is then.
    if (m_makeCapture) {
        m_captured = m_makeCapture();
        m_makeCapture = nullptr;
    }
    m_queue->async([capture = m_captured, request, completion = std::move(completion)] {
        if (!capture) {
            completion(Error(unavailable));
            return;
        }
        try {
            const auto start = request.startFrame();
            const auto end = request.endFrame();
            ImageRef first = capture->renderFrame(start.movieTime, start.sourceTime);
            ImageRef last = capture->renderFrame(end.movieTime, end.sourceTime);
            completion(ScreenVideoBoundaryImagePair{std::move(first), std::move(last), frameRate});
        } catch (const std::exception& error) {
            completion(Error(error.what()));
        }
    });
}

void CameraRetimeBoundaryRenderer::cancel() {
    m_queue->async([capture = m_captured] {
        if (capture && capture->media) capture->media->cancel();
    });
}

ImageRef BoundaryMedia::filled(const ImageRef& image, Size size) {
    const double w = image->width(), h = image->height();
    if (w <= 0 || h <= 0 || size.isEmpty()) return image;
    const double scale = std::max(size.width / w, size.height / h);
    const QSizeF crop(size.width / scale, size.height / scale);
    const QRect rect(int(std::lround((w - crop.width()) / 2)), int(std::lround((h - crop.height()) / 2)),
                     int(std::lround(crop.width())), int(std::lround(crop.height())));
    const QImage cropped = rect.isValid() ? image->copy(rect) : *image;
    return makeImageRef(cropped.scaled(int(std::lround(size.width)), int(std::lround(size.height)),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace pivora
