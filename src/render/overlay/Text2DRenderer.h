// The overlay renderer: turns a document's two-dimensional overlays (text, still images and video
// posters or frames) into render units for a scene time, lays them out on a canvas of any size and
// draws them with a QPainter. The canvas, still exports and movie frames all draw overlays through
// it, so an overlay looks the same everywhere.
//
// Overlays are authored in design points on a reference canvas whose shorter side is 1080 points;
// a canvas of W × H draws them at render scale max(min(W, H) / 1080, 0.0001). An overlay's x and y
// are offsets of its centre from the canvas centre, y pointing up. Layout items hold their box in
// the painter's own coordinates (origin top left, y down).
//
// Work passes through three values: a RenderUnit (one overlay as it looks at one time), a
// LayoutItem (that unit measured and placed for one canvas size), and drawing. The renderer keeps no
// per-document state; three process-wide caches (measured text sizes, rasters, decoded images),
// each thread-safe and bounded by count and cost, let unchanged overlays skip measuring and
// rasterising. Every key starts with the caller's cache namespace (the document id), so two
// documents never share entries. Any thread with a painter may draw.
#pragma once

#include "model/overlays/Text2DUnit.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class PivoraState;

// A decoded video frame of an overlay video at one time.
struct OverlayMediaFrame {
    QImage image;
    Uuid sourceID;  // the embedded video's id
    double time = 0;

    // "<source id>-<time × 600000 rounded>".
    std::string cacheKey() const;
    friend bool operator==(const OverlayMediaFrame& a, const OverlayMediaFrame& b) {
        return a.sourceID == b.sourceID && a.time == b.time && a.image.cacheKey() == b.image.cacheKey();
    }
};

// What a video overlay shows: a decoded frame, its poster (the item's image data) while the frame
// is loading, or nothing when the video cannot be read.
struct OverlayMediaSample {
    enum class Kind { frame, loadingPoster, unavailable };
    Kind kind = Kind::loadingPoster;
    std::optional<OverlayMediaFrame> frame;

    static OverlayMediaSample poster() { return {}; }
    static OverlayMediaSample unavailable() { return {Kind::unavailable, std::nullopt}; }
    static OverlayMediaSample of(OverlayMediaFrame f) { return {Kind::frame, std::move(f)}; }
    friend bool operator==(const OverlayMediaSample&, const OverlayMediaSample&) = default;
};

