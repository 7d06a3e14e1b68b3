#include "model/devices/DeviceDuplicationSource.h"
#include "model/devices/DeviceMetadata.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Codable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pivora;
using nlohmann::json;

namespace {

const char* kUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";

json minimalMetadata() { return {{"id", kUuid}, {"supportsScreenScroll", true}, {"isUniversal", false}}; }

json foldEffect() {
    return {{"outerScreenID", "outer"}, {"innerScreenID", "inner"}, {"planeOrigin", {0, 0, 0}},
            {"planeU", {1, 0, 0}},      {"planeV", {0, 1, 0}}};
}

DecodingError decodeError(const json& value) {
    try {
        fromJSON<DeviceMetadata>(value);
    } catch (const DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "decoding succeeded: " << value.dump();
    return DecodingError::dataCorrupted({}, "");
}

}  // namespace

TEST(DeviceMetadataCoding, MinimalObjectReadsWithEverythingAbsentAndWritesTheSameThreeKeys) {
    auto metadata = fromJSON<DeviceMetadata>(minimalMetadata());
    EXPECT_EQ(metadata.id.uuidString(), kUuid);
    EXPECT_FALSE(metadata.model || metadata.screenSize || metadata.screens || metadata.lidConfig ||
                 metadata.orientationConfig || metadata.screenAnchorIsCenter);
    EXPECT_EQ(toJSON(metadata), minimalMetadata());
}

TEST(DeviceMetadataCoding, RequiredKeysFailWhenMissing) {
    for (const char* key : {"id", "supportsScreenScroll", "isUniversal"}) {
        json value = minimalMetadata();
        value.erase(key);
        auto error = decodeError(value);
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound) << key;
        EXPECT_EQ(error.key(), key);
    }
}

TEST(DeviceMetadataCoding, EmptyAndAbsentListsStayDistinctAndUnknownKeysAreDropped) {
    json value = minimalMetadata();
    value["screens"] = json::array();
    value["someLaterKey"] = {{"nested", 1}};
    value["model"] = nullptr;
    auto metadata = fromJSON<DeviceMetadata>(value);
    ASSERT_TRUE(metadata.screens);
    EXPECT_TRUE(metadata.screens->empty());
    EXPECT_FALSE(metadata.model);
    json written = toJSON(metadata);
    EXPECT_EQ(written["screens"], json::array());
    EXPECT_FALSE(written.contains("someLaterKey"));
    EXPECT_FALSE(written.contains("model"));
}

TEST(DeviceMetadataCoding, FullValueRoundTrips) {
    DeviceMetadata metadata = DeviceMetadata::presetMetadata(DeviceMetadata::Preset::macbook16);
    metadata.propKind = ScenePropKind::box;
    metadata.colorPresetNames = std::map<std::string, std::string>{{"#FFFFFF", "Silver"}};
    metadata.nativeCaseColorHex = "#B3B4B8";
    metadata.caseColorMaterialPresets = std::vector<CaseColorMaterialPreset>{
        {"Body_colorable", "#111111", {{"#FFFFFF", "#EEEEEE"}}, std::map<std::string, std::vector<uint8_t>>{{"#FFFFFF", {1, 2, 3}}}}};
    metadata.bandColorPresets = std::vector<Color>{Color::srgb(1, 0, 0)};
    metadata.finishMaterialPresets = std::vector<FinishMaterialPreset>{
        {"Band", FinishMaterialPreset::Control::bandColor, {{"#FF0000", {9}}}, {}, {{"#FF0000", {7, 7}}}}};
    metadata.lidConfig->joints = std::vector<LidJointBinding>{{{"Device", "Cover"}, LidJointBinding::Axis::z, -1, 0.25}};
    metadata.lidConfig->controlName = "lid";
    DevicePoseProfile pose;
    pose.family = DevicePoseProfile::Family::laptop;
    pose.closedHingeRotation = 1.5;
    metadata.poseProfile = pose;
    metadata.customShadowPresets = std::vector<OpaqueJSON>{{R"({"name":"Soft","opacity":0.4})"}};
    metadata.screens = std::vector<DeviceScreenMetadata>{{"outer", "Cover", {904, 2316}, {"Main", "Outer"}, "Screen_Outer", {}}};
    FoldDisplayEffectSettings fold;
    fold.outerScreenID = "outer";
    fold.innerScreenID = "primary";
    fold.planeU = {1, 0, 0};
    fold.outerPlaneOrigin = FoldDisplayEffectSettings::Vector{0, 0, -1};
    fold.outerPlaneU = FoldDisplayEffectSettings::Vector{1, 0, 0};
    fold.outerPlaneV = FoldDisplayEffectSettings::Vector{0, 1, 0};
    metadata.foldDisplayEffect = fold;

    const json written = toJSON(metadata);
    EXPECT_EQ(written["lidConfig"]["joints"][0]["axis"], "z");
    EXPECT_EQ(written["finishMaterialPresets"][0]["control"], "bandColor");
    EXPECT_EQ(written["caseColorMaterialPresets"][0]["texturesByCaseColorHex"]["#FFFFFF"], "AQID");
    const auto read = fromJSON<DeviceMetadata>(written);
    EXPECT_EQ(toJSON(read), written);
    EXPECT_EQ(read.lidConfig, metadata.lidConfig);
    EXPECT_EQ(read.foldDisplayEffect, metadata.foldDisplayEffect);
    EXPECT_EQ(read.screens, metadata.screens);
    EXPECT_EQ(read.finishMaterialPresets, metadata.finishMaterialPresets);
}

