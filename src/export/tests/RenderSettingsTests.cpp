#include "export/ExportArchiving.h"
#include "export/MovieRenderPlan.h"
#include "export/OutputPixelSize.h"
#include "export/OutputRatio.h"
#include "export/OutputRatioPresets.h"
#include "export/RenderConfig.h"
#include "export/StillRenderError.h"
#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedCodable.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Locations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

using namespace pivora;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<AspectRatio> ratio(double w, double h, bool flipped = false, bool forced = false) {
    return std::make_shared<AspectRatio>("Test", std::nullopt, std::nullopt, w, h, forced, AspectCategory::generic, flipped);
}

// Writes whatever keys a case gives, as an older version might have, under a name that reads back
// as the settings class.
class LegacyRenderConfigWriter : public KeyedCodable {
public:
    std::function<void(KeyedArchiveEncoder&)> write;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override { write(coder); }
    void initWithCoder(KeyedUnarchiver&) override {}
};

std::shared_ptr<RenderConfig> readLegacy(const std::function<void(KeyedArchiveEncoder&)>& write) {
    registerExportArchiveClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveClassRegistry::shared().registerClass(typeid(LegacyRenderConfigWriter),
                                                     ArchiveClassInfo{"Test.LegacyRenderConfig", {"Test.LegacyRenderConfig", "NSObject"}, {}, {}});
    });
    auto writer = std::make_shared<LegacyRenderConfigWriter>();
    writer->write = write;
    const auto bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(writer));
    KeyedUnarchiver unarchiver(bytes);
    unarchiver.setFactoryForClassName("Test.LegacyRenderConfig",
                                      ArchiveClassRegistry::shared().infoForClassName("Pivora.RenderConfig")->make);
    return renderConfigFromArchiveValue(decodeExportValue(unarchiver, "root"));
}

std::shared_ptr<RenderConfig> roundTrip(const std::shared_ptr<RenderConfig>& config) {
    KeyedUnarchiver unarchiver(KeyedArchiver::archivedDataWithRootObject(archiveValue(config)));
    return renderConfigFromArchiveValue(decodeExportValue(unarchiver, "root"));
}

}  // namespace

TEST(RenderConfig, DefaultsOfEachKind) {
    struct Case {
        RenderDefaultsKind kind;
        const char* name;
        RenderMode mode;
        double fps;
        ResolutionCategory size;
        double compression;
        bool jittering;
    } cases[] = {
        {RenderDefaultsKind::web, "Web (Lottie JSON)", RenderMode::lottieFile, 30, ResolutionCategory::sevenTwenty, 40, true},
        {RenderDefaultsKind::movie, "Movie", RenderMode::mov, 60, ResolutionCategory::tenEighty, 1.0, false},
        {RenderDefaultsKind::pngSequence, "PNG", RenderMode::pngSequence, 60, ResolutionCategory::tenEighty, 1.0, false},
    };
    for (const auto& c : cases) {
        RenderConfig config(c.kind);
        EXPECT_EQ(config.name.get(), c.name);
        EXPECT_EQ(config.mode.get(), c.mode) << c.name;
        EXPECT_EQ(config.fps.get(), c.fps) << c.name;
        EXPECT_EQ(config.size.get(), c.size) << c.name;
        EXPECT_EQ(config.compression.get(), c.compression) << c.name;
        EXPECT_EQ(config.jittering.get(), c.jittering) << c.name;
        // Fields no kind touches keep their own defaults.
        EXPECT_EQ(config.codec.get(), VideoCodecType::h264);
        EXPECT_EQ(config.container.get(), VideoContainer::mov);
        EXPECT_EQ(config.imageSequenceFormat.get(), ImageSequenceFormat::png);
        EXPECT_EQ(config.movieEngine.get(), MovieRenderEngine::realtime);
        EXPECT_EQ(config.moviePathtracingQuality.get(), MoviePathtracingQuality::defaultQuality());
        EXPECT_EQ(config.preferredBitrateFraction.get(), 1.0);
        EXPECT_EQ(config.analyticsContext.location, ExportLocation::renderDialog);
        EXPECT_FALSE(config.destinationDirectory.get());
        EXPECT_FALSE(config.destinationFileName());
    }
    // A reset copies only the six preset fields.
    RenderConfig config(RenderDefaultsKind::movie);
    config.codec = VideoCodecType::hevc;
    config.resetToDefault(RenderDefaultsKind::web);
    EXPECT_EQ(config.mode.get(), RenderMode::lottieFile);
    EXPECT_EQ(config.codec.get(), VideoCodecType::hevc);
}

