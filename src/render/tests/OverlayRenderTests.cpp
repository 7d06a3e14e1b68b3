// The overlay renderer: layout on canvases of different sizes, drawing text and images where they
// are placed, the caches, the frame composition of exports (behind and in front), the glass reveal,
// text slices, and a movie whose frames carry an image and a fading text overlay.
#include "MovieProbe.h"
#include "TestVideos.h"

#include "model/overlays/Text2DEvaluation.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "render/OffscreenMovieRenderer.h"
#include "render/overlay/GlassReveal.h"
#include "render/overlay/Text2DRenderer.h"
#include "render/overlay/TextSlices.h"

#include <QBuffer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/TestImages.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;
using namespace Text2DRenderer;

// Fonts need a GUI application.
void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "pivora_render_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}


Text2DUnit textOverlay(const std::string& text) {
    Text2DUnit u;
    u.text = text;
    u.duration = 5;
    u.fontSize = 120;
    return u;
}

Text2DUnit imageOverlay(QColor colour, double side) {
    Text2DUnit u;
    u.contentKind = Text2DContentKind::image;
    u.imageData = testing::flatPNG(colour, 8);
    u.imageWidth = side;
    u.imageHeight = side;
    u.duration = 5;
    return u;
}

// Placed at (x, y) for its whole span.
Text2DUnit at(Text2DUnit u, double x, double y) {
    u.x = u.xEnd = x;
    u.y = u.yEnd = y;
    return u;
}

QImage transparentCanvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage drawn(const std::vector<Text2DUnit>& units, int w, int h, double time = 1, const std::string& ns = "doc") {
    QImage image = transparentCanvas(w, h);
    QPainter painter(&image);
    drawLayoutItems(painter, layoutItems(makeRenderUnits(units, {}, time), ns, QSizeF(w, h)));
    painter.end();
    return image;
}

// The share of opaque-ish pixels in a rectangle.
double coverage(const QImage& image, QRect area, int minimumAlpha = 128) {
    int covered = 0, total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            ++total;
            if (qAlpha(image.pixel(x, y)) >= minimumAlpha) ++covered;
        }
    return total ? double(covered) / total : 0;
}

TEST(OverlayLayout, RenderScaleFollowsTheShorterSideAndImagesDefaultToThreeByTwoHundred) {
    ensureGuiApplication();
    struct Case {
        QSizeF canvas;
        double scale;
        double maximumWidth;
    } cases[] = {{{1920, 1080}, 1, 1880}, {{1080, 1920}, 1, 1040}, {{540, 960}, 0.5, 520}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(renderScaleFor(c.canvas), c.scale);
        // A long text wraps at the maximum width.
        auto long_ = textOverlay(std::string(400, 'W'));
        const auto items = layoutStaticItems({long_}, "doc", c.canvas);
        EXPECT_LE(items[0].rect.width(), c.maximumWidth + 1e-9);
    }
    Text2DUnit image;
    image.contentKind = Text2DContentKind::image;
    const auto items = layoutStaticItems({image}, "doc", QSizeF(540, 960));
    EXPECT_DOUBLE_EQ(items[0].rect.width(), 150);
    EXPECT_DOUBLE_EQ(items[0].rect.height(), 100);
    // Position: offsets of the centre from the canvas centre, y up.
    image.x = 100;
    image.y = 200;
    const auto moved = layoutStaticItems({image}, "doc", QSizeF(540, 960));
    EXPECT_DOUBLE_EQ(moved[0].center.x(), 270 + 50);
    EXPECT_DOUBLE_EQ(moved[0].center.y(), 480 - 100);

    // Fixed box sides are used as they are; an empty automatic text is still at least 1 × 1.
    auto boxed = textOverlay("Hello there, world");
    boxed.textBoxWidth = 300;
    boxed.textBoxHeight = 90;
    auto empty = textOverlay("");
    const auto texts = layoutStaticItems({boxed, empty}, "doc", QSizeF(1920, 1080));
    EXPECT_EQ(texts[0].rect.size(), QSizeF(300, 90));
    EXPECT_GE(texts[1].rect.width(), 1);
    EXPECT_GE(texts[1].rect.height(), 1);
    // A fixed width wraps the text, and the height comes from measuring at that width.
    auto narrow = textOverlay("Hello there, world");
    narrow.textBoxWidth = 200;
    const auto wrapped = layoutStaticItems({narrow, textOverlay("Hello there, world")}, "doc", QSizeF(1920, 1080));
    EXPECT_EQ(wrapped[0].rect.width(), 200);
    EXPECT_GT(wrapped[0].rect.height(), wrapped[1].rect.height() * 1.5);
}