TEST(DeviceMetadataCoding, PlaneVectorsNeedThreeFiniteNumbers) {
    const std::vector<std::pair<const char*, json>> cases = {
        {"planeOrigin", {0, 0}},
        {"planeU", {1, 0, 0, 0}},
        // A decoded document cannot hold infinity, but a value handed over in memory can.
        {"planeV", json::array({0.0, std::numeric_limits<double>::infinity(), 0.0})},
    };
    for (const auto& [key, vector] : cases) {
        json value = minimalMetadata();
        value["foldDisplayEffect"] = foldEffect();
        value["foldDisplayEffect"][key] = vector;
        auto error = decodeError(value);
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << key;
        EXPECT_EQ(error.debugDescription(), "A display plane vector requires three finite numbers.") << key;
        EXPECT_EQ(error.codingPath().back(), key);
    }
}

TEST(DeviceMetadataCoding, OuterPlaneIsAllOrNothing) {
    json value = minimalMetadata();
    value["foldDisplayEffect"] = foldEffect();
    EXPECT_FALSE(fromJSON<DeviceMetadata>(value).foldDisplayEffect->outerPlaneOrigin);

    value["foldDisplayEffect"]["outerPlaneOrigin"] = {0, 0, 1};
    value["foldDisplayEffect"]["outerPlaneV"] = {0, 1, 0};
    auto error = decodeError(value);
    EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(error.key(), "outerPlaneU");
}

TEST(DeviceMetadataCoding, EnumeratedValuesRejectUnknownRawValues) {
    struct Case {
        const char* what;
        json patch;
    };
    const Case cases[] = {
        {"control", {{"finishMaterialPresets", {{{"materialName", "m"}, {"control", "strapColor"}, {"diffuseByColorHex", json::object()},
                                                 {"roughnessByColorHex", json::object()}, {"metalnessByColorHex", json::object()}}}}}},
        {"axis", {{"lidConfig", {{"joints", {{{"nodePath", {"a"}}, {"axis", "w"}, {"multiplier", 1}, {"offset", 0}}}}}}}},
        {"joint key", {{"lidConfig", {{"joints", {{{"nodePath", {"a"}}, {"axis", "x"}, {"multiplier", 1}}}}}}}},
        {"orientation", {{"orientationConfig", {{"supported", {0, 1}}, {"defaultOrientation", 2}}}}},
        {"supported", {{"orientationConfig", {{"supported", {0, 3}}, {"defaultOrientation", 0}}}}},
    };
    for (const auto& c : cases) {
        json value = minimalMetadata();
        value.update(c.patch);
        EXPECT_THROW(fromJSON<DeviceMetadata>(value), DecodingError) << c.what;
    }
}

