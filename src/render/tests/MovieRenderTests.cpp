// The offscreen movie renderer draws a scene whose five squares show the frame number in binary
// (each square is hidden or shown by a discrete animation on the scene time), so every written
// frame says which frame of the timeline it is. Movies are read back with ffprobe and ffmpeg.
#include "MovieProbe.h"
#include "TestVideos.h"

#include "export/BodyMovinExport.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "render/ExportVideoSettings.h"
#include "render/OffscreenMovieRenderer.h"
#include "export/ExportFormats.h"
#include "render/Supersampling.h"
#include "scene/lighting/SceneFadeImage.h"
#include "timeline/TimelineRecords.h"
#include "model/audio/AudioUnit.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pivora {
namespace {

namespace fs = std::filesystem;
constexpr int kSide = 64;
constexpr int kBits = 5;

// An empty scene over a background, seen straight on by an orthographic camera two units high, and
// an unlit white material for what is put in it.
MovieScene frontViewScene(Color background) {
    MovieScene out;
    out.scene = Scene::make();
    out.scene->background()->setContents(background);
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    camera->camera()->usesOrthographicProjection = true;
    camera->camera()->orthographicScale = 1;
    camera->setPosition({0, 0, 5});
    out.scene->rootNode()->addChildNode(camera);
    out.pointOfView = camera;
    return out;
}

std::shared_ptr<Material> unlitWhite() {
    auto material = Material::make();
    material->setLightingModel(LightingModel::Constant);
    material->diffuse()->setContents(Color::srgb(1, 1, 1));
    return material;
}

// Five white squares in a row over the background; square b is shown in frame i when bit b of i is set.
MovieScene frameCounterScene(std::int64_t frames, double fps, bool transparent) {
    MovieScene out = frontViewScene(transparent ? Color::srgb(0, 0, 0, 0) : Color::srgb(0, 0, 0));
    auto material = unlitWhite();
    for (int bit = 0; bit < kBits; ++bit) {
        auto plane = PlaneGeometry::make(0.3, 0.3);
        plane->setMaterials({material});
        auto square = Node::make(plane, "bit" + std::to_string(bit));
        square->setPosition({float(-0.8 + 0.4 * bit), 0.f, 0.f});
        auto shown = std::make_shared<KeyframeAnimation>("hidden");
        shown->calculationMode = KeyframeAnimation::CalculationMode::Discrete;
        shown->duration = double(frames) / fps;
        shown->usesSceneTimeBase = true;
        shown->fillsForward = true;
        for (std::int64_t i = 0; i < frames; ++i) {
            shown->values.push_back(((i >> bit) & 1) ? 0.0 : 1.0);
            // Each value starts half a frame early, so that frame i's time lands inside its own value.
            shown->keyTimes.push_back(std::max(0.0, (double(i) - 0.5) / double(frames)));
        }
        square->addAnimation(shown, "counter");
        out.scene->rootNode()->addChildNode(square);
    }
    return out;
}

// The number the squares show in an RGBA picture of kSide × kSide; -1 when a square is unclear.
int readCounter(const std::uint8_t* rgba, int bytesPerLine) {
    int value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x = int((-0.8 + 0.4 * bit + 1) / 2 * kSide);
        const std::uint8_t* p = rgba + (kSide / 2) * bytesPerLine + x * 4;
        const int luma = (p[0] + p[1] + p[2]) / 3;
        if (luma > 170) value |= 1 << bit;
        else if (luma > 85) return -1;
    }
    return value;
}

MovieRenderJob counterJob(const fs::path& destination, std::int64_t frames, int num, int den, bool transparent = false) {
    MovieRenderJob job;
    job.video.width = kSide;
    job.video.height = kSide;
    job.video.frameRateNumerator = num;
    job.video.frameRateDenominator = den;
    job.video.duration = double(frames) * den / num;
    job.destination = destination;
    job.transparentBackground = transparent;
    const double fps = double(num) / den;
    job.scene = [frames, fps, transparent] { return frameCounterScene(frames, fps, transparent); };
    return job;
}