TEST(OverlayLayout, AnAnimatedLetterSpacingKeepsTheWidestBoxAndAMissingFontFallsBack) {
    ensureGuiApplication();
    auto spaced = textOverlay("Spacing");
    spaced.letterSpacing = 0;
    spaced.letterSpacingEnd = 30;
    auto still = textOverlay("Spacing");
    const auto atStart = layoutItems(makeRenderUnits({spaced, still}, {}, 0), "doc", QSizeF(1920, 1080));
    const auto atEnd = layoutItems(makeRenderUnits({spaced}, {}, 5), "doc", QSizeF(1920, 1080));
    EXPECT_GT(atStart[0].rect.width(), atStart[1].rect.width() + 100) << "measured at the widest spacing";
    EXPECT_EQ(atStart[0].rect.size(), atEnd[0].rect.size()) << "one box for the whole animation";

    auto missing = textOverlay("Fallback");
    missing.fontName = "NoSuchFontAnywhere-Bold";
    const auto items = layoutStaticItems({missing}, "doc", QSizeF(1920, 1080));
    EXPECT_TRUE(items[0].attributes.isText());
    EXPECT_TRUE(items[0].attributes.bold);
    EXPECT_GT(items[0].rect.width(), 100);
    const QImage image = drawn({missing}, 1920, 1080);
    EXPECT_GT(coverage(image, items[0].rect.toAlignedRect(), 200), 0.1) << "drawn in the fallback font";
}

TEST(OverlayDrawing, TextAndImagesAppearWhereTheyArePlacedWithTheirOpacityScaleAndCorners) {
    ensureGuiApplication();
    auto title = at(textOverlay("HELLO"), 0, 300);  // above the centre
    title.fillColorHex = "#FF0000";
    auto picture = at(imageOverlay(QColor(0, 0, 255), 200), -600, -300);
    const QImage image = drawn({title, picture}, 1920, 1080);
    const auto items = layoutStaticItems({title, picture}, "doc", QSizeF(1920, 1080));
    const QRect textBox = items[0].rect.toAlignedRect();
    EXPECT_LT(textBox.center().y(), 540 - 250);
    EXPECT_GT(coverage(image, textBox, 200), 0.15);
    const QColor glyph = [&] {
        for (int y = textBox.top(); y <= textBox.bottom(); ++y)
            for (int x = textBox.left(); x <= textBox.right(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) return QColor(image.pixel(x, y));
        return QColor();
    }();
    EXPECT_EQ(glyph, QColor(255, 0, 0));
    // The picture fills its 200-point square at (-600, -300) from the centre.
    EXPECT_EQ(QColor(image.pixel(960 - 600, 540 + 300)), QColor(0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(960 - 600 - 110, 540 + 300)), 0);
    EXPECT_EQ(qAlpha(image.pixel(960 - 600 + 110, 540 + 300)), 0);

    // Opacity, its edge values, and a scale about the centre.
    struct Case {
        double opacity;
        double scale;
        int expectedAlpha;  // at the centre of the picture
        int alphaAt130;     // 130 points right of its centre
    } cases[] = {{1, 1, 255, 0}, {0.5, 1, 128, 0}, {0, 1, 0, 0}, {1.5, 1, 255, 0},
                 {std::nan(""), 1, 0, 0}, {1, 2, 255, 255}, {1, -1, 255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.opacity) + " × " + std::to_string(c.scale));
        auto p = imageOverlay(QColor(0, 0, 255), 200);
        p.opacity = p.opacityEnd = c.opacity;
        p.scale = p.scaleEnd = c.scale;
        const QImage one = drawn({p}, 1920, 1080);
        EXPECT_NEAR(qAlpha(one.pixel(960, 540)), c.expectedAlpha, 2);
        EXPECT_NEAR(qAlpha(one.pixel(960 + 130, 540)), c.alphaAt130, 2);
    }

    // A corner radius above half the side clips to a capsule: the corners stay clear.
    auto rounded = imageOverlay(QColor(0, 255, 0), 200);
    rounded.imageCornerRadius = 500;
    const QImage capsule = drawn({rounded}, 1920, 1080);
    EXPECT_EQ(qAlpha(capsule.pixel(960 - 97, 540 - 97)), 0);
    EXPECT_EQ(qAlpha(capsule.pixel(960, 540)), 255);
    EXPECT_EQ(qAlpha(capsule.pixel(960 - 97, 540)), 255);
}

