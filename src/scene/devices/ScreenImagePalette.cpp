#include "scene/devices/ScreenImagePalette.h"

#include "platform/foundation/DispatchQueue.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QImage>

#include <algorithm>
#include <bit>
#include <cmath>
#include <list>
#include <unordered_map>

namespace pivora {

// MARK: - Oklab

namespace {

double linearised(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Components of the colour in sRGB; black when its space cannot be read.
void srgbComponents(const Color& color, double rgb[3]) {
    if (color.isSRGB()) {
        rgb[0] = color.red, rgb[1] = color.green, rgb[2] = color.blue;
        return;
    }
    const QColorSpace space = QColorSpace::fromIccProfile(QByteArray::fromStdString(color.iccProfile));
    if (!space.isValid()) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const QColor mapped = space.transformationToColorSpace(QColorSpace::SRgb)
                              .map(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue)));
    rgb[0] = mapped.redF(), rgb[1] = mapped.greenF(), rgb[2] = mapped.blueF();
}

}  // namespace

ScreenPaletteLab::ScreenPaletteLab(const Color& color) {
    double c[3];
    srgbComponents(color, c);
    const double r = linearised(c[0]), g = linearised(c[1]), b0 = linearised(c[2]);
    const double lms_l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b0);
    const double lms_m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b0);
    const double lms_s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b0);
    l = 0.2104542553 * lms_l + 0.7936177850 * lms_m - 0.0040720468 * lms_s;
    a = 1.9779984951 * lms_l - 2.4285922050 * lms_m + 0.4505937099 * lms_s;
    b = 0.0259040371 * lms_l + 0.7827717662 * lms_m - 0.8086757660 * lms_s;
}

double ScreenPaletteLab::chroma() const { return std::hypot(a, b); }

double ScreenPaletteLab::distance(const ScreenPaletteLab& o) const {
    return std::sqrt((l - o.l) * (l - o.l) + (a - o.a) * (a - o.a) + (b - o.b) * (b - o.b));
}

// MARK: - Background

namespace {

QImage inSRGB(const QImage& image) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return image;
    return image.convertedToColorSpace(QColorSpace::SRgb);
}

}  // namespace

std::optional<Color> ScreenImagePalette::backgroundColor(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const int w = image.width(), h = image.height();
    const double scale = std::min(64.0 / std::max(w, h), 1.0);
    const int tw = std::max(int(w * scale), 1), th = std::max(int(h * scale), 1);
    QImage small = inSRGB(image).scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small = small.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (small.isNull()) return std::nullopt;
    struct Bin {
        double weight = 0, border = 0, sum[3] = {0, 0, 0};
    };
    std::unordered_map<int, Bin> bins;
    for (int y = 0; y < small.height(); ++y) {
        const uchar* row = small.constScanLine(y);
        for (int x = 0; x < small.width(); ++x) {
            const uchar* p = row + x * 4;
            const double alpha = p[3];
            if (alpha <= 0) continue;
            const double r = std::min(p[0] / alpha, 1.0), g = std::min(p[1] / alpha, 1.0), b = std::min(p[2] / alpha, 1.0);
            const int key = int(31 * r) << 10 | int(31 * g) << 5 | int(31 * b);
            Bin& bin = bins[key];
            bin.weight += alpha;
            if (x == 0 || y == 0 || x == small.width() - 1 || y == small.height() - 1) bin.border += alpha;
            bin.sum[0] += r * alpha, bin.sum[1] += g * alpha, bin.sum[2] += b * alpha;
        }
    }
    if (bins.empty()) return std::nullopt;
    const std::pair<const int, Bin>* best = nullptr;
    for (const auto& entry : bins) {
        if (!best) {
            best = &entry;
            continue;
        }
        const Bin &a = entry.second, &b = best->second;
        if (a.border != b.border ? a.border > b.border : a.weight != b.weight ? a.weight > b.weight : entry.first < best->first)
            best = &entry;
    }
    const Bin& bin = best->second;
    return Color::srgb(bin.sum[0] / bin.weight, bin.sum[1] / bin.weight, bin.sum[2] / bin.weight);
}