TarnwickExportOutcome renderToEnd(MovieRenderJob job, MovieRenderStatistics* statistics = nullptr) {
    OffscreenMovieRenderer renderer(std::move(job));
    renderer.start();
    renderer.wait();
    if (statistics) *statistics = renderer.statistics();
    auto outcome = renderer.outcome();
    if (!outcome) return TarnwickExportOutcome::failed("no outcome");
    return *outcome;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ExportVideoSettings, BitRatesScaleFromTheCodecsReferenceAndTwiceWithTheFrameRate) {
    auto make = [](VideoCodecType codec, int w, int h, int fps, double fraction) {
        ExportVideoSettings s;
        s.codec = codec;
        s.width = w;
        s.height = h;
        s.frameRateNumerator = fps;
        s.preferredBitrateFraction = fraction;
        return s;
    };
    // The references: H.264 45 Mb/s and HEVC 30 Mb/s at 3840 × 2160 and 30 frames per second.
    EXPECT_NEAR(double(*make(VideoCodecType::hevc, 3840, 2160, 30, 1).averageBitRate()), 30e6, 2);
    EXPECT_NEAR(double(*make(VideoCodecType::h264, 3840, 2160, 30, 1).averageBitRate()), 45e6, 2);
    EXPECT_NEAR(double(*make(VideoCodecType::h264, 1920, 1080, 30, 0.5).averageBitRate()), 45e6 / 8, 2);
    const double at30 = double(*make(VideoCodecType::h264, 1280, 720, 30, 1).averageBitRate());
    EXPECT_NEAR(double(*make(VideoCodecType::h264, 1280, 720, 60, 1).averageBitRate()), 4 * at30, 4);
    EXPECT_FALSE(make(VideoCodecType::proRes4444, 1920, 1080, 30, 1).averageBitRate());
    const auto writer = make(VideoCodecType::h264, 1280, 720, 30, 1).writerSettings();
    EXPECT_EQ(writer.averageBitRate, std::int64_t(at30));
    EXPECT_EQ(writer.codec, VideoWriterCodec::h264);
}

TEST(OffscreenMovieRenderer, ScreenClipSoundStartsAtTheSourceStartAndFollowsItsSections) {
    // A clip at 2 s playing source 5...9 s whose middle half (source 6...8 s) is slowed to half speed:
    // output 0...1 plays 5...6 at speed 1, 1...5 plays 6...8 at speed 0.5, 5...6 plays 8...9.
    AudioUnit clip;
    clip.fileURL = "file:///clip.mov";
    clip.start = 2;
    clip.duration = 6;
    clip.volume = 0.5f;
    clip.sourceTiming = ScreenVideoTiming::make(5, 4, {{0.25, 0.75, 2}});
    ASSERT_TRUE(clip.sourceTiming);
    AudioUnit music;
    music.fileURL = "file:///music.m4a";
    music.start = 1;
    music.duration = 3;
    music.inOffset = 0.5;
    // The same clip cut short at 3 s of output.
    AudioUnit cut = clip;
    cut.duration = 3;
    struct Expected {
        double start, duration, inOffset, speed;
    };
    const std::pair<AudioUnit, std::vector<Expected>> cases[] = {
        {clip, {{2, 1, 5, 1}, {3, 4, 6, 0.5}, {7, 1, 8, 1}}},
        {music, {{1, 3, 0.5, 1}}},
        {cut, {{2, 1, 5, 1}, {3, 2, 6, 0.5}}},
    };
    for (const auto& [unit, expected] : cases) {
        SCOPED_TRACE(unit.fileURL + " " + std::to_string(unit.duration));
        const auto sources = movieAudioSources({unit});
        ASSERT_EQ(sources.size(), expected.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            EXPECT_EQ(sources[i].path, unit.fileURL);
            EXPECT_NEAR(sources[i].start, expected[i].start, 1e-9) << i;
            EXPECT_NEAR(sources[i].duration, expected[i].duration, 1e-9) << i;
            EXPECT_NEAR(sources[i].inOffset, expected[i].inOffset, 1e-9) << i;
            EXPECT_NEAR(sources[i].speed, expected[i].speed, 1e-9) << i;
            EXPECT_EQ(sources[i].volume, unit.volume.value_or(1.f));
        }
    }
}