TEST(OverlayDrawing, LineBackgroundsShadowsAndBlurUseTheRasterRoute) {
    ensureGuiApplication();
    auto boxed = textOverlay("Boxed words");
    boxed.textBackgroundEnabled = true;
    boxed.textBackgroundColorHex = "#00FF00";
    boxed.fillColorHex = "#000000";
    const QImage image = drawn({boxed}, 1920, 1080);
    const auto item = layoutStaticItems({boxed}, "doc", QSizeF(1920, 1080))[0];
    // The line box covers the line: its corner is the background colour.
    const QPoint corner = item.rect.toAlignedRect().topLeft() + QPoint(3, 3);
    EXPECT_EQ(QColor(image.pixel(corner)), QColor(0, 255, 0));

    auto shadowed = textOverlay("Shadow");
    shadowed.shadowEnabled = true;
    shadowed.shadowOpacity = 1;
    shadowed.shadowBlur = 0;
    shadowed.shadowOffsetX = 20;
    shadowed.shadowOffsetY = -20;  // down and to the right
    auto plain = textOverlay("Shadow");
    const QImage withShadow = drawn({shadowed}, 1920, 1080);
    const QImage without = drawn({plain}, 1920, 1080);
    int darkOnly = 0;
    for (int y = 0; y < 1080; y += 2)
        for (int x = 0; x < 1920; x += 2)
            if (qAlpha(without.pixel(x, y)) == 0 && qAlpha(withShadow.pixel(x, y)) > 200 &&
                qRed(withShadow.pixel(x, y)) < 40)
                ++darkOnly;
    EXPECT_GT(darkOnly, 50) << "the shadow falls beside the glyphs";

    auto blurred = textOverlay("Blur");
    blurred.textBlur = blurred.textBlurEnd = 12;
    const QImage soft = drawn({blurred}, 1920, 1080);
    const QImage sharp = drawn({textOverlay("Blur")}, 1920, 1080);
    auto partial = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) {
                const int a = qAlpha(img.pixel(x, y));
                if (a > 10 && a < 245) ++n;
            }
        return n;
    };
    EXPECT_GT(partial(soft), 3 * partial(sharp)) << "the blur softens every edge";
}

TEST(OverlayCaches, RastersAreKeptPerDocumentAndReusedWhenAnOverlayOnlyMoves) {
    ensureGuiApplication();
    auto picture = imageOverlay(QColor(10, 20, 30), 150);
    picture.shadowEnabled = true;  // drawn through a raster
    const auto rasters = rasterCacheCount();
    const auto images = imageCacheCount();
    drawn({picture}, 640, 360, 1, "first");
    EXPECT_EQ(rasterCacheCount(), rasters + 1);
    EXPECT_EQ(imageCacheCount(), images + 1);
    auto moved = at(picture, 120, 0);
    drawn({moved}, 640, 360, 1, "first");
    EXPECT_EQ(rasterCacheCount(), rasters + 1) << "a move reuses the raster";
    drawn({picture}, 640, 360, 1, "second");
    EXPECT_EQ(rasterCacheCount(), rasters + 2) << "another document has its own entries";
    EXPECT_EQ(imageCacheCount(), images + 2);
    auto replaced = picture;
    replaced.imageRevision = Uuid::random();
    drawn({replaced}, 640, 360, 1, "first");
    EXPECT_EQ(imageCacheCount(), images + 3) << "a new picture revision decodes again";

    auto video = imageOverlay(QColor(10, 20, 30), 150);
    video.shadowEnabled = true;
    video.overlayVideo = EmbeddedOverlayVideo{};
    const auto before = rasterCacheCount();
    OverlayMediaFrame frame{transparentCanvas(4, 4), video.overlayVideo->id, 0.5};
    frame.image.fill(QColor(255, 255, 0));
    QImage canvas = transparentCanvas(640, 360);
    QPainter painter(&canvas);
    drawLayoutItems(painter, layoutItems(makeRenderUnits({video}, {{video.id, frame}}, 1), "first", QSizeF(640, 360)));
    painter.end();
    EXPECT_EQ(rasterCacheCount(), before) << "video frames are never cached";
    EXPECT_EQ(QColor(canvas.pixel(320, 180)), QColor(255, 255, 0)) << "the decoded frame is drawn";
    // A video that cannot be read draws nothing; one still loading shows its poster.
    RenderUnit unavailable = makeRenderUnits({video}, {}, 1)[0];
    unavailable.mediaSample = OverlayMediaSample::unavailable();
    QImage empty = transparentCanvas(640, 360);
    QPainter p2(&empty);
    drawLayoutItems(p2, layoutItems({unavailable}, "first", QSizeF(640, 360)));
    p2.end();
    EXPECT_EQ(qAlpha(empty.pixel(320, 180)), 0);
    EXPECT_EQ(QColor(drawn({video}, 640, 360, 1, "first").pixel(320, 180)), QColor(10, 20, 30));
}