// MARK: - Suggestions

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Reads pixels of the 8-bit RGB layouts in place; every other layout gives no suggestions.
class PixelReader {
public:
    explicit PixelReader(const QImage& image) : m_image(image) {
        switch (image.format()) {
        case QImage::Format_RGB32: m_kind = Kind::argb32; break;
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied: m_kind = Kind::argb32, m_hasAlpha = true; break;
        case QImage::Format_RGBX8888: m_kind = Kind::rgba; break;
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied: m_kind = Kind::rgba, m_hasAlpha = true; break;
        case QImage::Format_RGB888: m_kind = Kind::rgb; break;
        case QImage::Format_BGR888: m_kind = Kind::bgr; break;
        default: m_kind = Kind::unsupported; break;
        }
    }
    bool supported() const { return m_kind != Kind::unsupported; }
    // Nullopt for a pixel that is not fully opaque.
    std::optional<Rgb> read(int x, int y) const {
        const uchar* row = m_image.constScanLine(y);
        switch (m_kind) {
        case Kind::argb32: {
            const QRgb v = reinterpret_cast<const QRgb*>(row)[x];
            if (m_hasAlpha && qAlpha(v) != 255) return std::nullopt;
            return Rgb{uint8_t(qRed(v)), uint8_t(qGreen(v)), uint8_t(qBlue(v))};
        }
        case Kind::rgba: {
            const uchar* p = row + x * 4;
            if (m_hasAlpha && p[3] != 255) return std::nullopt;
            return Rgb{p[0], p[1], p[2]};
        }
        case Kind::rgb: {
            const uchar* p = row + x * 3;
            return Rgb{p[0], p[1], p[2]};
        }
        case Kind::bgr: {
            const uchar* p = row + x * 3;
            return Rgb{p[2], p[1], p[0]};
        }
        case Kind::unsupported: break;
        }
        return std::nullopt;
    }

private:
    enum class Kind { unsupported, argb32, rgba, rgb, bgr };
    const QImage& m_image;
    Kind m_kind = Kind::unsupported;
    bool m_hasAlpha = false;
};

bool isSimilar(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 19;
}

struct Sample {
    int64_t count = 0, flat = 0;
};
struct Bucket {
    std::unordered_map<uint32_t, Sample> samples;
    int64_t count = 0, edge = 0;
    uint64_t cells = 0;
};
struct Candidate {
    uint32_t key;
    Color color;
    ScreenPaletteLab lab;
    const Bucket* bucket;
};

double hueDifference(const ScreenPaletteLab& s, const ScreenPaletteLab& c) {
    const double d = std::atan2(s.b, s.a) - std::atan2(c.b, c.a);
    return std::atan2(std::sin(d), std::cos(d));
}

}  // namespace