TEST(ExportVideoSettings, FrameCountsAreTheRoundedLengthAndFramesSitAtExactTimes) {
    struct Case {
        double duration;
        int num, den;
        std::int64_t frames;
    } cases[] = {{10, 30, 1, 300}, {5, 30, 1, 150}, {10, 30000, 1001, 300}, {4.99, 24, 1, 120}, {0.01, 30, 1, 0},
                 {0, 30, 1, 0}};
    for (const auto& c : cases) {
        ExportVideoSettings s;
        s.duration = c.duration;
        s.frameRateNumerator = c.num;
        s.frameRateDenominator = c.den;
        EXPECT_EQ(s.frameCount(), c.frames) << c.duration << " s at " << c.num << "/" << c.den;
    }
    ExportVideoSettings ntsc;
    ntsc.frameRateNumerator = 30000;
    ntsc.frameRateDenominator = 1001;
    EXPECT_DOUBLE_EQ(ntsc.frameTime(299), 299 * 1001 / 30000.0);
}

TEST(OffscreenMovieRenderer, PathTracedMoviesShowEachTimelineFrameAtItsPlace) {
    const fs::path folder = testing::makeTempFolder();
    auto job = counterJob(folder / "Traced.mov", 8, 30, 1);
    job.video.codec = VideoCodecType::h264;
    job.video.container = VideoContainer::mov;
    job.pathTraced = MovieRenderJob::PathTracedFrames{4, StillDenoisingQuality::off, false};
    MovieRenderStatistics statistics;
    const auto outcome = renderToEnd(job, &statistics);
    ASSERT_EQ(outcome.kind, TarnwickExportOutcome::Kind::completed) << outcome.error;
    EXPECT_EQ(statistics.frames, 8);
    EXPECT_EQ(testing::probeStream(outcome.url.string())["nb_read_frames"], "8");
    for (int index : {0, 1, 5, 7}) {
        const auto pixels = testing::decodeFrame(outcome.url.string(), index);
        ASSERT_EQ(pixels.size(), std::size_t(kSide * kSide * 4));
        EXPECT_EQ(readCounter(pixels.data(), kSide * 4), index) << "frame " << index;
    }
}

TEST(OffscreenMovieRenderer, MoviesShowEachTimelineFrameAtItsPlace) {
    struct Case {
        const char* name;
        VideoCodecType codec;
        VideoContainer container;
        int num, den;
        std::int64_t frames;
        bool transparent;
        const char* codecName;
        const char* pixelFormat;
    } cases[] = {
        {"Counter.mov", VideoCodecType::h264, VideoContainer::mov, 30, 1, 20, false, "h264", "yuv420p"},
        {"Counter.mp4", VideoCodecType::hevc, VideoContainer::mp4, 30000, 1001, 12, false, "hevc", "yuv420p"},
        {"Alpha.mov", VideoCodecType::proRes4444, VideoContainer::mov, 24, 1, 10, true, "prores", "yuva444p12le"},
    };
    const fs::path folder = testing::makeTempFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = counterJob(folder / c.name, c.frames, c.num, c.den, c.transparent);
        job.video.codec = c.codec;
        job.video.container = c.container;
        MovieRenderStatistics statistics;
        const auto outcome = renderToEnd(job, &statistics);
        ASSERT_EQ(outcome.kind, TarnwickExportOutcome::Kind::completed) << outcome.error;
        EXPECT_EQ(outcome.url, folder / c.name);
        EXPECT_EQ(statistics.frames, c.frames);
        auto facts = testing::probeStream(outcome.url.string());
        EXPECT_EQ(facts["codec_name"], c.codecName);
        EXPECT_EQ(facts["pix_fmt"], c.pixelFormat);
        EXPECT_EQ(facts["r_frame_rate"], std::to_string(c.num) + "/" + std::to_string(c.den));
        EXPECT_EQ(facts["nb_read_frames"], std::to_string(c.frames));
        EXPECT_EQ(facts["color_primaries"], "bt709");
        EXPECT_NEAR(std::stod(facts["format.duration"]), double(c.frames) * c.den / c.num, 0.002);
        for (std::int64_t index : {std::int64_t(0), std::int64_t(1), c.frames / 2 + 1, c.frames - 1}) {
            const auto pixels = testing::decodeFrame(outcome.url.string(), int(index));
            ASSERT_EQ(pixels.size(), std::size_t(kSide * kSide * 4));
            EXPECT_EQ(readCounter(pixels.data(), kSide * 4), index);
            if (c.transparent) {
                EXPECT_LT(pixels[3], 8) << "the background stays transparent";
                for (int bit = 0; bit < kBits; ++bit) {
                    const int x = int((-0.8 + 0.4 * bit + 1) / 2 * kSide);
                    const int alpha = pixels[(kSide / 2 * kSide + x) * 4 + 3];
                    if ((index >> bit) & 1)
                        EXPECT_GT(alpha, 247) << "a shown square stays opaque";
                    else
                        EXPECT_LT(alpha, 8) << "a hidden square leaves the background transparent";
                }
            }
        }
    }
    EXPECT_EQ(filesIn(folder).size(), std::size(cases)) << "no temporary file stays";
}

