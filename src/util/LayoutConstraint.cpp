#include "util/LayoutConstraint.h"

#include <stdexcept>

namespace pivora {

LayoutConstraint::LayoutConstraint(const void* firstItem, Attribute firstAttribute, Relation relation,
                                   const void* secondItem, Attribute secondAttribute, double multiplier, double constant)
    : firstItem_(firstItem),
      firstAttribute_(firstAttribute),
      relation_(relation),
      secondItem_(secondItem),
      secondAttribute_(secondAttribute),
      multiplier_(multiplier),
      constant_(constant) {}

std::shared_ptr<LayoutConstraint> LayoutConstraint::replacedWithMultiplier(double multiplier) {
    if (!firstItem_) throw std::logic_error("A layout constraint without a first item cannot be replaced.");
    setActive(false);
    auto replacement = std::make_shared<LayoutConstraint>(firstItem_, firstAttribute_, relation_, secondItem_,
                                                          secondAttribute_, multiplier, constant_);
    replacement->priority = priority;
    replacement->shouldBeArchived = shouldBeArchived;
    replacement->identifier = identifier;
    replacement->setActive(true);
    return replacement;
}

}  // namespace pivora
