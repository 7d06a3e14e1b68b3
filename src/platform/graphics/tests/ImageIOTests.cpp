#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/CodableImage.h"
#include "platform/graphics/ContentMode.h"
#include "platform/graphics/ImageIO.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace pivora {
namespace {

// Four coloured quadrants with a soft alpha ramp in the last row band, so that orientation,
// channel order and alpha handling all show up in a comparison.
QImage testPicture(bool withAlpha) {
    QImage image(40, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 0, 20, 12, QColor(220, 30, 30));
    p.fillRect(20, 0, 20, 12, QColor(30, 200, 40));
    p.fillRect(0, 12, 20, 12, QColor(20, 40, 210));
    p.fillRect(20, 12, 20, 12, QColor(240, 220, 20));
    p.end();
    if (withAlpha)
        for (int x = 0; x < 40; ++x) image.setPixel(x, 23, qRgba(240, 220, 20, 255 - x * 5));
    return image;
}

// Mean absolute difference per channel of the premultiplied pixels: lossy codecs move single pixels
// at sharp edges a lot, but a wrong channel order, orientation or alpha moves the mean.
double meanDifference(const QImage& a, const QImage& b, bool alpha) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   (alpha ? std::abs(qAlpha(p) - qAlpha(q)) : 0);
        }
    return sum / (x.width() * x.height() * (alpha ? 4 : 3));
}

int maxDifference(const QImage& a, const QImage& b, bool alpha) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), alpha ? std::abs(qAlpha(p) - qAlpha(q)) : 0});
        }
    return worst;
}

struct RoundTripCase {
    ImageFormat format;
    double quality;
    bool alpha;
    double tolerance;  // mean difference per channel
};

TEST(ImageIO, EveryFormatRoundTripsWithinTolerance) {
    const RoundTripCase cases[] = {
        {ImageFormat::png, 1, true, 0},   {ImageFormat::tiff, 1, true, 0.5}, {ImageFormat::jpeg, 0.95, false, 6},
        {ImageFormat::webp, 1, true, 6},  {ImageFormat::avif, 1, true, 8},   {ImageFormat::gif, 1, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        const QImage original = testPicture(c.alpha);
        auto bytes = encodeImage(original, c.format, c.quality);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(sniffImageFormat(*bytes), c.format);
        const QImage decoded = decodeImage(*bytes);
        ASSERT_EQ(decoded.size(), original.size());
        EXPECT_LE(meanDifference(original, decoded, c.alpha), c.tolerance);
        if (c.tolerance == 0) {
            EXPECT_EQ(maxDifference(original, decoded, c.alpha), 0);
        }
    }
}

TEST(ImageIO, SixteenBitPicturesKeepTheirDepthInTiff) {
    QImage deep(8, 4, QImage::Format_RGBA64);
    deep.fill(QColor::fromRgba64(1000, 30000, 65535, 65535));
    auto bytes = encodeImage(deep, ImageFormat::tiff);
    ASSERT_TRUE(bytes);
    const QImage decoded = decodeImage(*bytes);
    EXPECT_GT(decoded.depth(), 32);
    EXPECT_EQ(decoded.pixelColor(3, 2).rgba64().red(), 1000);
}

TEST(ImageIO, GifKeepsTransparentPixels) {
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int x = 0; x < 5; ++x) image.setPixel(x, 0, qRgb(255, 0, 0));
    const QImage decoded = decodeImage(*encodeImage(image, ImageFormat::gif));
    EXPECT_EQ(qAlpha(decoded.pixel(9, 9)), 0);
    EXPECT_GE(qRed(decoded.pixel(0, 0)), 240);  // the palette keeps 5 bits or more per channel
    EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 255);
}

TEST(ImageIO, WebPKeepsTheColourOfHalfTransparentPixels) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(200, 100, 50, 128));
    const QImage decoded = decodeImage(*encodeImage(image, ImageFormat::webp, 1.0));
    const QRgb p = decoded.convertToFormat(QImage::Format_ARGB32).pixel(8, 8);
    EXPECT_NEAR(qAlpha(p), 128, 3);
    EXPECT_NEAR(qRed(p), 200, 8);  // not darkened by premultiplication
}