TEST(Supersampling, FactorsGrowToFullHDAndShrinkToTheTextureLimit) {
    struct Case {
        SuperSampleCategory category;
        int textureLimit;
        double width, height;
        int factor;
    } cases[] = {
        {SuperSampleCategory::off, 16384, 1920, 1080, 1},  {SuperSampleCategory::off, 16384, 1280, 720, 2},
        {SuperSampleCategory::high, 16384, 3840, 2160, 4}, {SuperSampleCategory::high, 8192, 3840, 2160, 2},
        {SuperSampleCategory::medium, 16384, 64, 64, 32},  {SuperSampleCategory::low, 16384, 0.5, 64, 1},
        {SuperSampleCategory::off, 16384, 16384, 9216, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseSupersampleFactor(baseSupersampleFactor(c.category), c.textureLimit, c.width, c.height), c.factor)
            << c.width << "x" << c.height << " limit " << c.textureLimit;
}

TEST(Supersampling, DownsamplingFiltersWithoutLeakingTransparentColour) {
    // One 2 × 2 block: opaque red, opaque blue, and two transparent green pixels whose colour must not leak.
    const std::vector<std::uint8_t> block = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 0, 0, 255, 0, 0};
    const auto out = downsampleRGBA(block, 2, 2, 2);
    ASSERT_EQ(out.size(), 4u);
    const int expected[4] = {128, 0, 128, 128};  // half red, half blue, half covered
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[std::size_t(k)], expected[k], 1) << "channel " << k;

    // A flat picture stays exactly flat; a hard edge between output pixels stays where it is, the
    // pixels on either side keep their colours, and no value leaves the range.
    const int side = 32, factor = 4;
    std::vector<std::uint8_t> flat(side * side * 4), edge(side * side * 4);
    for (int i = 0; i < side * side; ++i) {
        const std::uint8_t f[4] = {37, 140, 250, 200};
        std::copy(f, f + 4, flat.begin() + i * 4);
        const std::uint8_t v = (i % side) < side / 2 ? 0 : 255;
        const std::uint8_t e[4] = {v, v, v, 255};
        std::copy(e, e + 4, edge.begin() + i * 4);
    }
    const auto flatOut = downsampleRGBA(flat, side, side, factor);
    for (std::size_t i = 0; i < flatOut.size(); i += 4)
        ASSERT_EQ((std::vector<std::uint8_t>(flatOut.begin() + i, flatOut.begin() + i + 4)),
                  (std::vector<std::uint8_t>{37, 140, 250, 200}));
    const auto edgeOut = downsampleRGBA(edge, side, side, factor);
    const int small = side / factor;
    EXPECT_EQ(edgeOut[(4 * small + 0) * 4], 0);
    EXPECT_EQ(edgeOut[(4 * small + small - 1) * 4], 255);
    EXPECT_LT(edgeOut[(4 * small + small / 2 - 1) * 4], 40) << "the last dark pixel stays dark";
    EXPECT_GT(edgeOut[(4 * small + small / 2) * 4], 215) << "the first bright pixel stays bright";
}