TEST(OverlayComposition, FrontOverlaysCoverTheFrameAndBehindOverlaysGoBetweenTheSceneAndItsBackground) {
    ensureGuiApplication();
    auto front = at(imageOverlay(QColor(255, 0, 0), 300), -300, 0);
    auto behind = at(imageOverlay(QColor(0, 255, 0), 300), 300, 0);
    behind.renderPlacement = Text2DRenderPlacement::behind3DDevices;
    auto in3D = imageOverlay(QColor(0, 0, 255), 300);
    in3D.rendersIn3D = true;
    auto later = imageOverlay(QColor(255, 255, 255), 300);
    later.start = 10;
    OverlayFrameContent content{{front, behind, in3D, later}, 20, "doc"};
    // A frame: opaque grey on the left half, clear on the right.
    QImage frame(1920, 1080, QImage::Format_RGBA8888);
    frame.fill(Qt::transparent);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 960 + 400; ++x) frame.setPixelColor(x, y, QColor(128, 128, 128));
    ASSERT_TRUE(compositeOverlays(frame, content, 1));
    EXPECT_EQ(frame.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(frame.pixelColor(960 - 300, 540), QColor(255, 0, 0)) << "in front of the scene";
    EXPECT_EQ(frame.pixelColor(960 + 300 - 100, 540), QColor(128, 128, 128)) << "behind the opaque scene";
    EXPECT_EQ(frame.pixelColor(960 + 300 + 100, 540), QColor(0, 255, 0)) << "behind, where the scene is clear";
    EXPECT_EQ(frame.pixelColor(960, 540), QColor(128, 128, 128)) << "items the 3D scene draws stay out";

    // With the scene drawn again without its background, overlays behind the devices go between the
    // scene and the background: over the grey background, still under the scene's own pixels.
    QImage withBackground(400, 200, QImage::Format_RGBA8888), sceneAlone(400, 200, QImage::Format_RGBA8888);
    withBackground.fill(QColor(128, 128, 128));
    sceneAlone.fill(Qt::transparent);
    for (int y = 50; y < 150; ++y)
        for (int x = 150; x < 250; ++x) {
            withBackground.setPixelColor(x, y, QColor(255, 0, 0));
            sceneAlone.setPixelColor(x, y, QColor(255, 0, 0));
        }
    // A half-covered pixel: half red scene over the grey.
    withBackground.setPixelColor(250, 100, QColor(192, 64, 64));
    sceneAlone.setPixelColor(250, 100, QColor(255, 0, 0, 128));
    OverlayFrameContent under{{imageOverlay(QColor(0, 255, 0), 1080)}, 5, "doc"};
    under.units[0].renderPlacement = Text2DRenderPlacement::behind3DDevices;
    EXPECT_TRUE(hasBehindOverlaysAt(under, 1));
    ASSERT_TRUE(compositeOverlays(withBackground, under, 1, {}, {}, &sceneAlone));
    EXPECT_EQ(withBackground.pixelColor(200, 100), QColor(255, 0, 0)) << "the scene stays in front";
    EXPECT_EQ(withBackground.pixelColor(120, 100), QColor(0, 255, 0)) << "the overlay covers the background";
    EXPECT_EQ(withBackground.pixelColor(20, 100), QColor(128, 128, 128)) << "the background beyond the overlay";
    const QColor blended = withBackground.pixelColor(250, 100);
    EXPECT_NEAR(blended.red(), 128, 3);
    EXPECT_NEAR(blended.green(), 127, 3) << "half the overlay through the half-covered pixel";

    // Logical size: a 960 × 540 layout on a 1920 × 1080 frame draws everything twice as large.
    QImage big(1920, 1080, QImage::Format_RGBA8888);
    big.fill(Qt::transparent);
    OverlayFrameContent single{{imageOverlay(QColor(255, 0, 0), 300)}, 5, "doc"};
    compositeOverlays(big, single, 1, QSizeF(960, 540));
    EXPECT_EQ(big.pixelColor(960 + 140, 540).alpha(), 255) << "150 design points at scale 0.5, doubled";
    EXPECT_EQ(big.pixelColor(960 + 160, 540).alpha(), 0);

    // Nothing shown at the time: the frame is left as it is.
    QImage untouched(64, 64, QImage::Format_RGBA8888);
    untouched.fill(QColor(1, 2, 3));
    EXPECT_FALSE(compositeOverlays(untouched, content, 30));
    // An overlay that ends with the timeline is drawn on its last frame.
    auto ending = imageOverlay(QColor(255, 0, 0), 300);
    ending.start = 2;
    ending.duration = 3;
    OverlayFrameContent last{{ending}, 5, "doc"};
    EXPECT_TRUE(compositeOverlays(untouched, last, 5));
}

