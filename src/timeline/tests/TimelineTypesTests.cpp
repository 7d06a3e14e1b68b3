#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedCodable.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "timeline/Easing.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineArchiving.h"
#include "timeline/TimelinePropertyTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <typeindex>

using namespace pivora;

TEST(Easing, NamedLooksUpExactNamesAndFallsBackToDefault) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"Out Cuad", "Out Cuad"}, {"Out Cubic", "Default"}, {"", "Default"},     {"default", "Default"},
                 {"In Back", "In Back"},   {"Linear ", "Default"},   {"In Out", "In Out"}};
    for (const auto& c : cases) EXPECT_EQ(Easing::named(c.name)->name, c.expected) << c.name;
    EXPECT_EQ(Easing::all().size(), 29u);
    EXPECT_EQ(Easing::named("Out Cuad")->function, (TimingFunction{0.215, 0.61, 0.355, 1}));
    EXPECT_EQ(Easing::named("Out Cuad")->group, EasingGroup::cubic);
    // One shared table: the same object every time.
    EXPECT_EQ(Easing::named("In Quad").get(), Easing::named("In Quad").get());
    EXPECT_EQ(Easing::defaultEasing()->function, TimingFunction::defaultCurve());
}

TEST(Easing, TwelveStepSolverMatchesTheTimelineValues) {
    const auto linear = Easing::named("Linear")->function;
    EXPECT_NEAR(timingFunctionValue(0, linear), 1.8e-7, 1e-7);
    EXPECT_NEAR(timingFunctionValue(0.5, linear), 0.49963, 1e-5);
    EXPECT_NEAR(timingFunctionValue(1, linear), 0.9999998, 1e-7);
    EXPECT_LT(timingFunctionValue(1, linear), 1.0);
    EXPECT_EQ(timingFunctionValue(std::nan(""), linear), timingFunctionValue(0, linear));
    // Overshooting curves are cut at 0 and 1.
    const auto back = Easing::named("In Out Back")->function;
    for (double p = 0; p <= 1.0; p += 0.05) {
        const double v = timingFunctionValue(p, back);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(PropertyTiming, CanonicalIdentifiers) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"blurAmount", "focus.blur"}, {"focusDistance", "focus.distance"}, {"positionX", "position.x"},
                 {"scale", "scale"},           {"PositionX", "PositionX"},          {"nothing", "nothing"},
                 {"text.blur", "text.blur"},   {"letterSpacing", "text.letterSpacing"}};
    for (const auto& c : cases) EXPECT_EQ(canonicalTimelinePropertyID(c.in), c.out) << c.in;
    EXPECT_FALSE(timelineAnimatablePropertyFromID("positionX"));
    EXPECT_EQ(propertyTitle(TimelineAnimatableProperty::textBlur), "Blur");
}

TEST(PropertyTiming, IndexedCopiesKeepFirstPositionAndLastValues) {
    auto a = TimelinePropertyTiming::make("A", "positionX", 0, 1);
    auto b = TimelinePropertyTiming::make("B", "rotation.y", 0, 1);
    auto c = TimelinePropertyTiming::make("C", "position.x", 2, 1);
    auto out = TimelinePropertyTiming::indexedCopies({a, b, c});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->propertyID, "position.x");
    EXPECT_EQ(out[0]->id, "C");
    EXPECT_EQ(out[0]->start, 2);
    EXPECT_NE(out[0].get(), c.get());
    EXPECT_EQ(out[1]->id, "B");
    EXPECT_EQ(a->propertyID, "positionX");  // the input is untouched
}

TEST(PropertyTiming, TimingsEqualTolerance) {
    auto make = [](std::string pid, double start, std::optional<std::vector<double>> cp = std::nullopt) {
        return TimelinePropertyTiming::make("T", std::move(pid), start, 1, std::move(cp));
    };
    EXPECT_TRUE(TimelinePropertyTiming::timingsEqual({make("positionX", 1)}, {make("position.x", 1)}));
    EXPECT_TRUE(TimelinePropertyTiming::timingsEqual({make("scale", 1.0)}, {make("scale", 1.00005)}));
    EXPECT_FALSE(TimelinePropertyTiming::timingsEqual({make("scale", 1.0)}, {make("scale", 1.0002)}));
    EXPECT_FALSE(TimelinePropertyTiming::timingsEqual({make("scale", 0, std::vector<double>{0.25, 0.1, 0.25, 1})},
                                                      {make("scale", 0, std::vector<double>{0.25, 0.1, 0.25, 1.0000001})}));
    auto x = TimelinePropertyTiming::make("X", "scale", 0, 1);
    auto y = TimelinePropertyTiming::make("Y", "opacity", 0, 1);
    EXPECT_FALSE(TimelinePropertyTiming::timingsEqual({x, y}, {y, x}));
}