TEST(OffscreenMovieRenderer, TheRealtimeRouteDrawsLargerAndFiltersDown) {
    const fs::path folder = testing::makeTempFolder();
    auto job = counterJob(folder / "Realtime.mov", 4, 30, 1);
    job.supersampleBase = 1;  // 64 pixels double up to 2048 (past 1920)
    std::vector<std::pair<std::string, nlohmann::json>> events;
    job.log = [&events](const std::string& event, const nlohmann::json& p) { events.emplace_back(event, p); };
    OffscreenMovieRenderer renderer(job);
    renderer.start();
    renderer.wait();
    ASSERT_TRUE(renderer.outcome());
    ASSERT_EQ(renderer.outcome()->kind, TarnwickExportOutcome::Kind::completed) << renderer.outcome()->error;
    EXPECT_EQ(renderer.statistics().supersampleFactor, 32);
    auto facts = testing::probeStream((folder / "Realtime.mov").string());
    EXPECT_EQ(facts["width"], "64");
    EXPECT_EQ(facts["nb_read_frames"], "4");
    for (int index : {0, 2, 3}) {
        const auto pixels = testing::decodeFrame((folder / "Realtime.mov").string(), index);
        ASSERT_EQ(pixels.size(), std::size_t(kSide * kSide * 4));
        EXPECT_EQ(readCounter(pixels.data(), kSide * 4), index);
    }
    // One analytics event with the writer's settings and the machine.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "render_done");
    const auto& p = events[0].second;
    EXPECT_EQ(p["engine"], "quorin");
    EXPECT_EQ(p["codec"], "H264");
    EXPECT_EQ(p["output_format"], "mov");
    EXPECT_EQ(p["total_frames"], 4.0);
    EXPECT_EQ(p["width"], kSide);
    EXPECT_EQ(p["outcome"], "completed");
    EXPECT_GT(p["render_time"].get<double>(), 0);
    EXPECT_FALSE(p["architecture"].get<std::string>().empty());
    EXPECT_GT(p["processors"].get<int>(), 0);
    EXPECT_NE(p["primary_gpu"], "none");
}

TEST(RenderTimer, SendsOneEventPerStartedExportNamedAfterTheOutcome) {
    struct Case {
        TarnwickExportOutcome outcome;
        const char* event;
        const char* name;
    } cases[] = {{TarnwickExportOutcome::completed("/tmp/a.mov"), "render_done", "completed"},
                 {TarnwickExportOutcome::stopped("/tmp/a.mov"), "Cancel rendering", "stopped"},
                 {TarnwickExportOutcome::failed("disk full"), "render_failed", "failed"},
                 {TarnwickExportOutcome::cancelled(), "Cancel rendering", "cancelled"}};
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, nlohmann::json>> events;
        RenderTimer timer;
        timer.log = [&events](const std::string& event, const nlohmann::json& p) { events.emplace_back(event, p); };
        timer.finish(c.outcome);
        EXPECT_TRUE(events.empty()) << "a finish without a start sends nothing";
        RenderTimerExport info;
        info.mode = RenderMode::pngSequence;
        info.imageSequenceFormat = ImageSequenceFormat::webp;
        timer.start(info);
        timer.finish(c.outcome);
        timer.finish(c.outcome);
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].first, c.event);
        EXPECT_EQ(events[0].second["outcome"], c.name);
        EXPECT_EQ(events[0].second["engine"], "MR");
        EXPECT_EQ(events[0].second["output_format"], "webp");
        EXPECT_EQ(events[0].second["type"], "Image Sequence");
        EXPECT_EQ(events[0].second.contains("error_code"), c.outcome.kind == TarnwickExportOutcome::Kind::failed);
        EXPECT_FALSE(events[0].second.contains("architecture"));
    }
    EXPECT_EQ(RenderTimer::outputFormat(RenderMode::mov, VideoContainer::mp4, ImageSequenceFormat::png), "mp4");
    EXPECT_EQ(RenderTimer::outputFormat(RenderMode::lottieFile, VideoContainer::mov, ImageSequenceFormat::png), "json");
}

