#include "StateFixture.h"

#include <cmath>
#include <limits>

#include <QImage>
#include <nlohmann/json.hpp>

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/archive/RecordingCoder.h"
#include "platform/compression/Lzfse.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "export/ExportArchiving.h"
#include "model/materials/LegacyEnvironment.h"
#include "state/StateArchive.h"
#include "state/services/StateHooks.h"
#include "timeline/TimelineArchiving.h"

namespace pivora::test {

namespace {

// A shown device with only what archiving reads: its id, metadata and contents, and the legacy
// screen contents it is handed.
class FakeDevice final : public FakeStateDevice {
public:
    explicit FakeDevice(std::string id, DeviceScreenContentType screenContents = DeviceScreenContentType::placeholder())
        : FakeStateDevice(std::move(id)) {
        contents = std::move(screenContents);
    }
    void applyLegacyScreenContent(const ArchiveValue& value) override { legacyContents.push_back(value); }

    std::vector<ArchiveValue> legacyContents;
};

// A coder that keeps the raw writes by key.
struct Capture final : public KeyedArchiveEncoder {
    std::map<std::string, ArchiveValue> objects;
    std::vector<std::string> keys;
    void encodeObject(const ArchiveValue& o, const std::string& k) override { objects[k] = o; keys.push_back(k); }
    void encodeConditionalObject(const ArchiveValue& o, const std::string& k) override { encodeObject(o, k); }
    void encodeInt(int, const std::string& k) override { keys.push_back(k); }
    void encodeInt32(int32_t, const std::string& k) override { keys.push_back(k); }
    void encodeInteger(int64_t, const std::string& k) override { keys.push_back(k); }
    void encodeInt64(int64_t, const std::string& k) override { keys.push_back(k); }
    void encodeBool(bool, const std::string& k) override { keys.push_back(k); }
    void encodeFloat(float, const std::string& k) override { keys.push_back(k); }
    void encodeDouble(double, const std::string& k) override { keys.push_back(k); }
    void encodeBytes(const uint8_t*, size_t, const std::string& k) override { keys.push_back(k); }
};

// Installs the hooks documents need to be read here and collects the debug log.
class ArchiveTest : public StateTest {
protected:
    void SetUp() override {
        saved_ = StateHooks::shared();
        auto& hooks = StateHooks::shared();
        hooks.applicationVersion = [] { return std::optional<std::string>("2.4"); };
        hooks.decodeDevice = [](const nlohmann::json& json) -> std::shared_ptr<StateDevice> {
            return std::make_shared<FakeDevice>(json.at("id").get<std::string>());
        };
        hooks.audioDurationOfFile = [this](const std::string& url) {
            measuredURL = url;
            return fileDuration;
        };
        ConsoleLogger::setMinimumLevel(LogLevel::debug);
        previousSink_ = ConsoleLogger::setSink([this](const LogRecord& record) { log.push_back(record.message); });
        StateTest::SetUp();
    }
    void TearDown() override {
        ConsoleLogger::setSink(previousSink_);
        ConsoleLogger::setMinimumLevel(std::nullopt);
        StateHooks::shared() = saved_;
    }
    bool logged(const std::string& text) const {
        for (const auto& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // A document archive whose root holds exactly the given keys.
    static std::vector<uint8_t> archiveWithKeys(std::function<void(KeyedArchiveEncoder&)> write) {
        class Root final : public KeyedCodable {
        public:
            explicit Root(std::function<void(KeyedArchiveEncoder&)> write) : write_(std::move(write)) {}
            void encodeWithCoder(KeyedArchiveEncoder& coder) override { write_(coder); }
            void initWithCoder(KeyedUnarchiver&) override {}
            std::type_index classForCoder() const override { return typeid(PivoraState); }

        private:
            std::function<void(KeyedArchiveEncoder&)> write_;
        };
        PivoraState::registerArchiveClassNames();
        return KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::make_shared<Root>(std::move(write))));
    }
    static ArchiveValue json(const nlohmann::json& value) {
        const std::string text = value.dump();
        return ArchiveValue(std::vector<uint8_t>(text.begin(), text.end()));
    }

