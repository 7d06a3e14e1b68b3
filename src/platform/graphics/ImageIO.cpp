#include "platform/graphics/ImageIO.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/InputLimits.h"
#include "platform/graphics/ColorSpaces.h"
#include "platform/graphics/ImageRef.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <avif/avif.h>
#include <gif_lib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace pivora {

using Bytes = std::vector<std::uint8_t>;

ImageRef makeImageRef(const QImage& image) { return std::make_shared<const QImage>(image); }

namespace {

void debugLine(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

const char* formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::png: return "PNG";
    case ImageFormat::jpeg: return "JPEG";
    case ImageFormat::tiff: return "TIFF";
    case ImageFormat::webp: return "WebP";
    case ImageFormat::avif: return "AVIF";
    case ImageFormat::gif: return "GIF";
    }
    return "image";
}

[[noreturn]] void failDecode(ImageFormat format) {
    throw Error(std::string("The ") + formatName(format) +
                " picture could not be read because the file is damaged or incomplete. Try another copy of it.");
}

// Refuses a declared size over the pixel limits before anything is allocated for it.
void checkDeclaredSize(ImageFormat format, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) failDecode(format);
    checkImageSize(width, height, std::string("The ") + formatName(format) + " picture");
}

// A picture buffer, or a sentence when memory for it cannot be had.
QImage allocateImage(ImageFormat format, int width, int height, QImage::Format pixelFormat) {
    QImage image(width, height, pixelFormat);
    if (image.isNull())
        throw Error(std::string("There is not enough memory to read the ") + formatName(format) + " picture of " +
                    std::to_string(width) + " × " + std::to_string(height) +
                    " pixels. Close other documents or use a smaller copy of it.");
    return image;
}

bool startsWith(const Bytes& bytes, const char* magic, std::size_t offset = 0) {
    const std::size_t n = std::strlen(magic);
    return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, magic, n) == 0;
}

// MARK: Qt-backed formats (PNG, JPEG)

// libjpeg fills a cut-off file with grey and only warns; a complete JPEG ends its last scan with an
// end-of-image marker, so its absence is what tells a truncated file apart.
bool jpegHasEndMarker(const Bytes& bytes) {
    for (std::size_t i = bytes.size(); i >= 2; --i) {
        if (bytes[i - 2] == 0xFF && bytes[i - 1] == 0xD9) return true;
        if (bytes.size() - i > 4096) break;  // trailing metadata after the marker is rare and short
    }
    return false;
}

QImage decodeWithQt(const Bytes& bytes, ImageFormat format) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format == ImageFormat::png ? "png" : "jpeg");
    reader.setAutoTransform(true);  // honours the EXIF orientation of camera pictures
    const QSize size = reader.size();
    if (!size.isValid()) failDecode(format);
    checkDeclaredSize(format, size.width(), size.height());
    // Qt's own ceiling (in MiB) follows ours, at 8 bytes a pixel for 16-bit pictures.
    const ImagePixelLimits limits = imagePixelLimits();
    reader.setAllocationLimit(int(std::min<int64_t>((limits.maximumPixels * 8 >> 20) + 1, std::numeric_limits<int>::max())));
    QImage image = reader.read();
    if (image.isNull()) failDecode(format);
    return imageInSRGB(image);
}

std::optional<Bytes> encodeWithQt(const QImage& image, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return std::nullopt;
    return Bytes(data.begin(), data.end());
}

// MARK: TIFF through libtiff, in memory

struct TiffMemory {
    Bytes data;
    toff_t position = 0;
};

tsize_t tiffRead(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* m = static_cast<TiffMemory*>(handle);
    if (m->position >= m->data.size()) return 0;
    const tsize_t n = std::min<tsize_t>(size, static_cast<tsize_t>(m->data.size() - m->position));
    std::memcpy(buffer, m->data.data() + m->position, static_cast<std::size_t>(n));
    m->position += static_cast<toff_t>(n);
    return n;
}
tsize_t tiffWrite(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* m = static_cast<TiffMemory*>(handle);
    const std::size_t end = static_cast<std::size_t>(m->position) + static_cast<std::size_t>(size);
    if (end > m->data.size()) m->data.resize(end);
    std::memcpy(m->data.data() + m->position, buffer, static_cast<std::size_t>(size));
    m->position = end;
    return size;
}
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* m = static_cast<TiffMemory*>(handle);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->data.size();
    m->position = base + offset;
    return m->position;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TiffMemory*>(handle)->data.size(); }
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