TEST(OffscreenMovieRenderer, ImageSequencesWriteNumberedFramesAndLottieFilesTakeFreeNames) {
    const fs::path folder = testing::makeTempFolder();
    auto sequence = counterJob(folder / "Shots" / "Launch.mov", 6, 30, 1);
    sequence.mode = RenderMode::pngSequence;
    const auto written = renderToEnd(sequence);
    ASSERT_EQ(written.kind, TarnwickExportOutcome::Kind::completed) << written.error;
    EXPECT_EQ(written.url, folder / "Shots");
    const auto files = filesIn(folder / "Shots");
    ASSERT_EQ(files.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(files[i].filename(), "Launch-000" + std::to_string(i) + ".png");
        const QImage image = readImageFile(files[i].string()).convertToFormat(QImage::Format_RGBA8888);
        EXPECT_EQ(readCounter(image.constBits(), int(image.bytesPerLine())), i);
    }

    auto lottie = counterJob(folder / "Demo.mov", 4, 12, 1);
    lottie.mode = RenderMode::lottieFile;
    std::ofstream(folder / "Demo.json") << "{}";
    const auto first = renderToEnd(lottie);
    ASSERT_EQ(first.kind, TarnwickExportOutcome::Kind::completed) << first.error;
    EXPECT_EQ(first.url, folder / "Demo 2.json");
    EXPECT_EQ(renderToEnd(lottie).url, folder / "Demo 3.json");
    std::ifstream in(first.url);
    std::stringstream text;
    text << in.rdbuf();
    const auto document = BodyMovinExport::fromJSONText(text.str());
    EXPECT_EQ(document.fr, 12);
    EXPECT_EQ(document.assets.size(), 4u);
    EXPECT_EQ(document.w, kSide);
}

// A white band across a red background: the fade keeps the left of the frame and fades the right
// into the red. Both routes fade alike: the GL renderer's pass and the path tracer's frames, faded
// afterwards over the background drawn alone.
TEST(OffscreenMovieRenderer, EveryRouteFadesItsFramesIntoTheBackground) {
    const fs::path folder = testing::makeTempFolder();
    auto bandScene = [] {
        MovieScene out = frontViewScene(Color::srgb(1, 0, 0));
        auto band = PlaneGeometry::make(2.2, 0.6);
        band->setMaterials({unlitWhite()});
        out.scene->rootNode()->addChildNode(Node::make(band, "band"));
        return out;
    };
    SceneFadeSettings fade;
    fade.isEnabled = true;
    fade.focusX = 0.25;
    fade.focusY = 0.5;
    fade.width = 0.45;
    fade.height = 0.9;
    fade.softness = 0.2;
    fade.direction = 0;
    fade.start = 0;
    fade.length = 0.15;
    fade.blur = 0;
    auto render = [&](bool traced, std::optional<SceneFadeSettings> settings, const std::string& name) {
        MovieRenderJob job;
        job.mode = RenderMode::pngSequence;
        job.video.width = kSide;
        job.video.height = kSide;
        job.video.frameRateNumerator = 30;
        job.video.frameRateDenominator = 1;
        job.video.duration = 1.0 / 30;
        job.destination = folder / name / "Frame.mov";
        job.scene = bandScene;
        if (settings) job.fade = *settings;
        if (traced) job.pathTraced = MovieRenderJob::PathTracedFrames{4, StillDenoisingQuality::off, false};
        const auto outcome = renderToEnd(job);
        EXPECT_EQ(outcome.kind, TarnwickExportOutcome::Kind::completed) << outcome.error;
        return readImageFile((folder / name / "Frame-0000.png").string()).convertToFormat(QImage::Format_RGBA8888);
    };
    const auto mask = sceneFadeMask(fade, kSide, kSide);
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "path traced" : "GL");
        const std::string route = traced ? "traced" : "gl";
        const QImage plain = render(traced, std::nullopt, route + "-plain");
        SceneFadeSettings off = fade;
        off.isEnabled = false;
        const QImage switchedOff = render(traced, off, route + "-off");
        const QImage faded = render(traced, fade, route + "-faded");
        ASSERT_EQ(plain.size(), QSize(kSide, kSide));
        ASSERT_EQ(faded.size(), plain.size());
        int bandFaded = 0, bandKept = 0, differences = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const QColor before = plain.pixelColor(x, y), after = faded.pixelColor(x, y);
                const QColor off = switchedOff.pixelColor(x, y);
                differences += std::abs(off.red() - before.red()) + std::abs(off.green() - before.green()) > 6;
                const bool band = before.green() > 200;  // white band, not red background
                const float keep = mask[std::size_t(y * kSide + x)];
                if (keep == 0.f) {
                    // Faded all the way: only the red background is left.
                    EXPECT_GT(after.red(), 240) << x << "," << y;
                    EXPECT_LT(after.green(), 20) << x << "," << y;
                    bandFaded += band;
                } else if (keep == 1.f) {
                    EXPECT_NEAR(after.green(), before.green(), 6) << x << "," << y;
                    bandKept += band;
                }
            }
        EXPECT_EQ(differences, 0) << "a fade that is off changes nothing";
        EXPECT_GT(bandFaded, 50) << "the band reaches into the faded part";
        EXPECT_GT(bandKept, 50) << "and into the kept part";
    }
}