TEST(DeviceMetadataCoding, LidSettingsWriteOnlyPresentFields) {
    RotatableLidSettings lid;
    lid.maxRotation = 95;
    EXPECT_EQ(toJSON(lid), json({{"maxRotation", 95.0}}));
    EXPECT_EQ(fromJSON<RotatableLidSettings>(json::object()), RotatableLidSettings{});
}

TEST(DeviceMetadataCoding, ScreenAnchorCountsAbsentAsCentre) {
    DeviceMetadata metadata;
    EXPECT_TRUE(metadata.anchorsContentAtScreenCenter());
    metadata.screenAnchorIsCenter = true;
    EXPECT_TRUE(metadata.anchorsContentAtScreenCenter());
    metadata.screenAnchorIsCenter = false;
    EXPECT_FALSE(metadata.anchorsContentAtScreenCenter());
}

TEST(DeviceMetadataPresets, CatalogueMatchesItsTable) {
    using P = DeviceMetadata::Preset;
    struct Case {
        P preset;
        const char* model;
        Size size;
        std::optional<int64_t> year;
        size_t colors;
        bool landscape;
        std::optional<bool> anchor;
        bool scroll;
        bool universal;
    };
    const Case cases[] = {
        {P::iPhoneX, "iPhone XS", {1125, 2436}, 2018, 0, false, {}, true, false},
        {P::iPhone12Pro, "iPhone 12 Pro", {1170, 2532}, 2020, 6, false, {}, true, false},
        {P::macbookAir2018, "Macbook Air 2018", {3584, 2240}, {}, 3, true, false, true, false},
        {P::macbook16, "Macbook 16", {3584, 2240}, 2021, 2, true, true, true, false},
        {P::s9, "Samsung S9", {1440, 2960}, 2018, 0, false, false, false, false},
        {P::universal, "Universal", {0, 0}, 2018, 0, false, true, false, true},
        {P::frameTV, "Samsung Frame", {3840, 2160}, 2020, 0, true, false, true, false},
        {P::iphone8, "iPhone 8", {750, 1334}, 2017, 0, false, true, true, false},
        {P::ipadPro11, "iPad 11 Pro", {1668, 2388}, 2020, 7, false, true, true, false},
        {P::appleWatch4, "Apple Watch 4", {324, 390}, 2018, 0, true, false, true, false},
        {P::cleanPhone, "Generic Phone", {1125, 2436}, 2020, 0, false, true, true, false},
        {P::iPhone11Pro, "iPhone 11 Pro", {1125, 2436}, 2019, 7, false, false, true, true},
        {P::xdr2019, "XDR Display", {2560, 1440}, 2019, 0, true, true, true, false},
        {P::pixel4a, "Pixel 4A", {1080, 2340}, 2020, 2, false, true, true, false},
    };
    ASSERT_EQ(DeviceMetadata::allPresets().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(DeviceMetadata::allPresets()[i], c.preset);
        const auto m = DeviceMetadata::presetMetadata(c.preset);
        EXPECT_EQ(m.model, c.model);
        EXPECT_EQ(DeviceMetadata::presetID(c.preset), c.model);
        ASSERT_TRUE(m.screenSize) << c.model;
        EXPECT_EQ(m.screenSize->width, c.size.width) << c.model;
        EXPECT_EQ(m.screenSize->height, c.size.height) << c.model;
        EXPECT_EQ(m.year, c.year) << c.model;
        EXPECT_EQ(m.colorPresets ? m.colorPresets->size() : 0, c.colors) << c.model;
        EXPECT_EQ(*m.orientationConfig, c.landscape ? OrientationConfig::landscapeOnly()
                                                    : OrientationConfig::portraitAndLandscape())
            << c.model;
        EXPECT_EQ(m.screenAnchorIsCenter, c.anchor) << c.model;
        EXPECT_EQ(m.supportsScreenScroll, c.scroll) << c.model;
        EXPECT_EQ(m.isUniversal, c.universal) << c.model;
        EXPECT_EQ(m.lidConfig.has_value(), c.preset == P::macbookAir2018 || c.preset == P::macbook16);
        EXPECT_FALSE(m.propKind || m.nativeCaseColorHex || m.screens || m.foldDisplayEffect || m.poseProfile);
    }
    const auto air = DeviceMetadata::presetMetadata(P::macbookAir2018);
    EXPECT_DOUBLE_EQ(*air.lidConfig->defaultRotation, 94.1544418334961);
    EXPECT_FALSE(air.lidConfig->joints);
    EXPECT_DOUBLE_EQ(*DeviceMetadata::presetMetadata(P::macbook16).lidConfig->minRotation, -90.3);
    EXPECT_EQ((*air.colorPresets)[0], (*air.colorPresets)[1]);
    EXPECT_NE(DeviceMetadata::presetMetadata(P::s9).id, DeviceMetadata::presetMetadata(P::s9).id);
}