    std::vector<std::string> log;
    std::optional<double> fileDuration;
    std::string measuredURL;

private:
    StateHooks saved_;
    ConsoleLogger::Sink previousSink_;
};

// Every archived field given a value other than its initial one.
void populate(PivoraState& state) {
    auto& v = state.mutableValues();
    v.sourceTemplateID = "template-7";
    v.templateAnalyticsContext = TemplateAnalyticsContext{"purchased", "template-7", "Launch", "launch.pivoratemplate"};
    v.devicesHaveBeenUserTransformed = true;
    state.setClay(true);
    ShadowAppearance shadow;
    shadow.mode = ShadowAppearance::Mode::custom;
    shadow.bakedName = "Soft";
    state.setShadowAppearance(shadow);
    v.customShadowPlaneAnchors = ShadowPlaneAnchors{};
    state.setLegacyShadowIntensity(0.6);
    MaterialContents background = v.sceneBackgroundContents;
    background.contentType = MaterialContents::ContentType::linear;
    state.setSceneBackgroundContents(background);
    SceneFadeSettings fade;
    fade.isEnabled = true;
    fade.blur = 0.02;
    state.setSceneFade(fade);
    v.environmentContents.environmentPresetSettings.environmentPresetId = "studio.hdr";
    state.setShowEnvironmentBackground(true);
    v.environmentReflectionRotationDegrees = 45;
    v.timelineZoom = 2.5;
    auto viewport = Keyframe::make();
    viewport->position = glm::dvec3(1, 2, 3);
    v.viewportCamera = viewport;
    auto first = Keyframe::make();
    first->duration = 2.0;
    first->position = glm::dvec3(0, 1, 4);
    auto second = Keyframe::make();
    second->duration = 3.0;
    state.setKeyframes({first, second});
    FocusBlurUnit blur;
    blur.start = 1;
    blur.duration = 2;
    blur.endBlurAmount = 40;
    blur.propertyTimings = blur.normalizedPropertyTimings();
    state.setFocusBlurUnits({blur});
    DeviceState stored = state.makeDeviceState("phone-1", nullptr, nullptr);
    stored.caseColorHex = "#FF0000";
    stored.baseLidRotation = 0.5;
    v.deviceStates["phone-1"] = stored;
    v.desktopPresets = {DesktopNamedPreset{*Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "Morning", DesktopScreenSettings{}}};
    Text2DUnit overlay;
    overlay.text = "Hello";
    overlay.duration = 2;
    v.text2DUnits = {overlay};
    v.legacyLabelAnimationDeviceID = "phone-1";
    v.aspectRatio = std::make_shared<AspectRatio>("Square", std::nullopt, std::nullopt, 1080, 1080, true,
                                                  AspectCategory::generic, false);
    v.selectedInspectorTab = 2;
    v.animationModeTab = 1;
    v.defaultEasing = "Linear";
    v.defaultDuration = 0.75;
    CameraConfig camera;
    camera.focus.wantsDepthOfField = true;
    camera.focus.focusDistance = 4;
    state.setCameraConfig(camera);
    AudioUnit clip;
    clip.fileURL = "file:///music/theme.m4a";
    clip.start = 0.5;
    clip.duration = 3;
    clip.fileDuration = 30;
    v.audioUnits = {clip};
    auto render = RenderConfig::make(RenderDefaultsKind::web);
    state.setRenderConfig(render);
    v.renderedViewExportsEnabled = false;
    SnapshotConfig snapshot;
    snapshot.format = SnapshotFormat::jpeg;
    v.snapshotConfig = snapshot;
    state.setOrientation(Orientation::landscape);
    state.setPivotPoint(std::array<double, 3>{0.5, -1, 2});
    v.simpleLighting = true;
    v.showGlass = false;
    state.setScreenCornerRadius(0.12);
    state.setReflectionProbe(false);
    state.setReflectionProbeIntensity(150);
    SketchArtboard artboard;
    artboard.width = 390;
    artboard.height = 844;
    artboard.backgroundColor = "#FFFFFF";
    artboard.scale = 2;
    v.artboard = artboard;
    v.artboardLevitation = 0.4;
    state.setMultiShadowIntensities({{"Soft", 0.7}});
    state.setMultiShadowPositions({{"Soft", {0.1, 0.2}}});
    state.setMultiShadowScales({{"Soft", {1.5, 1.5}}});
    state.storeTotalDuration(5);
}

void expectSameKeyframe(const Keyframe& a, const Keyframe& b) {
    EXPECT_TRUE(Keyframe::isSameCameraPose(a, b));
    EXPECT_EQ(a.duration.get(), b.duration.get());
}

void expectSameArchivedFields(const PivoraState& a, const PivoraState& b) {
    const auto& x = a.values();
    const auto& y = b.values();
    EXPECT_EQ(x.sourceTemplateID, y.sourceTemplateID);
    EXPECT_EQ(x.templateAnalyticsContext, y.templateAnalyticsContext);
    EXPECT_EQ(x.devicesHaveBeenUserTransformed, y.devicesHaveBeenUserTransformed);
    EXPECT_EQ(x.clay, y.clay);
    EXPECT_EQ(nlohmann::json(x.shadowAppearance), nlohmann::json(y.shadowAppearance));
    EXPECT_EQ(x.customShadowPlaneAnchors.has_value(), y.customShadowPlaneAnchors.has_value());
    EXPECT_DOUBLE_EQ(x.legacyShadowIntensity, y.legacyShadowIntensity);
    EXPECT_EQ(x.sceneBackgroundContents.encodedData(), y.sceneBackgroundContents.encodedData());
    EXPECT_EQ(x.sceneFade, y.sceneFade);
    EXPECT_EQ(x.environmentContents.encodedData(), y.environmentContents.encodedData());
    EXPECT_EQ(x.showEnvironmentBackground, y.showEnvironmentBackground);
    EXPECT_EQ(x.environmentReflectionRotationDegrees, y.environmentReflectionRotationDegrees);
    EXPECT_EQ(x.timelineZoom, y.timelineZoom);
    ASSERT_EQ(x.viewportCamera != nullptr, y.viewportCamera != nullptr);
    if (x.viewportCamera) {
        expectSameKeyframe(*x.viewportCamera, *y.viewportCamera);
    }
    ASSERT_EQ(x.keyframes.size(), y.keyframes.size());
    for (size_t i = 0; i < x.keyframes.size(); ++i) expectSameKeyframe(*x.keyframes[i], *y.keyframes[i]);
    EXPECT_EQ(toJSON(x.focusBlurUnits), toJSON(y.focusBlurUnits));
    ASSERT_EQ(x.deviceStates.size(), y.deviceStates.size());
    for (const auto& [id, state] : x.deviceStates) {
        ASSERT_TRUE(y.deviceStates.count(id)) << id;
        EXPECT_EQ(nlohmann::json(state), nlohmann::json(y.deviceStates.at(id))) << id;
    }
    EXPECT_EQ(x.desktopPresets, y.desktopPresets);
    EXPECT_EQ(toJSON(x.text2DUnits), toJSON(y.text2DUnits));
    EXPECT_EQ(x.legacyLabelAnimationDeviceID, y.legacyLabelAnimationDeviceID);
    ASSERT_TRUE(x.aspectRatio && y.aspectRatio);
    EXPECT_EQ(x.aspectRatio->id(), y.aspectRatio->id());
    EXPECT_EQ(x.selectedInspectorTab, y.selectedInspectorTab);
    EXPECT_EQ(x.animationModeTab, y.animationModeTab);
    EXPECT_EQ(x.defaultEasing, y.defaultEasing);
    EXPECT_EQ(x.defaultDuration, y.defaultDuration);
    EXPECT_EQ(x.cameraConfig, y.cameraConfig);
    EXPECT_EQ(x.audioUnits, y.audioUnits);
    ASSERT_TRUE(x.renderConfig && y.renderConfig);
    EXPECT_EQ(x.renderConfig->name.get(), y.renderConfig->name.get());
    EXPECT_EQ(x.lightSource, y.lightSource);
    EXPECT_EQ(x.renderedViewEnabled, y.renderedViewEnabled);
    EXPECT_EQ(x.renderedViewExportsEnabled, y.renderedViewExportsEnabled);
    EXPECT_EQ(x.snapshotConfig.has_value(), y.snapshotConfig.has_value());
    if (x.snapshotConfig && y.snapshotConfig) {
        EXPECT_EQ(toJSON(*x.snapshotConfig), toJSON(*y.snapshotConfig));
    }
    EXPECT_EQ(x.orientation, y.orientation);
    EXPECT_EQ(x.pivotPoint, y.pivotPoint);
    EXPECT_EQ(x.simpleLighting, y.simpleLighting);
    EXPECT_EQ(x.showGlass, y.showGlass);
    EXPECT_EQ(x.screenCornerRadius, y.screenCornerRadius);
    EXPECT_EQ(x.reflectionProbe, y.reflectionProbe);
    EXPECT_EQ(x.reflectionProbeIntensity, y.reflectionProbeIntensity);
    EXPECT_EQ(x.artboard, y.artboard);
    EXPECT_EQ(x.artboardLevitation, y.artboardLevitation);
    EXPECT_EQ(x.multiShadowIntensities, y.multiShadowIntensities);
    EXPECT_EQ(x.multiShadowPositions, y.multiShadowPositions);
    EXPECT_EQ(x.multiShadowScales, y.multiShadowScales);
    EXPECT_EQ(x.totalDuration, y.totalDuration);
}

}  // namespace

TEST_F(ArchiveTest, FullyPopulatedStateRoundTripsDirectlyCompressedAndThroughTheSaveSnapshot) {
    step([&] { populate(*state); });
    const auto bytes = archivedStateData(state);
    EXPECT_TRUE(logged("saving with 2.4"));
    EXPECT_TRUE(logged("dref: assd: rs encoded 0 showndevices"));

    auto read = PivoraState::unarchive(bytes);
    ASSERT_TRUE(read);
    expectSameArchivedFields(*state, *read);
    EXPECT_EQ(read->values().lastSavedAppVersion, std::optional<std::string>("2.4"));
    EXPECT_TRUE(read->values().wasLoadedFromFile);

    auto fromCompressed = PivoraState::unarchive(lzfseEncode(bytes));
    ASSERT_TRUE(fromCompressed);
    expectSameArchivedFields(*state, *fromCompressed);

    // The save snapshot records now and makes the archive later; an edit made in between must not
    // reach the file.
    RecordingContext context;
    auto record = context.record(state);
    context.finishRecording();
    state->mutableValues().audioUnits.clear();
    state->mutableValues().desktopPresets.clear();
    state->setFocusBlurUnits({});
    auto snapshotRead = PivoraState::unarchive(context.archivedData(ArchiveValue(std::static_pointer_cast<KeyedCodable>(record))));
    ASSERT_TRUE(snapshotRead);
    expectSameArchivedFields(*read, *snapshotRead);
}

TEST_F(ArchiveTest, AbsentValuesAreWrittenAsTheyAreSpecified) {
    state->mutableValues().snapshotConfig.reset();
    state->mutableValues().customShadowPlaneAnchors.reset();
    Capture capture;
    state->encodeWithCoder(capture);
    const std::vector<uint8_t> null{'n', 'u', 'l', 'l'};
    EXPECT_EQ(*capture.objects.at("snapshotConfig").asData(), null);
    EXPECT_EQ(*capture.objects.at("customShadowPlaneAnchors").asData(), null);
    const std::vector<uint8_t> empty{'[', ']'};
    EXPECT_EQ(*capture.objects.at("shownDevices").asData(), empty);
    EXPECT_EQ(std::count(capture.keys.begin(), capture.keys.end(), "timelineZoom"), 0);
    EXPECT_EQ(std::count(capture.keys.begin(), capture.keys.end(), "deviceSceneName"), 0);
    EXPECT_EQ(std::count(capture.keys.begin(), capture.keys.end(), "sceneLabelStore"), 0);
    EXPECT_EQ(capture.keys.front(), "lastSavedAppVersion");
    EXPECT_EQ(capture.keys.back(), "shownDevices");
    // Shown devices get an entry in the archived device states even without a stored one.
    state->setShownDevices({std::make_shared<FakeDevice>("tablet")});
    Capture withDevice;
    state->encodeWithCoder(withDevice);
    const auto& bytes = *withDevice.objects.at("deviceStates").asData();
    const auto states = nlohmann::json::parse(bytes.begin(), bytes.end());
    EXPECT_TRUE(states.contains("tablet"));
}

TEST_F(ArchiveTest, LegacyBackgroundsReadAsTheirContents) {
    QImage picture(4, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const auto png = *pngData(picture);
    using Type = MaterialContents::ContentType;
    struct Case {
        const char* name;
        ArchiveValue stored;
        Type expected;
    };
    const Case cases[] = {
        {"nothing", ArchiveValue(), Type::color},
        {"colour", ArchiveValue(Color::srgb(0, 0, 1)), Type::color},
        {"image", ArchiveValue(ArchivedImage{png}), Type::image},
        {"image without a picture", ArchiveValue(ArchivedImage{{1, 2, 3}}), Type::color},
        {"image data", ArchiveValue(png), Type::image},
        {"data without a picture", ArchiveValue(std::vector<uint8_t>{1, 2, 3}), Type::transparent},
        {"movie", ArchiveValue(ArchivedUrl{"file:///clips/loop.mov", std::nullopt}), Type::video},
        {"anything else", ArchiveValue(std::string("sky")), Type::transparent},
    };
    for (const auto& c : cases) {
        auto read = PivoraState::unarchive(archiveWithKeys([&](KeyedArchiveEncoder& coder) {
            coder.encodeObject(ArchiveValue(std::string("1.0")), "lastSavedAppVersion");
            coder.encodeObject(c.stored, "sceneBackground");
        }));
        ASSERT_TRUE(read) << c.name;
        const auto& background = read->values().sceneBackgroundContents;
        EXPECT_EQ(background.contentType, c.expected) << c.name;
        if (c.expected == Type::image) {
            ASSERT_TRUE(background.imageSettings.image()) << c.name;
            EXPECT_EQ(background.imageSettings.image()->width(), 4) << c.name;
        }
    }
}

TEST_F(ArchiveTest, ArchiveOfOnlyLegacyKeysReadsIntoTodaysFields) {
    fileDuration = 3;
    const auto unit = std::make_shared<DeviceTransformAnimationUnit>();
    DeviceLidRotationUnit lid;
    lid.deviceID = "phone";
    lid.duration = 1;
    auto bytes = archiveWithKeys([&](KeyedArchiveEncoder& coder) {
        coder.encodeObject(ArchiveValue(std::string("v1")), "lastSavedAppVersion");
        coder.encodeBool(true, "sceneShadows");
        coder.encodeBool(false, "usesRealShadows");
        coder.encodeObject(ArchiveValue(std::string("Soft")), "multishadowname");
        coder.encodeObject(ArchiveValue(Color::srgb(0, 0, 1)), "sceneBackground");
        coder.encodeBool(true, "useEnvironment");
        coder.encodeObject(ArchiveValue(ArchivedUrl{"file:///sounds/intro.m4a", std::nullopt}), "audioFile");
        coder.encodeDouble(10, "totalDuration");
        coder.encodeObject(ArchiveValue::stringDictionary({{"phone", archiveValue(std::vector<DeviceTransformAnimationUnitRef>{unit})}}),
                           "deviceKeyframes");
        coder.encodeObject(ArchiveValue::stringDictionary({{"phone", ArchiveValue::real(0.8)}}), "deviceLidRotations");
        coder.encodeObject(json({{"phone", nlohmann::json::array({toJSON(lid)})}}), "deviceLidRotationUnits");
        coder.encodeObject(json(nlohmann::json::array({{{"id", "phone"}}})), "shownDevices");
        coder.encodeObject(ArchiveValue::dictionary({{ArchiveValue::integer(0), ArchiveValue(ArchivedUrl{"file:///a.mov", std::nullopt})}}),
                           "deviceScreensContents");
    });
    auto read = PivoraState::unarchive(bytes);
    ASSERT_TRUE(read);
    const auto& v = read->values();
    EXPECT_EQ(v.shadowAppearance.mode, ShadowAppearance::Mode::baked);
    EXPECT_EQ(v.shadowAppearance.bakedName, std::optional<std::string>("Soft"));
    EXPECT_EQ(v.sceneBackgroundContents.contentType, MaterialContents::ContentType::color);
    EXPECT_EQ(v.environmentContents.contentType, MaterialContents::ContentType::environmentPreset);
    ASSERT_EQ(v.audioUnits.size(), 1u);
    EXPECT_EQ(measuredURL, "file:///sounds/intro.m4a");
    EXPECT_EQ(v.audioUnits[0].fileURL, "file:///sounds/intro.m4a");
    EXPECT_EQ(v.audioUnits[0].duration, 3);
    EXPECT_EQ(v.audioUnits[0].fileDuration, std::optional<double>(3));
    EXPECT_EQ(v.totalDuration, 10);
    ASSERT_EQ(v.deviceStates.count("phone"), 1u);
    const auto& phone = v.deviceStates.at("phone");
    ASSERT_EQ(phone.transformAnimationUnits.size(), 1u);
    EXPECT_NE(phone.transformAnimationUnits[0], unit);  // copied, not shared with the record
    EXPECT_EQ(phone.baseLidRotation, std::optional<double>(0.8));
    EXPECT_EQ(phone.lidRotationAnimationUnits.size(), 1u);
    auto device = std::dynamic_pointer_cast<FakeDevice>(v.shownDevices.at(0));
    ASSERT_EQ(device->legacyContents.size(), 1u);
    EXPECT_EQ(device->legacyContents[0].asUrl()->relative, "file:///a.mov");
    EXPECT_TRUE(logged("dref: rs Restored 1 Devices"));
}

TEST_F(ArchiveTest, LegacyAudioClipIsLimitedByTheTotalDuration) {
    fileDuration = 8;
    auto read = PivoraState::unarchive(archiveWithKeys([&](KeyedArchiveEncoder& coder) {
        coder.encodeObject(ArchiveValue(ArchivedUrl{"file:///long.m4a", std::nullopt}), "audioFile");
    }));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->values().audioUnits.size(), 1u);
    EXPECT_EQ(read->values().audioUnits[0].duration, 5);
}

TEST_F(ArchiveTest, StoredDeviceStatesWinOverLegacyPerDeviceKeys) {
    DeviceState stored;
    stored.id = "phone";
    stored.baseLidRotation = 0.1;
    auto read = PivoraState::unarchive(archiveWithKeys([&](KeyedArchiveEncoder& coder) {
        coder.encodeObject(json({{"phone", nlohmann::json(stored)}, {"gone", nlohmann::json(stored)}}), "deviceStates");
        coder.encodeObject(ArchiveValue::stringDictionary({{"phone", ArchiveValue::real(0.8)}}), "deviceLidRotations");
        coder.encodeObject(json(nlohmann::json::array({{{"id", "phone"}}})), "shownDevices");
    }));
    ASSERT_TRUE(read);
    const auto& states = read->values().deviceStates;
    ASSERT_EQ(states.size(), 1u);  // the state of a device no longer shown is dropped
    EXPECT_EQ(states.at("phone").baseLidRotation, std::optional<double>(0.1));
}

TEST_F(ArchiveTest, FocusBlurUnitsAreReadInStartOrderThenByIdText) {
    FocusBlurUnit late, b, a;
    late.start = 4;
    a.start = b.start = 1;
    a.id = *Uuid::fromString("00000000-0000-0000-0000-00000000000A");
    b.id = *Uuid::fromString("00000000-0000-0000-0000-00000000000B");
    auto read = PivoraState::unarchive(archiveWithKeys([&](KeyedArchiveEncoder& coder) {
        coder.encodeObject(json(toJSON(std::vector<FocusBlurUnit>{late, b, a})), "focusBlurUnits");
    }));
    ASSERT_TRUE(read);
    const auto& units = read->values().focusBlurUnits;
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].id, a.id);
    EXPECT_EQ(units[1].id, b.id);
    EXPECT_EQ(units[2].id, late.id);
    EXPECT_EQ(units[0].propertyTimings.size(), 2u);  // normalised while reading
}

