// Pictures of a few hundred bytes that declare enormous sizes: every decoder refuses them with a
// sentence before it allocates, and pictures near the limit on one side still read.
#include "platform/foundation/Error.h"
#include "platform/foundation/InputLimits.h"
#include "platform/graphics/ImageIO.h"

#include <QImage>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace pivora {
namespace {

using Bytes = std::vector<uint8_t>;

void putBE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void putLE16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
size_t find(const Bytes& b, const char* what, size_t from = 0) {
    const size_t n = std::strlen(what);
    for (size_t i = from; i + n <= b.size(); ++i)
        if (std::memcmp(b.data() + i, what, n) == 0) return i;
    ADD_FAILURE() << "no " << what << " in the encoded picture";
    return 0;
}

QImage smallPicture() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(qRgba(200, 40, 40, 255));
    return image;
}

Bytes encoded(ImageFormat format) {
    auto bytes = encodeImage(smallPicture(), format, 0.9);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

// A real PNG whose header now claims the given size (with a correct checksum).
Bytes pngClaiming(uint32_t width, uint32_t height) {
    Bytes b = encoded(ImageFormat::png);
    const size_t ihdr = find(b, "IHDR");
    putBE32(b, ihdr + 4, width);
    putBE32(b, ihdr + 8, height);
    putBE32(b, ihdr + 17, uint32_t(crc32(0, b.data() + ihdr, 17)));
    return b;
}

// A real JPEG whose frame header now claims the given size.
Bytes jpegClaiming(uint16_t width, uint16_t height) {
    Bytes b = encoded(ImageFormat::jpeg);
    for (size_t i = 2; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = uint8_t(height >> 8), b[i + 6] = uint8_t(height);
            b[i + 7] = uint8_t(width >> 8), b[i + 8] = uint8_t(width);
            return b;
        }
    ADD_FAILURE() << "no frame header";
    return b;
}

// A WebP whose key frame header claims the given size (14 bits a side).
Bytes webpClaiming(uint16_t width, uint16_t height) {
    Bytes b = encoded(ImageFormat::webp);
    const size_t vp8 = find(b, "VP8 ");
    EXPECT_EQ(b[vp8 + 11], 0x9D);  // the key frame's start code follows the 3-byte frame tag
    putLE16(b, vp8 + 14, width);
    putLE16(b, vp8 + 16, height);
    return b;
}

// An AVIF whose image-size property claims the given size.
Bytes avifClaiming(uint32_t width, uint32_t height) {
    Bytes b = encoded(ImageFormat::avif);
    const size_t ispe = find(b, "ispe");
    putBE32(b, ispe + 8, width);
    putBE32(b, ispe + 12, height);
    return b;
}

// A two-colour GIF: a canvas of one size and a first frame of another, with a tiny LZW stream.
Bytes gifClaiming(uint16_t canvasWidth, uint16_t canvasHeight, uint16_t frameWidth, uint16_t frameHeight) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    putLE16(b, 6, canvasWidth);
    putLE16(b, 8, canvasHeight);
    const Bytes frame = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    const size_t at = b.size();
    b.insert(b.end(), frame.begin(), frame.end());
    putLE16(b, at + 5, frameWidth);
    putLE16(b, at + 7, frameHeight);
    return b;
}