TEST(PropertyTiming, OwnCurveOnlyFromFourFiniteNumbers) {
    const TimingFunction fallback = TimingFunction::linear();
    auto timing = [](std::vector<double> cp) { return TimelinePropertyTiming("t", "scale", 0, 1, std::move(cp)); };
    EXPECT_EQ(timing({0.1, 0.2, 0.3, 0.4}).timingFunction(fallback).c1x, static_cast<double>(0.1f));
    EXPECT_EQ(timing({0.1, 0.2, 0.3}).timingFunction(fallback), fallback);
    EXPECT_EQ(timing({0.1, 0.2, 0.3, 0.4, 0.5}).timingFunction(fallback), fallback);
    EXPECT_EQ(timing({0.1, std::nan(""), 0.3, 0.4}).timingFunction(fallback), fallback);
}

namespace {

// Writes a keyframe archive entry with hand-picked keys, as older versions wrote them.
class RawKeyframeWriter : public KeyedCodable {
public:
    std::function<void(KeyedArchiveEncoder&)> write;
    std::type_index type = typeid(void);
    void encodeWithCoder(KeyedArchiveEncoder& coder) override { write(coder); }
    void initWithCoder(KeyedUnarchiver&) override {}
    std::type_index classForCoder() const override { return type; }
};

void writePose(KeyedArchiveEncoder& c) {
    auto v3 = ArchiveValue(ArchivedVector{{0, 0, 0}});
    c.encodeObject(ArchiveValue(ArchivedVector{{1, 2, 3}}), "position");
    c.encodeObject(v3, "eulerAngles");
    c.encodeObject(ArchiveValue::real(1.5), "focusDistance");
    c.encodeObject(ArchiveValue(ArchivedVector{{0, 1, 0, 0.5}}), "rotation");
    c.encodeObject(ArchiveValue(ArchivedVector{{0, 0, 0, 1}}), "orientation");
    c.encodeObject(v3, "rigEulerAngles");
    c.encodeObject(v3, "labelsPosition");
    std::vector<double> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    c.encodeObject(ArchiveValue::arrayOfReals(identity), "povTransform");
    c.encodeObject(ArchiveValue::arrayOfReals(identity), "rigTransform");
    c.encodeObject(ArchiveValue::arrayOfReals(identity), "devicesTransform");
}

// The root of an archive read with the timeline's classes.
ArchiveValue readRoot(const std::vector<uint8_t>& data) {
    KeyedUnarchiver unarchiver(data);
    return decodeTimelineValue(unarchiver, "root");
}

KeyframeRef readRaw(std::function<void(KeyedArchiveEncoder&)> write) {
    registerTimelineArchiveClasses();
    auto writer = std::make_shared<RawKeyframeWriter>();
    writer->write = std::move(write);
    writer->type = typeid(*archiveValue(Keyframe::make()).asObject());
    auto data = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(writer));
    return keyframeFromArchiveValue(readRoot(data));
}

}  // namespace