TEST(GlassReveal, StartsInvisibleEndsUntouchedAndFailsOnABadContentRect) {
    QImage picture(60, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 50, 50));
    const QRect content(0, 0, 60, 40);
    auto zero = applyGlassReveal(picture, content, 0, 100, 52);
    ASSERT_TRUE(std::holds_alternative<ImageRevealRaster>(zero));
    const QImage atZero = std::get<ImageRevealRaster>(zero).image;
    for (int y = 0; y < atZero.height(); y += 3)
        for (int x = 0; x < atZero.width(); x += 3) ASSERT_EQ(qAlpha(atZero.pixel(x, y)), 0);
    auto done = applyGlassReveal(picture, content, 1, 100, 52);
    EXPECT_EQ(std::get<ImageRevealRaster>(done).image, picture);
    // Late in the reveal the whole picture is covered and no longer faded in.
    const QImage late = std::get<ImageRevealRaster>(applyGlassReveal(picture, content, 0.97, 0, 52)).image;
    EXPECT_GT(qAlpha(late.pixel(2, 2)), 240);
    EXPECT_GT(qAlpha(late.pixel(30, 20)), 240);
    // Midway the lens is smaller than the picture: its corners are still clear.
    const QImage early = std::get<ImageRevealRaster>(applyGlassReveal(picture, content, 0.05, 100, 52)).image;
    EXPECT_LT(qAlpha(early.pixel(1, 1)), 10);
    EXPECT_GT(qAlpha(early.pixel(30, 20)), 200);
    auto bad = applyGlassReveal(picture, QRect(50, 0, 20, 40), 0.5, 100, 52);
    ASSERT_TRUE(std::holds_alternative<ImageGlassRevealFailure>(bad));
    EXPECT_EQ(std::get<ImageGlassRevealFailure>(bad), ImageGlassRevealFailure::invalidExtent);
}

TEST(GlassReveal, AnImageOverlayEntersThroughTheLensAndIsPlainAfterwards) {
    ensureGuiApplication();
    auto picture = imageOverlay(QColor(0, 0, 255), 400);
    picture.imageGlassRevealEnabled = true;
    picture.imageGlassRevealDuration = 1;
    EXPECT_EQ(qAlpha(drawn({picture}, 1920, 1080, 0).pixel(960, 540)), 0) << "nothing at progress 0";
    const QImage during = drawn({picture}, 1920, 1080, 0.1);
    EXPECT_GT(qAlpha(during.pixel(960, 540)), 200);
    EXPECT_EQ(qAlpha(during.pixel(960 - 195, 540 - 195)), 0) << "the lens has not reached the corners";
    const QImage after = drawn({picture}, 1920, 1080, 1.5);
    EXPECT_EQ(QColor(after.pixel(960 - 195, 540 - 195)), QColor(0, 0, 255));
}

