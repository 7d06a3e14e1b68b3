// A layout rule between two items of a view: first.attribute (relation) multiplier × second.attribute
// + constant. Views keep the rules that size them (the canvas keeps one that holds its aspect ratio)
// and replace a rule when its multiplier changes; a replaced rule is switched off and its
// replacement switched on. Items are compared by identity and never dereferenced. Main thread.
#pragma once

#include <memory>
#include <string>

namespace pivora {

class LayoutConstraint {
public:
    enum class Attribute { notAnAttribute, left, right, top, bottom, leading, trailing, width, height, centerX, centerY };
    enum class Relation { lessThanOrEqual, equal, greaterThanOrEqual };
    static constexpr float requiredPriority = 1000;

    LayoutConstraint(const void* firstItem, Attribute firstAttribute, Relation relation, const void* secondItem,
                     Attribute secondAttribute, double multiplier, double constant);

    const void* firstItem() const { return firstItem_; }
    Attribute firstAttribute() const { return firstAttribute_; }
    Relation relation() const { return relation_; }
    const void* secondItem() const { return secondItem_; }
    Attribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }

    float priority = requiredPriority;
    bool shouldBeArchived = false;
    std::string identifier;
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }

    // Switches this rule off and answers a new, active rule equal to it but for the multiplier, with
    // its priority, archiving flag and identifier. Throws std::logic_error for a rule without a first
    // item, which no view makes.
    std::shared_ptr<LayoutConstraint> replacedWithMultiplier(double multiplier);

private:
    const void* firstItem_;
    Attribute firstAttribute_;
    Relation relation_;
    const void* secondItem_;
    Attribute secondAttribute_;
    double multiplier_;
    double constant_;
    bool active_ = false;
};

}  // namespace pivora
