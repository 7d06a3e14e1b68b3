#include "model/units/SpanUnits.h"
#include "platform/foundation/Codable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;

TEST(SpanUnits, LidRotationEasedValues) {
    DeviceLidRotationUnit u;
    u.deviceID = "d";
    u.start = 1;
    u.duration = 2;
    u.startRotation = 0;
    u.endRotation = 1;
    u.easingName = "Linear";
    struct Case {
        double t, expected, tolerance;
    } cases[] = {{2, 0.49963, 1e-5}, {1.5, 0.2500847, 1e-6}, {0.5, 1.8e-7, 1e-7}, {3, 0.9999998, 1e-7}, {10, 0.9999998, 1e-7}};
    for (const auto& c : cases) EXPECT_NEAR(u.rotation(c.t), c.expected, c.tolerance) << c.t;

    u.isJumpcut = true;
    EXPECT_EQ(u.rotation(2.999), 0.0);
    EXPECT_EQ(u.rotation(3), 1.0);
    u.isJumpcut = false;
    for (double d : {0.0, -1.0, std::nan("")}) {
        u.duration = d;
        EXPECT_EQ(u.rotation(0), 1.0);
    }
    u.duration = 2;
    EXPECT_NEAR(u.rotation(std::nan("")), 1.8e-7, 1e-7);
    u.easingName = "Linear ";  // not in the table: evaluates as "Default"
    EXPECT_EQ(u.easing()->name, "Default");
}

TEST(SpanUnits, CodedFormDefaultsAndRequiredKeys) {
    auto lid = fromJSON<DeviceLidRotationUnit>(
        {{"deviceID", "d"}, {"start", 1}, {"duration", 2}, {"startRotation", 0}, {"endRotation", 1}});
    EXPECT_FALSE(lid.id.isNil());
    EXPECT_EQ(lid.easingName, "Default");
    EXPECT_FALSE(lid.isJumpcut);
    EXPECT_FALSE(toJSON(lid).contains("openingEffectEnabled"));
    EXPECT_EQ(fromJSON<DeviceLidRotationUnit>(toJSON(lid)), lid);

    auto scroll = fromJSON<DeviceScreenScrollUnit>({{"deviceID", "d"}, {"screenID", nullptr}, {"start", 0},
                                                    {"duration", 1}, {"startScroll", 0}, {"endScroll", 1}});
    EXPECT_FALSE(scroll.screenID);

    FocusBlurUnit blur;
    nlohmann::json coded = toJSON(blur);
    for (const char* key : {"id", "isJumpcut", "propertyTimings", "easingName"}) {
        nlohmann::json missing = coded;
        missing.erase(key);
        try {
            fromJSON<FocusBlurUnit>(missing);
            ADD_FAILURE() << key;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), DecodingError::Kind::keyNotFound) << key;
            EXPECT_EQ(e.key(), key);
        }
    }
    EXPECT_THROW(fromJSON<DeviceLevitationUnit>({{"deviceID", "d"}, {"start", "0"}, {"duration", 1},
                                                 {"startLevitation", 0}, {"endLevitation", 1}}),
                 DecodingError);
}

TEST(SpanUnits, EqualityAndHashGoByFieldsAndId) {
    DeviceLidRotationUnit a;
    a.deviceID = "d";
    DeviceLidRotationUnit b = a;
    b.endRotation = 2;
    EXPECT_NE(a, b);
    EXPECT_EQ(std::hash<DeviceLidRotationUnit>()(a), std::hash<DeviceLidRotationUnit>()(b));
    DeviceLidRotationUnit c = a;
    c.id = Uuid::random();
    EXPECT_NE(a, c);
    DeviceLidRotationUnit n = a;
    n.start = std::nan("");
    EXPECT_NE(n, n);
}

TEST(FocusBlur, NormalisedTimingsAndValues) {
    FocusBlurUnit u;
    u.start = 2;
    u.duration = 4;
    auto plain = u.normalizedPropertyTimings();
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0]->id, u.id.uuidString() + "-focus.distance");
    EXPECT_EQ(plain[1]->propertyID, "focus.blur");
    EXPECT_EQ(plain[1]->start, 2);
    EXPECT_EQ(plain[1]->duration, 4);

    u.propertyTimings = {TimelinePropertyTiming::make("a", "blurAmount", 3, 1),
                         TimelinePropertyTiming::make("b", "positionX", 0, 1),
                         TimelinePropertyTiming::make("c", "focus.blur", 5, 2)};
    auto n = u.normalizedPropertyTimings();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0]->propertyID, "focus.distance");
    EXPECT_EQ(n[1]->id, "c");
    EXPECT_EQ(n[1]->start, 5);

    u.propertyTimings = {TimelinePropertyTiming::make("blur", "focus.blur", 3, 1)};
    u.easingName = "Linear";
    EXPECT_NEAR(u.value(TimelineAnimatableProperty::blurAmount, 0, 100, 2.5), 0, 1e-4);
    EXPECT_NEAR(u.value(TimelineAnimatableProperty::blurAmount, 0, 100, 4), 100, 1e-4);
    EXPECT_NEAR(u.value(TimelineAnimatableProperty::focusDistance, 0, 4, 4), 4 * 0.49963, 1e-4);
    u.propertyTimings = {TimelinePropertyTiming::make("zero", "focus.blur", 3, 0)};
    EXPECT_EQ(u.value(TimelineAnimatableProperty::blurAmount, 0, 100, 2.5), 100);
}