TEST(OffscreenMovieRenderer, RefusalsFailuresAndCancelsLeaveNoFile) {
    const fs::path folder = testing::makeTempFolder();
    {
        auto job = counterJob(folder / "Alpha.mov", 10, 30, 1, true);
        job.video.codec = VideoCodecType::hevcWithAlpha;
        MovieRenderStatistics statistics;
        const auto outcome = renderToEnd(job, &statistics);
        EXPECT_EQ(outcome.kind, TarnwickExportOutcome::Kind::failed);
        EXPECT_NE(outcome.error.find("ProRes 4444"), std::string::npos) << outcome.error;
        EXPECT_EQ(statistics.drawSeconds, 0) << "nothing is drawn for a movie that cannot be written";
    }
    {
        std::vector<std::string> events;
        auto job = counterJob("/proc/no-such-folder/Movie.mov", 10, 30, 1);
        job.log = [&events](const std::string& event, const nlohmann::json&) { events.push_back(event); };
        const auto outcome = renderToEnd(job);
        EXPECT_EQ(events, std::vector<std::string>{"render_failed"});
        EXPECT_EQ(outcome.kind, TarnwickExportOutcome::Kind::failed);
        EXPECT_EQ(outcome.error.rfind("Movie writer could not start: ", 0), 0u) << outcome.error;
    }
    {
        auto job = counterJob(folder / "Short.mov", 10, 30, 1);
        job.video.duration = 0.01;
        const auto outcome = renderToEnd(job);
        EXPECT_EQ(outcome.kind, TarnwickExportOutcome::Kind::failed);
        EXPECT_NE(outcome.error.find("too short"), std::string::npos) << outcome.error;
    }
    {
        OffscreenMovieRenderer renderer(counterJob(folder / "Cancelled.mov", 900, 30, 1));
        renderer.start();
        renderer.cancel();
        renderer.wait();
        ASSERT_TRUE(renderer.outcome());
        EXPECT_EQ(renderer.outcome()->kind, TarnwickExportOutcome::Kind::cancelled);
        EXPECT_LT(renderer.statistics().frames, 900);
    }
    {
        // Dropping a running renderer cancels it and waits for its threads.
        auto renderer = std::make_unique<OffscreenMovieRenderer>(counterJob(folder / "Dropped.mov", 900, 30, 1));
        renderer->start();
        renderer.reset();
    }
    EXPECT_TRUE(filesIn(folder).empty());
}

}  // namespace
}  // namespace pivora