void silenceTiff() {
    static bool done = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)done;
}

QImage decodeTiff(const Bytes& bytes) {
    silenceTiff();
    TiffMemory memory{bytes, 0};
    TIFF* tif = TIFFClientOpen("memory", "rm", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                               tiffMap, tiffUnmap);
    if (!tif) failDecode(ImageFormat::tiff);
    uint32_t width = 0, height = 0;
    uint16_t bits = 8, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_RGB,
             orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The file is closed on every way out, thrown sentences included.
    std::unique_ptr<TIFF, void (*)(TIFF*)> closer(tif, TIFFClose);
    checkDeclaredSize(ImageFormat::tiff, width, height);
    QImage image;
    bool ok = true;
    if (bits == 16 && planar == PLANARCONFIG_CONTIG && photometric == PHOTOMETRIC_RGB &&
        (samples == 3 || samples == 4) && orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif)) {
        // Deep pictures keep their 16 bits per sample instead of the 8 of the generic reader.
        image = allocateImage(ImageFormat::tiff, static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA64);
        const tmsize_t lineBytes = TIFFScanlineSize(tif);
        if (lineBytes < static_cast<tmsize_t>(width) * samples * 2) failDecode(ImageFormat::tiff);
        std::vector<uint16_t> line(static_cast<std::size_t>(lineBytes / 2 + 1));
        for (uint32_t y = 0; y < height && ok; ++y) {
            if (TIFFReadScanline(tif, line.data(), y) < 0) {
                ok = false;
                break;
            }
            auto* out = reinterpret_cast<uint16_t*>(image.scanLine(static_cast<int>(y)));
            for (uint32_t x = 0; x < width; ++x) {
                out[4 * x] = line[samples * x];
                out[4 * x + 1] = line[samples * x + 1];
                out[4 * x + 2] = line[samples * x + 2];
                out[4 * x + 3] = samples == 4 ? line[samples * x + 3] : 0xFFFF;
            }
        }
        if (ok && samples == 4) {
            uint16_t extraCount = 0;
            uint16_t* extra = nullptr;
            if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 &&
                extra[0] == EXTRASAMPLE_ASSOCALPHA)
                image.reinterpretAsFormat(QImage::Format_RGBA64_Premultiplied);
        }
    } else {
        // The generic reader hands back premultiplied pixels whatever the file's alpha kind.
        image = allocateImage(ImageFormat::tiff, static_cast<int>(width), static_cast<int>(height),
                              QImage::Format_RGBA8888_Premultiplied);
        ok = TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(image.bits()),
                                       ORIENTATION_TOPLEFT, 1) == 1;
    }
    uint32_t iccLength = 0;
    void* icc = nullptr;
    std::string profile;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0)
        profile.assign(static_cast<const char*>(icc), iccLength);
    closer.reset();
    if (!ok) failDecode(ImageFormat::tiff);
    // 16-bit pictures keep their depth; their profile is applied where they are drawn.
    if (!profile.empty() && image.depth() <= 32) image = imageConvertedToSRGB(image, profile);
    return image;
}

std::optional<Bytes> encodeTiff(const QImage& source) {
    if (source.isNull()) return std::nullopt;
    silenceTiff();
    const bool deep = source.depth() > 32 || source.format() == QImage::Format_Grayscale16;
    const QImage image = source.convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    TiffMemory memory;
    TIFF* tif = TIFFClientOpen("memory", "w", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                               tiffMap, tiffUnmap);
    if (!tif) return std::nullopt;
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(deep ? 16 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(4));
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    bool ok = true;
    for (int y = 0; y < image.height() && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), static_cast<uint32_t>(y)) >= 0;
    TIFFClose(tif);
    if (!ok) return std::nullopt;
    return std::move(memory.data);
}

