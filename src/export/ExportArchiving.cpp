#include "export/ExportArchiving.h"

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedCodable.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <mutex>

namespace pivora {

namespace {

class ArchivedRenderConfig : public KeyedCodable {
public:
    std::shared_ptr<RenderConfig> config;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        const RenderConfig& c = *config;
        logDebug("coder: in renderconfig: encoding: " + c.debugDescription());
        coder.encodeObject(ArchiveValue(c.name.get()), "name");
        coder.encodeObject(ArchiveValue(rawValue(c.mode.get())), "renderMode");
        coder.encodeDouble(c.fps.get(), "fps");
        coder.encodeObject(ArchiveValue(rawValue(c.size.get())), "size");
        coder.encodeDouble(c.compression.get(), "compression");
        coder.encodeBool(c.jittering.get(), "jittering");
        coder.encodeInteger(rawValue(c.codec.get()), "videoCodec");
        if (c.destinationDirectory.get())
            coder.encodeObject(ArchiveValue(ArchivedUrl{"file://" + *c.destinationDirectory.get(), std::nullopt}),
                               "destinationFolder");
        if (c.destinationFileName()) {
            coder.encodeObject(ArchiveValue(*c.destinationFileName()), "destinationFilename");
            logDebug("rcf: encoding filename as", *c.destinationFileName());
        }
        coder.encodeObject(ArchiveValue(rawValue(c.imageSequenceFormat.get())), "imagesequenceFormat");
        coder.encodeObject(ArchiveValue(rawValue(c.movieEngine.get())), "movieEngine");
        coder.encodeInteger(MoviePathtracingQuality::normalizedSamples(c.moviePathtracingQuality->samples), "movieSamples");
        coder.encodeObject(ArchiveValue(rawValue(c.moviePathtracingQuality->denoising)), "movieDenoising");
    }

    void initWithCoder(KeyedUnarchiver& coder) override {
        auto c = std::make_shared<RenderConfig>(RenderDefaultsKind::movie);
        c->name = coder.decodeString("name").value_or("Config");
        logDebug("coder: 1. decoding mode");
        auto modeText = coder.decodeString("renderMode");
        if (auto mode = modeText ? renderModeFromRawValue(*modeText) : std::nullopt) {
            c->mode = *mode;
            logDebug("coder: 3. restored mode as", caseName(*mode), *modeText);
        } else {
            logDebug("coder: 3. Could not restore mode, setting mov");
            c->mode = RenderMode::mov;
        }
        c->fps = coder.decodeDouble("fps");
        auto sizeText = coder.decodeString("size");
        if (auto size = sizeText ? resolutionCategoryFromRawValue(*sizeText) : std::nullopt) {
            c->size = *size;
            logDebug("coder: 3. restored size as", caseName(*size), *sizeText);
        } else {
            c->size = ResolutionCategory::tenEighty;
        }
        // Older settings stored the compression as a percentage, and none at all as 0.
        double compression = coder.decodeDouble("compression");
        if (compression == 0)
            compression = 0.8;
        else if (compression > 1)
            compression *= 0.01;
        c->compression = compression;
        c->jittering = coder.decodeBool("jittering");
        if (auto name = coder.decodeString("destinationFilename"))
            c->setDestinationFileName(*name);
        else
            logDebug("rcf: could not decode filename, no big deaal");
        const ArchiveValue folder = coder.decodeObject("destinationFolder");
        if (const auto* url = folder.asUrl()) {
            std::string path = url->relative;
            if (path.rfind("file://", 0) == 0) path = path.substr(7);
            c->destinationDirectory = path;
            logDebug("rcf: decoded destination folder as", url->relative);
        }
        if (auto codec = videoCodecTypeFromRawValue(coder.decodeInteger("videoCodec"))) c->codec = *codec;
        if (coder.containsValueForKey("movieEngine")) {
            auto engine = coder.decodeString("movieEngine");
            c->movieEngine = engine && *engine == "pathtracing" ? MovieRenderEngine::pathtracing : MovieRenderEngine::realtime;
        }
        MoviePathtracingQuality quality;
        if (coder.containsValueForKey("movieSamples"))
            quality.samples = MoviePathtracingQuality::normalizedSamples(coder.decodeInteger("movieSamples"));
        if (coder.containsValueForKey("movieDenoising")) {
            auto text = coder.decodeString("movieDenoising");
            quality.denoising = (text ? stillDenoisingQualityFromRawValue(*text) : std::nullopt).value_or(StillDenoisingQuality::high);
        }
        c->moviePathtracingQuality = quality;
        if (auto text = coder.decodeString("imagesequenceFormat"))
            if (auto format = imageSequenceFormatFromRawValue(*text)) c->imageSequenceFormat = *format;
        logDebug("rcf: end decode. " + c->debugDescription());
        config = c;
    }
};

class ArchivedAspectRatio : public KeyedCodable {
public:
    std::shared_ptr<AspectRatio> aspect;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        const AspectRatio& a = *aspect;
        coder.encodeObject(ArchiveValue(a.displayName), "displayName");
        coder.encodeObject(a.snapshotFilename ? ArchiveValue(*a.snapshotFilename) : ArchiveValue(), "snapshotFilename");
        coder.encodeObject(a.type ? ArchiveValue::integer(static_cast<int64_t>(*a.type)) : ArchiveValue(), "type");
        coder.encodeFloat(static_cast<float>(a.width), "width");
        coder.encodeFloat(static_cast<float>(a.height), "height");
        coder.encodeBool(a.forceSnapshotSize, "forceSnapshotSize");
        coder.encodeInteger(static_cast<int64_t>(a.category), "category");
        coder.encodeBool(a.flipped, "flipped");
    }