TEST(OrientationConfiguration, DescriptionAndAutorotation) {
    EXPECT_EQ(OrientationConfig::portraitAndLandscape().description(), "supported orientations: Portrait, Landscape");
    DeviceMetadata none, landscape, doubled, empty;
    landscape.orientationConfig = OrientationConfig::landscapeOnly();
    doubled.orientationConfig = OrientationConfig{{Orientation::portrait, Orientation::portrait}, Orientation::portrait};
    empty.orientationConfig = OrientationConfig{{}, Orientation::portrait};
    EXPECT_TRUE(devicesAllowAutorotation({}));
    EXPECT_TRUE(devicesAllowAutorotation({&none}));
    EXPECT_FALSE(devicesAllowAutorotation({&none, &landscape}));
    EXPECT_TRUE(devicesAllowAutorotation({&doubled}));
    EXPECT_FALSE(devicesAllowAutorotation({&empty}));
}

namespace {

// Writes top-level keys, then reads the archive back through `read`.
template <class Write, class Read>
void throughArchive(Write write, Read read) {
    KeyedArchiver archiver;
    write(archiver);
    KeyedUnarchiver unarchiver(archiver.finishEncoding());
    read(unarchiver);
}

OrientationConfig readOrientation(const ArchiveValue& supported, std::optional<int64_t> defaultOrientation) {
    OrientationConfigArchive::registerArchiveClass();
    OrientationConfig result;
    throughArchive(
        [&](KeyedArchiver& a) {
            if (!supported.isNone()) a.encodeObject(supported, "raw-int-supported");
            if (defaultOrientation) a.encodeInteger(*defaultOrientation, "defaultOrientation");
        },
        [&](KeyedUnarchiver& u) {
            OrientationConfigArchive archive;
            archive.initWithCoder(u);
            result = archive.config;
        });
    return result;
}

ArchiveValue integers(std::vector<int64_t> values) {
    std::vector<ArchiveValue> items;
    for (auto v : values) items.push_back(ArchiveValue::integer(v));
    return ArchiveValue::array(items);
}

}  // namespace

TEST(OrientationConfiguration, ArchiveReadingKeepsKnownValuesAndDefaults) {
    using O = Orientation;
    EXPECT_EQ(readOrientation(integers({1, 7, 0}), 1), (OrientationConfig{{O::landscape, O::portrait}, O::landscape}));
    EXPECT_EQ(readOrientation(integers({}), 0), (OrientationConfig{{}, O::portrait}));
    EXPECT_EQ(readOrientation(ArchiveValue(), std::nullopt), (OrientationConfig{{O::portrait}, O::portrait}));
    EXPECT_EQ(readOrientation(integers({1}), 2), (OrientationConfig{{O::landscape}, O::portrait}));
    EXPECT_EQ(readOrientation(ArchiveValue("landscape"), 1), (OrientationConfig{{O::portrait}, O::landscape}));
}

TEST(OrientationConfiguration, ArchiveRoundTrips) {
    OrientationConfigArchive::registerArchiveClass();
    auto original = std::make_shared<OrientationConfigArchive>(OrientationConfig::landscapeOnly());
    auto data = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(original));
    auto read = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<OrientationConfigArchive>(data);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->config, OrientationConfig::landscapeOnly());
}