// MARK: WebP through libwebp

QImage decodeWebP(const Bytes& bytes) {
    WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) failDecode(ImageFormat::webp);
    std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer(demux, WebPDemuxDelete);
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux, 1, &frame)) failDecode(ImageFormat::webp);
    std::unique_ptr<WebPIterator, void (*)(WebPIterator*)> iterator(&frame, WebPDemuxReleaseIterator);
    // The frame's own header gives its size; it is checked before any pixel is decoded, into a
    // buffer of ours whose allocation is checked too.
    int width = 0, height = 0;
    if (!WebPGetInfo(frame.fragment.bytes, frame.fragment.size, &width, &height)) failDecode(ImageFormat::webp);
    checkDeclaredSize(ImageFormat::webp, width, height);
    QImage image = allocateImage(ImageFormat::webp, width, height, QImage::Format_RGBA8888);
    if (!WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, image.bits(),
                            static_cast<std::size_t>(image.sizeInBytes()), static_cast<int>(image.bytesPerLine())))
        failDecode(ImageFormat::webp);
    return image;
}

std::optional<Bytes> encodeWebP(const QImage& source, float quality) {
    if (source.isNull()) return std::nullopt;
    // The encoder takes straight (not premultiplied) colours: premultiplied bytes would come back
    // darkened wherever the picture is partly transparent.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_PICTURE, std::clamp(quality, 0.0f, 1.0f) * 100.0f)) return std::nullopt;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return std::nullopt;
    picture.use_argb = 1;
    picture.width = image.width();
    picture.height = image.height();
    if (!WebPPictureImportRGBA(&picture, image.constBits(), static_cast<int>(image.bytesPerLine()))) {
        WebPPictureFree(&picture);
        return std::nullopt;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    std::optional<Bytes> result;
    if (ok) result = Bytes(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return result;
}

// MARK: AVIF through libavif

QImage decodeAvif(const Bytes& bytes) {
    avifDecoder* created = avifDecoderCreate();
    if (!created) failDecode(ImageFormat::avif);
    std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> decoder(created, avifDecoderDestroy);
    // The library refuses oversized frames itself; the size is checked again against the setting
    // before the picture buffer is made.
    const ImagePixelLimits limits = imagePixelLimits();
    decoder->imageSizeLimit = static_cast<uint32_t>(std::min<int64_t>(limits.maximumPixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    decoder->imageDimensionLimit = static_cast<uint32_t>(std::min<int64_t>(limits.maximumSide, 1 << 30));
    if (avifDecoderSetIOMemory(decoder.get(), bytes.data(), bytes.size()) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        failDecode(ImageFormat::avif);
    checkDeclaredSize(ImageFormat::avif, decoder->image->width, decoder->image->height);
    if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK) failDecode(ImageFormat::avif);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, decoder->image);
    checkDeclaredSize(ImageFormat::avif, rgb.width, rgb.height);
    const bool deep = decoder->image->depth > 8;
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = deep ? 16 : 8;
    QImage image = allocateImage(ImageFormat::avif, static_cast<int>(rgb.width), static_cast<int>(rgb.height),
                                 deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    rgb.pixels = image.bits();
    rgb.rowBytes = static_cast<uint32_t>(image.bytesPerLine());
    if (avifImageYUVToRGB(decoder->image, &rgb) != AVIF_RESULT_OK) failDecode(ImageFormat::avif);
    return image;
}

std::optional<Bytes> encodeAvif(const QImage& source, float quality) {
    if (source.isNull()) return std::nullopt;
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    avifImage* avif = avifImageCreate(image.width(), image.height(), 8, AVIF_PIXEL_FORMAT_YUV444);
    if (!avif) return std::nullopt;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, avif);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.pixels = const_cast<uint8_t*>(image.constBits());
    rgb.rowBytes = static_cast<uint32_t>(image.bytesPerLine());
    std::optional<Bytes> result;
    if (avifImageRGBToYUV(avif, &rgb) == AVIF_RESULT_OK) {
        avifEncoder* encoder = avifEncoderCreate();
        if (encoder) {
            // Quality 1 maps to the finest quantiser, 0 to the coarsest.
            const int quantizer = static_cast<int>(std::lround((1.0f - std::clamp(quality, 0.0f, 1.0f)) * 63.0f));
            encoder->minQuantizer = encoder->maxQuantizer = quantizer;
            encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
            encoder->speed = 8;
            avifRWData output = AVIF_DATA_EMPTY;
            if (avifEncoderWrite(encoder, avif, &output) == AVIF_RESULT_OK)
                result = Bytes(output.data, output.data + output.size);
            avifRWDataFree(&output);
            avifEncoderDestroy(encoder);
        }
    }
    avifImageDestroy(avif);
    return result;
}

// MARK: GIF through giflib

struct GifReadState {
    const Bytes* bytes;
    std::size_t position;
};

int gifRead(GifFileType* gif, GifByteType* buffer, int size) {
    auto* state = static_cast<GifReadState*>(gif->UserData);
    const std::size_t left = state->bytes->size() - state->position;
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(size));
    std::memcpy(buffer, state->bytes->data() + state->position, n);
    state->position += n;
    return static_cast<int>(n);
}

// Reads records up to the first frame only: the canvas and the frame are checked against the pixel
// limits before their buffers are made (a whole-file read would allocate every frame of any size).
QImage decodeGif(const Bytes& bytes) {
    GifReadState state{&bytes, 0};
    int error = 0;
    GifFileType* opened = DGifOpen(&state, gifRead, &error);
    if (!opened) failDecode(ImageFormat::gif);
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(opened, [](GifFileType* g) {
        int ignored = 0;
        DGifCloseFile(g, &ignored);
    });
    checkDeclaredSize(ImageFormat::gif, gif->SWidth, gif->SHeight);
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) failDecode(ImageFormat::gif);
        if (record == TERMINATE_RECORD_TYPE) failDecode(ImageFormat::gif);  // no frame at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) failDecode(ImageFormat::gif);
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) failDecode(ImageFormat::gif);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) != GIF_OK) failDecode(ImageFormat::gif);
        const GifImageDesc& d = gif->Image;
        checkDeclaredSize(ImageFormat::gif, d.Width, d.Height);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map) failDecode(ImageFormat::gif);
        std::vector<GifPixelType> raster;
        try {
            raster.resize(static_cast<std::size_t>(d.Width) * static_cast<std::size_t>(d.Height));
        } catch (const std::bad_alloc&) {
            throw Error("There is not enough memory to read the GIF picture. Close other documents or use a smaller copy of it.");
        }
        // Interlaced frames store every eighth row, then the rows between, in four passes.
        std::vector<int> rows;
        rows.reserve(static_cast<std::size_t>(d.Height));
        if (d.Interlace) {
            const int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = offsets[pass]; y < d.Height; y += steps[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < d.Height; ++y) rows.push_back(y);
        }
        for (const int y : rows)
            if (DGifGetLine(gif.get(), raster.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width),
                            d.Width) != GIF_OK)
                failDecode(ImageFormat::gif);
        QImage image = allocateImage(ImageFormat::gif, gif->SWidth, gif->SHeight, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < d.Height; ++y) {
            const int row = d.Top + y;
            if (row < 0 || row >= gif->SHeight) continue;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
            const GifPixelType* in = raster.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width);
            for (int x = 0; x < d.Width; ++x) {
                const int col = d.Left + x;
                if (col < 0 || col >= gif->SWidth) continue;
                const int index = in[x];
                if (index == transparent || index >= map->ColorCount) continue;
                const GifColorType c = map->Colors[index];
                out[col] = qRgba(c.Red, c.Green, c.Blue, 255);
            }
        }
        return image;
    }
}