std::optional<ScreenImagePalette> ScreenImagePalette::make(const QImage& sourceImage, const QImage* lighting) {
    const auto background = backgroundColor(lighting ? *lighting : sourceImage);
    if (!background) return std::nullopt;
    ScreenImagePalette palette{{}, *background};
    // Suggestions are offered as sRGB colours, so a picture in another space is sampled converted.
    const QImage source = inSRGB(sourceImage);
    const PixelReader reader(source);
    if (!reader.supported() || source.isNull()) return palette;

    const int width = source.width(), height = source.height();
    const int stride = std::max(int(std::ceil(std::sqrt(double(width) * double(height) * 7.62939453125e-6))), 1);
    std::unordered_map<uint32_t, Bucket> buckets;
    int64_t total = 0;
    for (int y = 0; y < height; y += stride) {
        for (int x = 0; x < width; x += stride) {
            const auto pixel = reader.read(x, y);
            if (!pixel) continue;
            const uint32_t key = uint32_t(pixel->r >> 4) << 8 | uint32_t(pixel->g >> 4) << 4 | uint32_t(pixel->b >> 4);
            Bucket& bucket = buckets[key];
            Sample& sample = bucket.samples[uint32_t(pixel->r) << 16 | uint32_t(pixel->g) << 8 | pixel->b];
            ++sample.count;
            const auto right = reader.read(std::min(x + 1, width - 1), y);
            if (right && isSimilar(*pixel, *right)) {
                const auto below = reader.read(x, std::min(y + 1, height - 1));
                if (below && isSimilar(*pixel, *below)) ++sample.flat;
            }
            ++bucket.count;
            if (!(x >= stride && y >= stride && x + stride < width && y + stride < height)) ++bucket.edge;
            const int gridRow = std::min(8 * y / height, 7), gridColumn = std::min(8 * x / width, 7);
            bucket.cells |= uint64_t(1) << (gridRow * 8 + gridColumn);
            ++total;
        }
    }

    std::vector<Candidate> candidates;
    candidates.reserve(buckets.size());
    for (const auto& [key, bucket] : buckets) {
        uint32_t best = 0;
        const Sample* bestSample = nullptr;
        for (const auto& [value, sample] : bucket.samples) {
            const bool better = !bestSample || sample.count > bestSample->count ||
                                (sample.count == bestSample->count &&
                                 (sample.flat > bestSample->flat || (sample.flat == bestSample->flat && value < best)));
            if (better) best = value, bestSample = &sample;
        }
        const Color color = Color::srgb(((best >> 16) & 0xff) / 255.0, ((best >> 8) & 0xff) / 255.0, (best & 0xff) / 255.0);
        candidates.push_back({key, color, ScreenPaletteLab(color), &bucket});
    }
    auto score = [](const Candidate& c) {
        const int cells = std::min(std::popcount(c.bucket->cells), 12);
        return std::min(c.lab.chroma(), 0.25) * std::sqrt(double(c.bucket->count)) * (1 + cells / 12.0);
    };
    std::vector<Candidate> byScore = candidates;
    std::sort(byScore.begin(), byScore.end(), [&](const Candidate& a, const Candidate& b) {
        const double sa = score(a), sb = score(b);
        return sa != sb ? sa > sb : a.key < b.key;
    });
    const Candidate* edgeCandidate = nullptr;
    for (const auto& c : candidates) {
        if (!edgeCandidate) {
            edgeCandidate = &c;
            continue;
        }
        const Bucket &a = *c.bucket, &b = *edgeCandidate->bucket;
        if (a.edge != b.edge ? a.edge > b.edge : a.count != b.count ? a.count > b.count : c.key < edgeCandidate->key)
            edgeCandidate = &c;
    }

    const int64_t minimumCount = total < 3000 ? 3 : total / 1000;
    std::vector<const Candidate*> selected;
    for (const auto& c : byScore) {
        if (selected.size() == 7) break;
        if (c.lab.chroma() <= 0.045 || c.bucket->count < minimumCount) continue;
        const bool distinct = std::all_of(selected.begin(), selected.end(), [&](const Candidate* s) {
            return s->lab.distance(c.lab) > 0.055 &&
                   (std::abs(s->lab.l - c.lab.l) > 0.45 || std::abs(hueDifference(s->lab, c.lab)) > 0.3);
        });
        if (distinct) selected.push_back(&c);
    }
    if (edgeCandidate && std::none_of(selected.begin(), selected.end(), [&](const Candidate* s) {
            return s->lab.distance(edgeCandidate->lab) <= 0.09;
        }))
        selected.push_back(edgeCandidate);
    for (const auto* c : selected) palette.suggestions.push_back(c->color);
    return palette;
}

// MARK: - Requests

// The process-wide worker: started requests wait in a weak list until the one drain block on the
// serial queue takes them, so a request whose owners let go before its turn is never computed.
struct ScreenImagePaletteWorker {
    static ScreenImagePaletteWorker& shared() {
        static ScreenImagePaletteWorker worker;
        return worker;
    }
    std::mutex lock;
    std::list<std::weak_ptr<ScreenImagePaletteRequest>> pending;
    bool scheduled = false;
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::makeSerial("com.pivora.screen-palette");

    void drain() {
        for (;;) {
            std::shared_ptr<ScreenImagePaletteRequest> request;
            {
                std::lock_guard guard(lock);
                while (!request && !pending.empty()) {
                    request = pending.front().lock();
                    pending.pop_front();
                }
                if (!request) {
                    scheduled = false;
                    return;
                }
            }
            request->run();
        }
    }
};