TEST(TextSlices, WordsCharactersAndLinesAreCutWithMasksAndTheLastWordMarked) {
    ensureGuiApplication();
    auto two = textOverlay("Hello world");
    auto item = layoutStaticItems({two}, "doc", QSizeF(1920, 1080))[0];
    const auto words = makeTextSlices(item, Text2DAnimationSplit::word, false, std::nullopt);
    ASSERT_EQ(words.size(), 3u) << "the space is a slice of its own";
    EXPECT_LT(words[0].layoutRect.right(), words[2].layoutRect.left() + 1);
    EXPECT_FALSE(words[0].maskRect);
    const auto clipped = makeTextSlices(item, Text2DAnimationSplit::word, true, lastWordRange(two.text));
    ASSERT_TRUE(clipped[0].maskRect);
    EXPECT_DOUBLE_EQ(clipped[0].maskRect->width(), item.rect.width());
    EXPECT_FALSE(clipped[0].delaysAsLastWord);
    EXPECT_TRUE(clipped[2].delaysAsLastWord);
    EXPECT_EQ(makeTextSlices(item, Text2DAnimationSplit::character, false, std::nullopt).size(), 11u);
    // A line holding the last word is cut before it and at it.
    const auto lines = makeTextSlices(item, Text2DAnimationSplit::line, false, lastWordRange(two.text));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].delaysAsLastWord);
    EXPECT_EQ(makeTextSlices(item, Text2DAnimationSplit::line, false, std::nullopt).size(), 1u);
    // Long texts split by character are cut by word.
    auto exactly200 = textOverlay(std::string(200, 'a'));
    auto over200 = textOverlay(std::string(100, 'a') + " " + std::string(100, 'b'));
    EXPECT_EQ(makeTextSlices(layoutStaticItems({exactly200}, "doc", QSizeF(1920, 1080))[0],
                             Text2DAnimationSplit::character, false, std::nullopt).size(), 200u);
    EXPECT_EQ(makeTextSlices(layoutStaticItems({over200}, "doc", QSizeF(1920, 1080))[0],
                             Text2DAnimationSplit::character, false, std::nullopt).size(), 3u);
    EXPECT_TRUE(makeTextSlices(layoutStaticItems({textOverlay("")}, "doc", QSizeF(1920, 1080))[0],
                               Text2DAnimationSplit::word, false, std::nullopt).empty());
}

TEST(TextSlices, AFadeUpTextEntersWordByWordAndRestsInOnePiece) {
    ensureGuiApplication();
    auto title = textOverlay("One Two Three");
    title.applyAnimationPreset(Text2DAnimationPreset::fadeUp);
    title.animationDelay = 0;
    title.animationExit = Text2DAnimationExit::none;
    const auto item = layoutStaticItems({title}, "doc", QSizeF(1920, 1080))[0];
    const auto words = makeTextSlices(item, Text2DAnimationSplit::word, false, std::nullopt);
    ASSERT_EQ(words.size(), 5u);
    auto inside = [&](const QImage& image, const QRectF& r) { return coverage(image, r.translated(item.rect.topLeft()).toAlignedRect(), 100); };
    // Just after the start the first word is on its way and the last has not begun.
    const QImage early = drawn({title}, 1920, 1080, 0.12);
    EXPECT_EQ(inside(early, words[4].layoutRect), 0.0);
    const QImage rest = drawn({title}, 1920, 1080, 3);
    const QImage plain = drawn({textOverlay("One Two Three")}, 1920, 1080, 3);
    EXPECT_GT(inside(rest, words[4].layoutRect), 0.1);
    EXPECT_NEAR(inside(rest, words[0].layoutRect), inside(plain, words[0].layoutRect), 0.05)
            << "at rest the text is drawn like a plain one";
    // While entering, a minimum entrance opacity keeps every slice visible.
    RenderUnit unit = makeRenderUnits({title}, {}, 0.0)[0];
    unit.animationContext->minimumEntranceOpacity = 0.3;
    unit.unit.opacity = 1;
    QImage faint = transparentCanvas(1920, 1080);
    QPainter painter(&faint);
    drawLayoutItems(painter, layoutItems({unit}, "doc", QSizeF(1920, 1080)));
    painter.end();
    int maxAlpha = 0;
    for (int y = 0; y < 1080; y += 2)
        for (int x = 0; x < 1920; x += 2) maxAlpha = std::max(maxAlpha, qAlpha(faint.pixel(x, y)));
    EXPECT_NEAR(maxAlpha, 77, 4) << "drawn at 0.3 instead of 0";
}