int gifWrite(GifFileType* gif, const GifByteType* buffer, int size) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), buffer, buffer + size);
    return size;
}

std::optional<Bytes> encodeGif(const QImage& source) {
    if (source.isNull()) return std::nullopt;
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width(), height = argb.height();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    bool hasTransparency = false;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            red[i] = static_cast<GifByteType>(qRed(line[x]));
            green[i] = static_cast<GifByteType>(qGreen(line[x]));
            blue[i] = static_cast<GifByteType>(qBlue(line[x]));
            hasTransparency = hasTransparency || qAlpha(line[x]) < 128;
        }
    }
    // GIF keeps one fully transparent palette entry; one slot is left free for it.
    int colorCount = hasTransparency ? 128 : 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &colorCount, red.data(),
                          green.data(), blue.data(), indices.data(), palette.data()) != GIF_OK)
        return std::nullopt;
    int transparentIndex = NO_TRANSPARENT_COLOR;
    if (hasTransparency) {
        transparentIndex = colorCount++;
        palette[static_cast<std::size_t>(transparentIndex)] = GifColorType{0, 0, 0};
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < width; ++x)
                if (qAlpha(line[x]) < 128)
                    indices[static_cast<std::size_t>(y) * width + x] = static_cast<GifByteType>(transparentIndex);
        }
    }
    int mapSize = 2;
    while (mapSize < colorCount) mapSize *= 2;
    ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
    if (!map) return std::nullopt;
    for (int i = 0; i < colorCount; ++i) map->Colors[i] = palette[static_cast<std::size_t>(i)];

    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return std::nullopt;
    }
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    if (ok && transparentIndex != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; y < height && ok; ++y)
        ok = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * width, width) == GIF_OK;
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    if (!ok) return std::nullopt;
    return out;
}