    void initWithCoder(KeyedUnarchiver& coder) override {
        std::optional<AspectRatioType> type;
        const ArchiveValue t = coder.decodeObject("type");
        if (t.kind() == ArchiveValue::Kind::Integer)
            type = aspectRatioTypeFromRawValue(*t.asInteger());
        else
            type = AspectRatioType::screen;  // settings from before types were optional
        auto a = std::make_shared<AspectRatio>(
            coder.decodeString("displayName").value_or(""), coder.decodeString("snapshotFilename"), type,
            static_cast<double>(coder.decodeFloat("width")), static_cast<double>(coder.decodeFloat("height")),
            coder.decodeBool("forceSnapshotSize"),
            aspectCategoryFromRawValue(coder.decodeInteger("category")).value_or(AspectCategory::generic),
            coder.decodeBool("flipped"));
        if (a->displayName == "TikTok" && a->category == AspectCategory::social && a->width == 1080 && a->height == 1920)
            a->displayName = "TikTok 9:16";
        aspect = a;
    }
};

}  // namespace

void registerExportArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveClassRegistry::shared().registerClass<ArchivedRenderConfig>("Pivora.RenderConfig");
        ArchiveClassRegistry::shared().registerClass<ArchivedAspectRatio>("Pivora.AspectRatio");
    });
}

ArchiveValue decodeExportValue(KeyedUnarchiver& coder, const std::string& key) {
    return coder.decodeObjectOfClasses<ArchivedRenderConfig, ArchivedAspectRatio>(key);
}

ArchiveValue archiveValue(const std::shared_ptr<RenderConfig>& config) {
    registerExportArchiveClasses();
    auto a = std::make_shared<ArchivedRenderConfig>();
    a->config = config;
    return ArchiveValue(a);
}
std::shared_ptr<RenderConfig> renderConfigFromArchiveValue(const ArchiveValue& value) {
    auto a = value.asObjectOf<ArchivedRenderConfig>();
    return a ? a->config : nullptr;
}

ArchiveValue archiveValue(const std::shared_ptr<AspectRatio>& aspect) {
    registerExportArchiveClasses();
    auto a = std::make_shared<ArchivedAspectRatio>();
    a->aspect = aspect;
    return ArchiveValue(a);
}
std::shared_ptr<AspectRatio> aspectRatioFromArchiveValue(const ArchiveValue& value) {
    auto a = value.asObjectOf<ArchivedAspectRatio>();
    return a ? a->aspect : nullptr;
}

}  // namespace pivora