TEST(KeyframeArchive, RoundTripKeepsPoseButNotId) {
    auto k = Keyframe::make();
    k->position = {1, std::nan(""), 3};
    k->rigEulerAngles = {0.1, 0.2, 0.3};
    k->fStop = 2.8;
    k->duration = 2.5;
    k->easing = Easing::named("In Quad");
    k->isJumpcut = true;
    k->retimeSection = CameraRetimeSection{0.2, 0.6, 2};
    k->propertyTimings = {TimelinePropertyTiming::make("t1", "position.x", 0.5, 1, std::vector<double>{0, 0, 1, 1})};
    k->povTransform[3][0] = 4;  // m41, a translation
    auto data = KeyedArchiver::archivedDataWithRootObject(archiveValue(k));
    auto back = keyframeFromArchiveValue(readRoot(data));
    ASSERT_TRUE(back);
    EXPECT_NE(back->id, k->id);
    EXPECT_EQ(back->position, glm::dvec3(0));  // a NaN component is written as the zero vector
    back->position = k->position = glm::dvec3(0);
    EXPECT_TRUE(Keyframe::isSameCameraPose(*back, *k));
    EXPECT_EQ(back->fStop, 2.8);
    EXPECT_EQ(back->duration.get(), 2.5);
    EXPECT_EQ(back->easing->name, "In Quad");
    EXPECT_TRUE(back->isJumpcut.get());
    EXPECT_EQ(back->retimeSection, k->retimeSection);
    ASSERT_EQ(back->propertyTimings.size(), 1u);
    EXPECT_TRUE(TimelinePropertyTiming::timingsEqual(back->propertyTimings, k->propertyTimings));
    EXPECT_FALSE(back->thumbnail);
    EXPECT_FALSE(back->splitOrigin);
    EXPECT_FALSE(back->legacyMigrationValues);
}

TEST(KeyframeArchive, LegacyKeysAndDefaults) {
    auto k = readRaw([](KeyedArchiveEncoder& c) {
        writePose(c);
        c.encodeObject(ArchiveValue::integer(2), "duration");
        c.encodeObject(ArchiveValue::real(0.4), "lidOpenness");
        c.encodeObject(ArchiveValue(std::vector<uint8_t>{'{', 'x'}), "splitEasing");
    });
    ASSERT_TRUE(k);
    EXPECT_EQ(k->duration.get(), 2.0);
    EXPECT_EQ(k->fStop, 0.056);
    EXPECT_EQ(k->easing->name, "Default");
    EXPECT_EQ(k->position, glm::dvec3(1, 2, 3));
    EXPECT_EQ(k->rotation, glm::dvec4(0, 1, 0, 0.5));
    EXPECT_FALSE(k->splitEasing);  // data that is not JSON is dropped silently
    ASSERT_TRUE(k->legacyMigrationValues);
    EXPECT_EQ(k->legacyMigrationValues->lidOpenness, 0.4);
    EXPECT_FALSE(k->legacyMigrationValues->screenshotScroll);
}

TEST(KeyframeArchive, UnusableDurationOrMissingPoseFailsTheRead) {
    EXPECT_THROW(readRaw([](KeyedArchiveEncoder& c) {
                     writePose(c);
                     c.encodeObject(ArchiveValue::real(std::numeric_limits<double>::infinity()), "duration");
                 }),
                 Error);
    EXPECT_THROW(readRaw([](KeyedArchiveEncoder& c) { writePose(c); }), Error);
    EXPECT_THROW(readRaw([](KeyedArchiveEncoder& c) {
                     c.encodeObject(ArchiveValue::real(1), "duration");
                 }),
                 Error);
}

TEST(KeyframeArchive, DuplicateSharesEasingAndCopiesTimings) {
    auto k = Keyframe::make();
    k->easing = Easing::named("Out Sine");
    k->propertyTimings = {TimelinePropertyTiming::make("t", "scale", 1, 2)};
    auto d = Keyframe::duplicate(*k);
    EXPECT_NE(d->id, k->id);
    EXPECT_EQ(d->easing.get(), k->easing.get());
    ASSERT_EQ(d->propertyTimings.size(), 1u);
    EXPECT_NE(d->propertyTimings[0].get(), k->propertyTimings[0].get());
    EXPECT_EQ(d->propertyTimings[0]->id, "t");
    auto fstopOnly = Keyframe::make();
    fstopOnly->fStop = 1;
    EXPECT_TRUE(Keyframe::isSameCameraPose(*fstopOnly, *Keyframe::make()));
    EXPECT_FALSE(keyframeAnimKeypathFromRawValue("position.w"));
    EXPECT_EQ(keyframeAnimKeypathFromRawValue("camera.focusDistance"), KeyframeAnimKeypath::cameraFocusDistance);
}