TEST_F(ArchiveTest, ScalarKeysFallBackAsDocumentsExpect) {
    struct Case {
        const char* what;
        std::function<void(KeyedArchiveEncoder&)> write;
        std::function<void(const PivoraStateValues&)> check;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no keys", [](KeyedArchiveEncoder&) {},
         [](const PivoraStateValues& v) {
             EXPECT_EQ(v.shadowAppearance.mode, ShadowAppearance::Mode::none);
             EXPECT_EQ(v.environmentContents.contentType, MaterialContents::ContentType::transparent);
             EXPECT_FALSE(v.reflectionProbe);
             EXPECT_TRUE(v.renderedViewExportsEnabled);
             EXPECT_TRUE(v.shouldInferScreenCornerRadiusAfterSceneSetup);
             EXPECT_FALSE(v.hasStoredDevicesHaveBeenUserTransformedFlag);
             EXPECT_FALSE(v.newDevicesUseExplicitPoses);
             EXPECT_FALSE(v.usesCompositionShadowDefaults);
             EXPECT_FALSE(v.timelineZoom);
             EXPECT_FALSE(v.snapshotConfig);
         }},
        {"screens light", [](KeyedArchiveEncoder& c) { c.encodeObject(ArchiveValue("screens"), "lightSource"); c.encodeBool(false, "renderedViewEnabled"); },
         [](const PivoraStateValues& v) { EXPECT_TRUE(v.renderedViewEnabled); EXPECT_EQ(v.lightSource, SceneLightSource::screens); }},
        {"other case", [](KeyedArchiveEncoder& c) { c.encodeObject(ArchiveValue("Screens"), "lightSource"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.lightSource, SceneLightSource::environment); }},
        {"default duration 0", [](KeyedArchiveEncoder& c) { c.encodeDouble(0, "defaultDuration"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.defaultDuration, 1); }},
        {"default duration -2", [](KeyedArchiveEncoder& c) { c.encodeDouble(-2, "defaultDuration"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.defaultDuration, -2); }},
        {"total 0.005", [](KeyedArchiveEncoder& c) { c.encodeObject(ArchiveValue("1"), "lastSavedAppVersion"); c.encodeDouble(0.005, "totalDuration"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.totalDuration, 0.005); }},
        {"zoom -1", [](KeyedArchiveEncoder& c) { c.encodeDouble(-1, "timelineZoom"); },
         [](const PivoraStateValues& v) { EXPECT_FALSE(v.timelineZoom); }},
        {"zoom inf", [inf](KeyedArchiveEncoder& c) { c.encodeDouble(inf, "timelineZoom"); },
         [](const PivoraStateValues& v) { EXPECT_FALSE(v.timelineZoom); }},
        {"zoom 0.5", [](KeyedArchiveEncoder& c) { c.encodeDouble(0.5, "timelineZoom"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.timelineZoom, std::optional<double>(0.5)); }},
        {"rotation nan", [nan](KeyedArchiveEncoder& c) { c.encodeDouble(nan, "environmentReflectionRotationDegrees"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.environmentReflectionRotationDegrees, 0); }},
        {"orientation 2", [](KeyedArchiveEncoder& c) { c.encodeInteger(2, "orientation"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.orientation, Orientation::portrait); }},
        {"orientation 1", [](KeyedArchiveEncoder& c) { c.encodeInteger(1, "orientation"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.orientation, Orientation::landscape); }},
        {"anchors null", [](KeyedArchiveEncoder& c) { c.encodeObject(json(nullptr), "customShadowPlaneAnchors"); },
         [](const PivoraStateValues& v) { EXPECT_FALSE(v.customShadowPlaneAnchors); }},
        {"useEnvironment without environment", [](KeyedArchiveEncoder& c) { c.encodeBool(true, "useEnvironment"); },
         [](const PivoraStateValues& v) { EXPECT_EQ(v.environmentContents.environmentPresetSettings.environmentPresetId, "ref.hdr"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = PivoraState::unarchive(archiveWithKeys(c.write));
        ASSERT_TRUE(read);
        c.check(read->values());
    }
}

TEST_F(ArchiveTest, OldEnvironmentObjectsNameTheirPresetByTheirFile) {
    // Written as old versions did: an object of class "Pivora.Environment" with a name and a file.
    class OldEnvironment final : public KeyedCodable {
    public:
        void encodeWithCoder(KeyedArchiveEncoder& coder) override {
            coder.encodeObject(ArchiveValue("Studio"), "name");
            coder.encodeObject(ArchiveValue(ArchivedUrl{"file:///Environments/studio.hdr", std::nullopt}), "url");
        }
        void initWithCoder(KeyedUnarchiver&) override {}
        std::type_index classForCoder() const override { return typeid(LegacyEnvironment); }
    };
    auto read = PivoraState::unarchive(archiveWithKeys([](KeyedArchiveEncoder& coder) {
        coder.encodeObject(ArchiveValue(std::make_shared<OldEnvironment>()), "environment");
        coder.encodeBool(true, "useEnvironment");
    }));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->values().environmentContents.contentType, MaterialContents::ContentType::environmentPreset);
    EXPECT_EQ(read->values().environmentContents.environmentPresetSettings.environmentPresetId, "studio.hdr");
    EXPECT_TRUE(logged("legenv: restored id studio.hdr"));
}

TEST_F(ArchiveTest, OldScreenContentsAreIgnoredOnceADeviceShowsAPictureOrVideo) {
    auto shown = std::make_shared<FakeDevice>("phone", DeviceScreenContentType::video("file:///now.mov"));
    auto placeholder = std::make_shared<FakeDevice>("tablet");
    StateHooks::shared().decodeDevice = [&](const nlohmann::json& json) -> std::shared_ptr<StateDevice> {
        return json.at("id") == "phone" ? shown : placeholder;
    };
    auto read = PivoraState::unarchive(archiveWithKeys([&](KeyedArchiveEncoder& coder) {
        coder.encodeObject(json(nlohmann::json::array({{{"id", "phone"}}, {{"id", "tablet"}}})), "shownDevices");
        coder.encodeObject(ArchiveValue::dictionary({{ArchiveValue::integer(1), ArchiveValue(ArchivedUrl{"file:///old.mov", std::nullopt})}}),
                           "deviceScreensContents");
    }));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->values().shownDevices.size(), 2u);
    EXPECT_TRUE(placeholder->legacyContents.empty());
    EXPECT_TRUE(shown->legacyContents.empty());
}