TEST(RenderConfig, BuiltInPresets) {
    struct Case {
        const std::shared_ptr<RenderConfig>& (*accessor)();
        const char* name;
        RenderMode mode;
        double fps;
        ResolutionCategory size;
        VideoCodecType codec;
        VideoContainer container;
        double compression;
        bool jittering;
    } cases[] = {
        {&ExportPresets::web, "Web (Lottie JSON)", RenderMode::lottieFile, 30, ResolutionCategory::sevenTwenty,
         VideoCodecType::h264, VideoContainer::mov, 40.0, true},
        {&ExportPresets::movie, "Movie", RenderMode::mov, 60, ResolutionCategory::tenEighty, VideoCodecType::h264,
         VideoContainer::mov, 1.0, false},
        {&ExportPresets::vimeo, "Vimeo", RenderMode::mov, 60, ResolutionCategory::twoK, VideoCodecType::proRes4444,
         VideoContainer::mov, 1.0, false},
        {&ExportPresets::facebook, "Facebook", RenderMode::mov, 60, ResolutionCategory::tenEighty, VideoCodecType::h264,
         VideoContainer::mov, 1.0, false},
        {&ExportPresets::dribble, "Dribble", RenderMode::mov, 60, ResolutionCategory::tenEighty, VideoCodecType::h264,
         VideoContainer::mp4, 1.0, false},
        {&ExportPresets::twitter, "Twitter", RenderMode::mov, 40, ResolutionCategory::tenEighty, VideoCodecType::h264,
         VideoContainer::mov, 1.0, false},
        {&ExportPresets::youtube, "Youtube", RenderMode::mov, 60, ResolutionCategory::tenEighty, VideoCodecType::hevc,
         VideoContainer::mov, 1.0, false},
        {&ExportPresets::proRes4444, "Apple ProRes 4444", RenderMode::mov, 60, ResolutionCategory::twoK,
         VideoCodecType::proRes4444, VideoContainer::mov, 1.0, false},
        {&ExportPresets::png, "PNG", RenderMode::pngSequence, 60, ResolutionCategory::tenEighty, VideoCodecType::h264,
         VideoContainer::mov, 1.0, false},
    };
    std::set<const RenderConfig*> distinct;
    for (const auto& c : cases) {
        const auto& preset = c.accessor();
        EXPECT_EQ(preset.get(), c.accessor().get()) << "one object per preset";
        distinct.insert(preset.get());
        EXPECT_EQ(preset->name.get(), c.name);
        EXPECT_EQ(preset->mode.get(), c.mode) << c.name;
        EXPECT_EQ(preset->fps.get(), c.fps) << c.name;
        EXPECT_EQ(preset->size.get(), c.size) << c.name;
        EXPECT_EQ(preset->codec.get(), c.codec) << c.name;
        EXPECT_EQ(preset->container.get(), c.container) << c.name;
        EXPECT_EQ(preset->compression.get(), c.compression) << c.name;
        EXPECT_EQ(preset->jittering.get(), c.jittering) << c.name;
        EXPECT_EQ(preset->imageSequenceFormat.get(), ImageSequenceFormat::png) << c.name;
        EXPECT_EQ(preset->moviePathtracingQuality.get(), MoviePathtracingQuality::defaultQuality()) << c.name;
        EXPECT_EQ(ExportPresets::named(c.name), preset);
    }
    EXPECT_EQ(distinct.size(), 9u);
    EXPECT_EQ(ExportPresets::named("Dribbble"), nullptr);
}