TEST(ImageIO, JpegOrientationIsHonoured) {
    // A picture stored rotated with an orientation tag comes back upright.
    const QImage upright = testPicture(false).convertToFormat(QImage::Format_RGB32);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(upright.transformed(QTransform().rotate(-90))));
    const QImage decoded = decodeImage(std::vector<uint8_t>(data.begin(), data.end()));
    ASSERT_EQ(decoded.size(), upright.size());
    EXPECT_LE(meanDifference(upright, decoded, false), 8);
}

TEST(ImageIO, DamagedOrForeignFilesGiveAnError) {
    const std::vector<uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    EXPECT_THROW(decodeImage(text), Error);
    EXPECT_THROW(decodeImage({}), Error);
    for (auto format : {ImageFormat::png, ImageFormat::jpeg, ImageFormat::tiff, ImageFormat::webp, ImageFormat::avif,
                        ImageFormat::gif}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto bytes = *encodeImage(testPicture(false), format, 0.9);
        bytes.resize(bytes.size() / 2);
        try {
            decodeImage(bytes);
            ADD_FAILURE() << "a truncated file decoded";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("damaged or incomplete"), std::string::npos);
        }
    }
}

TEST(ImageIO, EncodersReportFailureWithoutThrowing) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("x.png").toStdString();
    EXPECT_FALSE(pngData(QImage()).has_value());
    EXPECT_FALSE(writePNG(QImage(), path));
    EXPECT_FALSE(writeWebP(QImage(), path, 0.5));
    EXPECT_FALSE(writeAVIF(QImage(), path, 0.5));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_FALSE(writePNG(testPicture(false), "/nonexistent-folder/x.png"));
    EXPECT_TRUE(writeJPEG(testPicture(false), dir.filePath("y.jpg").toStdString(), 0.8));
    EXPECT_EQ(readImageFile(dir.filePath("y.jpg").toStdString()).size(), QSize(40, 24));
}

TEST(ImageIO, DataUrlsAndResizing) {
    const QImage image = testPicture(false);
    auto png = base64DataURL(image, 1.0, ImageFormat::png);
    auto jpeg = base64DataURL(image, 0.7, ImageFormat::jpeg);
    auto bare = base64DataURL(image, 1.0, ImageFormat::png, true);
    ASSERT_TRUE(png && jpeg && bare);
    EXPECT_EQ(png->rfind("data:image/png;base64,", 0), 0u);
    EXPECT_EQ(jpeg->rfind("data:image/jpeg;base64,", 0), 0u);
    EXPECT_EQ(*png, "data:image/png;base64," + *bare);
    EXPECT_FALSE(base64DataURL(image, 1.0, ImageFormat::webp));
    EXPECT_EQ(resized(image, 100.9, 50.2)->size(), QSize(100, 50));
    EXPECT_FALSE(resized(image, 0, 50));
}

TEST(ContentMode, GeometryOfFitFillAndStretch) {
    const Rect area(0, 0, 1000, 1000);
    const Size wide{4000, 1000};
    EXPECT_EQ(contentModeRect(PivoraContentMode::fit, wide, area), Rect(0, 375, 1000, 250));
    EXPECT_EQ(contentModeRect(PivoraContentMode::fill, wide, area), Rect(-1500, 0, 4000, 1000));
    EXPECT_EQ(contentModeRect(PivoraContentMode::stretch, wide, area), area);
    EXPECT_EQ(contentModeLabel(PivoraContentMode::fill), "Scale to fill");
    EXPECT_EQ(contentModeFromRawValue(2), PivoraContentMode::stretch);
    EXPECT_FALSE(contentModeFromRawValue(3));
}

TEST(CodableImage, RoundTripsAndRejectsNonPictures) {
    EXPECT_EQ(toJSON(CodableImage{}), nlohmann::json({{"image", nullptr}}));
    EXPECT_FALSE(fromJSON<CodableImage>(nlohmann::json({{"image", nullptr}})).image);
    const auto coded = toJSON(CodableImage{makeImageRef(testPicture(true))});
    EXPECT_EQ(fromJSON<CodableImage>(coded).image->size(), QSize(40, 24));
    try {
        fromJSON<CodableImage>(nlohmann::json({{"image", "aGVsbG8="}}));
        ADD_FAILURE();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.debugDescription(), "Decoding image failed");
    }
    EXPECT_THROW(fromJSON<CodableImage>(nlohmann::json::object()), DecodingError);
}

}  // namespace
}  // namespace pivora