// A movie of a plain black scene whose frames carry a blue image overlay in the top-left corner
// and a green-boxed text at the bottom that fades in over the movie.
TEST(OffscreenMovieRenderer, MovieFramesCarryTheDocumentsOverlaysAtTheirTimes) {
    ensureGuiApplication();
    const fs::path folder = testing::makeTempFolder();
    MovieRenderJob job;
    job.video.width = 192;
    job.video.height = 108;
    job.video.frameRateNumerator = 10;
    job.video.duration = 1;
    job.destination = folder / "Overlays.mp4";
    job.video.container = VideoContainer::mp4;
    job.scene = [] {
        MovieScene out;
        out.scene = Scene::make();
        out.scene->background()->setContents(Color::srgb(0, 0, 0));
        auto camera = Node::make("camera");
        camera->setCamera(Camera::make());
        out.scene->rootNode()->addChildNode(camera);
        out.pointOfView = camera;
        return out;
    };
    auto picture = imageOverlay(QColor(0, 0, 255), 300);
    picture.x = picture.xEnd = -700;
    picture.y = picture.yEnd = 300;
    picture.duration = 1;
    auto caption = textOverlay("MOVIE");
    caption.fontSize = 200;
    caption.textBackgroundEnabled = true;
    caption.textBackgroundColorHex = "#00FF00";
    caption.y = caption.yEnd = -300;
    caption.opacity = 0;
    caption.opacityEnd = 1;
    caption.duration = 1;
    caption.easingName = "Linear";
    // Behind the devices, yet over the scene's opaque black background.
    auto behind = at(imageOverlay(QColor(255, 255, 0), 200), 700, 300);
    behind.duration = 1;
    behind.renderPlacement = Text2DRenderPlacement::behind3DDevices;
    job.overlays = {{picture, caption, behind}, 1, "movie-doc"};
    // The real-time route, then the path-traced one.
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "path traced" : "real time");
        if (traced) job.pathTraced = MovieRenderJob::PathTracedFrames{2, StillDenoisingQuality::off, false};
        OffscreenMovieRenderer renderer(job);
        renderer.start();
        renderer.wait();
        ASSERT_TRUE(renderer.outcome());
        ASSERT_EQ(renderer.outcome()->kind, TarnwickExportOutcome::Kind::completed) << renderer.outcome()->error;
        EXPECT_EQ(testing::probeStream(job.destination.string())["nb_read_frames"], "10");
        auto pixel = [](const std::vector<std::uint8_t>& rgba, int x, int y) {
            const std::size_t at = (std::size_t(y) * 192 + std::size_t(x)) * 4;
            return QColor(rgba[at], rgba[at + 1], rgba[at + 2]);
        };
        const double A = 0.1;  // 108 / 1080
        const int imageX = int(96 - 700 * A), imageY = int(54 - 300 * A);
        const int captionY = int(54 + 300 * A);
        const auto first = testing::decodeFrame(job.destination.string(), 0);
        const auto last = testing::decodeFrame(job.destination.string(), 9);
        ASSERT_EQ(first.size(), std::size_t(192 * 108 * 4));
        for (const auto* frame : {&first, &last}) {
            const QColor c = pixel(*frame, imageX, imageY);
            EXPECT_GT(c.blue(), 200);
            EXPECT_LT(c.red(), 60);
            EXPECT_LT(pixel(*frame, 96, 54).blue() + pixel(*frame, 96, 54).green(), 60) << "the scene stays black";
        }
        const QColor yellow = pixel(first, int(96 + 700 * A), imageY);
        EXPECT_GT(yellow.red() + yellow.green(), 400) << "the behind overlay over the black background";
        EXPECT_LT(yellow.blue(), 60);
        // The caption's box fades in: absent on the first frame, bright green on the last.
        int greenFirst = 0, greenLast = 0;
        for (int x = 60; x < 132; ++x) {
            greenFirst = std::max(greenFirst, pixel(first, x, captionY).green());
            greenLast = std::max(greenLast, pixel(last, x, captionY).green());
        }
        EXPECT_LT(greenFirst, 40);
        EXPECT_GT(greenLast, 180);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pivora