namespace Text2DRenderer {

struct AnimationContext {
    Text2DUnit sourceUnit;  // the overlay as stored, before evaluation
    double sceneTime = 0;
    double minimumEntranceOpacity = 0;  // 0...1; nothing entering is drawn more transparent
    friend bool operator==(const AnimationContext&, const AnimationContext&) = default;
};

struct RenderUnit {
    Text2DUnit unit;  // evaluated for the time
    std::vector<double> letterSpacingMeasurementValues{0};
    std::optional<AnimationContext> animationContext;
    OverlayMediaSample mediaSample;
    friend bool operator==(const RenderUnit&, const RenderUnit&) = default;
};

// The text attributes of a text item (empty font family for images).
struct TextAttributes {
    std::string fontFamily;  // resolved family; empty: not a text item
    bool bold = false;
    bool italic = false;
    double fontSize = 0;     // canvas points
    double kern = 0;         // canvas points between characters
    QColor foreground;
    Text2DHorizontalAlignment alignment = Text2DHorizontalAlignment::center;
    double lineHeight = 1;   // fixed line height, canvas points
    bool shadow = false;
    double shadowAlpha = 0;
    QPointF shadowOffset;    // canvas points, painter coordinates (y down)
    double shadowBlur = 0;
    bool isText() const { return !fontFamily.empty(); }
};

struct LayoutItem {
    Text2DUnit unit;
    OverlayMediaSample mediaSample;
    std::vector<double> letterSpacingMeasurementValues{0};
    std::optional<AnimationContext> animationContext;
    TextAttributes attributes;
    QRectF rect;    // the box before the item's own scale
    QPointF center;
    double renderScale = 1;
    std::string cacheNamespace;
};

struct RasterizedImage {
    QImage image;       // device pixel ratio = the raster scale
    double padding = 0; // canvas points of empty border on every side
    QSizeF size;        // point size, padding included
};

double renderScaleFor(QSizeF canvas);
std::vector<double> normalizedLetterSpacingValues(std::vector<double> values);

// One render unit per overlay at the time; `frames` are decoded video frames by overlay id.
std::vector<RenderUnit> makeRenderUnits(const std::vector<Text2DUnit>& units,
                                        const std::map<Uuid, OverlayMediaFrame>& frames, double sceneTime);
// One layout item per render unit, in the same order, for a canvas of that size.
std::vector<LayoutItem> layoutItems(const std::vector<RenderUnit>& units, const std::string& cacheNamespace,
                                    QSizeF canvas);
// The stored overlays as they are (no time), laid out.
std::vector<LayoutItem> layoutStaticItems(const std::vector<Text2DUnit>& units, const std::string& cacheNamespace,
                                          QSizeF canvas);

// Draws one item with the compositing operation; an item that cannot be drawn is skipped.
void drawLayoutItem(QPainter& painter, const LayoutItem& item,
                    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
void drawLayoutItems(QPainter& painter, const std::vector<LayoutItem>& items,
                     QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

// The raster operations, shared by the slice and reveal routes.
double rasterPadding(const LayoutItem& item, double extraPadding);
double rasterScale(const QPainter* painter, const LayoutItem& item, QSizeF rasterSize);
QRectF rasterDrawRect(const LayoutItem& item, double padding);
std::optional<RasterizedImage> rasterize(const QPainter* painter, const LayoutItem& item, double extraPadding);
// The decoded picture of the item's image data (cached), or a null image.
QImage cachedImage(const LayoutItem& item);
// The item's text (with line backgrounds) into a rectangle of the painter.
void drawText(QPainter& painter, const LayoutItem& item, QRectF rect);
// The text centred on the item's centre, scaled by its scale and faded by alpha as one layer.
void drawTextItem(QPainter& painter, const LayoutItem& item, double alpha);

// A Gaussian blur of a premultiplied image (radius = standard deviation in pixels).
QImage gaussianBlurred(const QImage& image, double radius);

// Cache sizes, for tests.
std::size_t rasterCacheCount();
std::size_t imageCacheCount();
std::size_t measurementCacheCount();

}  // namespace Text2DRenderer

// The frame composition of exports: overlays placed behind the devices go under what the frame
// already holds (destination-over, top-most first), overlays in front go over it (source-over).
// Items that the 3D scene draws are left out. `logicalSize` is the canvas the overlays are laid out
// in (empty: the frame's pixel size). Returns whether anything was drawn.
struct OverlayFrameContent {
    std::vector<Text2DUnit> units;  // the document's overlays
    double totalDuration = 0;
    std::string cacheNamespace;     // the document id
    bool empty() const { return units.empty(); }
};
// What a document's frames need, copied from its state on the main thread.
OverlayFrameContent overlayFrameContent(const PivoraState& state);
//
// `sceneAlone`, when given, is the same frame drawn without the scene's background (clear there):
// overlays placed behind the devices then go between the scene and its background, which is
// recovered from the two pictures, instead of only showing where the frame is clear.
bool compositeOverlays(QImage& frame, const OverlayFrameContent& content, double sceneTime,
                       QSizeF logicalSize = {}, const std::map<Uuid, OverlayMediaFrame>& frames = {},
                       const QImage* sceneAlone = nullptr);
// Whether an overlay placed behind the devices is drawn in 2D at the time (a frame then wants the
// scene drawn without its background as well).
bool hasBehindOverlaysAt(const OverlayFrameContent& content, double sceneTime);

}  // namespace pivora