TEST(RenderConfig, LegacyArchiveKeys) {
    using W = KeyedArchiveEncoder;
    struct Case {
        const char* what;
        std::function<void(W&)> write;
        std::function<void(const RenderConfig&)> check;
    } cases[] = {
        {"web with a percentage", [](W& w) { w.encodeObject(ArchiveValue(std::string("Web")), "renderMode"); w.encodeDouble(40, "compression"); },
         [](const RenderConfig& c) {
             EXPECT_EQ(c.mode.get(), RenderMode::lottieFile);
             EXPECT_DOUBLE_EQ(c.compression.get(), 0.4);
         }},
        {"nothing stored", [](W&) {},
         [](const RenderConfig& c) {
             EXPECT_EQ(c.name.get(), "Config");
             EXPECT_EQ(c.mode.get(), RenderMode::mov);
             EXPECT_EQ(c.fps.get(), 0);
             EXPECT_EQ(c.size.get(), ResolutionCategory::tenEighty);
             EXPECT_DOUBLE_EQ(c.compression.get(), 0.8);
             EXPECT_EQ(c.movieEngine.get(), MovieRenderEngine::realtime);
             EXPECT_EQ(c.moviePathtracingQuality->samples, 512);
             EXPECT_EQ(c.moviePathtracingQuality->denoising, StillDenoisingQuality::high);
         }},
        {"unknown values", [](W& w) {
             w.encodeObject(ArchiveValue(std::string("Film")), "renderMode");
             w.encodeObject(ArchiveValue(std::string("5K")), "size");
             w.encodeInteger(7, "videoCodec");
             w.encodeObject(ArchiveValue(std::string("jpeg")), "imagesequenceFormat");
             w.encodeObject(ArchiveValue(std::string("bright")), "movieDenoising");
             w.encodeObject(ArchiveValue(std::string("cycles")), "movieEngine");
         },
         [](const RenderConfig& c) {
             EXPECT_EQ(c.mode.get(), RenderMode::mov);
             EXPECT_EQ(c.size.get(), ResolutionCategory::tenEighty);
             EXPECT_EQ(c.codec.get(), VideoCodecType::h264);
             EXPECT_EQ(c.imageSequenceFormat.get(), ImageSequenceFormat::png);
             EXPECT_EQ(c.moviePathtracingQuality->denoising, StillDenoisingQuality::high);
             EXPECT_EQ(c.movieEngine.get(), MovieRenderEngine::realtime);
         }},
        {"samples snap up", [](W& w) { w.encodeInteger(100, "movieSamples"); w.encodeObject(ArchiveValue(std::string("pathtracing")), "movieEngine"); },
         [](const RenderConfig& c) {
             EXPECT_EQ(c.moviePathtracingQuality->samples, 128);
             EXPECT_EQ(c.movieEngine.get(), MovieRenderEngine::pathtracing);
         }},
        {"samples above the largest", [](W& w) { w.encodeInteger(5000, "movieSamples"); },
         [](const RenderConfig& c) { EXPECT_EQ(c.moviePathtracingQuality->samples, 1024); }},
        {"known values", [](W& w) {
             w.encodeObject(ArchiveValue(std::string("Clip")), "name");
             w.encodeObject(ArchiveValue(std::string("Image Sequence")), "renderMode");
             w.encodeDouble(24, "fps");
             w.encodeObject(ArchiveValue(std::string("Thumb")), "size");
             w.encodeDouble(0.5, "compression");
             w.encodeBool(true, "jittering");
             w.encodeInteger(3, "videoCodec");
             w.encodeObject(ArchiveValue(std::string("webp")), "imagesequenceFormat");
             w.encodeObject(ArchiveValue(std::string("low")), "movieDenoising");
         },
         [](const RenderConfig& c) {
             EXPECT_EQ(c.name.get(), "Clip");
             EXPECT_EQ(c.mode.get(), RenderMode::pngSequence);
             EXPECT_EQ(c.fps.get(), 24);
             EXPECT_EQ(c.size.get(), ResolutionCategory::thumbnail);
             EXPECT_DOUBLE_EQ(c.compression.get(), 0.5);
             EXPECT_TRUE(c.jittering.get());
             EXPECT_EQ(c.codec.get(), VideoCodecType::proRes4444);
             EXPECT_EQ(c.imageSequenceFormat.get(), ImageSequenceFormat::webp);
             EXPECT_EQ(c.moviePathtracingQuality->denoising, StillDenoisingQuality::low);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = readLegacy(c.write);
        ASSERT_TRUE(config);
        c.check(*config);
    }
}

TEST(RenderConfig, ArchiveKeepsSettingsButNotTheContainer) {
    auto config = RenderConfig::make(RenderDefaultsKind::movie);
    config->container = VideoContainer::mp4;
    config->codec = VideoCodecType::hevc;
    config->preferredBitrateFraction = 0.5;
    config->destinationDirectory = "/tmp/some folder";
    config->setDestinationFileName("clip.mp4");
    auto back = roundTrip(config);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->codec.get(), VideoCodecType::hevc);
    EXPECT_EQ(back->destinationDirectory.get(), std::optional<std::string>("/tmp/some folder"));
    EXPECT_EQ(back->destinationFileName(), std::optional<std::string>("clip.mp4"));
    EXPECT_EQ(back->container.get(), VideoContainer::mov);
    EXPECT_EQ(back->preferredBitrateFraction.get(), 1.0);
}

TEST(OutputPixelSize, ClassesAndRatios) {
    using R = ResolutionCategory;
    struct Case {
        R category;
        std::shared_ptr<AspectRatio> aspect;
        double width, height;
    } cases[] = {
        {R::tiny, nullptr, 150, 84.375},
        {R::thumbnail, nullptr, 320, 180},
        {R::tenEighty, nullptr, 1920, 1080},
        {R::twoK, nullptr, 2048, 1152},
        {R::sevenTwenty, nullptr, 1280, 720},
        {R::uhd, nullptr, 3840, 2160},
        {R::eightK, nullptr, 7680, 4320},
        {R::tiny, ratio(1, 1), 84.375, 84.375},
        {R::tenEighty, ratio(16, 9), 1920, 1080},
        {R::tenEighty, ratio(16, 9, true), 1080, 1920},
        {R::tenEighty, ratio(1, 1), 1080, 1080},
        {R::tenEighty, ratio(1, 1, true), 1080, 1080},
        {R::tenEighty, ratio(4, 5), 864, 1080},
        {R::tenEighty, ratio(9, 16), 607.5, 1080},
        {R::uhd, ratio(21, 9), 5040, 2160},
        {R::twoK, ratio(16, 9), 2048, 1152},
        {R::tiny, ratio(1290, 2796, false, true), 1290, 2796},
        {R::eightK, ratio(1290, 2796, false, true), 1290, 2796},
        {R::eightK, ratio(1290, 2796, true, true), 2796, 1290},
    };
    for (const auto& c : cases) {
        const PixelSize size = pixelSize(c.category, c.aspect.get());
        EXPECT_DOUBLE_EQ(size.width, c.width) << rawValue(c.category);
        EXPECT_DOUBLE_EQ(size.height, c.height) << rawValue(c.category);
    }
}

TEST(OutputPixelSize, EveryPresetAndAspect) {
    // Every built-in export preset on every aspect ratio a user can pick: forced sizes are exact,
    // the others keep the class's height on the short side and the aspect's shape.
    for (const auto& preset : ExportPresets::all()) {
        const PixelSize base = baseSize(preset->size.get());
        for (const auto& aspect : AspectRatioStore::shared().all()) {
            SCOPED_TRACE(preset->name.get() + " on " + aspect->id());
            const PixelSize size = pixelSize(preset->size.get(), aspect.get());
            if (aspect->forceSnapshotSize) {
                EXPECT_EQ(size, (aspect->flipped ? PixelSize{aspect->height, aspect->width}
                                                 : PixelSize{aspect->width, aspect->height}));
                continue;
            }
            const double fixed = aspect->flipped ? size.width : size.height;
            const double other = aspect->flipped ? size.height : size.width;
            EXPECT_DOUBLE_EQ(fixed, base.height);
            EXPECT_NEAR(other / fixed, aspect->width / aspect->height, 1e-12);
        }
    }
}

TEST(OutputPixelSize, ReferenceBitRates) {
    struct Case {
        VideoCodecType codec;
        std::optional<double> bitsPerPixel;
    } cases[] = {
        {VideoCodecType::h264, 45e6 / (3840.0 * 2160 * 30)},
        {VideoCodecType::hevc, 30e6 / (3840.0 * 2160 * 30)},
        {VideoCodecType::hevcWithAlpha, 30e6 / (3840.0 * 2160 * 30)},
        {VideoCodecType::proRes4444, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto bits = bitsPerPixelPerFrame(uhdOutputSettingsPreset(c.codec));
        ASSERT_EQ(bits.has_value(), c.bitsPerPixel.has_value());
        if (bits) {
            EXPECT_DOUBLE_EQ(*bits, *c.bitsPerPixel);
        }
    }
    auto incomplete = uhdOutputSettingsPreset(VideoCodecType::h264);
    incomplete->expectedFrameRate.reset();
    EXPECT_FALSE(bitsPerPixelPerFrame(incomplete));

    RenderConfig config(RenderDefaultsKind::movie);  // 1080p at 60 fps
    config.preferredBitrateFraction = 0.5;
    const auto square = ratio(1, 1);
    EXPECT_EQ(config.estimatedBitrate(square.get()),
              std::int64_t(1080.0 * 1080 * 60 * (45e6 / (3840.0 * 2160 * 30)) * 0.5));
    config.codec = VideoCodecType::proRes4444;
    EXPECT_FALSE(config.estimatedBitrate(square.get()));
}

TEST(RenderConfig, ExportsAlphaOnlyWithAnAlphaCodec) {
    struct Case {
        VideoCodecType codec;
        bool transparent;
        bool alpha;
    } cases[] = {
        {VideoCodecType::hevcWithAlpha, true, true}, {VideoCodecType::proRes4444, true, true},
        {VideoCodecType::h264, true, false},         {VideoCodecType::hevc, true, false},
        {VideoCodecType::proRes4444, false, false},
    };
    for (const auto& c : cases) {
        RenderConfig config(RenderDefaultsKind::movie);
        config.codec = c.codec;
        EXPECT_EQ(config.exportsAlpha(c.transparent), c.alpha) << rawValue(c.codec);
    }
}

TEST(RenderConfig, ResolvesTheDestination) {
    const fs::path folder = fs::temp_directory_path() / "pivora export destination";
    fs::create_directories(folder);
    struct Case {
        const char* what;
        std::optional<std::string> fileName;
        std::optional<std::string> directory;
        std::optional<fs::path> documentFile;
        VideoContainer container;
        fs::path expected;
    } cases[] = {
        {"unsaved document", std::nullopt, std::nullopt, std::nullopt, VideoContainer::mp4, Locations::downloadsDirectory() / "Demo.mp4"},
        {"saved document", std::nullopt, std::nullopt, folder / "Demo.pivora", VideoContainer::mov, folder / "Demo.mov"},
        {"extension follows the container", "clip.mov", folder.string(), std::nullopt, VideoContainer::mp4, folder / "clip.mp4"},
        {"missing folder", "clip.mov", (folder / "gone").string(), std::nullopt, VideoContainer::mov,
         Locations::downloadsDirectory() / "clip.mov"},
    };
    for (const auto& c : cases) {
        RenderConfig config(RenderDefaultsKind::movie);
        if (c.fileName) config.setDestinationFileName(*c.fileName);
        config.destinationDirectory = c.directory;
        config.container = c.container;
        EXPECT_EQ(config.resolveDestination("Demo", c.documentFile), c.expected) << c.what;
        EXPECT_TRUE(config.destinationDirectory.get()) << c.what;
        EXPECT_TRUE(config.destinationFileName()) << c.what;
    }
    fs::remove_all(folder);
}

TEST(MovieRenderPlan, ChecksAndSentences) {
    struct Case {
        const char* what;
        RenderMode mode;
        ResolutionCategory size;
        std::shared_ptr<AspectRatio> aspect;
        bool screens;
        bool gpu;
        std::int64_t limit;
        const char* message;
    } cases[] = {
        {"screens with a sequence", RenderMode::pngSequence, ResolutionCategory::tenEighty, ratio(16, 9), true, true,
         16384, "Screens lighting requires a Cinema image or movie export."},
        {"screens with Lottie", RenderMode::lottieFile, ResolutionCategory::tenEighty, ratio(16, 9), true, true, 16384,
         "Screens lighting requires a Cinema image or movie export."},
        {"no GPU", RenderMode::mov, ResolutionCategory::tenEighty, ratio(16, 9), false, false, 16384,
         "Movie export requires a GPU."},
        {"too wide", RenderMode::mov, ResolutionCategory::eightK, ratio(21, 9), false, true, 8192,
         "Movie size 10080.0×4320.0 exceeds this computer's 2–8192 pixel range. Choose a smaller export resolution or canvas size."},
        {"tiny square fits", RenderMode::mov, ResolutionCategory::tiny, ratio(1, 1, false, false), false, true, 16384, nullptr},
        {"below two pixels", RenderMode::mov, ResolutionCategory::tenEighty, ratio(1, 1000, false, true), false, true,
         16384, "Movie size 1.0×1000.0 exceeds this computer's 2–16384 pixel range. Choose a smaller export resolution or canvas size."},
    };
    for (const auto& c : cases) {
        RenderConfig config(RenderDefaultsKind::movie);
        config.mode = c.mode;
        config.size = c.size;
        MovieRenderFacts facts{c.screens, c.gpu, c.limit, c.aspect, "Doc", 5};
        if (!c.message) {
            EXPECT_NO_THROW(planMovieRender(config, facts)) << c.what;
            continue;
        }
        try {
            planMovieRender(config, facts);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const StillRenderError& error) {
            EXPECT_EQ(error.kind(), StillRenderError::Kind::unsupported);
            EXPECT_EQ(error.message(), c.message) << c.what;
        }
    }
}

TEST(MovieRenderPlan, ChoosesTheRenderer) {
    struct Case {
        const char* what;
        RenderMode mode;
        MovieRenderEngine engine;
        bool screens;
        const char* documentName;
        double duration;
        MovieRendererKind kind;
    } cases[] = {
        {"real-time movie", RenderMode::mov, MovieRenderEngine::realtime, false, "Doc", 5, MovieRendererKind::realtime},
        {"path-traced movie", RenderMode::mov, MovieRenderEngine::pathtracing, false, "Doc", 5, MovieRendererKind::pathTraced},
        {"screens lighting", RenderMode::mov, MovieRenderEngine::realtime, true, "Doc", 5, MovieRendererKind::pathTraced},
        {"forced offscreen", RenderMode::mov, MovieRenderEngine::realtime, false, "Promo-withMR", 5, MovieRendererKind::offscreen},
        {"image sequence", RenderMode::pngSequence, MovieRenderEngine::pathtracing, false, "Doc", 5, MovieRendererKind::offscreen},
        {"Lottie", RenderMode::lottieFile, MovieRenderEngine::realtime, false, "Doc", 5, MovieRendererKind::offscreen},
    };
    for (const auto& c : cases) {
        RenderConfig config(RenderDefaultsKind::movie);
        config.mode = c.mode;
        config.movieEngine = c.engine;
        const auto plan = planMovieRender(config, {c.screens, true, 16384, ratio(16, 9), c.documentName, c.duration});
        EXPECT_EQ(plan.kind, c.kind) << c.what;
        EXPECT_EQ(plan.size, (PixelSize{1920, 1080})) << c.what;
    }
    RenderConfig sequence(RenderDefaultsKind::pngSequence);
    sequence.fps = 30;
    struct Frames {
        double duration;
        std::int64_t frames;
        bool onDisk;
    } frames[] = {{10, 300, false}, {479.9, 14397, false}, {480, 14400, true}, {0.05, 2, false}};
    for (const auto& f : frames) {
        const auto plan = planMovieRender(sequence, {false, true, 16384, nullptr, "Doc", f.duration});
        EXPECT_EQ(plan.totalFrames, f.frames) << f.duration;
        EXPECT_EQ(plan.framesOnDisk, f.onDisk) << f.duration;
        EXPECT_DOUBLE_EQ(plan.offscreenDuration, f.duration - 1.0 / 30);
    }
    auto appStore = std::make_shared<AspectRatio>("iPhone", std::nullopt, std::nullopt, 1290, 2796, true,
                                                  AspectCategory::appPreviewIphone, false);
    EXPECT_TRUE(planMovieRender(RenderConfig(RenderDefaultsKind::movie), {false, true, 16384, appStore, "Doc", 1}).appStoreAudio);
    EXPECT_EQ(maximumTextureDimension(16384), 16384);
    EXPECT_EQ(maximumTextureDimension(16383), 8192);
}
