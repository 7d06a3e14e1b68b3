#include "platform/foundation/Codable.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/TimelinePropertyTimingCoding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;

TEST(TransformUnit, EmptyJSONReadsDefaults) {
    auto u = fromJSON<DeviceTransformAnimationUnitRef>(nlohmann::json::object());
    EXPECT_FALSE(u->id.empty());
    EXPECT_EQ(u->position, glm::dvec3(0));
    EXPECT_EQ(u->scale, 1);
    EXPECT_EQ(u->duration.get(), 1);
    EXPECT_EQ(u->easing->name, "Default");
    EXPECT_FALSE(u->isJumpcut.get());
    EXPECT_TRUE(u->propertyTimings.empty());
}

TEST(TransformUnit, EasingNamesAndDecodingErrors) {
    auto cubic = fromJSON<DeviceTransformAnimationUnitRef>({{"easingName", "Out Cuad"}});
    EXPECT_EQ(cubic->easing->name, "Out Cuad");
    auto unknown = fromJSON<DeviceTransformAnimationUnitRef>({{"easingName", "Bounce"}});
    EXPECT_EQ(toJSON(unknown)["easingName"], "Default");
    EXPECT_THROW(fromJSON<DeviceTransformAnimationUnitRef>({{"position", {{"x", 1}, {"y", 2}}}}), DecodingError);
    EXPECT_THROW(fromJSON<DeviceTransformAnimationUnitRef>({{"scale", "big"}}), DecodingError);
    EXPECT_THROW(fromJSON<DeviceTransformAnimationUnitRef>(
                     {{"propertyTimings", nlohmann::json::array({{{"id", "a"}, {"start", 0}, {"duration", 1}}})}}),
                 DecodingError);
}

TEST(TransformUnit, CopiesAreIndependent) {
    auto u = DeviceTransformAnimationUnit::make();
    u->propertyTimings = {TimelinePropertyTiming::make("a", "scale", 0, 1), TimelinePropertyTiming::make("b", "opacity", 0, 1)};
    auto c = u->copy("other");
    EXPECT_EQ(c->id, "other");
    EXPECT_EQ(c->easing.get(), u->easing.get());
    c->propertyTimings[0]->start = 5;
    EXPECT_EQ(u->propertyTimings[0]->start, 0);
    EXPECT_EQ(c->propertyTimings[1]->id, "b");

    auto second = DeviceTransformAnimationUnit::make();
    second->position = {1, 1, 1};
    auto offset = DeviceTransformAnimationUnit::offsetCopies({u, second}, {1, 0, -2});
    ASSERT_EQ(offset.size(), 2u);
    EXPECT_NE(offset[0]->id, u->id);
    EXPECT_EQ(offset[1]->position, glm::dvec3(2, 1, -1));

    auto a = DeviceTransformAnimationUnit::make(), b = DeviceTransformAnimationUnit::make();
    b->scale = 1.0000001;
    EXPECT_FALSE(a->hasSameTransform(*b));
    a->position.x = b->position.x = std::nan("");
    b->scale = 1;
    EXPECT_FALSE(a->hasSameTransform(*b));
}

TEST(TransformUnit, ListCopiesKeepIdsAndShareNoUnitOrTiming) {
    auto first = DeviceTransformAnimationUnit::make(), second = DeviceTransformAnimationUnit::make();
    first->propertyTimings = {TimelinePropertyTiming::make("t", "position", 0.5, 1)};
    const auto copies = copyDeviceTransformUnits({first, second});
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->id, first->id);
    EXPECT_EQ(copies[1]->id, second->id);
    EXPECT_EQ(copies[0]->easing.get(), first->easing.get()) << "the easing object is taken over";
    copies[0]->duration = 9;
    copies[0]->isJumpcut = true;
    copies[0]->propertyTimings[0]->start = 3;
    EXPECT_NE(first->duration.get(), 9);
    EXPECT_FALSE(first->isJumpcut.get());
    EXPECT_EQ(first->propertyTimings[0]->start, 0.5);
    EXPECT_TRUE(copyDeviceTransformUnits({}).empty());
}

TEST(TransformUnit, JSONRoundTrip) {
    auto u = DeviceTransformAnimationUnit::make();
    u->position = {1, 2, 3};
    u->easing = Easing::named("In Expo");
    u->startsTimelineAnimationUnit = true;
    u->propertyTimings = {TimelinePropertyTiming::make("a", "scale", 0.5, 1, std::vector<double>{0, 0, 1, 1})};
    auto back = fromJSON<DeviceTransformAnimationUnitRef>(toJSON(u));
    EXPECT_EQ(back->id, u->id);
    EXPECT_TRUE(back->hasSameTransform(*u));
    EXPECT_EQ(back->easing->name, "In Expo");
    EXPECT_TRUE(back->startsTimelineAnimationUnit);
    EXPECT_TRUE(TimelinePropertyTiming::timingsEqual(back->propertyTimings, u->propertyTimings));
}