std::shared_ptr<ScreenImagePaletteRequest> ScreenImagePaletteRequest::make(const ImageRef& image,
                                                                           const ImageRef& lightingImage, ImageRef source) {
    return std::make_shared<ScreenImagePaletteRequest>(image, lightingImage, std::move(source));
}

ScreenImagePaletteRequest::ScreenImagePaletteRequest(const ImageRef& image, const ImageRef& lighting, ImageRef source)
    : image(image), lightingImage(lighting), m_source(std::move(source)) {}

void ScreenImagePaletteRequest::start() {
    auto& worker = ScreenImagePaletteWorker::shared();
    bool wasScheduled = false;
    {
        std::lock_guard guard(worker.lock);
        if (m_started) return;
        m_started = true;
        worker.pending.push_back(weak_from_this());
        wasScheduled = worker.scheduled;
        worker.scheduled = true;
    }
    if (!wasScheduled) worker.queue->async([&worker] { worker.drain(); });
}

bool ScreenImagePaletteRequest::started() const {
    std::lock_guard guard(ScreenImagePaletteWorker::shared().lock);
    return m_started;
}

void ScreenImagePaletteRequest::run() {
    std::optional<ScreenImagePalette> palette;
    if (auto picture = image.lock()) {
        const ImageRef sampled = m_source ? m_source : picture;
        const auto lighting = lightingImage.lock();
        if (!sampled->isNull()) palette = ScreenImagePalette::make(*sampled, lighting.get());
    }
    m_source.reset();
    std::weak_ptr<ScreenImagePaletteRequest> weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf, palette] {
        if (auto self = weakSelf.lock()) self->deliver(palette);
    });
}

void ScreenImagePaletteRequest::deliver(std::optional<ScreenImagePalette> palette) {
    m_result = std::move(palette);
    m_completed = true;
    std::map<const void*, Callback> callbacks;
    {
        std::lock_guard guard(m_observerLock);
        callbacks.swap(m_observers);
    }
    for (const auto& [observer, callback] : callbacks) callback(m_result);
}

void ScreenImagePaletteRequest::observe(const void* observer, Callback callback) {
    if (m_completed) {
        callback(m_result);
        return;
    }
    std::lock_guard guard(m_observerLock);
    m_observers[observer] = std::move(callback);
}

void ScreenImagePaletteRequest::removeObserver(const void* observer) {
    std::lock_guard guard(m_observerLock);
    m_observers.erase(observer);
}

bool ScreenImagePaletteRequest::isObservedBy(const void* observer) const {
    std::lock_guard guard(m_observerLock);
    return m_observers.count(observer) > 0;
}

}  // namespace pivora

// MARK: - Screen pictures

#include "model/materials/MaterialContentsApplying.h"
#include "platform/scenegraph/ImageData.h"

namespace pivora {

namespace {
struct ScreenImageRegistry {
    std::mutex lock;
    std::map<const ImageData*, std::pair<std::weak_ptr<const ImageData>, std::weak_ptr<const QImage>>> entries;
    static ScreenImageRegistry& shared() {
        static ScreenImageRegistry registry;
        return registry;
    }
};
}  // namespace

std::shared_ptr<const ImageData> screenImageData(const ImageRef& image) {
    if (!image) return nullptr;
    auto pixels = imageDataFromImage(*image, "screen image");
    auto& registry = ScreenImageRegistry::shared();
    std::lock_guard guard(registry.lock);
    std::erase_if(registry.entries, [](const auto& entry) { return entry.second.first.expired() || entry.second.second.expired(); });
    registry.entries[pixels.get()] = {pixels, image};
    return pixels;
}

ImageRef screenImageSource(const ImageData* pixels) {
    if (!pixels) return nullptr;
    auto& registry = ScreenImageRegistry::shared();
    std::lock_guard guard(registry.lock);
    auto it = registry.entries.find(pixels);
    if (it == registry.entries.end() || it->second.first.expired()) return nullptr;
    return it->second.second.lock();
}

std::shared_ptr<PreparedScreenImage> PreparedScreenImage::make(const ImageRef& image) {
    return std::make_shared<PreparedScreenImage>(
        PreparedScreenImage{image, screenImageData(image), nullptr, std::nullopt, ScreenImagePaletteRequest::make(image)});
}

}  // namespace pivora