// An uncompressed grey TIFF of the given size whose one strip holds a single byte.
Bytes tiffClaiming(uint32_t width, uint32_t height) {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    struct Entry { uint16_t tag, type; uint32_t count, value; };
    const Entry entries[] = {{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},   {259, 3, 1, 1},
                             {262, 3, 1, 1},     {273, 4, 1, 200},    {277, 3, 1, 1},   {278, 4, 1, height},
                             {279, 4, 1, 1}};
    auto put16 = [&](uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
    put16(uint16_t(std::size(entries)));
    for (const auto& e : entries) put16(e.tag), put16(e.type), put32(e.count), put32(e.value);
    put32(0);
    b.resize(201, 0x80);
    return b;
}

TEST(OversizedPictures, AreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        bool namesTheSize;  // the sentence gives the declared size (some libraries refuse first)
    };
    const Case cases[] = {
        {"GIF canvas 65535 x 65535", [] { return gifClaiming(65535, 65535, 1, 1); }, true},
        {"GIF frame 65535 x 65535 on a small canvas", [] { return gifClaiming(2, 2, 65535, 65535); }, true},
        {"GIF canvas one pixel over a side", [] { return gifClaiming(16385, 1, 1, 1); }, true},
        {"TIFF 65535 x 65535", [] { return tiffClaiming(65535, 65535); }, true},
        {"TIFF 4294967295 x 1", [] { return tiffClaiming(0xFFFFFFFFu, 1); }, true},
        {"PNG 65535 x 65535", [] { return pngClaiming(65535, 65535); }, true},
        {"PNG 20000 x 20000", [] { return pngClaiming(20000, 20000); }, true},
        {"JPEG 30000 x 30000", [] { return jpegClaiming(30000, 30000); }, true},
        {"JPEG 65535 x 65535", [] { return jpegClaiming(65535, 65535); }, false},
        {"WebP 16383 x 16383", [] { return webpClaiming(16383, 16383); }, true},
        {"AVIF 65535 x 65535", [] { return avifClaiming(65535, 65535); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(sniffImageFormat(bytes).has_value());
        try {
            decodeImage(bytes);
            ADD_FAILURE() << "decoded";
        } catch (const Error& e) {
            const std::string message = e.what();
            if (c.namesTheSize) {
                EXPECT_NE(message.find("larger than the 16384 pixels a side and 256 megapixels"), std::string::npos) << message;
            }
            EXPECT_EQ(message.back(), '.') << message;
        }
    }
}

TEST(OversizedPictures, LongThinPicturesWithinTheLimitsStillRead) {
    // 16000 pixels on one side is allowed (WebP itself stops at 16383); the decoders' checks must
    // not refuse what fits.
    QImage wide(16000, 2, QImage::Format_ARGB32);
    wide.fill(qRgba(10, 200, 30, 255));
    for (ImageFormat format : {ImageFormat::png, ImageFormat::gif, ImageFormat::tiff, ImageFormat::webp}) {
        SCOPED_TRACE(int(format));
        auto bytes = encodeImage(wide, format, 1.0);
        ASSERT_TRUE(bytes.has_value());
        const QImage back = decodeImage(*bytes);
        EXPECT_EQ(back.size(), wide.size());
        EXPECT_NEAR(qGreen(back.pixel(15999, 1)), 200, 6);
    }
}

TEST(OversizedPictures, LimitsFollowTheSideAndPixelCount) {
    struct Case { int64_t width, height; bool allowed; };
    const Case cases[] = {{1, 1, true},          {16384, 15625, true}, {16384, 15626, false}, {16385, 1, false},
                          {1, 16385, false},     {0, 10, false},       {10, -1, false},       {16000, 16000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(imageSizeAllowed(c.width, c.height), c.allowed);
    }
}

TEST(OversizedPictures, InterlacedGifFramesKeepTheirRowOrder) {
    // A 1 x 4 frame stored interlaced: the rows arrive as 0, 2, 1, 3, and row y has grey y.
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int size) {
        auto* bytes = static_cast<Bytes*>(g->UserData);
        bytes->insert(bytes->end(), data, data + size);
        return size;
    }, &error);
    ASSERT_NE(gif, nullptr);
    ColorMapObject* map = GifMakeMapObject(4, nullptr);
    for (int i = 0; i < 4; ++i) map->Colors[i] = GifColorType{GifByteType(i * 85), GifByteType(i * 85), GifByteType(i * 85)};
    ASSERT_EQ(EGifPutScreenDesc(gif, 1, 4, 2, 0, map), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 1, 4, true, nullptr), GIF_OK);
    for (GifPixelType row : {0, 2, 1, 3}) ASSERT_EQ(EGifPutLine(gif, &row, 1), GIF_OK);
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);

    const QImage image = decodeImage(out);
    ASSERT_EQ(image.size(), QSize(1, 4));
    for (int y = 0; y < 4; ++y) EXPECT_EQ(qRed(image.pixel(0, y)), y * 85) << y;
}

TEST(OversizedPictures, OnlyPlainFilesAreReadAsPictures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string picture = root + "/ok.png", pipe = root + "/pipe.png", zero = root + "/zero.png";
    ASSERT_TRUE(writePNG(smallPicture(), picture));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    EXPECT_EQ(readImageFile(picture).size(), QSize(8, 8));
    // A pipe would block the reader forever and /dev/zero would be read until memory runs out.
    for (const std::string& path : {pipe, zero, root}) {
        SCOPED_TRACE(path);
        try {
            readImageFile(path);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("is not a picture file"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace pivora
