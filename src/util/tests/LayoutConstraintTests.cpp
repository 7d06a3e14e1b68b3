#include "util/LayoutConstraint.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pivora {
namespace {

TEST(LayoutConstraint, ReplacedWithMultiplierKeepsEverythingButTheMultiplier) {
    int canvas = 0;
    using A = LayoutConstraint::Attribute;
    struct Case {
        const char* name;
        const void* second;
        LayoutConstraint::Relation relation;
        double constant;
    };
    const Case cases[] = {
        {"aspect of one view", &canvas, LayoutConstraint::Relation::equal, 0},
        {"no second item stays none", nullptr, LayoutConstraint::Relation::greaterThanOrEqual, 12.5},
    };
    for (const auto& c : cases) {
        LayoutConstraint aspect(&canvas, A::width, c.relation, c.second, A::height, 16.0 / 9.0, c.constant);
        aspect.priority = 750;
        aspect.shouldBeArchived = true;
        aspect.identifier = "canvasAspect";
        aspect.setActive(true);
        // A 4:3 ratio flipped: height over width.
        auto replaced = aspect.replacedWithMultiplier(3.0 / 4.0);
        ASSERT_TRUE(replaced) << c.name;
        EXPECT_FALSE(aspect.isActive()) << c.name;
        EXPECT_TRUE(replaced->isActive()) << c.name;
        EXPECT_DOUBLE_EQ(replaced->multiplier(), 0.75) << c.name;
        EXPECT_DOUBLE_EQ(aspect.multiplier(), 16.0 / 9.0) << c.name;
        EXPECT_EQ(replaced->firstItem(), &canvas) << c.name;
        EXPECT_EQ(replaced->secondItem(), c.second) << c.name;
        EXPECT_EQ(replaced->firstAttribute(), A::width) << c.name;
        EXPECT_EQ(replaced->secondAttribute(), A::height) << c.name;
        EXPECT_EQ(replaced->relation(), c.relation) << c.name;
        EXPECT_DOUBLE_EQ(replaced->constant(), c.constant) << c.name;
        EXPECT_EQ(replaced->priority, 750) << c.name;
        EXPECT_TRUE(replaced->shouldBeArchived) << c.name;
        EXPECT_EQ(replaced->identifier, "canvasAspect") << c.name;
    }
}

TEST(LayoutConstraint, AConstraintWithoutAFirstItemCannotBeReplaced) {
    LayoutConstraint broken(nullptr, LayoutConstraint::Attribute::width, LayoutConstraint::Relation::equal, nullptr,
                            LayoutConstraint::Attribute::notAnAttribute, 1, 100);
    broken.setActive(true);
    EXPECT_THROW(broken.replacedWithMultiplier(2), std::logic_error);
    EXPECT_TRUE(broken.isActive());
}

}  // namespace
}  // namespace pivora