bool writeBytes(const Bytes& bytes, const std::string& path, std::string* error) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        if (error) *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace

std::optional<ImageFormat> sniffImageFormat(const Bytes& bytes) {
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return ImageFormat::png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFormat::jpeg;
    if (startsWith(bytes, "II*\0") || startsWith(bytes, "MM\0*") || startsWith(bytes, "II+\0") ||
        startsWith(bytes, "MM\0+"))
        return ImageFormat::tiff;
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return ImageFormat::webp;
    if (startsWith(bytes, "ftypavif", 4) || startsWith(bytes, "ftypavis", 4)) return ImageFormat::avif;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return ImageFormat::gif;
    return std::nullopt;
}

QImage decodeImage(const Bytes& bytes) {
    const auto format = sniffImageFormat(bytes);
    if (!format) throw Error("The file is not a picture in a format Pivora can read (PNG, JPEG, TIFF, WebP, AVIF or GIF).");
    switch (*format) {
    case ImageFormat::png: return decodeWithQt(bytes, *format);
    case ImageFormat::jpeg:
        if (!jpegHasEndMarker(bytes)) failDecode(*format);
        return decodeWithQt(bytes, *format);
    case ImageFormat::tiff: return decodeTiff(bytes);
    case ImageFormat::webp: return decodeWebP(bytes);
    case ImageFormat::avif: return decodeAvif(bytes);
    case ImageFormat::gif: return decodeGif(bytes);
    }
    failDecode(*format);
}

QImage readImageFile(const std::string& path) {
    // Only plain files of a size a picture within the limits can have (8 bytes a pixel, uncompressed,
    // plus room for metadata): a pipe would block and a device would be read until memory runs out.
    const QFileInfo info(QString::fromStdString(path));
    if (info.exists() && !info.isFile())
        throw Error("\"" + path + "\" is not a picture file. Choose a PNG, JPEG, TIFF, WebP, AVIF or GIF file.");
    if (info.size() > imagePixelLimits().maximumPixels * 8 + (int64_t(64) << 20))
        throw Error("The picture \"" + path + "\" is larger than Pivora reads. Use a smaller copy of it.");
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("The picture \"" + path + "\" could not be opened: " + file.errorString().toStdString() + ".");
    const QByteArray data = file.readAll();
    return decodeImage(Bytes(data.begin(), data.end()));
}

