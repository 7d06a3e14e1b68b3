#include "scene/filmstrip/ScreenFilmstripDecoding.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoFrameGenerator.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace pivora {

double filmstripFramesPerSecond(double nominalFrameRate) {
    if (!(nominalFrameRate > 0) || !std::isfinite(nominalFrameRate)) return 60;
    return std::clamp(nominalFrameRate, 10.0, 120.0);
}

double filmstripAspectRatio(double width, double height) {
    if (!(width != 0) || !(height != 0) || !std::isfinite(width / height)) return 9.0 / 19.5;
    return std::abs(width / height);
}

double filmstripFrameTime(std::int64_t key, double framesPerSecond) {
    return MediaTime::fromSeconds((static_cast<double>(key) + 0.001) / framesPerSecond, 600000).seconds();
}

std::int64_t filmstripFrameKey(double seconds, double framesPerSecond) {
    return static_cast<std::int64_t>(std::floor(seconds * framesPerSecond + 0.0005));
}

ImageRef renderFilmstripStill(const ImageRef& image, double pixelSize) {
    if (!image || image->width() <= 0 || image->height() <= 0) return nullptr;
    const double w = image->width(), h = image->height();
    const double s = std::min({4 * pixelSize / w, pixelSize / h, 1.0});
    const int width = std::max(1, static_cast<int>(std::round(w * s)));
    const int height = std::max(1, static_cast<int>(std::round(h * s)));
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return nullptr;
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0, 0, width, height), *image);
    painter.end();
    return makeImageRef(out);
}

DispatchQueue& filmstripStillsQueue() {
    static const auto queue = DispatchQueue::makeSerial("app.pivora.filmstrip.stills");
    return *queue;
}

// ---- video decoder -------------------------------------------------------------------------------

struct ScreenFilmstripVideoDecoder::Impl {
    std::string path;
    std::shared_ptr<DispatchQueue> queue;                 // metadata and the issuing of runs
    std::vector<std::shared_ptr<DispatchQueue>> workers;  // one thread per generator
    std::mutex lock;                                      // guards generators
    std::vector<std::shared_ptr<VideoFrameGenerator>> generators;
};

ScreenFilmstripVideoDecoder::ScreenFilmstripVideoDecoder(std::string path) : impl_(std::make_shared<Impl>()) {
    const std::string name = std::filesystem::path(path).filename().string();
    impl_->path = std::move(path);
    impl_->queue = DispatchQueue::makeSerial("app.pivora.filmstrip." + name);
    for (int i = 0; i < workerCount; ++i)
        impl_->workers.push_back(DispatchQueue::makeSerial("app.pivora.filmstrip." + name + "." + std::to_string(i)));
}

ScreenFilmstripVideoDecoder::~ScreenFilmstripVideoDecoder() = default;

namespace {
// A thumbnail may show the key frame up to this long before its time: key frames decode on their
// own, so a strip fills quickly, and a tile rarely spans less. Farther from a key frame the exact
// frame is decoded.
constexpr double kThumbnailKeyFrameTolerance = 2.0;

std::shared_ptr<VideoFrameGenerator> makeThumbnailGenerator(std::shared_ptr<const MediaAsset> asset) {
    auto generator = std::make_shared<VideoFrameGenerator>(std::move(asset));
    generator->setAppliesPreferredTrackTransform(true);
    generator->setTolerance(VideoFrameGenerator::Tolerance::exact);
    generator->setKeyFrameToleranceBefore(kThumbnailKeyFrameTolerance);
    return generator;
}
}  // namespace

void ScreenFilmstripVideoDecoder::loadMetadata(std::function<void(std::optional<ScreenFilmstripMetadata>)> completion) {
    impl_->queue->async([impl = impl_, completion = std::move(completion)] {
        std::optional<ScreenFilmstripMetadata> answer;
        try {
            auto asset = MediaAsset::open(impl->path);
            if (asset->hasVideo()) {
                {
                    std::lock_guard guard(impl->lock);
                    impl->generators.assign(workerCount, nullptr);
                }
                // Every generator has a decoder of its own on its own handle to the file, so the
                // four share only the asset's description. Each worker opens its decoder itself, so
                // the openings run side by side; a run sent to a worker queues behind its opening.
                for (int i = 0; i < workerCount; ++i) {
                    impl->workers[i]->async([impl, i, asset] {
                        try {
                            auto made = makeThumbnailGenerator(asset);
                            std::lock_guard guard(impl->lock);
                            impl->generators[i] = std::move(made);
                        } catch (const std::exception& error) {
                            ConsoleLogger::info("Filmstrip: a decode worker could not open the video:",
                                                std::string(error.what()));
                        }
                    });
                }
                const Size shown = asset->presentationSize();
                answer = ScreenFilmstripMetadata{filmstripFramesPerSecond(asset->nominalFrameRate()),
                                                 filmstripAspectRatio(shown.width, shown.height)};
            }
        } catch (const std::exception& error) {
            ConsoleLogger::info("Filmstrip: no frames for this video:", std::string(error.what()));
        }
        completion(answer);
    });
}

void ScreenFilmstripVideoDecoder::decode(int worker, std::vector<std::int64_t> keys, double framesPerSecond,
                                         double pixelSize, ScreenFilmstripFrameCallback onFrame,
                                         std::function<void()> completion) {
    impl_->queue->async([impl = impl_, worker, keys = std::move(keys), framesPerSecond, pixelSize,
                         onFrame = std::move(onFrame), completion = std::move(completion)]() mutable {
        if (worker < 0 || worker >= static_cast<int>(impl->workers.size())) {
            for (auto key : keys) onFrame(key, nullptr);
            completion();
            return;
        }
        impl->workers[worker]->async([impl, worker, keys = std::move(keys), framesPerSecond, pixelSize,
                                      onFrame = std::move(onFrame), completion = std::move(completion)] {
            std::shared_ptr<VideoFrameGenerator> generator;
            {
                std::lock_guard guard(impl->lock);
                if (worker < static_cast<int>(impl->generators.size())) generator = impl->generators[worker];
            }
            if (!generator) {
                for (auto key : keys) onFrame(key, nullptr);
                completion();
                return;
            }
            generator->setMaximumSize(Size{4 * pixelSize, pixelSize});
            for (auto key : keys) {
                const double requested = filmstripFrameTime(key, framesPerSecond);
                ImageRef image;
                try {
                    image = generator->imageAt(MediaTime::fromSeconds(requested, 600000));
                } catch (const std::exception&) {
                    image = nullptr;
                }
                onFrame(filmstripFrameKey(requested, framesPerSecond), image);
            }
            completion();
        });
    });
}

}  // namespace pivora