TEST(LegacyDeviceMetadata, SceneFileNames) {
    std::string sceneName;
    auto m = DeviceMetadata::fromSceneFileName("/scenes/Maker_Phone One_2019_1170X2532_extra.glb", &sceneName);
    EXPECT_EQ(m.manufacturer, "Maker");
    EXPECT_EQ(m.model, "Phone One");
    EXPECT_EQ(sceneName, "Phone One");
    EXPECT_EQ(m.year, 2019);
    ASSERT_TRUE(m.screenSize);
    EXPECT_EQ(m.screenSize->width, 1170);
    EXPECT_EQ(m.screenSize->height, 2532);

    struct Case {
        const char* name;
        std::optional<int64_t> year;
        bool hasSize;
    };
    const Case cases[] = {{"A_B_20x9_0x2532.scn", 1924, false}, {"A_B_+2020_{3, 4}", 2020, true},
                          {"A_B_-5", -5, false},                  {"A_B__100x", 1924, false},
                          {"A_B_99999999999999999999_1x1", 1924, true}};
    for (const auto& c : cases) {
        auto metadata = DeviceMetadata::fromSceneFileName(c.name, nullptr);
        EXPECT_EQ(metadata.year, c.year) << c.name;
        EXPECT_EQ(metadata.screenSize.has_value(), c.hasSize) << c.name;
    }
    auto shortName = DeviceMetadata::fromSceneFileName("OnlyMaker.glb", nullptr);
    EXPECT_EQ(shortName.manufacturer, "OnlyMaker");
    EXPECT_FALSE(shortName.model || shortName.year || shortName.screenSize);
}

TEST(LegacyDeviceMetadata, ArchiveKeys) {
    OrientationConfigArchive::registerArchiveClass();
    throughArchive([](KeyedArchiver& a) { a.encodeObject(ArchiveValue("x"), "other"); },
                   [](KeyedUnarchiver& u) { EXPECT_FALSE(DeviceMetadata::fromLegacyArchiveKeys(u)); });

    throughArchive(
        [](KeyedArchiver& a) {
            a.encodeObject(ArchiveValue::array({ArchiveValue(Color::srgb(1, 0, 0)), ArchiveValue(Color::srgb(0, 0, 1))}),
                           "mmd.colopresets");
            a.encodeObject(ArchiveValue("not a configuration"), "mmd.oriconfi");
        },
        [](KeyedUnarchiver& u) {
            auto m = DeviceMetadata::fromLegacyArchiveKeys(u);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->year, 0);
            ASSERT_TRUE(m->screenSize);
            EXPECT_EQ(m->screenSize->width, 0);
            EXPECT_FALSE(m->orientationConfig);
            ASSERT_TRUE(m->colorPresets);
            EXPECT_EQ(m->colorPresets->size(), 2u);
            EXPECT_TRUE(m->supportsScreenScroll);
        });

    throughArchive(
        [](KeyedArchiver& a) {
            a.encodeObject(ArchiveValue("{1125, 2436}"), "mmd.screensize");
            a.encodeObject(ArchiveValue("Phone"), "mmd.model");
            a.encodeInteger(2018, "mmd.year");
            a.encodeObject(ArchiveValue(std::make_shared<OrientationConfigArchive>(OrientationConfig::landscapeOnly())),
                           "mmd.oriconfi");
        },
        [](KeyedUnarchiver& u) {
            auto m = DeviceMetadata::fromLegacyArchiveKeys(u);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->model, "Phone");
            EXPECT_FALSE(m->manufacturer);
            EXPECT_EQ(m->year, 2018);
            EXPECT_EQ(m->screenSize->height, 2436);
            EXPECT_EQ(m->orientationConfig, OrientationConfig::landscapeOnly());
        });
}