std::optional<Bytes> encodeImage(const QImage& image, ImageFormat format, double quality) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const float q = static_cast<float>(std::clamp(quality, 0.0, 1.0));
    switch (format) {
    case ImageFormat::png: return encodeWithQt(image, "png", -1);
    case ImageFormat::jpeg:
        // JPEG has no alpha: transparent areas become white rather than undefined black.
        if (image.hasAlphaChannel()) {
            QImage flat(image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
            painter.end();
            return encodeWithQt(flat, "jpeg", static_cast<int>(std::lround(q * 100)));
        }
        return encodeWithQt(image, "jpeg", static_cast<int>(std::lround(q * 100)));
    case ImageFormat::tiff: return encodeTiff(image);
    case ImageFormat::webp: return encodeWebP(image, q);
    case ImageFormat::avif: return encodeAvif(image, q);
    case ImageFormat::gif: return encodeGif(image);
    }
    return std::nullopt;
}

std::optional<Bytes> pngData(const QImage& image) { return encodeImage(image, ImageFormat::png); }

bool writePNGData(const QImage& image, const std::string& path) {
    auto bytes = pngData(image);
    if (!bytes) return false;
    std::string error;
    if (!writeBytes(*bytes, path, &error)) {
        debugLine(error);
        return false;
    }
    return true;
}

bool writePNG(const QImage& image, const std::string& path) {
    auto bytes = pngData(image);
    if (!bytes) {
        debugLine("failed to create PNG destination. url: " + path);
        return false;
    }
    if (!writeBytes(*bytes, path, nullptr)) {
        debugLine("failed to write PNG destination. url: " + path);
        return false;
    }
    return true;
}

bool writeJPEG(const QImage& image, const std::string& path, double quality) {
    auto bytes = encodeImage(image, ImageFormat::jpeg, quality);
    if (!bytes) return false;
    std::string error;
    if (!writeBytes(*bytes, path, &error)) {
        debugLine("jpg: " + error);
        return false;
    }
    return true;
}

bool writeWebP(const QImage& image, const std::string& path, double quality) {
    if (image.isNull()) return false;
    auto bytes = encodeImage(image, ImageFormat::webp, quality);
    if (!bytes) {
        debugLine("webp: the picture could not be encoded");
        return false;
    }
    std::string error;
    if (!writeBytes(*bytes, path, &error)) {
        debugLine("webp: " + error);
        return false;
    }
    return true;
}

bool writeAVIF(const QImage& image, const std::string& path, double quality) {
    auto bytes = encodeImage(image, ImageFormat::avif, quality);
    return bytes && writeBytes(*bytes, path, nullptr);
}

bool writeImage(const QImage& image, const std::string& path, ImageFormat format, double quality) {
    switch (format) {
    case ImageFormat::png: return writePNG(image, path);
    case ImageFormat::jpeg: return writeJPEG(image, path, quality);
    case ImageFormat::webp: return writeWebP(image, path, quality);
    case ImageFormat::avif: return writeAVIF(image, path, quality);
    case ImageFormat::tiff:
    case ImageFormat::gif: {
        auto bytes = encodeImage(image, format, quality);
        return bytes && writeBytes(*bytes, path, nullptr);
    }
    }
    return false;
}

std::optional<std::string> base64DataURL(const QImage& image, double compressionFactor, ImageFormat format,
                                         bool bareBase64) {
    if (format != ImageFormat::png && format != ImageFormat::jpeg) {
        debugLine("currently PNG or JPEG only");
        return std::nullopt;
    }
    auto bytes = encodeImage(image, format, compressionFactor);
    if (!bytes) return std::nullopt;
    const std::string text =
        QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()))
            .toBase64()
            .toStdString();
    if (bareBase64) return text;
    return std::string("data:image/") + (format == ImageFormat::jpeg ? "jpeg" : "png") + ";base64," + text;
}

std::optional<QImage> resized(const QImage& image, double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const auto w = static_cast<long long>(width), h = static_cast<long long>(height);
    if (w < 1 || h < 1 || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
        return std::nullopt;
    QImage out(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, static_cast<double>(w), static_cast<double>(h)), image);
    painter.end();
    return out;
}

}  // namespace pivora