TEST_F(ArchiveTest, AValueThatCannotBeCodedLeavesOnlyItsKeyOutOrFailsTheSnapshot) {
    AudioUnit broken;
    broken.fileURL = "file:///a.m4a";
    broken.duration = std::numeric_limits<double>::quiet_NaN();
    state->mutableValues().audioUnits = {broken};
    state->mutableValues().defaultEasing = "Linear";
    auto read = PivoraState::unarchive(archivedStateData(state));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->values().audioUnits.empty());
    EXPECT_EQ(read->values().defaultEasing, "Linear");  // the keys around it are still written

    // The save snapshot makes the JSON on the save thread, so the failure surfaces there.
    RecordingContext context;
    auto record = context.record(state);
    context.finishRecording();
    EXPECT_THROW(context.archivedData(ArchiveValue(std::static_pointer_cast<KeyedCodable>(record))), Error);
}

TEST_F(ArchiveTest, TheSnapshotWritesDevicesAsTheyWereWhenItWasTaken) {
    auto phone = std::make_shared<FakeDevice>("phone");
    phone->meta.model = "Phone 15";
    auto tablet = std::make_shared<FakeDevice>("tablet");
    tablet->meta.model = "Tablet";
    state->setShownDevices({phone, tablet});
    const auto expected = nlohmann::json::array({phone->codedForm(), tablet->codedForm()});
    ASSERT_EQ(expected[0].at("metadata").at("model"), "Phone 15");

    RecordingContext context;
    auto record = context.record(state);
    context.finishRecording();
    phone->meta.model = "Changed after the snapshot";
    state->setShownDevices({});
    // The root record's writes: the devices' JSON as the save thread makes it.
    Capture capture;
    for (const auto& r : context.records()) r->prepareWrites();
    record->encodeWithCoder(capture);
    const auto& bytes = *capture.objects.at("shownDevices").asData();
    EXPECT_EQ(nlohmann::json::parse(bytes.begin(), bytes.end()), expected);
}