TEST(DeviceSceneMetadataArchive, RoundTripsAndReadsOlderKeys) {
    registerDeviceSceneArchiveClasses();
    auto record = std::make_shared<DeviceSceneMetadata>();
    record->name = "Desk";
    record->thumbnail = ArchivedImage{{0x89, 'P', 'N', 'G'}};
    record->minPivoraVersion = "240";
    record->releaseDate = "2024-05-01";
    record->legacyFirstDeviceMetadata = DeviceMetadata::makeDefault();
    auto data = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(record));
    auto read = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<DeviceSceneMetadata>(data);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name.get(), "Desk");
    EXPECT_EQ(read->thumbnail.get(), record->thumbnail.get());
    EXPECT_EQ(read->minPivoraVersion.get(), "240");
    EXPECT_EQ(read->releaseDate.get(), "2024-05-01");
    EXPECT_FALSE(read->legacyFirstDeviceMetadata);

    throughArchive(
        [](KeyedArchiver& a) {
            a.encodeObject(ArchiveValue("2019"), "mmd.minpivorareleasedate");
            a.encodeObject(ArchiveValue("Watch"), "mmd.model");
            a.encodeObject(ArchiveValue::integer(5), "mmd.thumbnailImage");
        },
        [](KeyedUnarchiver& u) {
            DeviceSceneMetadata older;
            older.initWithCoder(u);
            EXPECT_EQ(older.name.get(), "Scene");
            EXPECT_EQ(older.minPivoraVersion.get(), "100");
            EXPECT_EQ(older.releaseDate.get(), "2019");
            EXPECT_FALSE(older.thumbnail.get());
            ASSERT_TRUE(older.legacyFirstDeviceMetadata);
            EXPECT_EQ(older.legacyFirstDeviceMetadata->model, "Watch");
        });
    throughArchive(
        [](KeyedArchiver& a) {
            a.encodeObject(ArchiveValue("old"), "mmd.minpivorareleasedate");
            a.encodeObject(ArchiveValue("new"), "mmd.releaseDate");
        },
        [](KeyedUnarchiver& u) {
            DeviceSceneMetadata both;
            both.initWithCoder(u);
            EXPECT_EQ(both.releaseDate.get(), "new");
        });

    auto fromFile = DeviceSceneMetadata::fromSceneFile("/x/not-legacy.glb", std::nullopt);
    EXPECT_EQ(fromFile->minPivoraVersion.get(), "100");
    ASSERT_TRUE(fromFile->legacyFirstDeviceMetadata);
    EXPECT_EQ(fromFile->legacyFirstDeviceMetadata->manufacturer, "not-legacy");
}

TEST(DeviceSceneMetadataArchive, ModelMetadataRoundTrips) {
    registerDeviceSceneArchiveClasses();
    auto model = std::make_shared<DeviceModelMetadata>();
    model->name = "Tablet";
    model->screenSize = {1668.5, 2388};
    auto read = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<DeviceModelMetadata>(KeyedArchiver::archivedDataWithRootObject(ArchiveValue(model)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Tablet");
    EXPECT_EQ(read->screenSize.width, 1668.5);
    EXPECT_EQ(read->screenSize.height, 2388);
}

TEST(DeviceDuplicationSourceCoding, CasesAndErrors) {
    EXPECT_EQ(toJSON(DeviceDuplicationSource::fromSingleDeviceScene("")), json::parse(R"({"singleDeviceScene":{"_0":""}})"));
    EXPECT_EQ(toJSON(DeviceDuplicationSource::unavailable()), json::parse(R"({"unavailable":{}})"));
    EXPECT_EQ(fromJSON<DeviceDuplicationSource>(json::parse(R"({"singleDeviceScene":{"_0":"laptop"}})")),
              DeviceDuplicationSource::fromSingleDeviceScene("laptop"));
    EXPECT_TRUE(fromJSON<DeviceDuplicationSource>(json::parse(R"({"unavailable":{"x":1},"later":{}})")).isUnavailable());
    for (const char* bad : {R"({})", R"({"unavailable":{},"singleDeviceScene":{"_0":"a"}})", R"({"other":{}})"}) {
        try {
            fromJSON<DeviceDuplicationSource>(json::parse(bad));
            ADD_FAILURE() << bad;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
        }
    }
}