TEST_F(ArchiveTest, WrongRootOrDamagedBytesGiveNoStateAndALogLine) {
    auto config = RenderConfig::make(RenderDefaultsKind::movie);
    registerExportArchiveClasses();
    const auto renderArchive = KeyedArchiver::archivedDataWithRootObject(archiveValue(config));
    EXPECT_FALSE(PivoraState::unarchive(renderArchive));
    EXPECT_TRUE(logged("pivorastate: unarchived unexpected top-level object: "));
    EXPECT_TRUE(logged("RenderConfig"));

    log.clear();
    EXPECT_FALSE(PivoraState::unarchive({}));
    EXPECT_TRUE(logged("pivorastate: can't unarchive PivoraState: "));

    // A valid archive cut short, and one with a byte changed in every position of its tail.
    auto bytes = archivedStateData(state);
    log.clear();
    EXPECT_FALSE(PivoraState::unarchive(std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)));
    EXPECT_TRUE(logged("pivorastate: can't unarchive PivoraState: "));
    for (size_t i = bytes.size() - 40; i < bytes.size(); ++i) {
        auto damaged = bytes;
        damaged[i] ^= 0x5A;
        (void)PivoraState::unarchive(damaged);  // must not crash; any result is acceptable
    }
}

}  // namespace pivora::test
